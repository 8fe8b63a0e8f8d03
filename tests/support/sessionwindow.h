#pragma once

#include "app/session.h"
#include "support/chatwindow.h"

#include <memory>

// The chat window as a session builds it over the machine's own sockets.
struct SessionWindow final : ChatWindow
{
    explicit SessionWindow(qint16 id = 0, qint16 group = 1) : SessionWindow(Options{id, group}) {}

    explicit SessionWindow(const Options &options) : ChatWindow(options, Unbuilt{})
    {
        session = std::make_unique<Session>(state, path, clock,
                                            Session::Given{{}, &beeper, options.clipboard, options.raiser});
        room_ = &session->room();
        doom = &session->window();
    }

    std::unique_ptr<Session> session;
};

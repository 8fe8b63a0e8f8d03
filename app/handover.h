#pragma once

#include "app/session.h"
#include "setup/formst.h"

#include <functional>
#include <memory>

// The setup dialog and the session it hands over to: once the dialog has
// filled the room state, the session is built, started and shown, and told
// what the dialog could not save.
class HandOver final
{
public:
    // What is given is used in place of the machine's own; `prepare` sees
    // the session before its room starts.
    HandOver(RoomState &state, const QString &programFolder, const Clock &clock,
             std::function<void(Session &)> prepare = {}, const Session::Given &given = {},
             const QString &firstChoicesFolder = {});
    ~HandOver();

    formST &setup() { return setup_; }
    // None until the dialog has handed over.
    Session *session() const { return session_.get(); }

private:
    std::unique_ptr<Session> session_;
    formST setup_;
};

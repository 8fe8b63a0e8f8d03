/*
 * Builds the session only when the setup dialog calls the function it is given here, then prepares
 * it, starts its room and returns its window to the dialog.
 */
#include "app/handover.h"

#include "window/doom.h"

HandOver::HandOver(RoomState &state, const QString &programFolder, const Clock &clock,
                   std::function<void(Session &)> prepare, const Session::Given &given,
                   const QString &firstChoicesFolder)
    : setup_(state, programFolder, &Session::localAddress, [=, this, &state, &clock]() -> QWidget * {
          // `prepare` and `given` are copies, since the arguments may be temporaries gone by now;
          // `state` and `clock` are references and must outlive this object.
          session_ = std::make_unique<Session>(state, programFolder, clock, given);
          if (prepare)
              prepare(*session_);
          session_->room().Starter();
          return &session_->window();
      }, firstChoicesFolder)
{
    QObject::connect(&setup_, &formST::settingsNotSaved, &setup_, [this](const Notice &notice) {
        if (session_)
            session_->window().tellUser(notice);
    });
}

HandOver::~HandOver() = default;

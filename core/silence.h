#pragma once

#include "clock.h"

#include <QtGlobal>

#include <optional>

// Whether a client hears its server. A server unheard since the start, or
// unheard for a while after it was heard, is told once per silence; hearing
// it again takes the hint back.
class ServerSilence
{
public:
    // Keep-alives come every second: five missed in a row is no accident.
    static constexpr qint64 QuietMs = 5000;

    enum class Hint { None, NeverHeard, FellSilent, Closed, NotFound };

    explicit ServerSilence(const Clock &clock) : clock_(clock) {}

    void start();
    // Each returns whether the hint changed.
    bool heard();
    // The server said it went down: its silence from now on is no puzzle.
    void wentDown();
    bool notFound();
    bool check();
    // The client's own port could not be opened: its silence says nothing
    // of the server until the port works and the server is heard.
    bool portLost();

    Hint hint() const { return hint_; }
    // How long until check() may tell something; none while a hint stands
    // or before the start.
    std::optional<qint64> dueIn() const;

private:
    const Clock &clock_;
    bool started_ = false;
    bool everHeard_ = false;
    bool wentDown_ = false;
    bool portLost_ = false; // kept across a start: the port is taken before
    qint64 lastHeard_ = 0; // the start, until the server is heard
    Hint hint_ = Hint::None;
};

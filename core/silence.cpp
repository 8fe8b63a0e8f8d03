/*
 * Decides when a client's server has been quiet long enough for a hint. Hearing it restarts the
 * span, and check() sets the hint once the span runs out. While a hint stands, dueIn() gives no
 * wait.
 */
#include "silence.h"

void ServerSilence::start()
{
    started_ = true;
    everHeard_ = false;
    wentDown_ = false;
    lastHeard_ = clock_.monotonicMs();
    hint_ = Hint::None;
}

bool ServerSilence::heard()
{
    if (!started_)
        return false;
    lastHeard_ = clock_.monotonicMs();
    everHeard_ = true;
    wentDown_ = false;
    portLost_ = false;
    if (hint_ == Hint::None)
        return false;
    hint_ = Hint::None;
    return true;
}

void ServerSilence::wentDown()
{
    wentDown_ = true;
}

bool ServerSilence::notFound()
{
    if (!started_ || hint_ == Hint::NotFound)
        return false;
    hint_ = Hint::NotFound;
    return true;
}

bool ServerSilence::portLost()
{
    portLost_ = true;
    // A failed lookup holds whatever the port does, so NotFound stays.
    if (hint_ == Hint::None || hint_ == Hint::NotFound)
        return false;
    hint_ = Hint::None;
    return true;
}

bool ServerSilence::check()
{
    if (!started_ || portLost_ || hint_ != Hint::None || clock_.monotonicMs() - lastHeard_ < QuietMs)
        return false;
    // Order matters: a server heard and then gone down gives Closed, not FellSilent.
    hint_ = wentDown_ ? Hint::Closed : everHeard_ ? Hint::FellSilent : Hint::NeverHeard;
    return true;
}

std::optional<qint64> ServerSilence::dueIn() const
{
    if (!started_ || portLost_ || hint_ != Hint::None)
        return std::nullopt;
    // Heard at 1000 and asked at 4000 gives 2000; overdue gives 0, since a negative wait would
    // stop the timer.
    return qMax<qint64>(0, lastHeard_ + QuietMs - clock_.monotonicMs());
}

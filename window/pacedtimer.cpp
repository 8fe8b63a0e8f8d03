#include "window/pacedtimer.h"

#include <utility>

namespace {

constexpr int IntervalMs = 1000;

} // namespace

PacedTimer::PacedTimer(const char *name, std::function<void()> run, QObject *parent)
    : QTimer(parent), run_(std::move(run))
{
    setObjectName(QLatin1StringView(name));
    setInterval(IntervalMs);
    setSingleShot(true);
    setTimerType(Qt::PreciseTimer);
    connect(this, &QTimer::timeout, this, &PacedTimer::tick);
}

void PacedTimer::setOn(bool on)
{
    on_ = on;
    if (on) {
        ran_.start();
        start();
    } else {
        stop();
    }
}

// Some systems' precise timers still fire up to a millisecond early (Windows
// does): a tick that comes before its interval is up waits out the rest.
// The interval counts from the end of the last run, where its datagram has
// just gone out: the work a run does before its send varies, and must not
// bring two sends closer than the interval. The run may switch the timer off.
void PacedTimer::tick()
{
    if (!on_)
        return;
    const qint64 rest = ran_.isValid() ? qint64(interval()) * 1000 * 1000 - ran_.nsecsElapsed() : 0;
    if (rest > 0) {
        QTimer::singleShot(int((rest + 999999) / 1000000), Qt::PreciseTimer, this, &PacedTimer::tick);
        return;
    }
    run_();
    ran_.start();
    if (on_ && !isActive())
        start();
}

#pragma once

#include <QDate>
#include <QElapsedTimer>
#include <QTime>

// The time of day for the room's notices and files, and a clock that only
// goes forward for its spans of time.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QTime currentTime() const = 0;
    virtual QDate currentDate() const = 0;
    // Milliseconds on a clock that only goes forward, for spans of time: the
    // time of day may jump.
    virtual qint64 monotonicMs() const = 0;
};

class SystemClock final : public Clock
{
public:
    SystemClock() { started_.start(); }
    QTime currentTime() const override { return QTime::currentTime(); }
    QDate currentDate() const override { return QDate::currentDate(); }
    qint64 monotonicMs() const override { return started_.elapsed(); }

private:
    QElapsedTimer started_;
};

#pragma once

#include "core/clock.h"

#include <QDate>
#include <QTime>

// A clock that moves only by hand.
class FakeClock final : public Clock
{
public:
    QTime time{12, 34, 56};
    QDate date{2026, 3, 5};
    qint64 ms = 0; // moved on by hand
    QTime currentTime() const override { return time; }
    QDate currentDate() const override { return date; }
    qint64 monotonicMs() const override { return ms; }
};

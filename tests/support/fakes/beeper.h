#pragma once

#include "window/framebeeper.h"

#include <QtGlobal>

#include <atomic>

// Counts the beeps asked for, and the sounds the system's beep of one a frame
// would make of them in its place.
class CountingBeeper final : public Beeper
{
public:
    void beep() override
    {
        asked.fetch_add(1, std::memory_order_relaxed);
        frame_.beep();
    }

    // Read by other threads too.
    std::atomic<qint64> asked{0};
    int sounded = 0;

private:
    FrameBeeper frame_{[this] { ++sounded; }};
};

#pragma once

#include "window/beeper.h"
#include "window/onceperframe.h"

#include <functional>

// The system's beep, at most one a frame: a restored log or a burst would
// send the display a bell for every entry, and nobody hears them apart.
class FrameBeeper final : public Beeper
{
public:
    // `sound` is the system's own beep unless given.
    explicit FrameBeeper(std::function<void()> sound = {});

    void beep() override { frame_.request(); }

private:
    std::function<void()> sound_;
    OncePerFrame frame_{[this] { sound_(); }};
};

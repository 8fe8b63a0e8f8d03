#pragma once

// The beep of an arrival, asked for once an entry.
class Beeper
{
public:
    virtual ~Beeper() = default;
    virtual void beep() = 0;
};

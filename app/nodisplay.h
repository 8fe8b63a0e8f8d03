#pragma once

// While it is alive, a platform that cannot start (no display to connect to)
// ends the program with one line on standard error and status 1, instead of
// Qt's abort and its page of advice. What Qt says meanwhile is held back and
// passed on once the platform is up.
class NoDisplayGuard
{
public:
    NoDisplayGuard();
    ~NoDisplayGuard();
    NoDisplayGuard(const NoDisplayGuard &) = delete;
    NoDisplayGuard &operator=(const NoDisplayGuard &) = delete;
};

// Exit status of a run that could not show its windows.
inline constexpr int NoDisplayStatus = 1;

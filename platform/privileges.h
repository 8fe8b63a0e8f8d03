#pragma once

// The rights the process has beyond its user's, kept to the one it needs:
// opening the ports a system keeps for privileged programs (on Linux, a file
// capability of the installed program gives it). privileges_*.cpp, one
// picked by the build.
namespace privileges {

// Which ports need that right, and whether the process holds it.
struct LowPorts
{
    // Ports below this one need the right; 0 where the system has none such.
    int firstOrdinary = 0;
    bool held = true;

    bool mayOpen(int port) const { return held || port >= firstOrdinary; }
    friend bool operator==(const LowPorts &, const LowPorts &) = default;
};

// First thing in main, before any Qt object exists. Keeps only the right to
// open low ports, for this process alone (no child inherits it). Where the
// process runs with rights its user lacks, the user's environment must not
// bring code into it: the variables that name code to load go, the platform
// theme asked for is one of Qt's own, and the process is not dumpable; true
// then, and the caller keeps Qt from taking the desktop's theme plugin.
bool confine();

LowPorts lowPorts();

} // namespace privileges

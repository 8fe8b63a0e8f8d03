#pragma once

// The program's version, as the build sets it.
struct ProgramVersion
{
    int major;
    int minor;
    int patch;
};

ProgramVersion programVersion();

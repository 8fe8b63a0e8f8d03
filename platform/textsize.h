#pragma once

// What the system says of its text size, read before the toolkit starts
// (textsize_*.cpp, one picked by the build).
struct SystemTextSize
{
    // The system's message font, in points: Windows' text-size setting
    // enlarges it from 9.
    double messagePoints = 9.0;
    // The primary screen's work area, in pixels at 96 dots per inch; 0 when
    // not known.
    int workAreaWidth = 0;
};

inline constexpr double DefaultMessagePoints = 9.0;

// The system's own; one that knows of no setting says 9 pt.
SystemTextSize systemTextSize();

// The scale of the whole program: the message font over 9 pt, at least 1,
// and no more than lets a window `windowWidth` pixels wide (at 96 dots per
// inch) fit the work area.
double textScale(const SystemTextSize &size, int windowWidth);

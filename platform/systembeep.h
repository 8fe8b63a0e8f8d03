#pragma once

// The system's own beep for an arrival (systembeep_*.cpp, one picked by the
// build).
void playSystemBeep();

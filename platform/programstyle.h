#pragma once

// The style every window draws in, set once on the application before any
// window is built (programstyle_*.cpp, one picked by the build). Where the
// desktop's style takes its lines and focus marks from fixed shades of the
// window colour, they fade into a dark or high-contrast palette, and focus
// shows only after a key has moved it; the style set here draws them from
// the palette, 3:1 apart from what is around them, whenever a control has
// the focus. Windows' own style draws these itself and is kept.
void useProgramStyle();

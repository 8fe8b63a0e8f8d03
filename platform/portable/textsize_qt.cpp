#include "platform/textsize.h"

// Elsewhere the desktop's text size reaches the toolkit as its dots per
// inch (Xft.dpi on X11), which scales every window already.
SystemTextSize systemTextSize()
{
    return {};
}

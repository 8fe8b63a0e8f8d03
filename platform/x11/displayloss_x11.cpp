#include "platform/displayloss.h"

// The xcb plugin's two forms, both followed by exit(1): its own check of the
// connection ("The X11 connection broke (error 1). Did the X11 server die?")
// and Xlib's I/O error ("The X11 connection broke: I/O error (code 1)").
bool isDisplayLost(QtMsgType type, QStringView message)
{
    return type == QtWarningMsg && message.startsWith(u"The X11 connection broke");
}

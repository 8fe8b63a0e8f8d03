#include "platform/framewatch.h"

// Qt's own events tell of every change the watch needs here.
bool FrameWatch::propertyChanged(const QByteArray &, const void *, WId)
{
    return false;
}

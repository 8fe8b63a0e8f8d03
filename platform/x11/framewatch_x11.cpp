/*
 * Tells whether a raw xcb event reports a property change on the given window.
 */
#include "platform/framewatch.h"

#include <xcb/xcb.h>

bool FrameWatch::propertyChanged(const QByteArray &eventType, const void *message, WId window)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The mask drops the top bit, set on events sent through SendEvent, so those match too.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    return static_cast<const xcb_property_notify_event_t *>(message)->window == xcb_window_t(window);
}

#include "platform/unshiftedkey.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <cstdlib>

#include <xcb/xcb.h>

namespace {

// The printable keysyms are their Latin-1 characters.
constexpr quint32 FirstPrintable = 0x20;
constexpr quint32 LastPrintable = 0x7e;

} // namespace

// Asks the display for the key's first keysym, the one it gives without any
// modifier; X11 reports the key code as the native scan code.
int unshiftedKey(const QKeyEvent &event)
{
    const auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    const quint32 code = event.nativeScanCode();
    if (!connection || code < 8 || code > 255)
        return event.key();
    const xcb_get_keyboard_mapping_cookie_t cookie =
        xcb_get_keyboard_mapping(connection, xcb_keycode_t(code), 1);
    xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(connection, cookie, nullptr);
    if (!reply)
        return event.key();
    quint32 keysym = 0;
    if (reply->keysyms_per_keycode > 0 && xcb_get_keyboard_mapping_keysyms_length(reply) > 0)
        keysym = xcb_get_keyboard_mapping_keysyms(reply)[0];
    std::free(reply);
    if (keysym < FirstPrintable || keysym > LastPrintable)
        return event.key();
    // Qt names a letter's key by its capital.
    return QChar(char16_t(keysym)).toUpper().unicode();
}

#include "platform/unshiftedkey.h"

#include <QKeyEvent>

namespace {

// Windows' virtual-key codes of the digit and letter keys are their ASCII
// codes, as Qt's keys are; Shift changes neither.
constexpr quint32 FirstDigit = 0x30;  // VK_0
constexpr quint32 LastDigit = 0x39;   // VK_9
constexpr quint32 FirstLetter = 0x41; // 'A'
constexpr quint32 LastLetter = 0x5A;  // 'Z'

} // namespace

int unshiftedKey(const QKeyEvent &event)
{
    const quint32 key = event.nativeVirtualKey();
    if ((key >= FirstDigit && key <= LastDigit) || (key >= FirstLetter && key <= LastLetter))
        return int(key);
    return event.key();
}

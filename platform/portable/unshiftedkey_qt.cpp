#include "platform/unshiftedkey.h"

#include <QKeyEvent>

// Letters come as the same key with Shift or without; other keys are known
// only as the shifted character they gave.
int unshiftedKey(const QKeyEvent &event)
{
    return event.key();
}

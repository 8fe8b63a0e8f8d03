#pragma once

class QKeyEvent;

// The key that the physical key of a press gives without Shift, as a Qt key,
// where the platform tells it; else the key as it came. On a US layout
// Alt+Shift+1 comes as Alt and "!", and the key is 1.
int unshiftedKey(const QKeyEvent &event);

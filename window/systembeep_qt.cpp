/*
 * Leaves the beep to Qt, which sounds the platform's bell.
 */
#include "window/systembeep.h"

#include <QApplication>

void playSystemBeep()
{
    QApplication::beep();
}

/*
 * Leaves the beep to QApplication, which passes it to the desktop.
 */
#include "platform/systembeep.h"

#include <QApplication>

void playSystemBeep()
{
    QApplication::beep();
}

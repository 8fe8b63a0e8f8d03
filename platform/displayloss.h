#pragma once

#include <QString>
#include <QtGlobal>

// Whether a message of Qt's names the end of the connection to the display,
// which the platform plugin prints just before it ends the program itself:
// the last moment the program still has to close as it would on a close.
bool isDisplayLost(QtMsgType type, QStringView message);

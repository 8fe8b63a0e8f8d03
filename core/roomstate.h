#pragma once

#include "portplan.h"

#include <QString>

// Who this participant is and how it reaches the others. The setup dialog
// fills it; the chat window's room reads it.
struct RoomState
{
    QString SvIP;
    qint16 ID = 0;
    QString YourName;
    qint16 PortID = 0;
    qint16 ServerPortBase = 0;
    qint16 ClientPortBase = 0;

    bool isServer() const { return ID == portplan::ServerID; }
};

#pragma once

#include "core/outgoingtext.h"
#include "platform/codepage.h"

#include <QByteArray>
#include <QString>

// One datagram as a socket hands it to the room.
struct Datagram
{
    int index = 0;    // of the socket it came on
    QString text;     // decoded from code page 932
    QByteArray bytes; // as they came
    // The last of the datagrams the sockets read together, or one alone:
    // what those set off (the relays) leaves now.
    bool endsRound = true;

    // Whether encoding the text gives the bytes again; asked by a relay alone.
    bool encodesBack() const { return cp932::encodesBack(bytes); }
    // The text a relay sends on: with the bytes that came, when encoding it gives them.
    OutgoingText relayed() const { return encodesBack() ? OutgoingText(text, bytes) : OutgoingText(text); }
};

#pragma once

#include "core/largestdatagram.h"
#include "core/outgoingtext.h"

#include <QByteArray>
#include <QString>

#include <span>

// One of SockUDP(0) to SockUDP(2): how the room reaches the network. Each
// hands its datagrams (core/datagram.h) to the room as they come; the room
// never reads them from it.
class RoomSocket
{
public:
    virtual ~RoomSocket() = default;
    // A server's socket: on `localPort`, it answers whoever spoke to it last,
    // and this machine's `clientPort` until anyone has.
    virtual void serve(int localPort, int clientPort) = 0;
    // A client's socket: on `localPort`, it talks to its server alone and
    // hears it alone; datagrams from any other source are dropped.
    virtual void joinServer(const QString &server, int localPort, int serverPort) = 0;
    // One datagram in code page 932; false when it could not leave, as one
    // of more than LargestDatagram bytes never does.
    virtual bool SendData(const OutgoingText &text) = 0;
    // Datagrams in code page 932 to the same peer, in their order, in as few
    // system calls as the system allows. One that cannot leave is skipped and
    // the rest still go; how many left.
    virtual qsizetype sendMany(std::span<const QByteArray> datagrams) = 0;
    virtual QString LocalIP() const = 0;
};

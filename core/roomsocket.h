#pragma once

#include "platform/codepage.h"

#include <QByteArray>
#include <QString>

#include <optional>

// How the room reaches the network: a text on its way out, a datagram on
// its way in, and one of the room's three sockets.

// The largest payload one UDP datagram can carry over IPv4.
inline constexpr qsizetype LargestDatagram = 65507;

// A text on its way out: encoded to code page 932 at most once, however
// many sockets send it.
class OutgoingText
{
public:
    // Implicit, so that a text can be sent as it is.
    OutgoingText(const QString &text) : text_(text) {}
    // Bytes known to be what encoding the text gives.
    OutgoingText(const QString &text, const QByteArray &bytes) : text_(text), bytes_(bytes) {}

    const QString &text() const { return text_; }
    const QByteArray &bytes() const
    {
        if (!bytes_)
            bytes_ = cp932::encode(text_);
        return *bytes_;
    }

private:
    QString text_;
    mutable std::optional<QByteArray> bytes_;
};

// One datagram as a socket hands it to the room.
struct Datagram
{
    int index = 0;    // of the socket it came on
    QString text;     // decoded from code page 932
    QByteArray bytes; // as they came

    // Whether encoding the text gives the bytes again; asked by a relay alone.
    bool encodesBack() const { return cp932::encodesBack(bytes); }
    // The text to send on: with the bytes that came, when encoding it gives them.
    OutgoingText sentOn() const { return encodesBack() ? OutgoingText(text, bytes) : OutgoingText(text); }
};

// One of SockUDP(0) to SockUDP(2). Each hands its datagrams to the room as
// they come; the room never reads them from it.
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
    // One datagram in code page 932; false when it could not leave.
    virtual bool SendData(const OutgoingText &text) = 0;
    virtual QString LocalIP() const = 0;
};

#pragma once

#include "core/datagram.h"
#include "core/roomsocket.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <span>

// A socket of the room that keeps what it is asked to do.
class FakeSocket final : public RoomSocket
{
public:
    QString remoteHost;    // a client's server
    bool serving = false;
    int localPort = -1;
    int remotePort = -1;
    QStringList sent;      // every text that left
    QList<QByteArray> sentBytes; // and its bytes
    bool failSends = false;
    QString localIP = QStringLiteral("192.0.2.7");
    std::function<void(const QString &)> onSend; // sees each send, in order
    QList<qsizetype> manySends; // the length of each sendMany

    void serve(int local, int clientPort) override
    {
        serving = true;
        localPort = local;
        remotePort = clientPort;
    }
    void joinServer(const QString &server, int local, int serverPort) override
    {
        remoteHost = server;
        localPort = local;
        remotePort = serverPort;
    }
    bool SendData(const OutgoingText &text) override
    {
        if (onSend)
            onSend(text.text());
        if (failSends)
            return false;
        sent << text.text();
        sentBytes << text.bytes();
        return true;
    }
    qsizetype sendMany(std::span<const QByteArray> datagrams) override
    {
        manySends << qsizetype(datagrams.size());
        qsizetype left = 0;
        for (const QByteArray &bytes : datagrams)
            left += SendData(OutgoingText(cp932::decode(bytes), bytes)) ? 1 : 0;
        return left;
    }
    QString LocalIP() const override { return localIP; }
};

// A datagram as socket `index` hands it on: with the bytes that came, else
// with those encoding the text gives; alone, or one of a read round that
// goes on.
inline Datagram datagramOf(int index, const QString &text, std::optional<QByteArray> bytes = std::nullopt,
                           bool endsRound = true)
{
    return {index, text, bytes ? *bytes : cp932::encode(text), endsRound};
}

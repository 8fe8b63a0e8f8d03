#pragma once

#include "core/datagram.h"
#include "core/portplan.h"
#include "core/roomsocket.h"
#include "notices/notice.h"

#include <QObject>
#include <QString>

#include <memory>

class DatagramIo;

// One UDP socket of the chat window: which port it takes and when, whom it
// hears, whom it answers and what it tells when that fails. The system calls
// are DatagramIo's. It takes its local port when the port is set, or at the
// latest at its first send; a socket that is never given a port never takes
// one.
class DatagramSocket final : public QObject, public RoomSocket
{
    Q_OBJECT

public:
    // A socket of its own.
    explicit DatagramSocket(int index, QObject *parent = nullptr);
    // Socket `index` of `io`, which the sockets of a room share.
    DatagramSocket(int index, std::shared_ptr<DatagramIo> io, QObject *parent = nullptr);
    ~DatagramSocket() override;

    // The I/O of a room's sockets: one reader serves them all.
    static std::shared_ptr<DatagramIo> roomIo(int count = portplan::SocketCount);

    int index() const { return index_; }

    void setRemoteHost(const QString &host);
    void setLocalPort(int port);
    void setRemotePort(int port);
    // A client hears its server alone: datagrams from any other source are
    // dropped before they can re-aim the socket.
    void acceptOnlyFrom(const QString &host, int port);

    // RoomSocket
    void serve(int localPort, int clientPort) override;
    void joinServer(const QString &server, int localPort, int serverPort) override;
    bool SendData(const OutgoingText &text) override;
    qsizetype sendMany(std::span<const QByteArray> datagrams) override;
    QString LocalIP() const override;

    // Host-name lookups this socket has started (RemoteHost and the accepted
    // source); a failed name is looked up again at most once a second.
    int hostLookups() const;

    // The machine's first non-loopback IPv4 address, else 127.0.0.1.
    static QString localAddress();

signals:
    // One per datagram that arrived and was accepted.
    void DataArrival(const Datagram &datagram);
    // Once per socket, when its port could not be taken.
    void portProblem(const Notice &notice);
    // Each time a lookup of the remote host's name finds no address.
    void hostNotFound();

private:
    struct Private;
    std::unique_ptr<Private> d;
    int index_;
};

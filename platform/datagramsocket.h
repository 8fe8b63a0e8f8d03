#pragma once

#include "core/roomports.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class QUdpSocket;
class QNetworkDatagram;

// One UDP socket of the chat window over QUdpSocket. It takes its local port
// when the port is set, or at the latest at its first send; a socket that is
// never given a port never takes one.
class DatagramSocket final : public QObject, public RoomSocket
{
    Q_OBJECT

public:
    explicit DatagramSocket(int index, QObject *parent = nullptr);
    ~DatagramSocket() override;

    int index() const { return index_; }

    void setRemoteHost(const QString &host) override;
    void setLocalPort(int port) override;
    void setRemotePort(int port) override;
    bool SendData(const OutgoingText &text) override;
    bool GetData(QString &text) override;
    OutgoingText asReceived(const QString &text) const override;
    void acceptOnlyFrom(const QString &host, int port) override;
    QString LocalIP() const override;

    // Lets go of the port and ignores everything from now on: no more
    // arrivals, every send fails. For a window that is closing.
    void stop();

    // Host-name lookups this socket has started (RemoteHost and the accepted
    // source); a failed name is looked up again at most once a second.
    int hostLookups() const;

    // The machine's first non-loopback IPv4 address, else 127.0.0.1.
    static QString localAddress();

signals:
    // One per datagram that arrived and was accepted.
    void DataArrival(int Index, qint64 bytesTotal);
    // Once per socket, when its port could not be taken; the text is the
    // one the window shows the user.
    void portProblem(const QString &text);
    // Each time a lookup of the remote host's name finds no address.
    void hostNotFound(const QString &host);

private:
    void readPending();

    struct Private;
    std::unique_ptr<Private> d;
    int index_;
};

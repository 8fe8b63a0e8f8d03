#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QUdpSocket;

// One datagram as it came: its bytes, whom from and the address it was sent
// to, both IPv4 numbers (0 when unknown), and whether it is the last of the
// datagrams read together (a round), or stands alone.
struct Arrival
{
    QByteArray bytes;
    quint32 from = 0;
    quint16 fromPort = 0;
    quint32 at = 0;
    bool endsRound = true;
};

// The system's side of a room's UDP sockets: their ports, their sends and
// one reader for all of them. The ports are QUdpSocket's everywhere; how a
// datagram is read and sent is the platform's (datagramio_*.cpp, one picked
// by the build).
class DatagramIo : public QObject
{
public:
    // Takes one arrival on socket `index`.
    using Receiver = std::function<void(int index, Arrival &&arrival)>;

    // The one of this platform, for `count` sockets.
    static std::unique_ptr<DatagramIo> forPlatform(int count);
    ~DatagramIo() override;

    // Why a port could not be taken.
    struct BindError
    {
        QAbstractSocket::SocketError error;
        QString detail;
    };
    bool isBound(int index, int port) const;
    // Not shared: a second program on the same port must fail, not steal
    // half the datagrams.
    std::optional<BindError> bind(int index, int port);
    void release(int index);
    // One datagram to `to`:`port`, from `from` where not 0.
    virtual bool send(int index, const QByteArray &bytes, quint32 to, quint16 port, quint32 from) = 0;
    // Datagrams to one peer in their order, in as few system calls as the
    // platform allows. One that fails is skipped and the next still tried;
    // how many left.
    virtual qsizetype sendMany(int index, std::span<const QByteArrayView> datagrams, quint32 to, quint16 port,
                               quint32 from) = 0;

    // Arrivals on `index` go to `receiver` until it is cleared, also from
    // inside its own call.
    void setReceiver(int index, Receiver receiver);
    // Inside a read: an owner that goes now must leave this object to the
    // event loop.
    bool reading() const { return readDepth_ > 0; }

protected:
    explicit DatagramIo(int count);
    int count() const { return int(udp_.size()); }
    QUdpSocket &udp(int index) const { return *udp_[size_t(index)]; }
    // Hands one arrival on; false once nobody takes them on `index`.
    bool deliver(int index, Arrival &&arrival);
    // One datagram read through QUdpSocket, which signals again only once
    // it has read itself; none when nothing waits.
    std::optional<Arrival> readThroughQt(int index);

    // Reads what waits, socket `index` having signalled (NoSocket: a turn
    // that goes on with what the last one left); true when some is left for
    // the next turn.
    static constexpr int NoSocket = -1;
    virtual bool readArrivals(int index, const QElapsedTimer &turn) = 0;
    // The socket has taken a port, or is about to let it go.
    virtual void opened(int) {}
    virtual void closing(int) {}

    // The time one turn of the event loop may spend on arrivals; the rest
    // wait for the next turn, so that timers, keys and paints still run
    // while datagrams pour in. A burst that fits is handled in one turn.
    static constexpr qint64 ArrivalTurnMs = 10;

    // Reads one turn of what waits on `index`.
    void readPending(int index);

private:

    std::vector<QUdpSocket *> udp_;
    std::vector<Receiver> receivers_;
    int readDepth_ = 0;
    bool turnPosted_ = false;
};

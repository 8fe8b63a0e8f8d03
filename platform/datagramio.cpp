#include "platform/datagramio.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

// The largest payload one UDP datagram can carry over IPv4.
constexpr qsizetype LargestDatagram = 65507;

quint32 ipv4Number(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? v4 : 0;
}

Arrival arrivalOf(const QNetworkDatagram &datagram)
{
    return {datagram.data(), ipv4Number(datagram.senderAddress()), quint16(datagram.senderPort()),
            ipv4Number(datagram.destinationAddress())};
}

} // namespace

DatagramIo::DatagramIo(int count) : receivers_(size_t(count))
{
    for (int i = 0; i < count; ++i) {
        auto *socket = new QUdpSocket(this);
        connect(socket, &QUdpSocket::readyRead, this, [this, i] { readPending(i); });
        udp_.push_back(socket);
    }
}

DatagramIo::~DatagramIo() = default;

bool DatagramIo::isBound(int index, int port) const
{
    return udp(index).state() == QAbstractSocket::BoundState && udp(index).localPort() == port;
}

std::optional<DatagramIo::BindError> DatagramIo::bind(int index, int port)
{
    QUdpSocket &socket = udp(index);
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.abort();
    if (socket.bind(QHostAddress::AnyIPv4, quint16(port), QAbstractSocket::DontShareAddress))
        return std::nullopt;
    const BindError error{socket.error(), socket.errorString()};
    socket.abort();
    return error;
}

void DatagramIo::release(int index)
{
    udp(index).abort();
}

void DatagramIo::setReceiver(int index, Receiver receiver)
{
    receivers_[size_t(index)] = std::move(receiver);
}

bool DatagramIo::deliver(int index, Arrival &&arrival)
{
    // A copy: the receiver may clear itself while it runs.
    const Receiver receiver = receivers_[size_t(index)];
    if (!receiver)
        return false;
    receiver(index, std::move(arrival));
    return bool(receivers_[size_t(index)]);
}

void DatagramIo::readPending(int index)
{
    ++readDepth_;
    QElapsedTimer turn;
    turn.start();
    bool listening = readAhead(index, turn);
    // QUdpSocket listens for more only once it has read itself: so the last
    // read of a turn goes through it, and where the platform reads nothing
    // ahead every read does.
    while (listening) {
        // Room for the largest there is: asking first whether one waits, and
        // how large, would cost two more system calls per datagram.
        const QNetworkDatagram datagram = udp(index).receiveDatagram(LargestDatagram);
        if (!datagram.isValid())
            break;
        listening = deliver(index, arrivalOf(datagram));
        if (!readsThroughQt() || turn.hasExpired(ArrivalTurnMs))
            break;
    }
    --readDepth_;
    // More are waiting. Between two batches the event loop must also run its
    // due timers, which it holds back while a socket stays readable and no
    // posted event comes; this call is such an event.
    if (listening && !turnPosted_ && udp(index).hasPendingDatagrams()) {
        turnPosted_ = true;
        QMetaObject::invokeMethod(this, [this] { turnPosted_ = false; }, Qt::QueuedConnection);
    }
}

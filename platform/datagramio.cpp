#include "platform/datagramio.h"
#include "core/largestdatagram.h"
#include "platform/udpoptions.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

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
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        closing(index);
        socket.abort();
    }
    if (socket.bind(QHostAddress::AnyIPv4, quint16(port), QAbstractSocket::DontShareAddress)) {
        ignorePortUnreachable(socket);
        opened(index);
        return std::nullopt;
    }
    const BindError error{socket.error(), socket.errorString()};
    socket.abort();
    return error;
}

void DatagramIo::release(int index)
{
    closing(index);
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

std::optional<Arrival> DatagramIo::readThroughQt(int index)
{
    QUdpSocket &socket = udp(index);
    if (socket.state() != QAbstractSocket::BoundState)
        return std::nullopt;
    // Room for the largest there is: asking first whether one waits, and
    // how large, would cost two more system calls per datagram.
    const QNetworkDatagram datagram = socket.receiveDatagram(LargestDatagram);
    if (!datagram.isValid())
        return std::nullopt;
    return arrivalOf(datagram);
}

void DatagramIo::readPending(int index)
{
    ++readDepth_;
    QElapsedTimer turn;
    turn.start();
    const bool more = readArrivals(index, turn);
    --readDepth_;
    // More are waiting. Between two batches the event loop must also run its
    // due timers, which it holds back while a socket stays readable and no
    // posted event comes; this call is such an event, and the next turn.
    if (more && !turnPosted_) {
        turnPosted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                turnPosted_ = false;
                readPending(NoSocket);
            },
            Qt::QueuedConnection);
    }
}

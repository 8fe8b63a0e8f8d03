#include "platform/datagramio.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <vector>

namespace {

// Every read and send through QUdpSocket, where the system offers no
// batches the program reads.
class QtDatagramIo final : public DatagramIo
{
public:
    explicit QtDatagramIo(int count) : DatagramIo(count) {}

    bool send(int index, const QByteArray &bytes, quint32 to, quint16 port, quint32 from) override
    {
        QNetworkDatagram datagram(bytes, QHostAddress(to), port);
        if (from != 0)
            datagram.setSender(QHostAddress(from));
        return udp(index).writeDatagram(datagram) == bytes.size();
    }

    // One by one: QUdpSocket sends no batches.
    qsizetype sendMany(int index, std::span<const QByteArrayView> datagrams, quint32 to, quint16 port,
                       quint32 from) override
    {
        qsizetype sent = 0;
        for (const QByteArrayView datagram : datagrams) {
            // Read before the call returns: no copy of the bytes is needed.
            if (send(index, QByteArray::fromRawData(datagram.data(), datagram.size()), to, port, from))
                ++sent;
        }
        return sent;
    }

protected:
    // A socket at a time, in the order the event loop tells of them.
    bool readArrivals(int index, const QElapsedTimer &turn) override
    {
        // A resting socket is left unread, so that QUdpSocket stops
        // listening on it until the rest is over.
        if (index == NoSocket || resting_[size_t(index)])
            return false;
        bool listening = true;
        while (listening && !turn.hasExpired(ArrivalTurnMs)) {
            std::optional<Arrival> arrival = readThroughQt(index);
            if (!arrival)
                return false;
            listening = deliver(index, std::move(*arrival));
        }
        if (listening && udp(index).hasPendingDatagrams())
            rest(index);
        return false;
    }

private:
    // Some event loops (Windows') hand out a socket's notices ahead of
    // everything else and run timers only once nothing else waits: a socket
    // that stays readable would hold back the keep-alives and the clock, and
    // so would a posted next turn. So the socket rests a moment, and the loop
    // runs dry in between.
    void rest(int index)
    {
        resting_[size_t(index)] = true;
        QTimer::singleShot(RestMs, Qt::PreciseTimer, this, [this, index] {
            resting_[size_t(index)] = false;
            readPending(index);
        });
    }

    // Not 0: a timer of 0 is a posted event, which such loops hand out
    // before timers too.
    static constexpr int RestMs = 1;
    std::vector<bool> resting_ = std::vector<bool>(size_t(count()));
};

} // namespace

std::unique_ptr<DatagramIo> DatagramIo::forPlatform(int count)
{
    return std::make_unique<QtDatagramIo>(count);
}

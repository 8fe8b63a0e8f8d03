#include "platform/datagramio.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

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

protected:
    // A socket at a time, in the order the event loop tells of them.
    bool readArrivals(int index, const QElapsedTimer &turn) override
    {
        if (index == NoSocket)
            return false;
        bool listening = true;
        while (listening && !turn.hasExpired(ArrivalTurnMs)) {
            std::optional<Arrival> arrival = readThroughQt(index);
            if (!arrival)
                return false;
            listening = deliver(index, std::move(*arrival));
        }
        return listening && udp(index).hasPendingDatagrams();
    }
};

} // namespace

std::unique_ptr<DatagramIo> DatagramIo::forPlatform(int count)
{
    return std::make_unique<QtDatagramIo>(count);
}

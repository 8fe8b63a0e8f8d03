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
    bool readAhead(int, const QElapsedTimer &) override { return true; }
    bool readsThroughQt() const override { return true; }
};

} // namespace

std::unique_ptr<DatagramIo> DatagramIo::forPlatform(int count)
{
    return std::make_unique<QtDatagramIo>(count);
}

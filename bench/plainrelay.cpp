#include "bench/plainrelay.h"

#include "core/twips.h"
#include "platform/codepage.h"

#include <QLabel>
#include <QListWidget>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

using namespace Qt::StringLiterals;

namespace {

// The chat window's outer size and its list's place, so that both paint the
// same area.
constexpr TwipsRect WindowRect{0, 0, 12000, 1500};
constexpr TwipsRect ListRect{0, 300, 10400, 785};
constexpr TwipsRect CountRect{11040, 360, 600, 180};
constexpr int MostEntries = 32767;
constexpr int KeepAliveMs = 1000;

} // namespace

RelaySockets::RelaySockets(QObject *owner, int serverPortBase, int clientPortBase,
                           const std::function<void(int)> &heard)
{
    for (int i = 0; i < 3; ++i) {
        auto *socket = new QUdpSocket(owner);
        // bind() stands before ok_ so that the later ports are still tried after one fails, while
        // a single failure keeps ok_ false.
        ok_ = socket->bind(QHostAddress::AnyIPv4, quint16(serverPortBase + i), QAbstractSocket::DontShareAddress)
            && ok_;
        peers_[size_t(i)] = {QHostAddress::LocalHost, quint16(clientPortBase + i)};
        QObject::connect(socket, &QUdpSocket::readyRead, owner, [heard, i] { heard(i); });
        sockets_[size_t(i)] = socket;
    }
}

QNetworkDatagram RelaySockets::take(int i)
{
    QNetworkDatagram datagram = sockets_[size_t(i)]->receiveDatagram();
    peers_[size_t(i)] = {datagram.senderAddress(), quint16(datagram.senderPort())};
    return datagram;
}

void RelaySockets::passOn(int from, const QByteArray &bytes)
{
    for (int j = 0; j < 3; ++j) {
        if (j != from)
            sockets_[size_t(j)]->writeDatagram(bytes, peers_[size_t(j)].address, peers_[size_t(j)].port);
    }
}

void RelaySockets::sendAll(const QByteArray &bytes)
{
    // No socket has index -1, so none is left out.
    passOn(-1, bytes);
}

PlainRelay::PlainRelay(int serverPortBase, int clientPortBase)
    : sockets_(this, serverPortBase, clientPortBase, [this](int i) { readPending(i); })
{
    setGeometry(toPixels(WindowRect));
    list_ = new QListWidget(this);
    list_->setGeometry(toPixels(ListRect));
    list_->setUniformItemSizes(true);
    count_ = new QLabel(u"0 件"_s, this);
    count_->setGeometry(toPixels(CountRect));
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { sockets_.sendAll(cp932::encode(u"Hello From No.0"_s)); });
    timer->start(KeepAliveMs);
}

int PlainRelay::entries() const
{
    return list_->count();
}

void PlainRelay::readPending(int i)
{
    while (sockets_.at(i).hasPendingDatagrams()) {
        const QNetworkDatagram datagram = sockets_.take(i);
        const QString text = cp932::decode(datagram.data());
        // Tested after take(), so a keep-alive still aims the socket at its sender though it goes
        // no further.
        if (text.startsWith(u"Hello From"))
            continue;
        sockets_.passOn(i, datagram.data());
        list_->insertItem(0, text);
        // Row 0 is the newest, so the oldest goes; takeItem() gives up ownership, hence the
        // delete.
        if (list_->count() > MostEntries)
            delete list_->takeItem(list_->count() - 1);
        count_->setText(QString::number(list_->count()) + u" 件"_s);
        raise();
        ++beeps_;
    }
}

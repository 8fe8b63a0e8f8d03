#pragma once

#include <QHostAddress>
#include <QWidget>

#include <array>
#include <cstdint>

#include <functional>

class QLabel;
class QListWidget;
class QNetworkDatagram;
class QUdpSocket;

// The three server sockets of a relay without a window of its own: what one
// hears, it passes on to the other two, each aimed where it last heard from.
class RelaySockets
{
public:
    // `heard` runs for each socket that has datagrams pending.
    RelaySockets(QObject *owner, int serverPortBase, int clientPortBase, const std::function<void(int)> &heard);

    bool ok() const { return ok_; }
    QUdpSocket &at(int i) const { return *sockets_[size_t(i)]; }
    // The next datagram on socket i, which aims that socket at its sender.
    QNetworkDatagram take(int i);
    void passOn(int from, const QByteArray &bytes);
    void sendAll(const QByteArray &bytes);

private:
    struct Peer
    {
        QHostAddress address;
        quint16 port = 0;
    };

    std::array<QUdpSocket *, 3> sockets_{};
    std::array<Peer, 3> peers_{};
    bool ok_ = true;
};

// A relay as one would write it in an afternoon from Qt's own parts, to
// measure the chat window against: three QUdpSockets, each turn reading all
// that is pending; each line decoded, sent on to the two other sockets as it
// came, put at the top of a QListWidget, counted in a label, the window
// raised and a beep (counted, as the chat window's are here). Keep-alives are
// not relayed, and it sends its own once a second, as the server does; the
// list keeps as many entries as the chat window's.
class PlainRelay final : public QWidget
{
public:
    PlainRelay(int serverPortBase, int clientPortBase);

    bool ok() const { return sockets_.ok(); }
    std::int64_t beeps() const { return beeps_; }
    int entries() const;

private:
    void readPending(int i);

    RelaySockets sockets_;
    QListWidget *list_ = nullptr;
    QLabel *count_ = nullptr;
    std::int64_t beeps_ = 0;
};

#pragma once

#include <QHostAddress>
#include <QWidget>

#include <array>
#include <cstdint>

class QLabel;
class QListWidget;
class QUdpSocket;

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

    bool ok() const { return ok_; }
    std::int64_t beeps() const { return beeps_; }
    int entries() const;

private:
    struct Peer
    {
        QHostAddress address;
        quint16 port = 0;
    };

    void readPending(int i);
    void keepAlive();

    std::array<QUdpSocket *, 3> sockets_{};
    std::array<Peer, 3> peers_{};
    QListWidget *list_ = nullptr;
    QLabel *count_ = nullptr;
    std::int64_t beeps_ = 0;
    bool ok_ = true;
};

#pragma once

#include "files/codepage.h"
#include "notices/notice.h"

#include <QByteArray>
#include <QDate>
#include <QElapsedTimer>
#include <QString>
#include <QTime>

#include <optional>

// The seams through which the room reaches its sockets, its window and the
// clock. Each has one real implementation and one fake in tests/fakes.

// A text on its way out: encoded to code page 932 at most once, however
// many sockets send it.
class OutgoingText
{
public:
    // Implicit, so that a text can be sent as it is.
    OutgoingText(const QString &text) : text_(text) {}
    // Bytes known to be what encoding the text gives.
    OutgoingText(const QString &text, const QByteArray &bytes) : text_(text), bytes_(bytes) {}

    const QString &text() const { return text_; }
    const QByteArray &bytes() const
    {
        if (!bytes_)
            bytes_ = cp932::encode(text_);
        return *bytes_;
    }

private:
    QString text_;
    mutable std::optional<QByteArray> bytes_;
};

// One datagram as a socket hands it to the room.
struct Datagram
{
    int index = 0;    // of the socket it came on
    QString text;     // decoded from code page 932
    QByteArray bytes; // as they came

    // Whether encoding the text gives the bytes again; asked by a relay alone.
    bool encodesBack() const { return cp932::encodesBack(bytes); }
    // The text to send on: with the bytes that came, when encoding it gives them.
    OutgoingText sentOn() const { return encodesBack() ? OutgoingText(text, bytes) : OutgoingText(text); }
};

// One of SockUDP(0) to SockUDP(2). Each hands its datagrams to the room as
// they come; the room never reads them from it.
class RoomSocket
{
public:
    virtual ~RoomSocket() = default;
    // A server's socket: on `localPort`, it answers whoever spoke to it last,
    // and this machine's `clientPort` until anyone has.
    virtual void serve(int localPort, int clientPort) = 0;
    // A client's socket: on `localPort`, it talks to its server alone and
    // hears it alone; datagrams from any other source are dropped.
    virtual void joinServer(const QString &server, int localPort, int serverPort) = 0;
    // One datagram in code page 932; false when it could not leave.
    virtual bool SendData(const OutgoingText &text) = 0;
    virtual QString LocalIP() const = 0;
};

// What the chat window does for the room.
class RoomView
{
public:
    virtual ~RoomView() = default;
    virtual void setNameBox(const QString &name) = 0;       // Text2
    virtual void appendCaption(const QString &tail) = 0;
    virtual void setCountCaption(const QString &caption) = 0; // Label2
    virtual bool popUpTicked() const = 0;                   // Check1
    virtual void popUp() = 0; // show and raise, never taking the focus
    virtual void beep() = 0;
    virtual void scrollToTop() = 0;
    virtual void clearInput() = 0;                          // Text1
    virtual void setKeepAliveTimer(bool on) = 0;            // Timer1
    virtual void setCountdownTimer(bool on) = 0;            // Timer2
    virtual bool countdownRunning() const = 0;
    // Closes the window; the closing sequence runs before this returns.
    virtual void requestClose() = 0;
    // A problem the user must hear of once, outside the message list.
    virtual void tellUser(const Notice &notice) = 0;
    // Takes back a notice told before, once it no longer holds.
    virtual void withdrawTold(const Notice &notice) = 0;
    // Timer3: one run of the silence check after `msecs`; negative stops it.
    virtual void setSilenceTimer(int msecs) = 0;
};

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QTime currentTime() const = 0;
    virtual QDate currentDate() const = 0;
    // Milliseconds on a clock that only goes forward, for spans of time: the
    // time of day may jump.
    virtual qint64 monotonicMs() const = 0;
};

class SystemClock final : public Clock
{
public:
    SystemClock() { started_.start(); }
    QTime currentTime() const override { return QTime::currentTime(); }
    QDate currentDate() const override { return QDate::currentDate(); }
    qint64 monotonicMs() const override { return started_.elapsed(); }

private:
    QElapsedTimer started_;
};

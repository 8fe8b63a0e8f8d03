/*
 * Stands in for the room's socket, clock and window, so that a test decides what each of them
 * answers and can read back what the room asked for. Calls arrive through the RoomSocket, Clock
 * and RoomView interfaces and land in public fields; other fields are set by the test beforehand
 * and steer the answers. The optional callbacks run inside the call that sets them off, which lets
 * a test check an order or react at that moment. Time stands still until a test moves it.
 */
#pragma once

#include "core/clock.h"
#include "core/datagram.h"
#include "core/roomsocket.h"
#include "core/roomview.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Fakes of the room's seams, shared by the tests.

class FakeSocket final : public RoomSocket
{
public:
    QString remoteHost;    // a client's server
    bool serving = false;
    int localPort = -1;
    int remotePort = -1;
    QStringList sent;      // every text that left
    QList<QByteArray> sentBytes; // and its bytes
    bool failSends = false;
    QString localIP = QStringLiteral("192.0.2.7");
    std::function<void(const QString &)> onSend; // sees each send, in order

    void serve(int local, int clientPort) override
    {
        serving = true;
        localPort = local;
        remotePort = clientPort;
    }
    void joinServer(const QString &server, int local, int serverPort) override
    {
        remoteHost = server;
        localPort = local;
        remotePort = serverPort;
    }
    bool SendData(const OutgoingText &text) override
    {
        // The hook comes before the failure check, so it also sees texts that failSends then
        // refuses, while sent and sentBytes hold just those that left.
        if (onSend)
            onSend(text.text());
        if (failSends)
            return false;
        sent << text.text();
        sentBytes << text.bytes();
        return true;
    }
    QString LocalIP() const override { return localIP; }
};

// A datagram as socket `index` hands it on: with the bytes that came, else
// with those encoding the text gives.
inline Datagram datagramOf(int index, const QString &text, std::optional<QByteArray> bytes = std::nullopt)
{
    // An empty byte array passed in stays empty; only leaving the argument out encodes the text.
    return {index, text, bytes ? *bytes : cp932::encode(text)};
}

class FakeClock final : public Clock
{
public:
    QTime time{12, 34, 56};
    QDate date{2026, 3, 5};
    // Independent of time and date: moving this on leaves the wall clock where it stands.
    qint64 ms = 0; // moved on by hand
    QTime currentTime() const override { return time; }
    QDate currentDate() const override { return date; }
    qint64 monotonicMs() const override { return ms; }
};

class FakeView final : public RoomView
{
public:
    QString nameBox;
    QString caption;
    QString countCaption = QStringLiteral("件");
    bool ticked = true;
    int popUps = 0;
    int beeps = 0;
    int scrolls = 0;
    int inputClears = 0;
    bool keepAlive = false;
    bool countdown = false;
    int closeRequests = 0;
    QStringList toldUser;
    QStringList standing; // told and not taken back
    int silenceTimer = -1; // as last set
    std::function<void()> onClose; // the real window runs the closing sequence here
    std::function<void(int)> onSilenceTimer;
    std::function<void()> onBeep;

    void setNameBox(const QString &name) override { nameBox = name; }
    void appendCaption(const QString &tail) override { caption += tail; }
    void setCountCaption(const QString &c) override { countCaption = c; }
    bool popUpTicked() const override { return ticked; }
    void popUp() override { ++popUps; }
    void beep() override
    {
        // Counted before the callback runs, so a callback that reads beeps finds this one
        // included.
        ++beeps;
        if (onBeep)
            onBeep();
    }
    void announceArrival(const QString &) override {}
    void scrollToTop() override { ++scrolls; }
    void clearInput() override { ++inputClears; }
    void setKeepAliveTimer(bool on) override { keepAlive = on; }
    void setCountdownTimer(bool on) override { countdown = on; }
    bool countdownRunning() const override { return countdown; }
    void requestClose() override
    {
        ++closeRequests;
        if (onClose)
            onClose();
    }
    void tellUser(const Notice &notice) override
    {
        const QString text = notice.windowText();
        toldUser << text;
        standing << text;
    }
    // Takes back one equal text: a notice told twice stands until it is withdrawn twice. toldUser
    // keeps both.
    void withdrawTold(const Notice &notice) override { standing.removeOne(notice.windowText()); }
    void setSilenceTimer(int msecs) override
    {
        silenceTimer = msecs;
        if (onSilenceTimer)
            onSilenceTimer(msecs);
    }
};

#pragma once

#include "core/roomports.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Fakes of the room's seams, shared by the tests.

class FakeSocket final : public RoomSocket
{
public:
    QString remoteHost;
    int localPort = -1;
    int remotePort = -1;
    QString acceptHost;
    int acceptPort = -1;
    QStringList sent;      // every text that left
    QList<QByteArray> sentBytes; // and its bytes
    bool failSends = false;
    bool hasDatagram = false;
    QString datagram;      // the datagram in hand
    QString localIP = QStringLiteral("192.0.2.7");
    std::function<void(const QString &)> onSend; // sees each send, in order

    void setRemoteHost(const QString &host) override { remoteHost = host; }
    void setLocalPort(int port) override { localPort = port; }
    void setRemotePort(int port) override { remotePort = port; }
    bool SendData(const OutgoingText &text) override
    {
        if (onSend)
            onSend(text.text());
        if (failSends)
            return false;
        sent << text.text();
        sentBytes << text.bytes();
        return true;
    }
    bool GetData(QString &text) override
    {
        if (!hasDatagram)
            return false;
        text = datagram;
        hasDatagram = false;
        return true;
    }
    // Stands for the bytes that came when set.
    std::optional<QByteArray> receivedBytes;
    OutgoingText asReceived(const QString &text) const override
    {
        return receivedBytes ? OutgoingText(text, *receivedBytes) : OutgoingText(text);
    }
    void acceptOnlyFrom(const QString &host, int port) override
    {
        acceptHost = host;
        acceptPort = port;
    }
    QString LocalIP() const override { return localIP; }

    void arrive(const QString &text)
    {
        datagram = text;
        hasDatagram = true;
    }
};

class FakeClock final : public Clock
{
public:
    QTime time{12, 34, 56};
    QDate date{2026, 3, 5};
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
        ++beeps;
        if (onBeep)
            onBeep();
    }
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
    void tellUser(const QString &text) override
    {
        toldUser << text;
        standing << text;
    }
    void withdrawTold(const QString &text) override { standing.removeOne(text); }
    void setSilenceTimer(int msecs) override
    {
        silenceTimer = msecs;
        if (onSilenceTimer)
            onSilenceTimer(msecs);
    }
};

/*
 * Records what a room does to its view, so that a test can read it back from public fields. Values
 * such as the name box and the timers keep their latest setting, while pop-ups, beeps and closing
 * requests are counted. The optional hooks run last in their methods, after the field is updated,
 * so a hook sees the new state and may call back into the room.
 */
#pragma once

#include "core/roomview.h"

#include <QString>
#include <QStringList>

#include <functional>

// A room's view that keeps what the room showed and asked for.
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
    // Telling comes first: onClose may run the whole closing sequence inside requestClose, and the
    // reason is already in toldUser by then.
    void closeAfterTelling(const Notice &why) override
    {
        tellUser(why);
        requestClose();
    }
    void tellUser(const Notice &notice) override
    {
        const QString text = notice.windowText();
        toldUser << text;
        standing << text;
    }
    // Removes one occurrence, matched by its window text: told twice and withdrawn once, a notice
    // still stands once.
    void withdrawTold(const Notice &notice) override { standing.removeOne(notice.windowText()); }
    void setSilenceTimer(int msecs) override
    {
        silenceTimer = msecs;
        if (onSilenceTimer)
            onSilenceTimer(msecs);
    }
};

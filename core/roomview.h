#pragma once

#include "notices/notice.h"

#include <QString>

// The word the count caption counts in: the caption alone as the window is
// made, and after the count ("12 件") once the room has counted.
inline const QString CountWord = QStringLiteral("件");
inline const QString CountSuffix = u' ' + CountWord;

// What the room has shown of it and asks of the one who uses it: the
// participant's name, the count of entries, arrivals brought to the user's
// eyes, the room's timers and its end.
class RoomView
{
public:
    virtual ~RoomView() = default;
    // The participant's name, as the chat lines carry it.
    virtual void setNameBox(const QString &name) = 0;
    // More words after the room's title: its id and port group.
    virtual void appendCaption(const QString &tail) = 0;
    // How many entries the list holds, in words.
    virtual void setCountCaption(const QString &caption) = 0;
    // Whether an arrival is to be brought to the user's eyes.
    virtual bool popUpTicked() const = 0;
    // Brings the room forward; the user's typing elsewhere stays there.
    virtual void popUp() = 0;
    virtual void beep() = 0;
    // A message has come into the list from outside (not the own line, not
    // the restore), or the room's notice of a participant or the server:
    // assistive technology hears of it.
    virtual void announceArrival(const QString &text) = 0;
    // The newest entry is to be seen.
    virtual void scrollToTop() = 0;
    // The line being written has gone out.
    virtual void clearInput() = 0;
    // The keep-alive, once a second while on.
    virtual void setKeepAliveTimer(bool on) = 0;
    // The countdown, one step a second while on.
    virtual void setCountdownTimer(bool on) = 0;
    virtual bool countdownRunning() const = 0;
    // Ends the room; the closing sequence runs before this returns.
    virtual void requestClose() = 0;
    // The closing sequence has run: tells the user why the room ended, and
    // ends it a moment later, once a screen reader could read it.
    virtual void closeAfterTelling(const Notice &why) = 0;
    // A problem the user must hear of once, outside the message list.
    virtual void tellUser(const Notice &notice) = 0;
    // Takes back a notice told before, once it no longer holds.
    virtual void withdrawTold(const Notice &notice) = 0;
    // One run of the silence check after `msecs`; negative stops it.
    virtual void setSilenceTimer(int msecs) = 0;
};

#pragma once

#include "notices/notice.h"

#include <QObject>
#include <QString>
#include <QStringList>

class ArrivalAnnouncer;
class HintPanel;
class QWidget;

// What the window tells the user outside the message list. A server's
// silence stands beside the window as a hint until it is heard, and what
// befell the user's files until the user puts it away; every other notice
// shows in a tooltip under the input line. Notices other than the silence
// are kept as the window's and the list's tooltip until taken back.
// Assistive technology hears each, and hears again what stands when the
// user asks for it.
class NoticeBoard final : public QObject
{
    Q_OBJECT

public:
    // The tip shows under `anchor`, and stands on `window` and `list`.
    NoticeBoard(QWidget &window, QWidget &anchor, QWidget &list, ArrivalAnnouncer &announcer);

    void tell(const Notice &notice);
    // Takes back a notice told before, once it no longer holds.
    void withdraw(const Notice &notice);
    // The window has come up: what was told until then shows a moment later.
    void windowShown();
    // The window has moved, changed its state or gone: the hint follows it.
    void follow();
    // Escape: the tip and the hint go until another is told.
    void putAway();
    // The key help: what stands is told again, followed by `then`, and the
    // hint shows again.
    void tellAgain(const QString &then);

    // Every text told, oldest first.
    const QStringList &told() const { return told_; }

private:
    void showTip(const QString &text);
    void setStanding(const QString &all);

    QWidget &window_;
    QWidget &anchor_;
    QWidget &list_;
    ArrivalAnnouncer &announcer_;
    HintPanel *hint_;
    QStringList told_;
    QStringList standing_; // told and not taken back
    QString tellOnShow_;
    // Between a show and the tip that follows it.
    bool tipAfterShow_ = false;
};

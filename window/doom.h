#pragma once

#include "core/roominput.h"
#include "core/roomview.h"
#include "window/countcaption.h"
#include "window/dock.h"
#include "window/messageview.h"
#include "window/onceperframe.h"
#include "window/pacedtimer.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <optional>

class ArrivalAnnouncer;
class Beeper;
class Clipboard;
class NoticeBoard;
class QAbstractItemModel;
class QCheckBox;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QPushButton;
class Raiser;

// The chat window: a thin strip docked at the top-left corner. It owns the
// controls, hands every event to its room and applies what the room and
// the dock ask for.
class Doom final : public QWidget, public RoomView
{
    Q_OBJECT

public:
    // What the window works with outside itself; each outlives it.
    struct Desk
    {
        Beeper &beeper;
        Clipboard &clipboard;
        Raiser &raiser;
    };

    // Showing the room's list and selection, which outlive the window;
    // `localIP` is the address its caption names.
    Doom(RoomInput &room, QAbstractItemModel &list, QItemSelectionModel &selection, const QString &localIP,
         const Desk &desk, QWidget *parent = nullptr);
    ~Doom() override = default;

    // F5: back to the folded strip at the corner.
    void backToCorner();

    // The window's place and size follow the dock.
    void Form_Resize();
    // The function keys; modifiers are never looked at.
    void Form_KeyDown(int KeyCode);
    // The send button.
    void Command1_Click();
    // The fold toggle: the strip or the list below it.
    void Command2_Click();
    // A phrase button: its phrase joins the input line.
    void Huka_Click(int Index);
    // The input line changed.
    void Text1_Change();
    // A double click on the input line quotes the clipboard.
    void Text1_DblClick();
    // A double click on the list copies the entry's body.
    void List1_DblClick();

    static const QString &FoldedCaption;
    static const QString &UnfoldedCaption;

    // RoomView
    void setNameBox(const QString &name) override;
    void appendCaption(const QString &tail) override;
    void setCountCaption(const QString &caption) override;
    bool popUpTicked() const override;
    void popUp() override;
    void beep() override;
    void announceArrival(const QString &text) override;
    void scrollToTop() override;
    void clearInput() override;
    void setKeepAliveTimer(bool on) override;
    void setCountdownTimer(bool on) override;
    bool countdownRunning() const override;
    void requestClose() override;
    void closeAfterTelling(const Notice &why) override;
    void tellUser(const Notice &notice) override;
    void withdrawTold(const Notice &notice) override;
    void setSilenceTimer(int msecs) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Each named as it is here, so that tests find it as a user's tools do.
    QLineEdit *Text1 = nullptr;    // the input line
    QLineEdit *Text2 = nullptr;    // the name box
    QPushButton *Command1 = nullptr; // the send button
    MessageView *List1 = nullptr;  // the message list
    QLabel *Label2 = nullptr;      // the count caption
    QCheckBox *Check1 = nullptr;   // whether arrivals bring the window forward
    QPushButton *Command2 = nullptr; // the fold toggle
    std::array<QPushButton *, 7> Huka{}; // the phrase buttons
    PacedTimer Timer1{"Timer1", [this] { room_.Timer1_Timer(); }, this}; // the keep-alive
    PacedTimer Timer2{"Timer2", [this] { room_.Timer2_Timer(); }, this}; // the countdown
    QTimer silenceCheck_; // a client's silence check, single-shot
    QTimer farewell_; // the close a moment after the server ended the room

    // The load step: the window docked at the corner, its caption.
    void Form_Load(const QString &localIP);
    // The controls at their places (doomcontrols.cpp), and at the places a
    // narrower client area leaves them.
    void buildControls(QAbstractItemModel &list, QItemSelectionModel &selection);
    void placeControls();
    // The phrase buttons' places and what the client area reaches of them.
    void followWidth();
    // Told to assistive technology: what an action did.
    void answer(const QString &text);
    // The key help: what stands of the notices, then the keys.
    void tellKeysAndNotices();
    void raiseNow();

    Dock::Snapshot snapshot() const;
    void settled();

    RoomInput &room_;
    Desk desk_;
    ArrivalAnnouncer *announcer_ = nullptr;
    NoticeBoard *notices_ = nullptr;
    std::optional<CountCaption> countCaption_;
    // Nobody sees more than one change a frame: the caption and the pop-up
    // follow a burst once a frame.
    QString nextCount_;
    OncePerFrame countFrame_{[this] { countCaption_->show(nextCount_); }};
    OncePerFrame raiseFrame_{[this] { raiseNow(); }};

    // Twips the client area is narrower than the controls were placed for.
    int narrowed_ = 0;

    Dock dock_;
    // While the dock's steps are taken: what they make the window report
    // waits in the dock's queue.
    bool docking_ = false;
};

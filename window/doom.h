#pragma once

#include "core/room.h"
#include "core/roomports.h"
#include "core/roomstate.h"
#include "window/messageview.h"
#include "window/onceperframe.h"
#include "window/raiser.h"
#include "window/dock.h"
#include "window/windowecho.h"

#include <QFont>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The chat window: a thin strip docked at the top-left corner. It owns the
// controls and the sockets and hands every event to its room.
class Doom final : public QWidget, public RoomView
{
    Q_OBJECT

public:
    // Over the room's three sockets; a Session builds the real ones.
    Doom(RoomState &state, const QString &programFolder, const Clock &clock, Room::Sockets sockets,
         QWidget *parent = nullptr);
    ~Doom() override;

    Room &room() { return *room_; }
    RoomSocket &SockUDP(int Index) { return *sockets_[size_t(Index)]; }

    void Starter();
    void F5Reset();

    // The window's place and size follow the dock.
    void Form_Resize();
    void Form_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift);
    void Command1_Click();
    void Command2_Click();
    void Huka_Click(int Index);
    void Text1_Change();
    void Text1_DblClick();
    void List1_DblClick();

    QLineEdit *Text1 = nullptr;
    QLineEdit *Text2 = nullptr;
    QPushButton *Command1 = nullptr;
    MessageView *List1 = nullptr;
    QLabel *Label2 = nullptr;
    QCheckBox *Check1 = nullptr;
    QPushButton *Command2 = nullptr;
    std::array<QPushButton *, 7> Huka{};
    QTimer Timer1;
    QTimer Timer2;
    QTimer Timer3; // silence check of a client, single-shot

    // Seams for tests and benchmarks; each starts as the real thing.
    std::function<void()> beepHook;
    // None when the clipboard cannot be read.
    std::function<std::optional<QString>()> readClipboard;
    std::function<void(const QString &)> writeClipboard;
    std::unique_ptr<Raiser> raiser = Raiser::plain();

    // Every text told to the user, oldest first, and those not taken back.
    QStringList toldUser;
    QStringList standingTold;

    static const QString &FoldedCaption;
    static const QString &UnfoldedCaption;

    // RoomView
    void setNameBox(const QString &name) override;
    void appendCaption(const QString &tail) override;
    void setCountCaption(const QString &caption) override;
    bool popUpTicked() const override;
    void popUp() override;
    void beep() override;
    void scrollToTop() override;
    void clearInput() override;
    void setKeepAliveTimer(bool on) override;
    void setCountdownTimer(bool on) override;
    bool countdownRunning() const override;
    void requestClose() override;
    void tellUser(const Notice &notice) override;
    void withdrawTold(const Notice &notice) override;
    void setSilenceTimer(int msecs) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();
    void buildControls();
    void showTold(const QString &text);
    void setTold(const QString &all);
    void showCountCaption();
    void raiseNow();

    Dock::Snapshot snapshot() const;
    void settled();

    Room::Sockets sockets_{};
    std::unique_ptr<Room> room_;
    QPoint labelCentre_;
    // The face the count caption was last sized in, and whether its digits
    // are all of one width.
    std::optional<QFont> sizedFont_;
    bool digitsEven_ = false;
    // Nobody sees more than one change a frame: the caption and the pop-up
    // follow a burst once a frame.
    QString countCaption_;
    OncePerFrame countFrame_{[this] { showCountCaption(); }};
    OncePerFrame raiseFrame_{[this] { raiseNow(); }};

    Dock dock_;
    // While the dock's steps are taken: what they make the window report
    // waits in the dock's queue.
    bool docking_ = false;

    QString tellOnShow_;
    // Between a show and the tip that follows it.
    bool tipAfterShow_ = false;
};

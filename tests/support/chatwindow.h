#pragma once

#include "widgets/icons.h"
#include "core/room.h"
#include "core/twips.h"
#include "platform/framewatch.h"
#include "platform/raiser.h"
#include "support/controls.h"
#include "support/fakes/beeper.h"
#include "support/fakes/clock.h"
#include "support/fakes/socket.h"
#include "support/participant.h"
#include "window/doom.h"
#include "window/sizerule.h"
#include "platform/framewatch.h"
#include "widgets/windowecho.h"
#include "window/systemclipboard.h"

#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <array>
#include <memory>
#include <optional>

// A size in twips as the screen shows it: the nearest whole pixel.
inline int seen(int twips)
{
    return pixelsToTwips(twipsToPixels(twips));
}

inline QRect seenRect(int left, int top, int width, int height)
{
    return {seen(left), seen(top), seen(width), seen(height)};
}

inline QRect twipsOf(const QRect &pixels)
{
    return {pixelsToTwips(pixels.x()), pixelsToTwips(pixels.y()), pixelsToTwips(pixels.width()),
            pixelsToTwips(pixels.height())};
}

// The window's outer place and size in twips: the real frame's place, and the
// client area plus the frame the window's numbers were made for.
inline QRect outer(const QWidget &window)
{
    const QPoint at = window.frameGeometry().topLeft();
    return {QPoint(pixelsToTwips(at.x()), pixelsToTwips(at.y())), sizerule::outerOf(window.size())};
}

// The chat window wired as a session wires it (icon and all), over fake
// sockets and a fake clock, its beeps counted instead of sounded; the desktop's clipboard and
// the platform's raiser unless others are given.
struct ChatWindow
{
    struct Options
    {
        qint16 id = 0;
        qint16 group = 1;
        QString name = QStringLiteral("me");
        QString folder{}; // the program folder; empty: a temporary one of its own
        Clipboard *clipboard = nullptr;
        Raiser *raiser = nullptr;
    };

    explicit ChatWindow(qint16 id = 0, qint16 group = 1) : ChatWindow(Options{id, group}) {}

    explicit ChatWindow(const Options &options) : ChatWindow(options, Unbuilt{})
    {
        Clipboard &clipboard = options.clipboard ? *options.clipboard : ownClipboard_;
        if (!options.raiser)
            ownRaiser_ = Raiser::forPlatform();
        Raiser &raiser = options.raiser ? *options.raiser : *ownRaiser_;
        ownRoom_ = std::make_unique<Room>(state, Room::Sockets{&sockets[0], &sockets[1], &sockets[2]}, clock, path);
        ownDoom_ = std::make_unique<Doom>(*ownRoom_, ownRoom_->list(), ownRoom_->selection(), sockets[0].LocalIP(),
                                          Doom::Desk{beeper, clipboard, raiser});
        ownRoom_->attach(*ownDoom_);
        ownDoom_->setWindowIcon(chatIcon());
        room_ = ownRoom_.get();
        doom = ownDoom_.get();
    }
    ChatWindow(const ChatWindow &) = delete;
    ChatWindow &operator=(const ChatWindow &) = delete;

    Room &room() { return *room_; }
    int beeps() const { return int(beeper.asked); } // asked for by the room
    int systemBeeps() const { return beeper.sounded; } // passed on to the system

    QString file(const QString &name) const { return QDir(path).filePath(name); }

    bool show()
    {
        doom->show();
        return QTest::qWaitForWindowExposed(doom);
    }

    bool activate()
    {
        if (!show())
            return false;
        doom->activateWindow();
        return QTest::qWaitForWindowActive(doom);
    }

    // Fills the list newest first, as the restore would.
    void fill(const QStringList &newestFirst)
    {
        for (qsizetype i = newestFirst.size() - 1; i >= 0; --i)
            room_->insertTop(newestFirst.at(i));
        room_->refreshCount();
    }

    // Lets the platform report the sizes asked for, and the window take them
    // in, before the user drags, as a user would.
    bool settle()
    {
        const auto *watch = doom->findChild<FrameWatch *>();
        QCoreApplication::processEvents();
        return watch && QTest::qWaitFor([watch] { return !watch->settling(); }, 2000);
    }

    bool maximise()
    {
        doom->showMaximized();
        return QTest::qWaitFor(
            [this] { return doom->frameGeometry() == doom->screen()->availableGeometry(); }, 1000);
    }

    // The user drags the window's border: the platform reports the new size.
    void drag(const QRect &outerTwips)
    {
        QWindow *window = doom->windowHandle();
        const QMargins frame = window->frameMargins();
        const QPoint at(twipsToPixels(outerTwips.x()) + frame.left(), twipsToPixels(outerTwips.y()) + frame.top());
        window->setGeometry(QRect(at, QSize(sizerule::clientWidthFor(outerTwips.width()),
                                            sizerule::clientHeightFor(outerTwips.height()))));
    }

    std::optional<QTemporaryDir> ownFolder;
    QString path;
    RoomState state;
    FakeClock clock;
    std::array<FakeSocket, 3> sockets;
    CountingBeeper beeper;
    Doom *doom = nullptr;

protected:
    // The folder and the state alone, for a rig that builds the rest itself.
    struct Unbuilt
    {
    };
    ChatWindow(const Options &options, Unbuilt) : state(roomState(options.id, options.group, options.name))
    {
        if (options.folder.isEmpty())
            path = ownFolder.emplace().path();
        else
            path = options.folder;
    }

    Room *room_ = nullptr;

private:
    SystemClipboard ownClipboard_;
    std::unique_ptr<Raiser> ownRaiser_;
    // The room outlives the window that shows its list.
    std::unique_ptr<Room> ownRoom_;
    std::unique_ptr<Doom> ownDoom_;
};

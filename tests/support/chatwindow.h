#pragma once

#include "app/session.h"
#include "core/twips.h"
#include "support/fakes/clock.h"
#include "support/fakes/roomview.h"
#include "support/fakes/socket.h"
#include "support/controls.h"
#include "support/participant.h"
#include "window/doom.h"
#include "window/sizerule.h"
#include "platform/framewatch.h"
#include "widgets/windowecho.h"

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

// The chat window as a session builds it, over fake sockets (or its own
// real ones) and a fake clock, its beeps counted instead of sounded.
struct ChatWindow
{
    struct Options
    {
        qint16 id = 0;
        qint16 group = 1;
        bool ownSockets = false;
        QString name = QStringLiteral("me");
        QString folder; // the program folder; empty: a temporary one of its own
    };

    explicit ChatWindow(qint16 id = 0, qint16 group = 1, bool ownSockets = false)
        : ChatWindow(Options{id, group, ownSockets, QStringLiteral("me"), QString()})
    {
    }

    explicit ChatWindow(const Options &options) : state(roomState(options.id, options.group, options.name))
    {
        if (options.folder.isEmpty())
            path = ownFolder.emplace().path();
        else
            path = options.folder;
        if (options.ownSockets)
            session = std::make_unique<Session>(state, path, clock);
        else
            session = std::make_unique<Session>(state, path, clock,
                                                Room::Sockets{&sockets[0], &sockets[1], &sockets[2]});
        doom = &session->window();
        doom->beepHook = [this] { ++beeps; };
        doom->systemBeep = [this] { ++systemBeeps; };
    }
    ChatWindow(const ChatWindow &) = delete;
    ChatWindow &operator=(const ChatWindow &) = delete;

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
            doom->room().insertTop(newestFirst.at(i));
        doom->room().refreshCount();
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
    std::unique_ptr<Session> session;
    Doom *doom = nullptr;
    int beeps = 0;       // asked for by the room
    int systemBeeps = 0; // passed on to the system
};

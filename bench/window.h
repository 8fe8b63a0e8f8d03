#pragma once

#include "fakes/fakes.h"
#include "window/doom.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QListView>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace bench {

// A server's chat window over fake sockets (or its own sockets when asked),
// its beeps counted instead of sounded.
struct ChatWindow
{
    RoomState state;
    FakeClock clock;
    std::array<FakeSocket, 3> fakes;
    int beeps = 0;
    std::unique_ptr<Doom> doom;

    explicit ChatWindow(const QString &folder, qint16 group = 6, bool realSockets = false)
    {
        state.SvIP = QStringLiteral("127.0.0.1");
        state.ID = portplan::ServerID;
        state.YourName = QStringLiteral("ネコ");
        state.PortID = group;
        state.ServerPortBase = portplan::serverPortBase(group);
        state.ClientPortBase = portplan::clientPortBase(group);
        const Room::Sockets sockets = realSockets ? Room::Sockets{}
                                                  : Room::Sockets{&fakes[0], &fakes[1], &fakes[2]};
        doom = std::make_unique<Doom>(state, folder, clock, sockets);
        doom->beepHook = [this] { ++beeps; };
    }
    ChatWindow(const ChatWindow &) = delete;
    ChatWindow &operator=(const ChatWindow &) = delete;
};

// Counts the paint events a widget receives.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "bench: %s\n", what);
    std::exit(2);
}

// Runs the event loop until the watched widget has been painted `paints`
// times.
inline void waitForPaint(const PaintWatch &watch, int paints = 1)
{
    const QDeadlineTimer deadline(10000);
    while (watch.paints < paints) {
        if (deadline.hasExpired())
            fail("no paint event within 10 s");
        QCoreApplication::processEvents();
    }
}

// Handles every event that is due, the relayouts and repaints included.
inline void drainEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5000);
}

} // namespace bench

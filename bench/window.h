#pragma once

#include "app/session.h"
#include "fakes/participant.h"
#include "window/doom.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFont>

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
    std::unique_ptr<Session> session;
    Doom *doom = nullptr;

    explicit ChatWindow(const QString &folder, qint16 group = 6, bool realSockets = false)
    {
        state = roomState(portplan::ServerID, group, QStringLiteral("ネコ"));
        if (realSockets)
            session = std::make_unique<Session>(state, folder, clock);
        else
            session = std::make_unique<Session>(state, folder, clock, Room::Sockets{&fakes[0], &fakes[1], &fakes[2]});
        doom = &session->window();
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

// Counts the rows a view paints, handing each paint on to the view's own
// delegate: a view's first paint event may come before its rows are laid
// out and show none of them.
class RowPaints final : public QAbstractItemDelegate
{
public:
    explicit RowPaints(QAbstractItemView *view) : QAbstractItemDelegate(view), inner_(view->itemDelegate())
    {
        view->setItemDelegate(this);
    }
    int rows() const { return rows_; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++rows_;
        inner_->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return inner_->sizeHint(option, index);
    }

private:
    QAbstractItemDelegate *inner_;
    mutable int rows_ = 0;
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

// Runs the event loop until the view shows its rows, or, for an empty list,
// until its viewport has been painted once.
inline void waitForRows(const PaintWatch &watch, const RowPaints &rows, bool empty)
{
    const QDeadlineTimer deadline(10000);
    while (empty ? watch.paints < 1 : rows.rows() < 1) {
        if (deadline.hasExpired())
            fail("the list showed no rows within 10 s");
        QCoreApplication::processEvents();
    }
}

// Handles every event that is due, the relayouts and repaints included.
inline void drainEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5000);
}

} // namespace bench

#pragma once

#include "support/chatwindow.h"
#include "support/sessionwindow.h"
#include "support/events.h"
#include "files/journal.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFont>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace bench {

// A server's chat window as the benchmarks take it.
inline ChatWindow::Options serverWindow(const QString &folder, qint16 group = 6)
{
    ChatWindow::Options options;
    options.id = portplan::ServerID;
    options.group = group;
    options.name = QStringLiteral("ネコ");
    options.folder = folder;
    return options;
}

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

// A window the benchmark dropped without its close leaves its journal, and
// the next window in the folder would replay it and save chatlog.txt anew
// inside its own figures: the run is forgotten instead, the folder's log as
// it was.
inline void forgetRun(const QString &folder)
{
    QFile::remove(QDir(folder).filePath(ChatJournal::fileName()));
}

[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "bench: %s\n", what);
    std::exit(2);
}

// Runs the event loop until the watched widget has been painted `paints`
// times.
inline void waitForPaint(const EventCount &watch, int paints = 1)
{
    const QDeadlineTimer deadline(10000);
    while (watch.count < paints) {
        if (deadline.hasExpired())
            fail("no paint event within 10 s");
        QCoreApplication::processEvents();
    }
}

// Runs the event loop until the view shows its rows, or, for an empty list,
// until its viewport has been painted once.
inline void waitForRows(const EventCount &watch, const RowPaints &rows, bool empty)
{
    const QDeadlineTimer deadline(10000);
    while (empty ? watch.count < 1 : rows.rows() < 1) {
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

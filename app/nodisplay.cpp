/*
 * Swaps in a message handler for the guard's lifetime: a fatal message ends the process, others
 * wait in a list that the destructor replays through the earlier handler.
 */
#include "app/nodisplay.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace {

// At file scope because the handler is a plain function with no object; it serves one guard at a
// time.
QtMessageHandler previous = nullptr;
QList<std::tuple<QtMsgType, QString, QByteArray>> held;

void holdOrEnd(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        std::fputs("vorlet: no display to show the windows on (is DISPLAY or WAYLAND_DISPLAY set?)\n", stderr);
        std::fflush(stderr);
        // _Exit runs no destructors and flushes no streams, so the line is flushed first.
        std::_Exit(NoDisplayStatus);
    }
    held.append({type, text, QByteArray(context.category ? context.category : "")});
}

} // namespace

NoDisplayGuard::NoDisplayGuard()
{
    previous = qInstallMessageHandler(holdOrEnd);
}

NoDisplayGuard::~NoDisplayGuard()
{
    // Restored before the replay, so that a message raised meanwhile is not appended to the list
    // being walked.
    qInstallMessageHandler(previous);
    for (const auto &[type, text, category] : std::as_const(held)) {
        const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
        if (previous)
            previous(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    held.clear();
}

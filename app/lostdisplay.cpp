#include "app/lostdisplay.h"

#include "platform/displayloss.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

QtMessageHandler previous = nullptr;
std::function<void()> watched;
// Once only: the plugin may say it twice, and the exit that follows runs the
// hook as well. (What the closing logs meanwhile Qt writes to standard error
// itself, past every handler.)
std::atomic<bool> closing{false};
bool exitHooked = false;

void passOn(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (previous) {
        previous(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::fflush(stderr);
    }
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    passOn(type, context, text);
    if (isDisplayLost(type, text))
        lostdisplay::closeNow();
}

} // namespace

void lostdisplay::install()
{
    previous = qInstallMessageHandler(handle);
}

lostdisplay::Watch::Watch(std::function<void()> close)
{
    watched = std::move(close);
    closing = false;
    // Late, after the application object: it runs before the exit takes down
    // what the save still needs.
    if (!exitHooked) {
        exitHooked = true;
        std::atexit(closeNow);
    }
}

lostdisplay::Watch::~Watch()
{
    watched = nullptr;
}

void lostdisplay::closeNow()
{
    if (!watched || closing.exchange(true))
        return;
    watched();
}

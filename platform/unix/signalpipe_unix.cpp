/*
 * Turns closing signals into a Qt signal emitted from the event loop. The handler writes the
 * signal's number as one byte into pipeEnds[0]; the notifier on pipeEnds[1] then wakes
 * readSignal(), where ordinary code may run. The pair must exist before the handlers are
 * installed, and they must be gone before it is closed.
 */
#include "platform/signalpipe.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The requests to end the program that a desktop or a terminal sends.
constexpr int CloseRequests[] = {SIGTERM, SIGINT, SIGHUP};

int pipeEnds[2] = {-1, -1};

extern "C" void onSignal(int signal)
{
    // The handler may interrupt code that is about to look at errno, so write() must leave no
    // trace in it.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = ::write(pipeEnds[0], &number, 1);
    errno = saved;
}

} // namespace

SignalPipe::SignalPipe(QObject *parent)
    : QObject(parent)
{
    // One pipe per process: the handler knows no object.
    if (pipeEnds[0] != -1 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, pipeEnds) != 0)
        return;
    // Neither end may block: a full pair would halt the handler, and an empty one would hang the
    // loop in readSignal().
    for (int end : pipeEnds) {
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    notifier_ = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalPipe::readSignal);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : CloseRequests)
        ::sigaction(signal, &action, nullptr);
}

SignalPipe::~SignalPipe()
{
    if (!notifier_)
        return;
    // Signals from now on take their default course again.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : CloseRequests)
        ::sigaction(signal, &action, nullptr);
    delete notifier_;
    notifier_ = nullptr;
    for (int &end : pipeEnds) {
        ::close(end);
        end = -1;
    }
}

void SignalPipe::readSignal()
{
    unsigned char number = 0;
    while (::read(pipeEnds[1], &number, 1) == 1)
        emit signalled(number);
}

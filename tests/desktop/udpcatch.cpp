// udpcatch SECONDS PORT...
// Binds each port on 127.0.0.1 and prints every datagram that arrives as
// "port hex-bytes", one line each, until the time is up or it is killed.
// A line "ready" tells the caller that every port is bound. A line
// "PORT TO hex-bytes" on standard input sends those bytes from that bound
// port to port TO on 127.0.0.1, as the participant at PORT would.

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSocketNotifier>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <csignal>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

void print(quint16 port, const QByteArray &bytes)
{
    const QByteArray hex = bytes.toHex(' ').toUpper();
    std::printf("%u %s\n", unsigned(port), hex.constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const double seconds = args.value(1).toDouble(&ok);
    if (args.size() < 3 || !ok || seconds <= 0) {
        std::fprintf(stderr, "usage: udpcatch SECONDS PORT...\n");
        return 2;
    }
    // A kill ends the program at once; stdout is flushed after every line.
    std::signal(SIGTERM, SIG_DFL);

    std::map<uint, std::unique_ptr<QUdpSocket>> sockets;
    for (qsizetype i = 2; i < args.size(); ++i) {
        const uint port = args[i].toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            std::fprintf(stderr, "udpcatch: bad port %s\n", qPrintable(args[i]));
            return 2;
        }
        auto socket = std::make_unique<QUdpSocket>();
        if (!socket->bind(QHostAddress::LocalHost, quint16(port))) {
            std::fprintf(stderr, "udpcatch: cannot bind 127.0.0.1:%u: %s\n", port,
                         qPrintable(socket->errorString()));
            return 1;
        }
        QUdpSocket *raw = socket.get();
        QObject::connect(raw, &QUdpSocket::readyRead, raw, [raw, port] {
            while (raw->hasPendingDatagrams())
                print(quint16(port), raw->receiveDatagram().data());
        });
        sockets[port] = std::move(socket);
    }

    // A terminal's keys are the user's, not datagrams to send.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    input.setEnabled(!::isatty(STDIN_FILENO));
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, got);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> fields = pending.left(end).trimmed().split(' ');
            pending.remove(0, end + 1);
            const auto from = sockets.find(fields.value(0).toUInt());
            const uint to = fields.value(1).toUInt();
            if (fields.size() < 2 || from == sockets.end() || to == 0 || to > 65535) {
                std::fprintf(stderr, "udpcatch: cannot send \"%s\"\n", fields.join(' ').constData());
                continue;
            }
            from->second->writeDatagram(QByteArray::fromHex(fields.mid(2).join()), QHostAddress::LocalHost,
                                        quint16(to));
        }
    });

    std::printf("ready\n");
    std::fflush(stdout);

    QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    return app.exec();
}

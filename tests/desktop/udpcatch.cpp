// udpcatch SECONDS PORT...
// Binds each port on 127.0.0.1 and prints every datagram that arrives as
// "port hex-bytes", one line each, until the time is up or it is killed.
// A line "ready" tells the caller that every port is bound.

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <csignal>
#include <memory>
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

    std::vector<std::unique_ptr<QUdpSocket>> sockets;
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
        sockets.push_back(std::move(socket));
    }
    std::printf("ready\n");
    std::fflush(stdout);

    QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    return app.exec();
}

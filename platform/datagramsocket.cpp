#include "platform/datagramsocket.h"

#include "core/portplan.h"
#include "platform/codepage.h"
#include "platform/datagramio.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkInterface>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Where a server's socket sends until anyone has spoken to it.
const QString ServerLoopback = QStringLiteral("127.0.0.1");
// A host name that did not resolve is asked for again no sooner than this.
constexpr qint64 LookupRetryMs = 1000;
// Ports below this need extra rights where the system has such ports (0:
// none), as the build tells.
constexpr int FirstOrdinaryPort = VORLET_FIRST_ORDINARY_PORT;

bool usablePort(int port)
{
    return port > 0 && port <= 65535;
}

// The peers speak IPv4 alone; a mapped IPv6 address counts as its IPv4 form.
QHostAddress ipv4Of(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : QHostAddress();
}

QList<QHostAddress> ipv4Addresses(const QList<QHostAddress> &addresses)
{
    QList<QHostAddress> result;
    for (const QHostAddress &address : addresses) {
        const QHostAddress v4 = ipv4Of(address);
        if (!v4.isNull() && !result.contains(v4))
            result << v4;
    }
    return result;
}

bool isThisMachine(const QList<QHostAddress> &addresses)
{
    const QList<QHostAddress> own = ipv4Addresses(QNetworkInterface::allAddresses());
    for (const QHostAddress &address : addresses) {
        if (address.isLoopback() || own.contains(address))
            return true;
    }
    return false;
}

// An address that a datagram can leave from: one of this machine's, not the
// any-address, a broadcast or a multicast group.
bool canAnswerFrom(const QHostAddress &address)
{
    return !address.isNull() && address.protocol() == QAbstractSocket::IPv4Protocol
        && address != QHostAddress(QHostAddress::AnyIPv4) && !address.isBroadcast()
        && !address.isMulticast();
}

Notice::PortReason portReason(int port, QAbstractSocket::SocketError error)
{
    if (!usablePort(port))
        return Notice::PortReason::NotAPort;
    switch (error) {
    case QAbstractSocket::SocketAccessError:
        return port < FirstOrdinaryPort ? Notice::PortReason::NoRightsBelow1024 : Notice::PortReason::NoRights;
    case QAbstractSocket::AddressInUseError:
        return Notice::PortReason::InUse;
    default:
        return Notice::PortReason::Other;
    }
}

// A host name resolved in the background.
struct HostLookup
{
    QString name;
    QList<QHostAddress> addresses; // IPv4, empty until resolved
    bool pending = false;
    int started = 0;
    bool failed = false;
    QElapsedTimer failedAt; // monotonic

    bool mayRetry() const { return failed && failedAt.elapsed() >= LookupRetryMs; }

    // The answer of a cancelled lookup is ignored when it comes.
    void cancel()
    {
        pending = false;
        failed = false;
    }
};

QHostAddress addressOf(quint32 ipv4)
{
    return ipv4 ? QHostAddress(ipv4) : QHostAddress();
}

} // namespace

struct DatagramSocket::Private
{
    DatagramSocket *q = nullptr;
    std::shared_ptr<DatagramIo> io;
    int index = 0;
    int localPort = 0; // 0 until set
    bool portProblemTold = false;

    HostLookup remote;
    QHostAddress remoteAddress; // where sends go; null while unknown
    int remotePort = 0;
    bool aimedByArrival = false;
    QHostAddress answerFrom; // source of sends; null lets the system choose
    // Source and destination of the last datagram that aimed the socket.
    quint32 heardFrom = 0;
    quint32 heardAt = 0;

    bool filtering = false;
    HostLookup server;
    int serverPort = 0;
    bool serverIsThisMachine = false;
    bool dropTold = false;

    // The views of one sendMany, kept from one to the next.
    std::vector<QByteArrayView> outgoing;

    bool takePort();
    bool aimed();
    quint32 source() const { return answerFrom.isNull() ? 0 : answerFrom.toIPv4Address(); }
    void aimAt(const QString &host);
    void hear(const QString &host);
    void startLookup(HostLookup &lookup, bool forServer);
    void resolved(bool forServer, int token, const QHostInfo &info);
    bool fromServer(quint32 from, quint16 port);
    void take(Arrival &&arrival);
};

// Binds late and never lets the system pick a port of its own: a socket that
// could not take its port stays unbound and fails its sends.
bool DatagramSocket::Private::takePort()
{
    if (io->isBound(index, localPort))
        return true;
    std::optional<DatagramIo::BindError> error;
    if (!usablePort(localPort)) {
        io->release(index);
        error = DatagramIo::BindError{QAbstractSocket::UnknownSocketError, QString()};
    } else {
        error = io->bind(index, localPort);
    }
    if (!error)
        return true;
    if (portProblemTold)
        return false;
    portProblemTold = true;
    const Notice notice = Notice::portNotOpened(localPort, portReason(localPort, error->error), error->detail);
    notice.log();
    // Last step: a receiver may delete the socket in its handler.
    emit q->portProblem(notice);
    return false;
}

// Whether a send can leave: the port taken, somewhere to send to. False
// also when the port's problem, told now, made a receiver delete the socket.
bool DatagramSocket::Private::aimed()
{
    if (localPort == 0)
        return false;
    if (!takePort())
        return false;
    if (remoteAddress.isNull()) {
        if (!aimedByArrival && remote.mayRetry())
            startLookup(remote, false);
        return false;
    }
    return usablePort(remotePort);
}

void DatagramSocket::Private::aimAt(const QString &host)
{
    remote.cancel();
    remote.name = host;
    remote.addresses.clear();
    remoteAddress = QHostAddress();
    aimedByArrival = false;
    answerFrom = QHostAddress();
    QHostAddress literal;
    if (literal.setAddress(host))
        remoteAddress = ipv4Of(literal);
    else if (!host.isEmpty())
        startLookup(remote, false);
}

void DatagramSocket::Private::hear(const QString &host)
{
    server.cancel();
    server.name = host;
    server.addresses.clear();
    serverIsThisMachine = false;
    QHostAddress literal;
    if (literal.setAddress(host)) {
        server.addresses = ipv4Addresses({literal});
        serverIsThisMachine = isThisMachine(server.addresses);
    } else if (!host.isEmpty()) {
        startLookup(server, true);
    }
}

void DatagramSocket::Private::startLookup(HostLookup &lookup, bool forServer)
{
    const int token = ++lookup.started;
    lookup.pending = true;
    lookup.failed = false;
    QHostInfo::lookupHost(lookup.name, q, [this, forServer, token](const QHostInfo &info) {
        resolved(forServer, token, info);
    });
}

void DatagramSocket::Private::resolved(bool forServer, int token, const QHostInfo &info)
{
    HostLookup &lookup = forServer ? server : remote;
    if (!lookup.pending || token != lookup.started)
        return; // superseded
    lookup.pending = false;
    lookup.addresses = ipv4Addresses(info.addresses());
    if (lookup.addresses.isEmpty()) {
        lookup.failed = true;
        lookup.failedAt.start();
        // The accepted source is the same name: one report is enough.
        if (!forServer)
            emit q->hostNotFound(); // last step: a receiver may delete the socket
        return;
    }
    if (forServer)
        serverIsThisMachine = isThisMachine(lookup.addresses);
    else if (!aimedByArrival)
        remoteAddress = lookup.addresses.constFirst();
}

// The server's first datagrams to a client on the same machine come from a
// loopback address, whatever address the client names it by.
bool DatagramSocket::Private::fromServer(quint32 from, quint16 port)
{
    const QHostAddress source(from);
    const bool accepted = usablePort(serverPort) && port == serverPort
        && (server.addresses.contains(source) || (source.isLoopback() && serverIsThisMachine));
    if (accepted)
        return true;
    // While the server's name is still being looked up nobody is a stranger.
    if (!dropTold && !server.pending) {
        dropTold = true;
        Notice::strangerIgnored(source.toString(), port).log();
    }
    if (server.mayRetry())
        startLookup(server, true);
    return false;
}

// Hands one datagram to the room, whose handler may delete this object.
void DatagramSocket::Private::take(Arrival &&arrival)
{
    // Checked before the re-aim, or anyone could turn a client's socket
    // away from its server.
    if (filtering && !fromServer(arrival.from, arrival.fromPort))
        return;
    // Re-aim: the server reaches its clients only through this. A peer
    // heard as before keeps what was worked out then.
    if (!aimedByArrival || arrival.from != heardFrom || arrival.at != heardAt) {
        heardFrom = arrival.from;
        heardAt = arrival.at;
        remoteAddress = addressOf(arrival.from);
        // Answer from the address the peer used, so a client that checks
        // its server's address hears a server with several addresses.
        const QHostAddress arrivedAt = addressOf(arrival.at);
        answerFrom = canAnswerFrom(arrivedAt) ? arrivedAt : QHostAddress();
    }
    remotePort = arrival.fromPort;
    aimedByArrival = true;
    Datagram datagram{index, cp932::decode(arrival.bytes), std::move(arrival.bytes), arrival.endsRound};
    emit q->DataArrival(datagram);
}

DatagramSocket::DatagramSocket(int index, QObject *parent) : DatagramSocket(index, roomIo(index + 1), parent) {}

DatagramSocket::DatagramSocket(int index, std::shared_ptr<DatagramIo> io, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
    , index_(index)
{
    d->q = this;
    d->io = std::move(io);
    d->index = index;
    d->io->setReceiver(index, [this](int, Arrival &&arrival) { d->take(std::move(arrival)); });
}

DatagramSocket::~DatagramSocket()
{
    d->remote.cancel();
    d->server.cancel();
    d->io->setReceiver(d->index, nullptr);
    d->io->release(d->index);
}

std::shared_ptr<DatagramIo> DatagramSocket::roomIo(int count)
{
    // Deleted from an arrival's handler, the reader is still inside its read
    // and must outlive it.
    return std::shared_ptr<DatagramIo>(DatagramIo::forPlatform(count).release(), [](DatagramIo *io) {
        if (io->reading())
            io->deleteLater();
        else
            delete io;
    });
}

void DatagramSocket::setRemoteHost(const QString &host)
{
    d->aimAt(host);
}

void DatagramSocket::setLocalPort(int port)
{
    d->localPort = port;
    // Taken at once: a server hears its clients before its first send.
    d->takePort();
}

void DatagramSocket::setRemotePort(int port)
{
    d->remotePort = port;
}

void DatagramSocket::acceptOnlyFrom(const QString &host, int port)
{
    d->filtering = true;
    d->serverPort = port;
    d->hear(host);
}

void DatagramSocket::serve(int localPort, int clientPort)
{
    setRemoteHost(ServerLoopback);
    setLocalPort(localPort);
    setRemotePort(clientPort);
}

void DatagramSocket::joinServer(const QString &server, int localPort, int serverPort)
{
    setRemoteHost(server);
    setLocalPort(localPort);
    setRemotePort(serverPort);
    acceptOnlyFrom(server, serverPort);
}

bool DatagramSocket::SendData(const OutgoingText &text)
{
    if (!d->aimed())
        return false; // this object may be gone: touch nothing
    const QByteArray &bytes = text.bytes();
    if (bytes.size() > LargestDatagram)
        return false;
    return d->io->send(d->index, bytes, d->remoteAddress.toIPv4Address(), quint16(d->remotePort), d->source());
}

qsizetype DatagramSocket::sendMany(std::span<const QByteArray> datagrams)
{
    if (datagrams.empty() || !d->aimed())
        return 0;
    std::vector<QByteArrayView> &leaving = d->outgoing;
    leaving.clear();
    for (const QByteArray &bytes : datagrams) {
        // One too large to leave is skipped, as SendData refuses it.
        if (bytes.size() <= LargestDatagram)
            leaving.push_back(bytes);
    }
    return d->io->sendMany(d->index, leaving, d->remoteAddress.toIPv4Address(), quint16(d->remotePort),
                           d->source());
}

QString DatagramSocket::LocalIP() const
{
    return localAddress();
}

int DatagramSocket::hostLookups() const
{
    return d->remote.started + d->server.started;
}

QString DatagramSocket::localAddress()
{
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return u"127.0.0.1"_s;
}

#include "platform/datagramsocket.h"

#include "files/codepage.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QUdpSocket>

#include <array>
#include <cstring>
#include <memory>
#include <optional>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// The largest payload one UDP datagram can carry over IPv4.
constexpr qsizetype LargestDatagram = 65507;
// A host name that did not resolve is asked for again no sooner than this.
constexpr qint64 LookupRetryMs = 1000;
// Ports below this need extra rights on Linux.
constexpr int FirstOrdinaryPort = 1024;
// The time one turn of the event loop may spend on arrivals; the rest wait
// for the next turn, so that timers, keys and paints still run while
// datagrams pour in. A burst that fits is handled in one turn.
constexpr qint64 ArrivalTurnMs = 10;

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

// Why a port could not be taken: in English for standard error, and as the
// window tells the user, in the interface's Japanese.
struct PortFailure
{
    QString log;
    QString notice;
};

PortFailure portFailure(int port, QAbstractSocket::SocketError error, const QString &detail)
{
    const auto both = [port](const QString &log, const QString &notice) {
        return PortFailure{u"UDP port %1 cannot be opened: "_s.arg(port) + log,
                           u"UDP ポート %1 を開けません。"_s.arg(port) + notice};
    };
    if (!usablePort(port))
        return both(u"not a port number"_s, u"ポート番号ではありません。"_s);
    switch (error) {
    case QAbstractSocket::SocketAccessError:
        if (port < FirstOrdinaryPort)
            return both(u"permission denied (ports below 1024 need extra rights; port groups 1 to 9 avoid them)"_s,
                        u"権限がありません。1024 未満のポートには特別な権限が要ります。"
                        u"ポートＩＤ １～９ ならこの制限はありません。"_s);
        return both(u"permission denied"_s, u"権限がありません。"_s);
    case QAbstractSocket::AddressInUseError:
        return both(u"address in use (another program or participant holds it)"_s,
                    u"他のプログラムか参加者がこのポートを使っています。"_s);
    default:
        return both(detail, u"（"_s + detail + u"）"_s);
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

// One datagram as it came: its bytes, whom from and the address it was sent
// to, both IPv4 (0 when unknown).
struct Arrival
{
    QByteArray bytes;
    quint32 from = 0;
    quint16 fromPort = 0;
    quint32 at = 0;
};

QHostAddress addressOf(quint32 ipv4)
{
    return ipv4 ? QHostAddress(ipv4) : QHostAddress();
}

quint32 ipv4Number(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? v4 : 0;
}

Arrival arrivalOf(const QNetworkDatagram &datagram)
{
    return {datagram.data(), ipv4Number(datagram.senderAddress()), quint16(datagram.senderPort()),
            ipv4Number(datagram.destinationAddress())};
}

#ifdef Q_OS_LINUX
// Reads what waits on a socket a batch per system call: in a burst, one
// call per datagram, and a 64 KiB buffer made and freed for each, cost more
// than handling the datagram did outside the kernel.
class ArrivalBatch
{
public:
    // The datagrams waiting, at most a batch of them; none when nothing
    // waits or the socket failed. Each is valid until the next read.
    qsizetype read(qintptr descriptor)
    {
        if (descriptor < 0)
            return 0;
        if (!buffer_)
            prepare();
        // The kernel writes back only these two lengths of each header.
        for (mmsghdr &got : headers_) {
            got.msg_hdr.msg_namelen = sizeof(sockaddr_in);
            got.msg_hdr.msg_controllen = sizeof(Control::bytes);
        }
        // A pending socket error is reported once, by the call that takes
        // it; the next call reads on.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int n = ::recvmmsg(int(descriptor), headers_.data(), Slots, MSG_DONTWAIT, nullptr);
            if (n >= 0)
                return n;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
        }
        return 0;
    }

    Arrival operator[](qsizetype i) const
    {
        const mmsghdr &got = headers_[size_t(i)];
        const sockaddr_in &source = sources_[size_t(i)];
        Arrival arrival;
        arrival.bytes = QByteArray(buffer_.get() + size_t(i) * SlotSize, qsizetype(got.msg_len));
        if (got.msg_hdr.msg_namelen >= sizeof(sockaddr_in) && source.sin_family == AF_INET) {
            arrival.from = ntohl(source.sin_addr.s_addr);
            arrival.fromPort = ntohs(source.sin_port);
        }
        msghdr header = got.msg_hdr;
        for (cmsghdr *c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                arrival.at = ntohl(info.ipi_addr.s_addr);
            }
        }
        return arrival;
    }

private:
    // Made at the first read: a socket that never reads holds no buffer.
    void prepare()
    {
        buffer_ = std::make_unique_for_overwrite<char[]>(size_t(Slots) * SlotSize);
        for (size_t i = 0; i < Slots; ++i) {
            vectors_[i] = {buffer_.get() + i * SlotSize, SlotSize};
            msghdr &header = headers_[i].msg_hdr;
            header.msg_name = &sources_[i];
            header.msg_iov = &vectors_[i];
            header.msg_iovlen = 1;
            header.msg_control = controls_[i].bytes;
        }
    }

    static constexpr int Slots = 16;
    // Room for the largest datagram IPv4 carries.
    static constexpr size_t SlotSize = 65536;
    struct Control
    {
        alignas(cmsghdr) char bytes[128];
    };

    std::unique_ptr<char[]> buffer_; // untouched pages cost no memory
    std::array<mmsghdr, Slots> headers_{};
    std::array<sockaddr_in, Slots> sources_{};
    std::array<iovec, Slots> vectors_{};
    std::array<Control, Slots> controls_{};
};
#endif

} // namespace

struct DatagramSocket::Private
{
    DatagramSocket *q = nullptr;
    QUdpSocket *udp = nullptr;
    int localPort = 0; // 0 until set
    bool stopped = false;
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

    QByteArray inHand;
    bool hasInHand = false;
    // The bytes of the last read, for a relay that may send them on as they came.
    std::optional<QByteArray> lastRead;
    int arrivalDepth = 0;
    bool turnPosted = false;
#ifdef Q_OS_LINUX
    ArrivalBatch batch;
#endif

    bool takePort();
    void aimAt(const QString &host);
    void hear(const QString &host);
    void startLookup(HostLookup &lookup, bool forServer);
    void resolved(bool forServer, int token, const QHostInfo &info);
    bool fromServer(quint32 from, quint16 port);
#ifdef Q_OS_LINUX
    bool sendDirect(const QByteArray &bytes);
#endif
    void take(Arrival arrival);
};

// Binds late and never lets QUdpSocket pick a port of its own: a socket that
// could not take its port stays unbound and fails its sends.
bool DatagramSocket::Private::takePort()
{
    if (udp->state() == QAbstractSocket::BoundState && udp->localPort() == localPort)
        return true;
    if (udp->state() != QAbstractSocket::UnconnectedState)
        udp->abort();
    // Not shared: a second program on the same port must fail, not steal
    // half the datagrams.
    if (usablePort(localPort)
        && udp->bind(QHostAddress::AnyIPv4, quint16(localPort), QAbstractSocket::DontShareAddress)) {
        return true;
    }
    const PortFailure failure = portFailure(localPort, udp->error(), udp->errorString());
    udp->abort();
    if (portProblemTold)
        return false;
    portProblemTold = true;
    qWarning().noquote() << u"vorlet: "_s + failure.log;
    // Last step: a receiver may delete the socket in its handler.
    emit q->portProblem(failure.notice);
    return false;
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
    else if (!host.isEmpty() && !stopped)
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
    } else if (!host.isEmpty() && !stopped) {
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
            emit q->hostNotFound(lookup.name); // last step: a receiver may delete the socket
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
        qWarning().noquote() << u"vorlet: ignored a datagram from %1:%2, not from the server"_s
                                    .arg(source.toString())
                                    .arg(port);
    }
    if (server.mayRetry())
        startLookup(server, true);
    return false;
}

// Hands one datagram to the window, whose handler may delete this object.
void DatagramSocket::Private::take(Arrival arrival)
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
    inHand = std::move(arrival.bytes);
    hasInHand = true;
    emit q->DataArrival(q->index(), inHand.size());
}

DatagramSocket::DatagramSocket(int index, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
    , index_(index)
{
    d->q = this;
    d->udp = new QUdpSocket(this);
    connect(d->udp, &QUdpSocket::readyRead, this, &DatagramSocket::readPending);
}

DatagramSocket::~DatagramSocket()
{
    d->remote.cancel();
    d->server.cancel();
    disconnect(d->udp, nullptr, this, nullptr);
    if (d->arrivalDepth > 0) {
        // Deleted from a DataArrival handler: the QUdpSocket is still inside
        // its readyRead and must outlive it.
        d->udp->close();
        d->udp->setParent(nullptr);
        d->udp->deleteLater();
    }
}

void DatagramSocket::setRemoteHost(const QString &host)
{
    d->aimAt(host);
}

void DatagramSocket::setLocalPort(int port)
{
    d->localPort = port;
    // Taken at once: a server hears its clients before its first send.
    if (!d->stopped)
        d->takePort();
}

void DatagramSocket::setRemotePort(int port)
{
    d->remotePort = port;
}

bool DatagramSocket::SendData(const OutgoingText &text)
{
    if (d->stopped || d->localPort == 0)
        return false;
    if (!d->takePort())
        return false; // this object may be gone: touch nothing
    if (d->remoteAddress.isNull()) {
        if (!d->aimedByArrival && d->remote.mayRetry())
            d->startLookup(d->remote, false);
        return false;
    }
    if (!usablePort(d->remotePort))
        return false;
    const QByteArray &bytes = text.bytes();
    if (bytes.size() > LargestDatagram)
        return false;
#ifdef Q_OS_LINUX
    return d->sendDirect(bytes);
#else
    QNetworkDatagram datagram(bytes, d->remoteAddress, quint16(d->remotePort));
    if (!d->answerFrom.isNull())
        datagram.setSender(d->answerFrom);
    return d->udp->writeDatagram(datagram) == bytes.size();
#endif
}

#ifdef Q_OS_LINUX
// The send of a relay, without the datagram object and address copies that
// going through QUdpSocket costs for each one.
bool DatagramSocket::Private::sendDirect(const QByteArray &bytes)
{
    const qintptr descriptor = udp->socketDescriptor();
    if (descriptor < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(remotePort));
    to.sin_addr.s_addr = htonl(remoteAddress.toIPv4Address());
    iovec vector{const_cast<char *>(bytes.constData()), size_t(bytes.size())};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    union {
        cmsghdr header;
        char bytes[CMSG_SPACE(sizeof(in_pktinfo))];
    } control{};
    if (!answerFrom.isNull()) {
        message.msg_control = control.bytes;
        message.msg_controllen = sizeof control.bytes;
        cmsghdr *c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = htonl(answerFrom.toIPv4Address());
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    ssize_t sent;
    do {
        sent = ::sendmsg(int(descriptor), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == bytes.size();
}
#endif

bool DatagramSocket::GetData(QString &text)
{
    if (!d->hasInHand)
        return false;
    text = cp932::decode(d->inHand);
    d->lastRead = d->inHand;
    d->hasInHand = false;
    d->inHand.clear();
    return true;
}

OutgoingText DatagramSocket::asReceived(const QString &text) const
{
    // Asked only by a relay, so arrivals that are not relayed skip the check.
    return d->lastRead && cp932::encodesBack(*d->lastRead) ? OutgoingText(text, *d->lastRead) : OutgoingText(text);
}

void DatagramSocket::acceptOnlyFrom(const QString &host, int port)
{
    d->filtering = true;
    d->serverPort = port;
    d->hear(host);
}

QString DatagramSocket::LocalIP() const
{
    return localAddress();
}

void DatagramSocket::stop()
{
    d->stopped = true;
    d->remote.cancel();
    d->server.cancel();
    d->udp->close();
    d->hasInHand = false;
    d->inHand.clear();
    d->lastRead.reset();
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

void DatagramSocket::readPending()
{
    const QPointer<DatagramSocket> self(this);
    ++d->arrivalDepth;
    QElapsedTimer turn;
    turn.start();
#ifdef Q_OS_LINUX
    while (!turn.hasExpired(ArrivalTurnMs) && !d->stopped) {
        const qsizetype read = d->batch.read(d->udp->socketDescriptor());
        if (read == 0)
            break;
        for (qsizetype i = 0; i < read && !d->stopped; ++i) {
            d->take(d->batch[i]);
            if (!self)
                return; // the window closed in its handler
        }
    }
#endif
    // QUdpSocket listens for more only once it has read itself: so the last
    // read of a turn goes through it, and where datagrams cannot be read in
    // batches every read does.
    while (!d->stopped) {
        // Room for the largest there is: asking first whether one waits, and
        // how large, would cost two more system calls per datagram.
        const QNetworkDatagram datagram = d->udp->receiveDatagram(LargestDatagram);
        if (!datagram.isValid())
            break;
        d->take(arrivalOf(datagram));
        if (!self)
            return;
#ifdef Q_OS_LINUX
        break;
#else
        if (turn.hasExpired(ArrivalTurnMs))
            break;
#endif
    }
    --d->arrivalDepth;
    // More are waiting. Between two batches the event loop must also run its
    // due timers, which it holds back while a socket stays readable and no
    // posted event comes; this call is such an event.
    if (!d->stopped && !d->turnPosted && d->udp->hasPendingDatagrams()) {
        d->turnPosted = true;
        QMetaObject::invokeMethod(this, [this] { d->turnPosted = false; }, Qt::QueuedConnection);
    }
}

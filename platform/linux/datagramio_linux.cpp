#include "platform/datagramio.h"

#include <QUdpSocket>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Nanoseconds on the clock the kernel stamps arrivals with.
qint64 realtimeNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The address the kernel gives a datagram to `to` that names no source:
// 0 when it cannot tell.
quint32 kernelSourceFor(quint32 to, quint16 port)
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return 0;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(to);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // A connected datagram socket sends nothing: it only takes its route.
    const bool found = ::connect(probe, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr *>(&local), &length) == 0;
    ::close(probe);
    return found ? ntohl(local.sin_addr.s_addr) : 0;
}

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

    static constexpr int Slots = 64;

    // When datagram `i` arrived, as the kernel stamped it; `otherwise` where
    // it did not.
    qint64 stamp(qsizetype i, qint64 otherwise) const
    {
        timespec at;
        if (!control(i, SOL_SOCKET, SCM_TIMESTAMPNS, at))
            return otherwise;
        return qint64(at.tv_sec) * 1000000000 + at.tv_nsec;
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
        in_pktinfo info;
        if (control(i, IPPROTO_IP, IP_PKTINFO, info))
            arrival.at = ntohl(info.ipi_addr.s_addr);
        return arrival;
    }

private:
    // The control message of that level and type that came with datagram
    // `i`, copied out; false when none came.
    template <typename T>
    bool control(qsizetype i, int level, int type, T &out) const
    {
        msghdr header = headers_[size_t(i)].msg_hdr;
        for (cmsghdr *c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level == level && c->cmsg_type == type) {
                std::memcpy(&out, CMSG_DATA(c), sizeof out);
                return true;
            }
        }
        return false;
    }

    // Made at the first read: sockets that never read hold no buffer.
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

// Where datagrams go and the source they ask for, as a message header
// names them.
class Destination
{
public:
    Destination(quint32 to, quint16 port, quint32 from)
    {
        address_.sin_family = AF_INET;
        address_.sin_port = htons(port);
        address_.sin_addr.s_addr = htonl(to);
        if (from == 0)
            return;
        msghdr message{};
        message.msg_control = control_.bytes;
        message.msg_controllen = sizeof control_.bytes;
        cmsghdr *c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = htonl(from);
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
        controlLength_ = sizeof control_.bytes;
    }

    // One datagram's header, whose bytes `vector` holds.
    void describe(msghdr &message, iovec &vector)
    {
        message.msg_name = &address_;
        message.msg_namelen = sizeof address_;
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = controlLength_ ? control_.bytes : nullptr;
        message.msg_controllen = controlLength_;
    }

private:
    sockaddr_in address_{};
    struct Control
    {
        alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(in_pktinfo))];
    } control_{};
    size_t controlLength_ = 0;
};

// Reads and sends in batches, without the datagram object and address copies
// that going through QUdpSocket costs per datagram.
// All the sockets of a room are read at one point, and what they hold is
// handed on in the order it arrived, by the kernel's stamps: a burst from
// two clients reaches the room as they sent it, not one socket after the
// other.
class LinuxDatagramIo final : public DatagramIo
{
public:
    explicit LinuxDatagramIo(int count)
        : DatagramIo(count), held_(size_t(count)), signalled_(size_t(count)), sources_(size_t(count))
    {
    }

    bool send(int index, const QByteArray &bytes, quint32 to, quint16 port, quint32 from) override;
    qsizetype sendMany(int index, std::span<const QByteArrayView> datagrams, quint32 to, quint16 port,
                       quint32 from) override;

protected:
    bool readArrivals(int index, const QElapsedTimer &turn) override;
    void opened(int index) override;
    void closing(int index) override;

private:
    struct Stamped
    {
        qint64 at;
        Arrival arrival;
    };

    bool round();
    quint32 sourceToName(int index, quint32 to, quint16 port, quint32 from);
    int nextBefore(qint64 horizon) const;
    void lookForReadable();
    bool readSignalled();
    static bool sendOne(int descriptor, QByteArrayView bytes, Destination &destination);

    // The most one sendmmsg takes (the kernel's UIO_MAXIOV): it sends no
    // more and would seem to have failed at the next.
    static constexpr size_t SendSlots = 1024;

    std::unique_ptr<ArrivalBatch> batch_ = std::make_unique<ArrivalBatch>();
    // Read and not yet handed on, oldest first, per socket.
    std::vector<std::deque<Stamped>> held_;
    // Signalled by QUdpSocket and not read through it since.
    std::vector<bool> signalled_;
    bool serving_ = false;
    // The sockets as one poll looks at them, kept from one round to the next.
    std::vector<pollfd> polled_;
    // Per socket, whether this round reads it.
    std::vector<char> readable_;
    // Per socket, whether the kernel would pick the source an answer must
    // leave from by itself, as last looked up.
    struct SourceCheck
    {
        quint32 to = 0;
        quint32 from = 0;
        bool named = true;
        qint64 checkedNs = 0;
    };
    std::vector<SourceCheck> sources_;
    // Routes change seldom; a lookup a second notices it soon.
    static constexpr qint64 SourceCheckNs = 1000000000;
    // The headers of one sendmmsg, kept from one to the next.
    std::vector<mmsghdr> outgoing_;
    std::vector<iovec> outgoingVectors_;
};

void LinuxDatagramIo::opened(int index)
{
    const int on = 1;
    ::setsockopt(int(udp(index).socketDescriptor()), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

void LinuxDatagramIo::closing(int index)
{
    sources_[size_t(index)] = {};
    held_[size_t(index)].clear();
    signalled_[size_t(index)] = false;
}

bool LinuxDatagramIo::readArrivals(int index, const QElapsedTimer &turn)
{
    if (index != NoSocket)
        signalled_[size_t(index)] = true;
    if (serving_) {
        // A receiver that reads a socket again inside its own call gets it
        // through QUdpSocket alone: what is held stays where it is.
        if (index != NoSocket) {
            signalled_[size_t(index)] = false;
            if (std::optional<Arrival> arrival = readThroughQt(index))
                deliver(index, std::move(*arrival));
        }
        return false;
    }
    serving_ = true;
    bool drained = false;
    while (!turn.hasExpired(ArrivalTurnMs)) {
        if (round())
            continue;
        if (!readSignalled()) {
            drained = true;
            break;
        }
    }
    serving_ = false;
    return !drained;
}

// One batch from each socket, then, in the order they arrived, the datagrams
// before which nothing can still be waiting unread: those that arrived
// before this round began its reads, and, of a socket that filled its batch
// and may hold more, no later than the last one read. False when nothing
// was read or handed on.
bool LinuxDatagramIo::round()
{
    const qint64 began = realtimeNs();
    qint64 horizon = began;
    bool read = false;
    lookForReadable();
    for (int i = 0; i < count(); ++i) {
        if (!readable_[size_t(i)])
            continue;
        const qsizetype n = batch_->read(udp(i).socketDescriptor());
        std::deque<Stamped> &held = held_[size_t(i)];
        for (qsizetype k = 0; k < n; ++k)
            held.push_back({batch_->stamp(k, began), (*batch_)[k]});
        if (n == ArrivalBatch::Slots)
            horizon = std::min(horizon, held.back().at);
        read = read || n > 0;
    }
    // All the sockets were empty: what is held is all there is.
    if (!read)
        horizon = std::numeric_limits<qint64>::max();
    bool handed = false;
    for (int next = nextBefore(horizon); next >= 0; next = nextBefore(horizon)) {
        Arrival arrival = std::move(held_[size_t(next)].front().arrival);
        held_[size_t(next)].pop_front();
        arrival.endsRound = nextBefore(horizon) < 0;
        handed = true;
        if (!deliver(next, std::move(arrival)))
            held_[size_t(next)].clear();
    }
    return read || handed;
}

// Marks in readable_ the sockets that hold something to read, or an error to
// take. One look at them all costs one system call: a read of each costs one
// each, and in a burst from one client the other sockets are empty. A lone
// socket is just read.
void LinuxDatagramIo::lookForReadable()
{
    readable_.assign(size_t(count()), 1);
    if (count() < 2)
        return;
    polled_.resize(size_t(count()));
    for (int i = 0; i < count(); ++i)
        polled_[size_t(i)] = {int(udp(i).socketDescriptor()), POLLIN, 0};
    int n;
    do {
        n = ::poll(polled_.data(), nfds_t(polled_.size()), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return;
    for (int i = 0; i < count(); ++i)
        readable_[size_t(i)] = (polled_[size_t(i)].revents & (POLLIN | POLLERR)) != 0;
}

// The socket whose oldest held datagram came first, no later than `horizon`;
// -1 when none did.
int LinuxDatagramIo::nextBefore(qint64 horizon) const
{
    int next = -1;
    for (int i = 0; i < count(); ++i) {
        const std::deque<Stamped> &held = held_[size_t(i)];
        if (!held.empty() && held.front().at <= horizon
            && (next < 0 || held.front().at < held_[size_t(next)].front().at))
            next = i;
    }
    return next;
}

// QUdpSocket signals a socket again only once it has read it itself: each
// that signalled is read through it once, now that the batches found
// nothing. What that finds has only just come, and joins the others.
bool LinuxDatagramIo::readSignalled()
{
    bool found = false;
    for (int i = 0; i < count(); ++i) {
        if (!signalled_[size_t(i)])
            continue;
        signalled_[size_t(i)] = false;
        if (std::optional<Arrival> arrival = readThroughQt(i)) {
            held_[size_t(i)].push_back({realtimeNs(), std::move(*arrival)});
            found = true;
        }
    }
    return found;
}

bool LinuxDatagramIo::send(int index, const QByteArray &bytes, quint32 to, quint16 port, quint32 from)
{
    const qintptr descriptor = udp(index).socketDescriptor();
    if (descriptor < 0)
        return false;
    Destination destination(to, port, sourceToName(index, to, port, from));
    return sendOne(int(descriptor), bytes, destination);
}

qsizetype LinuxDatagramIo::sendMany(int index, std::span<const QByteArrayView> datagrams, quint32 to, quint16 port,
                                    quint32 from)
{
    const qintptr descriptor = udp(index).socketDescriptor();
    if (descriptor < 0)
        return 0;
    Destination destination(to, port, sourceToName(index, to, port, from));
    qsizetype sent = 0;
    size_t next = 0;
    while (next < datagrams.size()) {
        const size_t batch = std::min(datagrams.size() - next, SendSlots);
        outgoing_.resize(batch);
        outgoingVectors_.resize(batch);
        for (size_t k = 0; k < batch; ++k) {
            const QByteArrayView datagram = datagrams[next + k];
            outgoingVectors_[k] = {const_cast<char *>(datagram.data()), size_t(datagram.size())};
            outgoing_[k] = {};
            destination.describe(outgoing_[k].msg_hdr, outgoingVectors_[k]);
        }
        int n;
        do {
            n = ::sendmmsg(int(descriptor), outgoing_.data(), unsigned(batch), MSG_DONTWAIT | MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        const size_t left = n > 0 ? size_t(n) : 0;
        sent += qsizetype(left);
        next += left;
        if (left < batch) {
            // The call stops at the first datagram that fails and does not
            // say why: alone, it tells and has one more try; then it is
            // skipped and the rest go on.
            if (sendOne(int(descriptor), datagrams[next], destination))
                ++sent;
            ++next;
        }
    }
    return sent;
}

// The source a datagram must name, or 0 when the kernel picks `from`
// anyway: naming it costs the kernel a check of its addresses for each
// datagram.
quint32 LinuxDatagramIo::sourceToName(int index, quint32 to, quint16 port, quint32 from)
{
    if (from == 0)
        return 0;
    SourceCheck &check = sources_[size_t(index)];
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const qint64 nowNs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    if (check.to != to || check.from != from || check.checkedNs == 0 || nowNs - check.checkedNs >= SourceCheckNs)
        check = {to, from, kernelSourceFor(to, port) != from, nowNs};
    return check.named ? from : 0;
}

bool LinuxDatagramIo::sendOne(int descriptor, QByteArrayView bytes, Destination &destination)
{
    iovec vector{const_cast<char *>(bytes.data()), size_t(bytes.size())};
    msghdr message{};
    destination.describe(message, vector);
    ssize_t sent;
    do {
        sent = ::sendmsg(descriptor, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == bytes.size();
}

} // namespace

std::unique_ptr<DatagramIo> DatagramIo::forPlatform(int count)
{
    return std::make_unique<LinuxDatagramIo>(count);
}

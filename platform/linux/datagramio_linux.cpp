#include "platform/datagramio.h"

#include <QUdpSocket>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Nanoseconds on the clock the kernel stamps arrivals with.
qint64 realtimeNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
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

    static constexpr int Slots = 16;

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

// Reads in batches and sends by one system call each, without the datagram
// object and address copies that going through QUdpSocket costs per datagram.
// All the sockets of a room are read at one point, and what they hold is
// handed on in the order it arrived, by the kernel's stamps: a burst from
// two clients reaches the room as they sent it, not one socket after the
// other.
class LinuxDatagramIo final : public DatagramIo
{
public:
    explicit LinuxDatagramIo(int count) : DatagramIo(count), held_(size_t(count)), signalled_(size_t(count)) {}

    bool send(int index, const QByteArray &bytes, quint32 to, quint16 port, quint32 from) override;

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
    bool readSignalled();

    std::unique_ptr<ArrivalBatch> batch_ = std::make_unique<ArrivalBatch>();
    // Read and not yet handed on, oldest first, per socket.
    std::vector<std::deque<Stamped>> held_;
    // Signalled by QUdpSocket and not read through it since.
    std::vector<bool> signalled_;
    bool serving_ = false;
};

void LinuxDatagramIo::opened(int index)
{
    const int on = 1;
    ::setsockopt(int(udp(index).socketDescriptor()), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

void LinuxDatagramIo::closing(int index)
{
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
    for (int i = 0; i < count(); ++i) {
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
    for (;;) {
        int next = -1;
        for (int i = 0; i < count(); ++i) {
            const std::deque<Stamped> &held = held_[size_t(i)];
            if (!held.empty() && held.front().at <= horizon
                && (next < 0 || held.front().at < held_[size_t(next)].front().at))
                next = i;
        }
        if (next < 0)
            break;
        Arrival arrival = std::move(held_[size_t(next)].front().arrival);
        held_[size_t(next)].pop_front();
        handed = true;
        if (!deliver(next, std::move(arrival)))
            held_[size_t(next)].clear();
    }
    return read || handed;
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
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(to);
    iovec vector{const_cast<char *>(bytes.constData()), size_t(bytes.size())};
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    union {
        cmsghdr header;
        char bytes[CMSG_SPACE(sizeof(in_pktinfo))];
    } control{};
    if (from != 0) {
        message.msg_control = control.bytes;
        message.msg_controllen = sizeof control.bytes;
        cmsghdr *c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = htonl(from);
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    ssize_t sent;
    do {
        sent = ::sendmsg(int(descriptor), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == bytes.size();
}

} // namespace

std::unique_ptr<DatagramIo> DatagramIo::forPlatform(int count)
{
    return std::make_unique<LinuxDatagramIo>(count);
}

#include "platform/datagramio.h"

#include <QUdpSocket>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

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

// Reads in batches and sends by one system call each, without the datagram
// object and address copies that going through QUdpSocket costs per datagram.
class LinuxDatagramIo final : public DatagramIo
{
public:
    explicit LinuxDatagramIo(int count) : DatagramIo(count) {}

    bool send(int index, const QByteArray &bytes, quint32 to, quint16 port, quint32 from) override;

protected:
    bool readAhead(int index, const QElapsedTimer &turn) override;
    bool readsThroughQt() const override { return false; }

private:
    // One for all the sockets: a read hands its datagrams on before the
    // next read of any of them.
    std::unique_ptr<ArrivalBatch> batch_ = std::make_unique<ArrivalBatch>();
    int batchDepth_ = 0;
};

bool LinuxDatagramIo::readAhead(int index, const QElapsedTimer &turn)
{
    // A receiver that reads a socket again inside its own call gets it
    // through QUdpSocket alone: the batch in hand is not overwritten.
    if (batchDepth_ > 0)
        return true;
    ++batchDepth_;
    bool listening = true;
    while (listening && !turn.hasExpired(ArrivalTurnMs)) {
        const qsizetype read = batch_->read(udp(index).socketDescriptor());
        if (read == 0)
            break;
        for (qsizetype i = 0; i < read && listening; ++i)
            listening = deliver(index, (*batch_)[i]);
    }
    --batchDepth_;
    return listening;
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

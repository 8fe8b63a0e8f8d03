// The floor of the relay benchmark: a UDP relay with nothing in it but the
// relaying, in plain C++. Three sockets on the server's ports, waited on by
// one epoll; a batch read from one socket by one call goes on to each of the
// other two by one call, to where that socket last heard from, as the
// server's sockets aim (at first 127.0.0.1 and the client's port).
//
//     floorrelay SERVER_PORT_BASE CLIENT_PORT_BASE
//
// Binds 127.0.0.1 alone, so that it never hears, and never answers, anyone
// but this machine. Prints "ready" once its ports are bound; ends when its
// standard input closes, which its parent's end does too.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int Sockets = 3;
constexpr unsigned Batch = 64;
// Room for the largest datagram IPv4 carries.
constexpr std::size_t SlotSize = 65536;
// The epoll key of standard input; the sockets are 0 to 2.
constexpr std::uint32_t Parent = Sockets;

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

struct Relay
{
    std::array<int, Sockets> fd{-1, -1, -1};
    std::array<sockaddr_in, Sockets> peer{};
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(Batch * SlotSize);
    std::array<mmsghdr, Batch> in{};
    std::array<sockaddr_in, Batch> source{};
    std::array<iovec, Batch> room{};
    std::array<mmsghdr, Batch> out{};
    std::array<iovec, Batch> filled{};

    Relay()
    {
        for (unsigned k = 0; k < Batch; ++k) {
            room[k] = {buffer.get() + k * SlotSize, SlotSize};
            in[k].msg_hdr.msg_name = &source[k];
            in[k].msg_hdr.msg_iov = &room[k];
            in[k].msg_hdr.msg_iovlen = 1;
            out[k].msg_hdr.msg_iov = &filled[k];
            out[k].msg_hdr.msg_iovlen = 1;
            out[k].msg_hdr.msg_namelen = sizeof(sockaddr_in);
        }
    }

    // One batch from socket i, then the whole batch to each other socket.
    void relay(int i)
    {
        for (mmsghdr &m : in)
            m.msg_hdr.msg_namelen = sizeof(sockaddr_in);
        const int got = ::recvmmsg(fd[i], in.data(), Batch, MSG_DONTWAIT, nullptr);
        if (got <= 0)
            return;
        const mmsghdr &last = in[unsigned(got - 1)];
        if (last.msg_hdr.msg_namelen >= sizeof(sockaddr_in) && source[unsigned(got - 1)].sin_family == AF_INET)
            peer[i] = source[unsigned(got - 1)];
        for (int k = 0; k < got; ++k)
            filled[unsigned(k)] = {room[unsigned(k)].iov_base, in[unsigned(k)].msg_len};
        for (int j = 0; j < Sockets; ++j) {
            if (j == i)
                continue;
            for (int k = 0; k < got; ++k)
                out[unsigned(k)].msg_hdr.msg_name = &peer[j];
            // A send stops at the first datagram that fails: that one is
            // skipped and the rest still go.
            for (int sent = 0; sent < got;) {
                const int n = ::sendmmsg(fd[j], out.data() + sent, unsigned(got - sent), MSG_DONTWAIT);
                if (n < 0 && errno == EINTR)
                    continue;
                sent += n > 0 ? n : 1;
            }
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: floorrelay SERVER_PORT_BASE CLIENT_PORT_BASE\n");
        return 2;
    }
    const int serverBase = std::atoi(argv[1]);
    const int clientBase = std::atoi(argv[2]);
    Relay relay;
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    for (int i = 0; i < Sockets; ++i) {
        relay.fd[i] = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const sockaddr_in own = loopback(serverBase + i);
        if (relay.fd[i] < 0 || ::bind(relay.fd[i], reinterpret_cast<const sockaddr *>(&own), sizeof own) != 0) {
            std::fprintf(stderr, "floorrelay: port %d: %s\n", serverBase + i, std::strerror(errno));
            return 2;
        }
        relay.peer[i] = loopback(clientBase + i);
        epoll_event watch{EPOLLIN, {.u32 = std::uint32_t(i)}};
        ::epoll_ctl(poller, EPOLL_CTL_ADD, relay.fd[i], &watch);
    }
    epoll_event parent{EPOLLIN, {.u32 = Parent}};
    ::epoll_ctl(poller, EPOLL_CTL_ADD, STDIN_FILENO, &parent);
    std::printf("ready\n");
    std::fflush(stdout);

    for (;;) {
        std::array<epoll_event, Sockets + 1> ready;
        const int n = ::epoll_wait(poller, ready.data(), int(ready.size()), -1);
        if (n < 0 && errno != EINTR)
            return 1;
        for (int e = 0; e < n; ++e) {
            const std::uint32_t key = ready[unsigned(e)].data.u32;
            if (key != Parent) {
                relay.relay(int(key));
                continue;
            }
            char bytes[64];
            if (::read(STDIN_FILENO, bytes, sizeof bytes) <= 0)
                return 0;
        }
    }
}

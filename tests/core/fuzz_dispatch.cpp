// The classification and the receive path over arbitrary datagrams, on a
// server and on a client, with invalid code page 932 included.

#include "core/room.h"
#include "core/wire.h"
#include "support/participant.h"
#include "platform/codepage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_dispatch: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool silenced = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    Q_UNUSED(silenced);

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = cp932::decode(bytes);
    const wire::Message message = wire::classify(text);
    check(message.id >= -1 && message.id <= 3, "an id out of range");
    check(!message.hasName || message.name.size() < text.size(), "a name longer than its text");

    // The first byte picks the role and the socket, the rest is the datagram.
    const int selector = size > 0 ? data[0] : 0;
    FakeParticipant p(qint16(selector % 4));
    const int index = p.state.ID == 0 ? (selector / 4) % 3 : 0;
    p.room->SockUDP_DataArrival(Datagram{index, text, bytes});
    check(p.room->RcvMes == text, "the datagram was not taken");
    check(p.room->list().count() <= 1, "one datagram added more than one entry");
    if (message.kind == wire::Message::Ordinary && p.state.ID == 0)
        check(p.sock[index].sent.isEmpty(), "relayed back to its sender");
    return 0;
}

#pragma once

#include "core/room.h"
#include "support/fakes/clock.h"
#include "support/fakes/roomview.h"
#include "support/fakes/socket.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The room state of a participant as the setup dialog leaves it.
inline RoomState roomState(qint16 id, qint16 group, const QString &name)
{
    RoomState state;
    state.ID = id;
    state.PortID = group;
    state.ServerPortBase = portplan::serverPortBase(group);
    state.ClientPortBase = portplan::clientPortBase(group);
    state.SvIP = QStringLiteral("127.0.0.1");
    state.YourName = name;
    return state;
}

inline QStringList entriesOf(const MessageList &list)
{
    QStringList out;
    for (qsizetype i = 0; i < list.count(); ++i)
        out << list.at(i);
    return out;
}

// One participant's room over fake sockets, view and clock, in a program
// folder of its own.
struct FakeParticipant
{
    explicit FakeParticipant(qint16 id, qint16 group = 1, const QString &name = QStringLiteral("Neko"))
        : state(roomState(id, group, name))
    {
        room = std::make_unique<Room>(state, Room::Sockets{&sock[0], &sock[1], &sock[2]}, clock, dir.path());
        room->attach(view);
        view.onClose = [this] { room->Form_QueryUnload(); };
    }

    // One datagram alone, in a turn of the event loop of its own.
    void arrive(int index, const QString &text, std::optional<QByteArray> bytes = std::nullopt)
    {
        room->SockUDP_DataArrival(datagramOf(index, text, bytes));
        endTurn();
    }
    // One datagram of a read round in a turn that goes on; `last` of its round.
    void hand(int index, const QString &text, bool last = false)
    {
        room->SockUDP_DataArrival(datagramOf(index, text, std::nullopt, last));
    }
    // The turn's end: what the room left for it runs.
    static void endTurn() { QCoreApplication::sendPostedEvents(); }
    QStringList entries() const { return entriesOf(room->list()); }
    QList<QStringList> sent() const { return {sock[0].sent, sock[1].sent, sock[2].sent}; }
    void clearSent()
    {
        for (auto &s : sock) {
            s.sent.clear();
            s.sentBytes.clear();
            s.manySends.clear();
        }
    }
    QByteArray file(const QString &name) const
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
    RoomState state;
    FakeView view;
    FakeSocket sock[3];
    FakeClock clock;
    std::unique_ptr<Room> room;
};

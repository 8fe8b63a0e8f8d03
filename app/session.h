#pragma once

#include "core/room.h"
#include "core/clock.h"
#include "core/roomsocket.h"
#include "core/roomstate.h"
#include "setup/formst.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class DatagramIo;
class DatagramSocket;
class Doom;

// One participant: its three sockets, its chat window with the room in it,
// and the raiser of the platform, wired together. The program, the tests of
// a whole participant and the benchmarks all build it here.
class Session final
{
public:
    // Over the machine's own sockets.
    Session(RoomState &state, const QString &programFolder, const Clock &clock);
    // Over the sockets given, which outlive the session.
    Session(RoomState &state, const QString &programFolder, const Clock &clock, Room::Sockets sockets);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    Doom &window() { return *window_; }
    Room &room();
    // Socket `index` of the own ones.
    DatagramSocket &socket(int index) { return *own_[size_t(index)]; }

    // The machine's own address, as the setup dialog offers it.
    static QString localAddress();

private:
    void build(RoomState &state, const QString &programFolder, const Clock &clock, Room::Sockets sockets);

    std::shared_ptr<DatagramIo> io_;
    std::array<std::unique_ptr<DatagramSocket>, portplan::SocketCount> own_;
    std::unique_ptr<Doom> window_;
};

// The setup dialog and the session it hands over to: once the dialog has
// filled the room state, the session is built, started and shown, and told
// what the dialog could not save.
class HandOver final
{
public:
    // Given sockets are used in place of the machine's own; `prepare` sees
    // the session before its room starts.
    HandOver(RoomState &state, const QString &programFolder, const Clock &clock,
             std::function<void(Session &)> prepare = {}, Room::Sockets sockets = {},
             const QString &firstChoicesFolder = {});
    ~HandOver();

    formST &setup() { return setup_; }
    // None until the dialog has handed over.
    Session *session() const { return session_.get(); }

private:
    std::unique_ptr<Session> session_;
    formST setup_;
};

#pragma once

#include "core/room.h"
#include "core/clock.h"
#include "core/roomsocket.h"
#include "core/roomstate.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class Beeper;
class Clipboard;
class DatagramIo;
class DatagramSocket;
class Doom;
class Raiser;

// One participant, built and wired here alone: its three sockets, its room
// and its chat window, with the desk the window works with (the system's
// beep, the clipboard, the platform's raiser). The program, the tests of a
// whole participant and the benchmarks all build it here.
class Session final
{
public:
    // What is given in place of the machine's own; each one given outlives
    // the session, each one left out is the machine's.
    struct Given
    {
        Room::Sockets sockets{};
        Beeper *beeper = nullptr;
        Clipboard *clipboard = nullptr;
        Raiser *raiser = nullptr;
    };

    Session(RoomState &state, const QString &programFolder, const Clock &clock);
    Session(RoomState &state, const QString &programFolder, const Clock &clock, const Given &given);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    Doom &window() { return *window_; }
    // The room's closing sequence with the window cut off, for a display
    // that has gone: no widget and nothing of the display is touched.
    void closeWithoutWindow();
    Room &room() { return *room_; }
    // Socket `index` of the own ones; only when none were given.
    DatagramSocket &socket(int index) { return *own_[size_t(index)]; }

    // The machine's own address, as the setup dialog offers it.
    static QString localAddress();

private:
    std::shared_ptr<DatagramIo> io_;
    std::array<std::unique_ptr<DatagramSocket>, portplan::SocketCount> own_;
    std::unique_ptr<Beeper> ownBeeper_;
    std::unique_ptr<Clipboard> ownClipboard_;
    std::unique_ptr<Raiser> ownRaiser_;
    // The room outlives the window that shows its list; the window goes
    // first, and its closing still sends through the sockets.
    std::unique_ptr<Room> room_;
    std::unique_ptr<Doom> window_;
};

/*
 * Puts one participant together: sockets, room and window, using what was given and making the
 * rest. Datagrams and port problems go from the session's own sockets to the room, which shows
 * them through the attached window. The window is built on the room's list and selection, so the
 * room has to come first and go last.
 */
#include "app/session.h"

#include "widgets/icons.h"
#include "platform/datagramio.h"
#include "platform/datagramsocket.h"
#include "platform/raiser.h"
#include "window/doom.h"
#include "window/framebeeper.h"
#include "window/systemclipboard.h"

#include <QObject>

Session::Session(RoomState &state, const QString &programFolder, const Clock &clock)
    : Session(state, programFolder, clock, Given{})
{
}

Session::Session(RoomState &state, const QString &programFolder, const Clock &clock, const Given &given)
{
    Room::Sockets sockets = given.sockets;
    // The first socket speaks for the whole set: when it is given, none is made and own_ stays
    // empty.
    if (!sockets[0]) {
        io_ = DatagramSocket::roomIo();
        for (int i = 0; i < portplan::SocketCount; ++i) {
            own_[size_t(i)] = std::make_unique<DatagramSocket>(i, io_);
            sockets[size_t(i)] = own_[size_t(i)].get();
        }
    }
    Beeper *beeper = given.beeper;
    if (!beeper)
        beeper = (ownBeeper_ = std::make_unique<FrameBeeper>()).get();
    Clipboard *clipboard = given.clipboard;
    if (!clipboard)
        clipboard = (ownClipboard_ = std::make_unique<SystemClipboard>()).get();
    Raiser *raiser = given.raiser;
    if (!raiser)
        raiser = (ownRaiser_ = Raiser::forPlatform()).get();

    room_ = std::make_unique<Room>(state, sockets, clock, programFolder);
    window_ = std::make_unique<Doom>(*room_, room_->list(), room_->selection(), sockets[0]->LocalIP(),
                                     Doom::Desk{*beeper, *clipboard, *raiser});
    room_->attach(*window_);
    window_->setWindowIcon(chatIcon());

    Room *room = room_.get();
    for (int i = 0; i < portplan::SocketCount; ++i) {
        // Empty when the sockets were given; whoever gave them brings the datagrams to the room.
        DatagramSocket *socket = own_[size_t(i)].get();
        if (!socket)
            continue;
        // With the window as context, the connections end with it, before the room the lambdas
        // point to is destroyed.
        QObject::connect(socket, &DatagramSocket::DataArrival, window_.get(),
                         [room](const Datagram &datagram) { room->SockUDP_DataArrival(datagram); });
        QObject::connect(socket, &DatagramSocket::portProblem, window_.get(),
                         [room, i](const Notice &notice) { room->portProblem(i, notice); });
        QObject::connect(socket, &DatagramSocket::hostNotFound, window_.get(),
                         [room, i] { room->serverNotFound(i); });
    }
}

Session::~Session()
{
    window_.reset();
    room_.reset();
}

void Session::closeWithoutWindow()
{
    // The view is cut off first, so that the closing sequence finds no window to reach.
    room_->cutOffView();
    room_->Form_QueryUnload();
}

QString Session::localAddress()
{
    return DatagramSocket::localAddress();
}

#include "app/session.h"

#include "app/icons.h"
#include "platform/datagramio.h"
#include "platform/datagramsocket.h"
#include "window/doom.h"
#include "platform/raiser.h"

#include <QObject>

Session::Session(RoomState &state, const QString &programFolder, const Clock &clock)
{
    io_ = DatagramSocket::roomIo();
    Room::Sockets sockets{};
    for (int i = 0; i < portplan::SocketCount; ++i) {
        own_[size_t(i)] = std::make_unique<DatagramSocket>(i, io_);
        sockets[size_t(i)] = own_[size_t(i)].get();
    }
    build(state, programFolder, clock, sockets);
    Doom *window = window_.get();
    for (int i = 0; i < portplan::SocketCount; ++i) {
        DatagramSocket *socket = own_[size_t(i)].get();
        QObject::connect(socket, &DatagramSocket::DataArrival, window,
                         [window](const Datagram &datagram) { window->room().SockUDP_DataArrival(datagram); });
        QObject::connect(socket, &DatagramSocket::portProblem, window,
                         [window, i](const Notice &notice) { window->room().portProblem(i, notice); });
        QObject::connect(socket, &DatagramSocket::hostNotFound, window,
                         [window, i] { window->room().serverNotFound(i); });
    }
}

Session::Session(RoomState &state, const QString &programFolder, const Clock &clock, Room::Sockets sockets)
{
    build(state, programFolder, clock, sockets);
}

void Session::build(RoomState &state, const QString &programFolder, const Clock &clock, Room::Sockets sockets)
{
    window_ = std::make_unique<Doom>(state, programFolder, clock, sockets);
    window_->setWindowIcon(chatIcon());
    window_->raiser = Raiser::forPlatform();
}

// The window goes first: its closing still sends through the sockets.
Session::~Session()
{
    window_.reset();
}

Room &Session::room()
{
    return window_->room();
}

QString Session::localAddress()
{
    return DatagramSocket::localAddress();
}

HandOver::HandOver(RoomState &state, const QString &programFolder, const Clock &clock,
                   std::function<void(Session &)> prepare, Room::Sockets sockets, const QString &firstChoicesFolder)
    : setup_(state, programFolder, &Session::localAddress, [=, this, &state, &clock]() -> QWidget * {
          if (sockets[0])
              session_ = std::make_unique<Session>(state, programFolder, clock, sockets);
          else
              session_ = std::make_unique<Session>(state, programFolder, clock);
          if (prepare)
              prepare(*session_);
          session_->window().Starter();
          return &session_->window();
      }, firstChoicesFolder)
{
    QObject::connect(&setup_, &formST::settingsNotSaved, &setup_, [this](const Notice &notice) {
        if (session_)
            session_->window().tellUser(notice);
    });
}

HandOver::~HandOver() = default;

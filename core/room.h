#pragma once

#include "files/chatlog.h"
#include "files/journal.h"
#include "endofturn.h"
#include "messagelist.h"
#include "portplan.h"
#include "roominput.h"
#include "clock.h"
#include "datagram.h"
#include "roomsocket.h"
#include "roomview.h"
#include "roomstate.h"
#include "silence.h"

#include <QItemSelectionModel>

#include <array>
#include <optional>
#include <vector>

// The chat core of one participant: start-up, sending and keep-alive,
// receiving and relay, the message list, the countdown and the closing
// sequence. Its sockets and its window hand their events here.
class Room final : public RoomInput
{
public:
    using Sockets = std::array<RoomSocket *, portplan::SocketCount>;

    Room(RoomState &state, Sockets sockets, const Clock &clock, const QString &programFolder);
    // The view is built after the room, whose list it shows: it is given
    // once, before the room starts.
    void attach(RoomView &view);
    // The window can no longer be reached (its display has gone): what the
    // room asks of a view from now on goes nowhere.
    void cutOffView();

    RoomState &state() { return state_; }
    const RoomState &state() const { return state_; }
    MessageList &list() { return list_; }
    QItemSelectionModel &selection() { return selection_; }

    // The text of the last datagram; kept between arrivals.
    QString RcvMes;

    // Told at start-up when the list holds only part of chatlog.txt.
    static const QString LogNotWholeText;

    // The start: the sockets' ports, the restored list, the keep-alive.
    void Starter();
    // One text out on the sockets of this role; false when no socket took it.
    bool Sender(const OutgoingText &SendMes);
    // The keep-alive, once a second.
    void Timer1_Timer() override;
    // A datagram arrived on one of the sockets.
    void SockUDP_DataArrival(const Datagram &datagram);
    // The server's address could not be looked up on socket `index`.
    void serverNotFound(int index);
    // A socket could not take its port: the user is told, and a client's
    // silence no longer blames the server.
    void portProblem(int index, const Notice &notice);
    // A client's silence check, when its timer runs out.
    void checkSilence() override;
    // Why nobody is heard, as told to the user; empty while the server is heard.
    QString silenceHint() const { return shownHint_ ? shownHint_->windowText() : QString(); }

    // An entry on top of the list, with its beep and pop-up.
    void ListAdd(const QString &AddMes);
    void insertTop(const QString &text);
    void refreshCount();
    void clearList() override;
    // The body of the selected entry, for the clipboard; none when nothing
    // is selected.
    std::optional<QString> copySelected() const override;
    Exported exportList() override;

    // The send of the own chat line (name box, ">", input box). A line that
    // cannot leave is not added and the input keeps it; the user is told why.
    void sendLine(const QString &name, const QString &text) override;

    // F12 on the server: starts or defuses the countdown.
    void toggleCountdown() override;
    // One step of the countdown, once a second.
    void Timer2_Timer() override;

    // The closing sequence: runs once, never refuses.
    void Form_QueryUnload() override;
    bool closed() const override { return closed_; }
    qint16 id() const override { return state_.ID; }

    bool inRoom(int id) const { return InRoom[size_t(id)]; }

private:
    void announce(const QString &text);
    // The port a client sends to: its pair's at the server.
    qint16 serverPort() const;
    void heardServer();
    void armSilenceTimer();
    void showSilenceHint();
    void tellSendProblem(std::optional<Notice> problem);
    // What joined the list in this turn, to the journal in one write.
    void writeJournal();
    void tellJournalProblem(bool failed);
    // What a turn left for its end: the relays, then the views, then the
    // journal.
    void endTurn();
    void sendRelays();

    RoomState &state_;
    RoomView *view_ = nullptr;
    Sockets sock_;
    const Clock &clock_;
    ChatLog log_;
    ChatJournal journal_;
    MessageList list_;
    QItemSelectionModel selection_{&list_};
    // By ID: the server's coming or the client's arrival has been announced.
    std::array<bool, 4> InRoom{};
    // The countdown's next step.
    qint16 BombStep = 0;
    bool closed_ = false;
    ServerSilence silence_{clock_};
    bool silenceArmed_ = false;
    std::optional<Notice> shownHint_;
    std::optional<Notice> sendProblem_; // why the last own line did not leave
    std::optional<Notice> journalProblem_; // why the journal cannot be written, while it cannot

    // A burst's relays leave a socket's queue by one call at the end of the
    // read round or of the turn, before the views hear of the lines and
    // paint them.
    std::array<std::vector<QByteArray>, portplan::SocketCount> relays_;
    std::optional<MessageList::Batch> arrivals_; // of the list, while a turn's arrivals come
    EndOfTurn turnEnd_{[this] { endTurn(); }};
};

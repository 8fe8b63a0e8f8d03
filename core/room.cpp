#include "room.h"

#include "wire.h"

#include <utility>

namespace {

// A group's three ports as a firewall takes them: "1728-1730".
QString portRange(qint16 base)
{
    return QString::number(base) + u'-' + QString::number(portplan::lastPort(base));
}

// A view that shows nothing and asks nothing: a room whose window is cut off.
class NoView final : public RoomView
{
public:
    void setNameBox(const QString &) override {}
    void appendCaption(const QString &) override {}
    void setCountCaption(const QString &) override {}
    bool popUpTicked() const override { return false; }
    void popUp() override {}
    void beep() override {}
    void announceArrival(const QString &) override {}
    void scrollToTop() override {}
    void clearInput() override {}
    void setKeepAliveTimer(bool) override {}
    void setCountdownTimer(bool) override {}
    bool countdownRunning() const override { return false; }
    void requestClose() override {}
    void closeAfterTelling(const Notice &) override {}
    void tellUser(const Notice &) override {}
    void withdrawTold(const Notice &) override {}
    void setSilenceTimer(int) override {}
};

} // namespace

const QString Room::LogNotWholeText = Notice::logNotWhole().windowText();

Room::Room(RoomState &state, Sockets sockets, const Clock &clock, const QString &programFolder)
    : state_(state), sock_(sockets), clock_(clock), log_(programFolder, {MessageList::Capacity, MessageList::Budget}),
      journal_(programFolder, ChatLog::Limits{MessageList::Capacity, MessageList::Budget})
{
    // What leaves the list before the close is kept by the save.
    list_.onLeaving([this](const QString &entry) {
        if (!log_.leftEntries().left(entry))
            return;
        const Notice notice = Notice::runLinesNotKept();
        notice.log();
        if (view_)
            view_->tellUser(notice);
    });
}

void Room::attach(RoomView &view)
{
    // A second view would leave the first one showing a room it no longer hears from.
    if (view_)
        qFatal("a room is given its view once");
    view_ = &view;
}

void Room::cutOffView()
{
    static NoView nowhere;
    view_ = &nowhere;
}

void Room::Starter()
{
    view_->setNameBox(state_.YourName);

    if (state_.isServer()) {
        for (int i = 0; i < portplan::SocketCount; ++i)
            sock_[i]->serve(qint16(state_.ServerPortBase + i), qint16(state_.ClientPortBase + i));
    } else if (portplan::validID(state_.ID)) {
        sock_[0]->joinServer(state_.SvIP, qint16(state_.ClientPortBase + portplan::pairOf(state_.ID)), serverPort());
    }

    ChatLog::Restored restored = log_.restore();
    std::optional<ChatJournal::Recovered> recovered;
    {
        const MessageList::Batch batch(list_);
        // One beep for each entry read, also for the oldest the list has no room for.
        for (qsizetype i = restored.entries.size(); i < restored.read; ++i)
            view_->beep();
        for (QString &entry : restored.entries) {
            view_->beep();
            list_.insertTop(std::move(entry));
        }
        // What an earlier run that did not end by its close added, as the newest.
        recovered = journal_.recover(
            [this](QString entry) {
                view_->beep();
                list_.insertTop(std::move(entry));
            },
            [this] { list_.clear(); }, QDateTime(clock_.currentDate(), clock_.currentTime()));
    }
    if (!restored.whole)
        view_->tellUser(Notice::logNotWhole(restored.earlier, restored.standing));
    if (!restored.listElsewhere.isEmpty())
        view_->tellUser(Notice::listElsewhere(restored.listElsewhere));
    if (recovered) {
        // Saved at once: the journal then begins again from the new chatlog.txt.
        const ChatLog::Saved saved = log_.save(list_.count(), [this](qsizetype i) { return list_.at(i); },
                                               QDateTime(clock_.currentDate(), clock_.currentTime()));
        if (!saved.listAt.isEmpty())
            journal_.removeOld();
        const Notice back = Notice::journalRecovered(recovered->entries);
        back.log();
        view_->tellUser(back);
    }
    tellJournalProblem(!journal_.begin());
    refreshCount();
    view_->setKeepAliveTimer(true);
    view_->appendCaption(QStringLiteral(" ID=") + QString::number(state_.ID) + QStringLiteral(" PortID=")
                        + QString::number(state_.PortID));

    // A room without clients is normal: only a client minds silence.
    if (!state_.isServer() && portplan::validID(state_.ID)) {
        silence_.start();
        armSilenceTimer();
    }
}

qint16 Room::serverPort() const
{
    return qint16(state_.ServerPortBase + portplan::pairOf(state_.ID));
}

bool Room::Sender(const OutgoingText &SendMes)
{
    // Relays waiting for the turn's end leave first: every peer hears the
    // lines in the order they came.
    sendRelays();
    // Encoded once for all the sockets that send it.
    if (!state_.isServer())
        return sock_[0]->SendData(SendMes);
    // Each socket on its own: one that fails does not stop the others.
    bool sent = false;
    for (RoomSocket *socket : sock_)
        sent = socket->SendData(SendMes) || sent;
    return sent;
}

void Room::Timer1_Timer()
{
    if (closed_)
        return;
    Sender(state_.isServer() ? wire::ServerKeepAlive : wire::clientKeepAlive(state_.YourName, state_.ID));
}

void Room::SockUDP_DataArrival(const Datagram &datagram)
{
    const int Index = datagram.index;
    if (closed_ || Index < 0 || Index >= portplan::SocketCount)
        return;
    // The views hear of a turn's entries at its end, all at once.
    if (!arrivals_)
        arrivals_.emplace(list_);
    RcvMes = datagram.text;
    // A client's socket takes datagrams from its server alone.
    if (!state_.isServer())
        heardServer();

    const wire::Message message = wire::classify(RcvMes);
    // The server relays a chat line before it shows it, on every other
    // socket: the bytes as they came when encoding RcvMes gives them, else
    // its encoding, made once. A read round's relays leave together, with
    // its last datagram, or at the latest at the turn's end, before the
    // views paint the line.
    if (message.kind == wire::Message::Ordinary && state_.isServer()) {
        const QByteArray relayed = datagram.relayed().bytes();
        for (int i = 0; i < portplan::SocketCount; ++i) {
            if (i != Index)
                relays_[size_t(i)].push_back(relayed);
        }
    }
    if (datagram.endsRound)
        sendRelays();
    // Asked for once the relays have left: it costs a system call.
    turnEnd_.request();
    switch (message.kind) {
    case wire::Message::ServerKeepAlive:
        if (!InRoom[0]) {
            announce(wire::ServerActiveText);
            InRoom[0] = true;
        }
        refreshCount();
        break;
    case wire::Message::ClientKeepAlive:
        if (!InRoom[message.id]) {
            // Without a ">" the client counts as present all the same.
            if (message.hasName) {
                announce(message.name + wire::ArrivalText);
                Sender(list_.at(0));
            }
            InRoom[message.id] = true;
        }
        refreshCount();
        break;
    case wire::Message::StrayKeepAlive:
        refreshCount();
        break;
    case wire::Message::Leave:
        if (message.hasName) {
            announce(message.name + wire::DepartureText);
            Sender(list_.at(0));
        }
        if (message.id >= 0)
            InRoom[message.id] = false;
        refreshCount();
        break;
    case wire::Message::ServerDown:
        InRoom[0] = false;
        if (!state_.isServer())
            silence_.wentDown();
        announce(RcvMes);
        refreshCount();
        break;
    case wire::Message::Shutdown:
        // Only the server sends it, so a server that receives it drops it:
        // any host could end the room with one datagram.
        if (state_.isServer())
            break;
        // The closing sequence at once; the window goes once the user could
        // hear why.
        Form_QueryUnload();
        Notice::serverShutDown().log();
        view_->closeAfterTelling(Notice::serverShutDown());
        break;
    case wire::Message::Ordinary:
        ListAdd(RcvMes);
        break;
    }
}

void Room::endTurn()
{
    sendRelays();
    arrivals_.reset();
    writeJournal();
}

// One call per socket; one that fails some or all holds up no other.
void Room::sendRelays()
{
    for (size_t i = 0; i < relays_.size(); ++i) {
        if (relays_[i].empty())
            continue;
        // Out of the queue first: a socket that tells of a problem as it
        // sends may have the room send again.
        std::vector<QByteArray> queue;
        queue.swap(relays_[i]);
        sock_[i]->sendMany(queue);
        queue.clear();
        if (relays_[i].empty())
            relays_[i].swap(queue); // keeps its room for the next turn
    }
}

void Room::serverNotFound(int index)
{
    if (closed_ || state_.isServer() || index != 0)
        return;
    if (silence_.notFound())
        showSilenceHint();
}

void Room::portProblem(int index, const Notice &notice)
{
    view_->tellUser(notice);
    if (closed_ || state_.isServer() || index != 0)
        return;
    if (silence_.portLost())
        showSilenceHint();
    armSilenceTimer();
}

void Room::checkSilence()
{
    silenceArmed_ = false;
    if (closed_)
        return;
    if (silence_.check())
        showSilenceHint();
    armSilenceTimer();
}

void Room::heardServer()
{
    if (silence_.heard())
        showSilenceHint();
    // The timer is not moved at every datagram: when it runs out early it
    // is set again for the rest.
    if (!silenceArmed_)
        armSilenceTimer();
}

void Room::armSilenceTimer()
{
    const std::optional<qint64> due = silence_.dueIn();
    silenceArmed_ = due.has_value();
    view_->setSilenceTimer(due ? int(*due) : -1);
}

// Told in the window and on standard error; the list, the wire and the files
// are not touched.
void Room::showSilenceHint()
{
    if (shownHint_)
        view_->withdrawTold(*std::exchange(shownHint_, std::nullopt));
    const QString &address = state_.SvIP;
    const int port = serverPort();
    const QString serverPorts = portRange(state_.ServerPortBase);
    const QString clientPorts = portRange(state_.ClientPortBase);
    constexpr int Seconds = ServerSilence::QuietMs / 1000;
    switch (silence_.hint()) {
    case ServerSilence::Hint::None:
        return;
    case ServerSilence::Hint::NeverHeard:
        shownHint_ = Notice::neverHeard(address, port, serverPorts, clientPorts, Seconds);
        break;
    case ServerSilence::Hint::FellSilent:
        shownHint_ = Notice::fellSilent(address, port, serverPorts, clientPorts, Seconds);
        break;
    case ServerSilence::Hint::Closed:
        shownHint_ = Notice::serverClosed(address, port, Seconds);
        break;
    case ServerSilence::Hint::NotFound:
        shownHint_ = Notice::serverNotFound(address, port);
        break;
    }
    shownHint_->log();
    view_->tellUser(*shownHint_);
}

void Room::announce(const QString &text)
{
    const QTime now = clock_.currentTime();
    insertTop(wire::notice(now, text));
    // Heard with what happened first; the list keeps the time first.
    view_->announceArrival(text + u' ' + wire::clockTime(now));
}

void Room::ListAdd(const QString &AddMes)
{
    if (selection_.hasSelection()) {
        selection_.clearSelection();
        view_->scrollToTop();
    }
    // The same text again takes the top's place: the list holds what it held.
    const bool again = list_.count() > 0 && AddMes == list_.at(0);
    if (again) {
        list_.removeTop();
        log_.leftEntries().listHolds(list_.count());
    }
    if (!AddMes.isEmpty()) {
        if (again)
            list_.insertTop(AddMes);
        else
            insertTop(AddMes);
        view_->announceArrival(AddMes);
    }
    refreshCount();
    if (view_->popUpTicked())
        view_->popUp();
    view_->beep();
}

void Room::insertTop(const QString &text)
{
    list_.insertTop(text);
    journal_.add(text);
    turnEnd_.request();
}

void Room::writeJournal()
{
    switch (journal_.write(list_.count(), [this](qsizetype i) { return list_.at(i); })) {
    case ChatJournal::Outcome::Nothing:
        break;
    case ChatJournal::Outcome::Written:
        tellJournalProblem(false);
        break;
    case ChatJournal::Outcome::Failed:
        tellJournalProblem(true);
        break;
    }
}

// Told once while the journal fails, and taken back once it is written again.
void Room::tellJournalProblem(bool failed)
{
    if (!failed) {
        if (journalProblem_)
            view_->withdrawTold(*std::exchange(journalProblem_, std::nullopt));
        return;
    }
    if (journalProblem_)
        return;
    journalProblem_ = Notice::journalNotWritten(journal_.path(), journal_.errorString());
    journalProblem_->log();
    view_->tellUser(*journalProblem_);
}

void Room::refreshCount()
{
    view_->setCountCaption(QString::number(list_.count()) + CountSuffix);
}

void Room::clearList()
{
    list_.clear();
    journal_.addCleared();
    turnEnd_.request();
    refreshCount();
}

std::optional<QString> Room::copySelected() const
{
    const QModelIndexList selected = selection_.selectedIndexes();
    if (selected.isEmpty())
        return std::nullopt;
    // A row of the views, which lag behind the list until a turn's end.
    const QString *entry = list_.entryOfRow(selected.first().row());
    if (!entry)
        return std::nullopt;
    return copyBody(*entry);
}

RoomInput::Exported Room::exportList()
{
    // The window says where only when it is not the export's own name.
    const QDate date = clock_.currentDate();
    Notice elsewhere;
    const bool written = log_.exportList(date, list_.count(), [this](qsizetype i) { return list_.at(i); },
                                         &elsewhere);
    const bool told = elsewhere.kind() != Notice::Kind::None;
    if (told)
        view_->tellUser(elsewhere);
    return {ChatLog::exportName(date), written, told};
}

void Room::sendLine(const QString &name, const QString &text)
{
    if (closed_)
        return;
    const QString line = wire::chatLine(name, text);
    const OutgoingText datagram(line);
    // Shown as sent only once it has left: nobody would have a line that
    // stood in the own list alone.
    const qsizetype size = datagram.bytes().size();
    if (size > LargestDatagram) {
        tellSendProblem(Notice::lineTooLong(size, size - LargestDatagram));
        return;
    }
    if (!Sender(datagram)) {
        tellSendProblem(state_.isServer() ? Notice::lineNotSentByServer() : Notice::lineNotSentByClient());
        return;
    }
    tellSendProblem(std::nullopt);
    insertTop(line);
    view_->clearInput();
    refreshCount();
}

void Room::tellSendProblem(std::optional<Notice> problem)
{
    if (sendProblem_)
        view_->withdrawTold(*std::exchange(sendProblem_, std::nullopt));
    if (!problem)
        return;
    problem->log();
    view_->tellUser(*problem);
    sendProblem_ = std::move(problem);
}

void Room::toggleCountdown()
{
    if (closed_ || !state_.isServer())
        return;
    if (!view_->countdownRunning()) {
        BombStep = 0;
        view_->setCountdownTimer(true);
        return;
    }
    view_->setCountdownTimer(false);
    Sender(wire::DefuseText);
    ListAdd(wire::DefuseText);
}

void Room::Timer2_Timer()
{
    if (closed_)
        return;
    const QString &step = wire::BombSteps[qBound(0, int(BombStep), wire::LastBombStep)];
    ListAdd(step);
    Sender(step);
    if (BombStep >= wire::LastBombStep) {
        Sender(wire::Shutdown);
        view_->requestClose();
        Form_QueryUnload();
        return;
    }
    ++BombStep;
}

void Room::Form_QueryUnload()
{
    if (closed_)
        return;
    closed_ = true;
    view_->setKeepAliveTimer(false);
    view_->setCountdownTimer(false);
    view_->setSilenceTimer(-1);
    silenceArmed_ = false;
    Sender(state_.isServer() ? wire::ServerDown : wire::leaveNotice(state_.YourName, state_.ID));
    turnEnd_.flush();
    const ChatLog::Saved saved = log_.save(list_.count(), [this](qsizetype i) { return list_.at(i); },
                                           QDateTime(clock_.currentDate(), clock_.currentTime()));
    // The journal goes once chatlog.txt, or a file beside it, holds the list.
    journal_.end(!saved.listAt.isEmpty());
}

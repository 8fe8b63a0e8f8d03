#include "room.h"

#include "wire.h"

namespace {

const QString ServerLoopback = QStringLiteral("127.0.0.1");
const QString CountSuffix = QStringLiteral(" 件");

} // namespace

const QString Room::LogNotWholeText = QStringLiteral(
    "chatlog.txt の記録を全部は表示できませんでした。元のファイルは終了時に chatlog.bak として残します。");

Room::Room(RoomState &state, RoomView &view, Sockets sockets, const Clock &clock,
           const QString &programFolder)
    : state_(state), view_(view), sock_(sockets), clock_(clock),
      log_(programFolder, {MessageList::Capacity, MessageList::Budget})
{
}

void Room::Starter()
{
    view_.setNameBox(state_.YourName);

    if (state_.isServer()) {
        for (int i = 0; i < portplan::SocketCount; ++i) {
            sock_[i]->setRemoteHost(ServerLoopback);
            sock_[i]->setLocalPort(qint16(state_.ServerPortBase + i));
            sock_[i]->setRemotePort(qint16(state_.ClientPortBase + i));
        }
    } else if (portplan::validID(state_.ID)) {
        const qint16 serverPort = qint16(state_.ServerPortBase + state_.ID - 1);
        sock_[0]->setRemoteHost(state_.SvIP);
        sock_[0]->setLocalPort(qint16(state_.ClientPortBase + state_.ID - 1));
        sock_[0]->setRemotePort(serverPort);
        sock_[0]->acceptOnlyFrom(state_.SvIP, serverPort);
    }

    const ChatLog::Restored restored = log_.restore();
    {
        const MessageList::Batch batch(list_);
        // One beep for each entry read, also for the oldest the list has no room for.
        for (qsizetype i = restored.entries.size(); i < restored.read; ++i)
            view_.beep();
        for (const QString &entry : restored.entries) {
            view_.beep();
            insertTop(entry);
        }
    }
    if (!restored.whole)
        view_.tellUser(LogNotWholeText);
    refreshCount();
    view_.setKeepAliveTimer(true);
    view_.appendCaption(QStringLiteral(" ID=") + QString::number(state_.ID) + QStringLiteral(" PortID=")
                        + QString::number(state_.PortID));
}

void Room::Sender(const QString &SendMes)
{
    if (!state_.isServer()) {
        sock_[0]->SendData(SendMes);
        return;
    }
    // Each socket on its own: one that fails does not stop the others.
    for (RoomSocket *socket : sock_)
        socket->SendData(SendMes);
}

void Room::Timer1_Timer()
{
    if (closed_)
        return;
    Sender(state_.isServer() ? wire::ServerKeepAlive : wire::clientKeepAlive(state_.YourName, state_.ID));
}

void Room::SockUDP_DataArrival(int Index, qint64 bytesTotal)
{
    Q_UNUSED(bytesTotal);
    if (closed_ || Index < 0 || Index >= portplan::SocketCount)
        return;
    // A read that fails drops the arrival rather than handling the last text again.
    QString text;
    if (!sock_[Index]->GetData(text))
        return;
    RcvMes = text;

    const wire::Message message = wire::classify(RcvMes);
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
        announce(RcvMes);
        refreshCount();
        break;
    case wire::Message::Shutdown:
        view_.requestClose();
        Form_QueryUnload();
        break;
    case wire::Message::Ordinary:
        // The server relays before it shows, on every other socket.
        if (state_.isServer()) {
            for (int i = 0; i < portplan::SocketCount; ++i) {
                if (i != Index)
                    sock_[i]->SendData(RcvMes);
            }
        }
        ListAdd(RcvMes);
        break;
    }
}

void Room::announce(const QString &text)
{
    insertTop(wire::notice(clock_.currentTime(), text));
}

void Room::ListAdd(const QString &AddMes)
{
    if (selection_.hasSelection()) {
        selection_.clearSelection();
        view_.scrollToTop();
    }
    if (list_.count() > 0 && AddMes == list_.at(0))
        list_.removeTop();
    if (!AddMes.isEmpty())
        insertTop(AddMes);
    refreshCount();
    if (view_.popUpTicked())
        view_.popUp();
    view_.beep();
}

void Room::insertTop(const QString &text)
{
    list_.insertTop(text);
}

void Room::refreshCount()
{
    view_.setCountCaption(QString::number(list_.count()) + CountSuffix);
}

void Room::clearList()
{
    list_.clear();
    refreshCount();
}

std::optional<QString> Room::copySelected() const
{
    const QModelIndexList selected = selection_.selectedIndexes();
    if (selected.isEmpty())
        return std::nullopt;
    return copyBody(list_.at(selected.first().row()));
}

void Room::exportList()
{
    log_.exportList(clock_.currentDate(), list_.count(), [this](qsizetype i) { return list_.at(i); });
}

void Room::Command1_Click(const QString &name, const QString &text)
{
    if (closed_)
        return;
    const QString line = wire::chatLine(name, text);
    insertTop(line);
    view_.clearInput();
    refreshCount();
    Sender(line);
}

void Room::F12()
{
    if (closed_ || !state_.isServer())
        return;
    if (!view_.countdownRunning()) {
        BombStep = 0;
        view_.setCountdownTimer(true);
        return;
    }
    view_.setCountdownTimer(false);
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
        view_.requestClose();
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
    view_.setKeepAliveTimer(false);
    view_.setCountdownTimer(false);
    Sender(state_.isServer() ? wire::ServerDown : wire::leaveNotice(state_.YourName, state_.ID));
    log_.save(list_.count(), [this](qsizetype i) { return list_.at(i); },
              QDateTime(clock_.currentDate(), clock_.currentTime()));
}

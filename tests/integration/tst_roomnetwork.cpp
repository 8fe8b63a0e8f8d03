#include "core/room.h"
#include "core/wire.h"
#include "support/participant.h"
#include "platform/codepage.h"
#include "app/session.h"
#include "window/doom.h"
#include "support/fakes/beeper.h"
#include "support/portgroup.h"
#include "support/quietraise.h"
#include "support/widgetsmain.h"

#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The first group tried; a free one is looked for from it on.
constexpr qint16 FirstGroup = 8;

qint16 group()
{
    return processPortGroup(FirstGroup).group();
}

// One participant over real sockets on 127.0.0.1, as the program builds it.
struct Node
{
    Node(qint16 id, const QString &name)
        : state(roomState(id, group(), name)), session(state, dir.path(), clock, Session::Given{.beeper = &beeper})
    {
        session.room().Starter();
    }

    Room &room() { return session.room(); }
    QStringList entries() { return entriesOf(room().list()); }

    QTemporaryDir dir;
    RoomState state;
    FakeClock clock;
    CountingBeeper beeper;
    Session session;
    int beeps() const { return int(beeper.asked); }
};

QString arrival(const QString &name) { return u"12:34:56>"_s + name + wire::ArrivalText; }
QString departure(const QString &name) { return u"12:34:56>"_s + name + wire::DepartureText; }
const QString ServerActive = u"12:34:56>"_s + wire::ServerActiveText;

QByteArray receiveOne(QUdpSocket &socket)
{
    if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(2000))
        return "<nothing>";
    return socket.receiveDatagram().data();
}

} // namespace

class tst_roomnetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fourParticipantsChat();
    void bytesOnTheWire();
    void clientHearsItsServerAlone();
    void burstInArrivalOrder_data();
    void burstInArrivalOrder();
};

void tst_roomnetwork::initTestCase()
{
    static QuietRaise quiet;
    const PortGroup &ports = processPortGroup(FirstGroup);
    if (!ports.found())
        QSKIP(qPrintable(ports.whyNone()));
}

void tst_roomnetwork::fourParticipantsChat()
{
    Node server(0, u"親"_s);
    Node c1(1, u"ねこ"_s), c2(2, u"Inu"_s), c3(3, u"Tori"_s);
    Node *clients[] = {&c1, &c2, &c3};

    // A keep-alive each: the server learns its clients, the clients their server.
    for (Node *c : clients)
        c->room().Timer1_Timer();
    QTRY_COMPARE(server.room().list().count(), 3);
    server.room().Timer1_Timer();
    const QStringList arrivals{arrival(u"ねこ"_s), arrival(u"Inu"_s), arrival(u"Tori"_s)};
    for (const QString &line : arrivals)
        QVERIFY2(server.entries().contains(line), qPrintable(line));
    for (Node *c : clients) {
        QTRY_COMPARE(c->room().list().count(), 4);
        QVERIFY(c->entries().contains(ServerActive));
        for (const QString &line : arrivals)
            QVERIFY2(c->entries().contains(line), qPrintable(line));
    }

    // A line typed at client 1 reaches everyone else, and not client 1 again.
    c1.room().sendLine(u"ねこ"_s, u"こんにちは～"_s);
    const QString line = u"ねこ>こんにちは～"_s;
    QTRY_COMPARE(server.entries().value(0), line);
    QTRY_COMPARE(c2.entries().value(0), line);
    QTRY_COMPARE(c3.entries().value(0), line);
    QCOMPARE(c1.entries().value(0), line);
    QTest::qWait(50);
    QCOMPARE(c1.entries().count(line), 1);
    QCOMPARE(c1.beeps(), 3); // the relayed arrivals only; no echo of the own line

    // A departure is announced to the others.
    c2.room().Form_QueryUnload();
    QTRY_COMPARE(server.entries().value(0), departure(u"Inu"_s));
    QVERIFY(!server.room().inRoom(2));
    QTRY_COMPARE(c1.entries().value(0), departure(u"Inu"_s));
    QTRY_COMPARE(c3.entries().value(0), departure(u"Inu"_s));

    // The server going down reaches the clients still there.
    server.room().Form_QueryUnload();
    QTRY_COMPARE(c1.entries().value(0), u"12:34:56>"_s + wire::ServerDown);
    QTRY_COMPARE(c3.entries().value(0), u"12:34:56>"_s + wire::ServerDown);
    QVERIFY(!c1.room().inRoom(0));
}

void tst_roomnetwork::bytesOnTheWire()
{
    // A plain socket stands in for client 1: it catches what the server sends.
    QUdpSocket plainClient;
    QVERIFY(plainClient.bind(QHostAddress::LocalHost, quint16(portplan::clientPortBase(group()))));
    {
        Node server(0, u"親"_s);
        server.room().Timer1_Timer();
        QCOMPARE(receiveOne(plainClient), QByteArray("Hello From No.0"));
        server.room().Form_QueryUnload();
        QCOMPARE(receiveOne(plainClient).toHex(' '),
                 QByteArray("83 54 81 5b 83 6f 82 cd 83 5f 83 45 83 93 82 b5 82 dc 82 b5 82 bd 81 42"));
    }
    // And one stands in for the server's socket of client 2's pair.
    QUdpSocket plainServer;
    QVERIFY(plainServer.bind(QHostAddress::LocalHost, quint16(portplan::serverPortBase(group()) + 1)));
    Node client(2, u"ねこ"_s);
    client.room().Timer1_Timer();
    QCOMPARE(receiveOne(plainServer), QByteArray("Hello From \x82\xcb\x82\xb1>2"));
    client.room().sendLine(u"ねこ"_s, u"（笑）"_s);
    QCOMPARE(receiveOne(plainServer), QByteArray("\x82\xcb\x82\xb1>\x81\x69\x8f\xce\x81\x6a"));
    client.room().Form_QueryUnload();
    QCOMPARE(receiveOne(plainServer), QByteArray("out\x82\xcb\x82\xb1>2"));
}

void tst_roomnetwork::clientHearsItsServerAlone()
{
    Node client(3, u"Tori"_s);
    const quint16 clientPort = quint16(portplan::clientPortBase(group()) + 2);
    QUdpSocket stranger;
    QVERIFY(stranger.bind(QHostAddress::LocalHost, 0));
    stranger.writeDatagram("Eve>hi", QHostAddress::LocalHost, clientPort);
    stranger.writeDatagram("shutDOwn", QHostAddress::LocalHost, clientPort);

    // The server's socket of the pair is heard; what came before it was read
    // first, and dropped.
    QUdpSocket server;
    QVERIFY(server.bind(QHostAddress::LocalHost, quint16(portplan::serverPortBase(group()) + 2)));
    server.writeDatagram("Neko>hi", QHostAddress::LocalHost, clientPort);
    QTRY_COMPARE(client.entries(), QStringList{u"Neko>hi"_s});
    QVERIFY(!client.room().closed());
    server.writeDatagram("shutDOwn", QHostAddress::LocalHost, clientPort);
    QTRY_VERIFY(client.room().closed());
    QCOMPARE(receiveOne(server), QByteArray("outTori>3"));
}

void tst_roomnetwork::burstInArrivalOrder_data()
{
    QTest::addColumn<QString>("senders"); // a, b and c: clients 1, 2 and 3
    QTest::addColumn<int>("times");

    QTest::newRow("a b a b, more than a batch of each") << u"ab"_s << 100;
    QTest::newRow("b a: the second socket first") << u"ba"_s << 1;
    QTest::newRow("a a b c: all three sockets") << u"aabc"_s << 1;
    QTest::newRow("c b a: the last socket first") << u"cba"_s << 3;
}

// Datagrams that wait on the server's three sockets together are handled in
// the order they were sent: its list and its relays to client 3 show them so.
void tst_roomnetwork::burstInArrivalOrder()
{
#ifndef Q_OS_LINUX
    QSKIP("the portable reader serves a room's sockets one at a time, not in their arrival order");
#endif
    QFETCH(QString, senders);
    QFETCH(int, times);

    Node server(0, u"親"_s);
    // Plain sockets stand in for the clients, each at its port.
    std::array<std::unique_ptr<QUdpSocket>, 3> clients;
    for (int k = 0; k < 3; ++k) {
        clients[size_t(k)] = std::make_unique<QUdpSocket>();
        QVERIFY(clients[size_t(k)]->bind(QHostAddress::LocalHost, quint16(portplan::clientPortBase(group()) + k)));
    }
    // All are sent before the server reads any.
    QStringList sent, relayedTo3;
    for (int i = 0; i < times; ++i) {
        for (const QChar sender : senders) {
            const int k = sender.unicode() - u'a';
            const QString line = QString(sender) + u'>' + QString::number(sent.size());
            clients[size_t(k)]->writeDatagram(cp932::encode(line), QHostAddress::LocalHost,
                                              quint16(portplan::serverPortBase(group()) + k));
            sent << line;
            if (k != 2)
                relayedTo3 << line;
        }
    }

    QStringList newestFirst = sent;
    std::reverse(newestFirst.begin(), newestFirst.end());
    QTRY_COMPARE(server.entries().size(), sent.size());
    QCOMPARE(server.entries(), newestFirst);
    QStringList heard;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            while (clients[2]->hasPendingDatagrams()) {
                const QString text = cp932::decode(clients[2]->receiveDatagram().data());
                if (text != wire::ServerKeepAlive)
                    heard << text;
            }
            return heard.size() >= relayedTo3.size();
        }(),
        5000);
    QCOMPARE(heard, relayedTo3);
}

VORLET_WIDGETS_TEST_MAIN(tst_roomnetwork)
#include "tst_roomnetwork.moc"

/*
 * Drives a chat room in the role of server or client through a fake participant with recorded
 * sockets, view and files, so no network or window is used. Datagrams go in through arrive, or
 * through hand followed by endTurn where the events within one turn matter; what comes out is read
 * from the sockets' sent texts, the list, the view's counters and the saved files. Timers are run
 * by direct calls or by a fake clock. The tests pin down the order of sending and showing, the
 * limits of the list and its saving at the close.
 */
#include "core/room.h"
#include "core/wire.h"
#include "files/records.h"
#include "platform/codepage.h"
#include "support/participant.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Participant = FakeParticipant;

// The time that stands in front of the words in the expected notices. Chat lines carry no such
// prefix.
const QString Now = u"12:34:56>"_s;

} // namespace

// Every test makes its own participant, so no room, socket or file carries over from one test or
// row to the next.
class tst_room : public QObject
{
    Q_OBJECT

private slots:
    void portPlan_data();
    void portPlan();
    void starterRestoresAndCompletesCaption();
    void starterSurvivesDamagedLog();
    void keepAlive_data();
    void keepAlive();
    void senderSkipsFailingSocket();
    void arrival_data();
    void arrival();
    void relayLeavesBeforeTheListShowsIt();
    void turn_data();
    void turn();
    void turnIntoAFullList_data();
    void turnIntoAFullList();
    void oneEncodingForAllSockets_data();
    void oneEncodingForAllSockets();
    void listAdd_data();
    void listAdd();
    void listAddClearsSelection();
    void copyInATurnTakesTheRowShown_data();
    void copyInATurnTakesTheRowShown();
    void fullListDropsOldest();
    void linesThatLeaveTheListAreKept_data();
    void linesThatLeaveTheListAreKept();
    void ownChatLine();
    void countdownRunsToShutdown();
    void countdownDefused_data();
    void countdownDefused();
    void closing_data();
    void closing();
    void nothingHandledAfterClosing();
    void serverDropsShutdown();
    void silenceHint_data();
    void silenceHint();
};

// Server socket i of group g has local port 1000g + 728 + i and remote port 1000g + 126 + i.
// Client k mirrors server socket k - 1: local 1000g + 125 + k, remote 1000g + 727 + k. Client 3 of
// group 9 thus gets 9128 and 9730. A port of -1 marks a socket the client does not use.
void tst_room::portPlan_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("group");
    QTest::addColumn<QList<int>>("localPorts");
    QTest::addColumn<QList<int>>("remotePorts");
    QTest::addColumn<QStringList>("hosts"); // a client's server

    // The server has no fixed partner, so its three sockets are expected without a remote host.
    const QStringList loop{QString(), QString(), QString()};
    QTest::newRow("server in group 0") << 0 << 0 << QList<int>{728, 729, 730} << QList<int>{126, 127, 128} << loop;
    QTest::newRow("server in group 3") << 0 << 3 << QList<int>{3728, 3729, 3730} << QList<int>{3126, 3127, 3128}
                                       << loop;
    QTest::newRow("server in group 9") << 0 << 9 << QList<int>{9728, 9729, 9730} << QList<int>{9126, 9127, 9128}
                                       << loop;
    const QStringList client{u"10.1.2.3"_s, QString(), QString()};
    QTest::newRow("client 1 in group 0 pairs with server socket 0")
        << 1 << 0 << QList<int>{126, -1, -1} << QList<int>{728, -1, -1} << client;
    QTest::newRow("client 3 in group 0") << 3 << 0 << QList<int>{128, -1, -1} << QList<int>{730, -1, -1} << client;
    QTest::newRow("client 1 in group 9") << 1 << 9 << QList<int>{9126, -1, -1} << QList<int>{9728, -1, -1} << client;
    QTest::newRow("client 3 in group 9") << 3 << 9 << QList<int>{9128, -1, -1} << QList<int>{9730, -1, -1} << client;
}

void tst_room::portPlan()
{
    QFETCH(int, id);
    QFETCH(int, group);
    QFETCH(QList<int>, localPorts);
    QFETCH(QList<int>, remotePorts);
    QFETCH(QStringList, hosts);

    Participant p{qint16(id), qint16(group)};
    // Set for the server rows as well, where the hosts must stay empty all the same.
    p.state.SvIP = u"10.1.2.3"_s;
    p.room->Starter();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(p.sock[i].localPort, localPorts[i]);
        QCOMPARE(p.sock[i].remotePort, remotePorts[i]);
        QCOMPARE(p.sock[i].remoteHost, hosts[i]);
        // The server's sockets answer anyone; a client's talks to its server alone.
        QCOMPARE(p.sock[i].serving, id == 0);
    }
    QCOMPARE(p.view.caption, u" ID=%1 PortID=%2"_s.arg(id).arg(group));
}

void tst_room::starterRestoresAndCompletesCaption()
{
    Participant p(2, 0);
    {
        QFile f(p.dir.filePath(u"chatlog.txt"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\"C\"\r\n\"B\"\r\n\"A\"\r\n");
    }
    p.room->Starter();
    QCOMPARE(p.view.nameBox, u"Neko"_s);
    // The file holds the oldest line first and each line read goes on top of the one before, so
    // the list shows them in reverse: C, B, A in the file become A, B, C.
    QCOMPARE(p.entries(), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    // Each restored line beeps once, but none of them brings the window forward.
    QCOMPARE(p.view.beeps, 3);
    QCOMPARE(p.view.popUps, 0);
    QCOMPARE(p.view.countCaption, u"3 件"_s);
    QVERIFY(p.view.keepAlive);
    QCOMPARE(p.view.caption, u" ID=2 PortID=0"_s);
}

void tst_room::starterSurvivesDamagedLog()
{
    Participant p(0, 1);
    {
        QFile f(p.dir.filePath(u"chatlog.txt"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The third record has no closing quote. The two complete records before it must be kept,
        // and the start must go on to the keep-alive timer and the caption.
        f.write("\"one\"\r\n\"two\"\r\n\"never closed\r\n");
    }
    p.room->Starter();
    QCOMPARE(p.entries(), (QStringList{u"two"_s, u"one"_s}));
    QCOMPARE(p.view.countCaption, u"2 件"_s);
    QVERIFY(p.view.keepAlive);
    QCOMPARE(p.view.caption, u" ID=0 PortID=1"_s);
    // The file is free again: the export works.
    p.room->exportList();
    // The export writes the oldest entry first, the reverse of what entries() gives, and it holds
    // nothing of the damaged record.
    QCOMPARE(p.file(u"20260305.txt"_s), QByteArray("\"one\"\r\n\"two\"\r\n"));
}

// The server calls itself No.0 and sends on its three sockets. A client sends its name, ">" and
// its number on socket 0, the one it has; the receiver reads the number from the end of the text.
void tst_room::keepAlive_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QList<QStringList>>("sent");
    const QString server = u"Hello From No.0"_s;
    QTest::newRow("server sends on all three sockets")
        << 0 << QList<QStringList>{{server}, {server}, {server}};
    QTest::newRow("client sends to the server alone")
        << 2 << QList<QStringList>{{u"Hello From Neko>2"_s}, {}, {}};
}

void tst_room::keepAlive()
{
    QFETCH(int, id);
    QFETCH(QList<QStringList>, sent);
    Participant p{qint16(id)};
    p.room->Starter();
    // The timer's function is called directly, so the test does not wait for the interval. A
    // keep-alive must leave the sender's own list untouched.
    p.room->Timer1_Timer();
    QCOMPARE(p.sent(), sent);
    QCOMPARE(p.entries(), QStringList());
}

// The middle socket is the failing one, so the text on socket 2 shows that the loop goes on after
// a failure instead of stopping there.
void tst_room::senderSkipsFailingSocket()
{
    Participant p(0);
    p.sock[1].failSends = true;
    p.room->Sender(u"x"_s);
    QCOMPARE(p.sent(), (QList<QStringList>{{u"x"_s}, {}, {u"x"_s}}));
}

void tst_room::arrival_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("inRoomBefore"); // bit k: InRoom(k)
    QTest::addColumn<QString>("datagram");
    QTest::addColumn<QStringList>("top");     // entries added, newest first
    QTest::addColumn<int>("beeps");           // ListAdd beeps, notices do not
    QTest::addColumn<QList<QStringList>>("sent");
    QTest::addColumn<int>("inRoomAfter");

    // Expected sends, one list per socket: none for nothing sent, all for a notice that goes out
    // on the three sockets, the one it came from included.
    const QList<QStringList> none{{}, {}, {}};
    const auto all = [](const QString &s) { return QList<QStringList>{{s}, {s}, {s}}; };

    QTest::newRow("first keep-alive of a client is announced to all")
        << 0 << 0 << 0 << u"Hello From Neko>1"_s << QStringList{Now + u"Nekoが入室しました。"_s} << 0
        << all(Now + u"Nekoが入室しました。"_s) << 0b0010;
    QTest::newRow("further keep-alives of a present client change nothing")
        << 0 << 0 << 0b0010 << u"Hello From Neko>1"_s << QStringList{} << 0 << none << 0b0010;
    // Without ">" there is no name to announce, but the last character still gives the client's
    // number: 2 sets bit 2, 0b0100.
    QTest::newRow("keep-alive without > counts the client silently")
        << 0 << 1 << 0 << u"Hello From Neko2"_s << QStringList{} << 0 << none << 0b0100;
    // "Hello From" and ">1" make twelve characters with nothing between them, so the name is empty
    // and the notice begins with the words after it.
    QTest::newRow("twelve-character keep-alive announces an empty name")
        << 0 << 0 << 0 << u"Hello From>1"_s << QStringList{Now + u"が入室しました。"_s} << 0
        << all(Now + u"が入室しました。"_s) << 0b0010;
    // An arriving name runs up to the last ">", so "a>b>3" gives the name "a>b" and the number 3.
    // The leave notice further down cuts at the first one instead.
    QTest::newRow("arrival name keeps inner >")
        << 0 << 2 << 0 << u"Hello From a>b>3"_s << QStringList{Now + u"a>bが入室しました。"_s} << 0
        << all(Now + u"a>bが入室しました。"_s) << 0b1000;
    // Clients are numbered 1 to 3, so 7 sets no flag and is not announced.
    QTest::newRow("keep-alive of id 7 changes nothing")
        << 0 << 0 << 0 << u"Hello From Neko>7"_s << QStringList{} << 0 << none << 0;
    QTest::newRow("first server keep-alive is shown once")
        << 1 << 0 << 0 << u"Hello From No.0"_s << QStringList{Now + u"サーバはアクティブです。"_s} << 0 << none
        << 0b0001;
    QTest::newRow("later server keep-alives change nothing")
        << 1 << 0 << 0b0001 << u"Hello From No.0"_s << QStringList{} << 0 << none << 0b0001;
    // A text that ends in no digit counts as number 0, the server's. It sets bit 0 and shows the
    // server notice, even when a server receives it.
    QTest::newRow("keep-alive ending in no digit counts as the server's")
        << 0 << 0 << 0 << u"Hello From Neko>x"_s << QStringList{Now + u"サーバはアクティブです。"_s} << 0 << none
        << 0b0001;
    QTest::newRow("leave notice is announced and clears the flag")
        << 0 << 0 << 0b0010 << u"outNeko>1"_s << QStringList{Now + u"Nekoが退室しました。"_s} << 0
        << all(Now + u"Nekoが退室しました。"_s) << 0;
    // With no name and no number behind it, the word is neither a leave nor a chat line: nothing
    // is shown, sent or cleared.
    QTest::newRow("out alone changes nothing")
        << 0 << 0 << 0b0010 << u"out"_s << QStringList{} << 0 << none << 0b0010;
    // The name stops at the first ">", giving "a", while the number still comes from the end: 3
    // clears bit 3, and 0b1000 becomes 0.
    QTest::newRow("departure name ends at the first >")
        << 0 << 0 << 0b1000 << u"outa>b>3"_s << QStringList{Now + u"aが退室しました。"_s} << 0
        << all(Now + u"aが退室しました。"_s) << 0;
    // The name after "out" is "sider". The text ends in "i", which names no client, so the flag of
    // client 1 stays set.
    QTest::newRow("chat line of a name beginning with out is taken for a leave")
        << 0 << 0 << 0b0010 << u"outsider>hi"_s << QStringList{Now + u"siderが退室しました。"_s} << 0
        << all(Now + u"siderが退室しました。"_s) << 0b0010;
    // The notice goes into the client's list with the time in front, without a beep, and bit 0 is
    // cleared so that the server's next keep-alive is announced again.
    QTest::newRow("server-down notice is shown and clears the server")
        << 2 << 0 << 0b0001 << u"サーバはダウンしました。"_s << QStringList{Now + u"サーバはダウンしました。"_s} << 0
        << none << 0;
    // The line came in on socket 1 and so leaves on 0 and 2; its sender must not get it back. It
    // is listed as it came, without a time.
    QTest::newRow("server relays a chat line to the other sockets")
        << 0 << 1 << 0 << u"Neko>hi"_s << QStringList{u"Neko>hi"_s} << 1
        << QList<QStringList>{{u"Neko>hi"_s}, {}, {u"Neko>hi"_s}} << 0;
    QTest::newRow("client shows a chat line and relays nothing")
        << 2 << 0 << 0 << u"Neko>hi"_s << QStringList{u"Neko>hi"_s} << 1 << none << 0;
    // An empty text adds no entry but still beeps and is relayed, as an empty datagram, to the two
    // other sockets.
    QTest::newRow("empty datagram goes through ListAdd")
        << 0 << 0 << 0 << QString() << QStringList{} << 1 << QList<QStringList>{{}, {QString()}, {QString()}} << 0;
}

// Brings the room into the row's state, hands it one datagram and compares all that may change:
// entries, beeps, sends, caption and presence flags.
void tst_room::arrival()
{
    QFETCH(int, id);
    QFETCH(int, index);
    QFETCH(int, inRoomBefore);
    QFETCH(QString, datagram);
    QFETCH(QStringList, top);
    QFETCH(int, beeps);
    QFETCH(QList<QStringList>, sent);
    QFETCH(int, inRoomAfter);

    Participant p{qint16(id)};
    // Reach the flags through the wire itself, then forget what that did.
    for (int k = 1; k <= 3; ++k) {
        if (inRoomBefore & (1 << k))
            p.arrive(0, u"Hello From Pre>%1"_s.arg(k));
    }
    // Bit 0 needs the server's own keep-alive text; the loop above covers the clients only.
    if (inRoomBefore & 1)
        p.arrive(0, u"Hello From No.0"_s);
    // Setting the flags may have added notices. They stay in the list, so the later check counts
    // from this point.
    const QStringList before = p.entries();
    p.clearSent();
    p.view.beeps = 0;
    // Emptied so that the check below proves the caption was written again. That must happen even
    // for a datagram that adds no entry.
    p.view.countCaption.clear();

    p.arrive(index, datagram);

    QCOMPARE(p.room->RcvMes, datagram);
    QCOMPARE(p.entries().mid(0, top.size()), top);
    // Together with the comparison of the newest entries, this rules out an extra entry further
    // down.
    QCOMPARE(p.entries().size(), before.size() + top.size());
    QCOMPARE(p.view.beeps, beeps);
    QCOMPARE(p.view.countCaption, u"%1 件"_s.arg(p.entries().size()));
    QCOMPARE(p.sent(), sent);
    int after = 0;
    // Collects the four flags into the form of the row's number: client 1 alone gives 1 << 1,
    // which is 0b0010.
    for (int k = 0; k <= 3; ++k)
        after |= p.room->inRoom(k) ? 1 << k : 0;
    QCOMPARE(after, inRoomAfter);
}

// The views hear of a line, and paint it, only after its relay has left.
void tst_room::relayLeavesBeforeTheListShowsIt()
{
    Participant p(0);
    // No row count is ever -1, so this value left unchanged would show that nothing was relayed.
    int rowsAtRelay = -1;
    // Runs in the middle of the send, which is the one moment at which the order of relaying and
    // showing can be seen.
    p.sock[0].onSend = [&](const QString &) { rowsAtRelay = p.room->list().rowCount(); };
    p.arrive(1, u"Neko>hi"_s);
    QCOMPARE(rowsAtRelay, 0);
    QCOMPARE(p.room->list().rowCount(), 1);
}

// One turn of the event loop: its datagrams in the order they came, read in
// rounds, and the server's own sends among them.
void tst_room::turn_data()
{
    QTest::addColumn<int>("id");
    // "N text": a datagram on socket N; "own text": the own line.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("roundEnds"); // the steps that end a read round
    QTest::addColumn<QList<int>>("failing");   // sockets whose every send fails
    QTest::addColumn<QList<QStringList>>("sent");
    // One number for each batched call on a socket, the count of texts handed over in it. {1, 2}
    // means two calls, first with one text, then with two.
    QTest::addColumn<QList<QList<qsizetype>>>("manySends"); // each socket's calls
    QTest::addColumn<QStringList>("entries");               // newest first

    const QStringList burst{u"1 a>1"_s, u"0 b>1"_s, u"1 a>2"_s, u"2 c>1"_s};
    // Each socket gets the lines that came in on the other two. Socket 1 brought a>1 and a>2, so
    // it receives only b>1 and c>1.
    const QList<QStringList> burstSent{
        {u"a>1"_s, u"a>2"_s, u"c>1"_s}, {u"b>1"_s, u"c>1"_s}, {u"a>1"_s, u"b>1"_s, u"a>2"_s}};
    const QStringList burstShown{u"c>1"_s, u"a>2"_s, u"b>1"_s, u"a>1"_s};
    QTest::newRow("relays of one turn leave in one call per socket, in arrival order")
        << 0 << burst << QList<int>{3} << QList<int>{} << burstSent << QList<QList<qsizetype>>{{3}, {2}, {3}}
        << burstShown;
    // The first round ends after b>1: socket 0 gets a>1, socket 1 gets b>1 and socket 2 gets both.
    // The second round brings a>2 and c>1: socket 0 gets both, socket 1 gets c>1 and socket 2 gets
    // a>2. That gives {1, 2}, {1, 1} and {2, 1}.
    QTest::newRow("each read round's relays leave with its last datagram")
        << 0 << burst << QList<int>{1, 3} << QList<int>{} << burstSent
        << QList<QList<qsizetype>>{{1, 2}, {1, 1}, {2, 1}} << burstShown;
    // No step ends a round, so the waiting relays must go out when the turn ends, in the same
    // calls as in the first row.
    QTest::newRow("relays of a round whose end is not told leave at the turn's end")
        << 0 << burst << QList<int>{} << QList<int>{} << burstSent << QList<QList<qsizetype>>{{3}, {2}, {3}}
        << burstShown;
    // Socket 1 is still called with its two texts, but none of them counts as sent. Sockets 0 and
    // 2 get the same as without the failure.
    QTest::newRow("a socket that fails its relays holds up no other")
        << 0 << burst << QList<int>{3} << QList<int>{1}
        << QList<QStringList>{{u"a>1"_s, u"a>2"_s, u"c>1"_s}, {}, {u"a>1"_s, u"b>1"_s, u"a>2"_s}}
        << QList<QList<qsizetype>>{{3}, {2}, {3}} << burstShown;
    // The own line does not go through the batched call, so a>1 has to be sent before it to keep
    // the order. Socket 0 therefore has two calls of one text each, with "Neko>hi" between them.
    QTest::newRow("an own line leaves after the relays before it, the rest after it")
        << 0 << QStringList{u"1 a>1"_s, u"own hi"_s, u"2 c>1"_s} << QList<int>{2} << QList<int>{}
        << QList<QStringList>{{u"a>1"_s, u"Neko>hi"_s, u"c>1"_s}, {u"Neko>hi"_s, u"c>1"_s}, {u"a>1"_s, u"Neko>hi"_s}}
        << QList<QList<qsizetype>>{{1, 1}, {1}, {1}} << QStringList{u"c>1"_s, u"Neko>hi"_s, u"a>1"_s};
    const QString came = Now + u"Mikeが入室しました。"_s;
    // The notice goes out on the three sockets in a send of its own, after a>1. The batched calls
    // hold a>1 alone, and socket 1, where that came from, has none.
    QTest::newRow("a notice leaves after the relays before it")
        << 0 << QStringList{u"1 a>1"_s, u"2 Hello From Mike>3"_s} << QList<int>{1} << QList<int>{}
        << QList<QStringList>{{u"a>1"_s, came}, {came}, {u"a>1"_s, came}} << QList<QList<qsizetype>>{{1}, {}, {1}}
        << QStringList{came, u"a>1"_s};
    // With every socket failing, the own line is dropped from the list too, so the user does not
    // see as sent what nobody got. The received line stays listed whether or not its relay
    // succeeds.
    QTest::newRow("an own line that no socket takes is not shown; the relays are still tried")
        << 0 << QStringList{u"1 a>1"_s, u"own hi"_s} << QList<int>{} << QList<int>{0, 1, 2}
        << QList<QStringList>{{}, {}, {}} << QList<QList<qsizetype>>{{1}, {}, {1}} << QStringList{u"a>1"_s};
    QTest::newRow("a client relays nothing")
        << 2 << QStringList{u"0 a>1"_s, u"0 b>1"_s} << QList<int>{1} << QList<int>{} << QList<QStringList>{{}, {}, {}}
        << QList<QList<qsizetype>>{{}, {}, {}} << QStringList{u"b>1"_s, u"a>1"_s};
}

// Plays the steps in order without ending the turn in between, then ends it once and compares what
// was sent, how it was grouped and what the views were told.
void tst_room::turn()
{
    QFETCH(int, id);
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, roundEnds);
    QFETCH(QList<int>, failing);
    QFETCH(QList<QStringList>, sent);
    QFETCH(QList<QList<qsizetype>>, manySends);
    QFETCH(QStringList, entries);

    Participant p{qint16(id)};
    for (const int i : failing)
        p.sock[i].failSends = true;
    // The line is told once as not sent; the relays are not the user's.
    if (!failing.isEmpty() && steps.contains(u"own hi"_s))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: "_s));
    // Made before the first step, so that it catches an insert told too early as well as the one
    // at the end.
    QSignalSpy inserted(&p.room->list(), &QAbstractItemModel::rowsInserted);
    for (qsizetype k = 0; k < steps.size(); ++k) {
        const QString &step = steps[k];
        // The step is cut at its first space only, so "2 Hello From Mike>3" gives socket 2 and the
        // whole text "Hello From Mike>3".
        const QString text = step.section(u' ', 1);
        if (step.startsWith(u"own "))
            p.room->sendLine(p.state.YourName, text);
        else
            p.hand(step.section(u' ', 0, 0).toInt(), text, roundEnds.contains(int(k)));
    }
    p.endTurn();
    QCOMPARE(p.sent(), sent);
    QCOMPARE((QList<QList<qsizetype>>{p.sock[0].manySends, p.sock[1].manySends, p.sock[2].manySends}), manySends);
    QCOMPARE(p.entries(), entries);
    QCOMPARE(p.room->list().rowCount(), int(entries.size()));
    // However many lines the turn brought, the views are told of them in a single insert.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(p.view.countCaption, u"%1 件"_s.arg(entries.size()));
}

// The views hear of a turn's lines in one insert and of the oldest entries
// the turn pushed out in one removal; the list keeps its cap and its budget
// at every line all the same.
void tst_room::turnIntoAFullList_data()
{
    QTest::addColumn<int>("before"); // short entries already shown
    QTest::addColumn<int>("lines");  // in the turn
    QTest::addColumn<int>("size");   // characters of each
    QTest::addColumn<int>("removed"); // rows the views are told of as gone

    QTest::newRow("below the cap a turn is one insert and no removal") << 10 << 5 << 8 << 0;
    // A full list takes 5 more lines, so its 5 oldest entries go, reported as one removal of five
    // rows.
    QTest::newRow("at the cap a turn is one insert and one removal") << int(MessageList::Capacity) << 5 << 8 << 5;
    // The lines alone are at least 40 too many for the budget. The turn's own first lines are
    // dropped too, but the views never knew of them, so just the 10 shown before count as removed.
    QTest::newRow("a turn of lines past the budget is one removal of all that was shown")
        << 10 << int(MessageList::Budget / 65536) + 40 << 65536 << 10;
}

void tst_room::turnIntoAFullList()
{
    QFETCH(int, before);
    QFETCH(int, lines);
    QFETCH(int, size);
    QFETCH(int, removed);

    Participant p(0);
    // insertTop is called outside a turn here, so the views know these rows before the spies are
    // made.
    for (int i = 0; i < before; ++i)
        p.room->insertTop(u"old %1"_s.arg(i));
    MessageList &list = p.room->list();
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&list, &QAbstractItemModel::rowsRemoved);
    // Numbers the line and fills it up to the row's size, so that no two lines are equal: a repeat
    // of the top entry would not be added.
    const auto line = [&](int i) {
        const QString tag = u"a>%1 "_s.arg(i);
        return tag + QString(size - tag.size(), u'x');
    };
    // The limits are checked after every line, while the turn is still open: the list must not
    // grow past them and be trimmed at the end.
    for (int i = 0; i < lines; ++i) {
        p.hand(1, line(i));
        QVERIFY(list.count() <= MessageList::Capacity);
        QVERIFY(list.characters() <= MessageList::Budget);
        QCOMPARE(list.at(0), line(i));
    }
    // Up to here the list has changed with each line, but the views must not have been told of it.
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(removals.count(), 0);
    p.endTurn();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(removals.count(), removed > 0 ? 1 : 0);
    // Arguments 1 and 2 of rowsRemoved are the first and last row, both included, hence the + 1.
    if (removed > 0)
        QCOMPARE(removals.first().at(2).toInt() - removals.first().at(1).toInt() + 1, removed);
    QCOMPARE(list.rowCount(), int(list.count()));
    // The display text is cut to ShownLength characters, while list.at gives the entry in full.
    QCOMPARE(list.data(list.index(0), Qt::DisplayRole).toString(), line(lines - 1).left(MessageList::ShownLength));
    // The turn's lines leave in one call, including those the list has already dropped again: the
    // relay does not depend on what the list keeps.
    QCOMPARE(p.sock[0].manySends, QList<qsizetype>{lines});
}

// The sockets of one send share one encoding (the same bytes, not copies);
// a relay passes on what the arrival's socket says came in.
void tst_room::oneEncodingForAllSockets_data()
{
    QTest::addColumn<bool>("relay");
    QTest::newRow("Sender on the server's three sockets") << false;
    QTest::newRow("the relay of a chat line, as the bytes came") << true;
}

void tst_room::oneEncodingForAllSockets()
{
    QFETCH(bool, relay);
    Participant p(0);
    // The line encoded in code page 932, which is what the sockets must send. In the relay row it
    // is also handed in as the bytes that arrived.
    const QByteArray came = cp932::encode(u"Neko>今日は"_s);
    if (relay) {
        p.arrive(1, u"Neko>今日は"_s, came);
    } else {
        p.room->Sender(u"Neko>今日は"_s);
    }
    // A relay leaves out socket 1, where the line came in; Sender uses the three sockets.
    const QList<int> sending = relay ? QList<int>{0, 2} : QList<int>{0, 1, 2};
    // value(0) gives an empty array if nothing was sent, so the comparison below fails in that
    // case where an index would run out of range. The reference keeps the returned copy alive.
    const QByteArray &first = p.sock[sending[0]].sentBytes.value(0);
    QCOMPARE(first, came);
    for (const int i : sending) {
        QCOMPARE(p.sock[i].sentBytes.size(), 1);
        QCOMPARE(p.sock[i].sentBytes[0].constData(), first.constData());
    }
    if (relay)
        QCOMPARE(first.constData(), came.constData());
}

void tst_room::listAdd_data()
{
    QTest::addColumn<QStringList>("before"); // newest first
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("popUps");

    QTest::newRow("text goes to the top") << QStringList{} << u"a"_s << true << QStringList{u"a"_s} << 1;
    // Only the list skips the repeat. The beep and the pop-up still happen, as for a new line.
    QTest::newRow("repeat of the top entry is dropped")
        << QStringList{u"a"_s, u"b"_s} << u"a"_s << true << QStringList{u"a"_s, u"b"_s} << 1;
    // Just the top entry is compared, so the same text further down does not matter.
    QTest::newRow("repeat of a lower entry stands twice")
        << QStringList{u"a"_s, u"b"_s} << u"b"_s << true << QStringList{u"b"_s, u"a"_s, u"b"_s} << 1;
    QTest::newRow("comparison is case-sensitive")
        << QStringList{u"a"_s} << u"A"_s << true << QStringList{u"A"_s, u"a"_s} << 1;
    QTest::newRow("a trailing space differs")
        << QStringList{u"a"_s} << u"a "_s << true << QStringList{u"a "_s, u"a"_s} << 1;
    QTest::newRow("empty text inserts nothing")
        << QStringList{u"a"_s} << QString() << true << QStringList{u"a"_s} << 1;
    // The one case in which adding makes the list shorter: an empty top entry goes and nothing
    // takes its place.
    QTest::newRow("empty text removes an empty top entry")
        << QStringList{QString(), u"a"_s} << QString() << true << QStringList{u"a"_s} << 1;
    QTest::newRow("unticked pop-up does not come forward")
        << QStringList{} << u"a"_s << false << QStringList{u"a"_s} << 0;
}

// Fills the list without ListAdd, adds one text with it, and checks that the caption and the beep
// follow in every row, also when nothing was inserted.
void tst_room::listAdd()
{
    QFETCH(QStringList, before);
    QFETCH(QString, text);
    QFETCH(bool, ticked);
    QFETCH(QStringList, after);
    QFETCH(int, popUps);

    Participant p(1);
    // Goes through the row's list backwards because insertTop puts each text above the last; the
    // first element ends up on top.
    for (auto it = before.crbegin(); it != before.crend(); ++it)
        p.room->insertTop(*it);
    p.view.ticked = ticked;
    p.room->ListAdd(text);
    QCOMPARE(p.entries(), after);
    QCOMPARE(p.view.countCaption, u"%1 件"_s.arg(after.size()));
    QCOMPARE(p.view.popUps, popUps);
    QCOMPARE(p.view.beeps, 1);
}

void tst_room::listAddClearsSelection()
{
    Participant p(1);
    // Inserted in this order, "a" is on top and "c" lies in row 2, the row selected next.
    for (const QString &s : {u"c"_s, u"b"_s, u"a"_s})
        p.room->insertTop(s);
    p.room->selection().select(p.room->list().index(2), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(p.room->copySelected(), std::optional<QString>(u"c"_s));
    p.room->ListAdd(u"d"_s);
    // The new line moves the rows down, so a selection left in place would be of no use to the
    // next copy; it is cleared and the view scrolls once.
    QVERIFY(!p.room->selection().hasSelection());
    QCOMPARE(p.view.scrolls, 1);
    QCOMPARE(p.room->copySelected(), std::nullopt);
}

// A row picked while a turn's lines are still on their way to the views is
// the entry the user saw there.
void tst_room::copyInATurnTakesTheRowShown_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("row");
    QTest::addColumn<std::optional<QString>>("copied");

    // Three entries stand as old 2, old 1, old 0. The new line has already pushed old 0 to place 3
    // in the list, but the views still show it in row 2, so row 2 must copy old 0.
    QTest::newRow("the row's entry, not the one the turn moved there") << 3 << 2 << std::optional<QString>(u"old 0"_s);
    // The list is full, so the new line drops old 0 from it while the views still show its row.
    // There is no entry left to copy.
    QTest::newRow("a row the turn dropped at the cap copies nothing")
        << int(MessageList::Capacity) << int(MessageList::Capacity) - 1 << std::optional<QString>();
}

void tst_room::copyInATurnTakesTheRowShown()
{
    QFETCH(int, before);
    QFETCH(int, row);
    QFETCH(std::optional<QString>, copied);
    Participant p(1);
    for (int i = 0; i < before; ++i)
        p.room->insertTop(u"old %1"_s.arg(i));
    // Handed over without ending the turn, so from here on the list is one line ahead of the rows
    // the views know.
    p.hand(0, u"a>new"_s);
    p.room->selection().select(p.room->list().index(row), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(p.room->copySelected(), copied);
    p.endTurn();
}

void tst_room::fullListDropsOldest()
{
    Participant p(1);
    for (qsizetype i = 0; i < MessageList::Capacity; ++i)
        p.room->insertTop(QString::number(i));
    p.room->ListAdd(u"new"_s);
    QCOMPARE(p.room->list().count(), MessageList::Capacity);
    QCOMPARE(p.room->list().at(0), u"new"_s);
    // The entries are the numbers from 0 up, so "0" is the oldest and goes. "1" is then in the
    // last place and the count stays at 32767.
    QCOMPARE(p.room->list().at(MessageList::Capacity - 1), u"1"_s);
    QCOMPARE(p.view.countCaption, u"32767 件"_s);
}

void tst_room::linesThatLeaveTheListAreKept_data()
{
    QTest::addColumn<int>("flood"); // lines after the real one
    QTest::addColumn<int>("size");  // characters of each
    QTest::addColumn<bool>("clear"); // F1 after them, then one line more
    QTest::addColumn<bool>("told");  // past what is kept of them: the oldest go, told once

    QTest::newRow("a flood pushes the real line out of the list: it is in chatlog.bak after the close")
        << 40000 << 0 << false << false;
    QTest::newRow("F1 clears the run's lines: they are in chatlog.bak after the close") << 3 << 0 << true << false;
    // 1400 lines of 65000 characters are 91,000,000 bytes, against 67,108,864 in 64 MiB. Those not
    // in the list at the close are too many to be kept whole.
    QTest::newRow("past 64 MiB of lines that left the list the oldest go, told once")
        << 1400 << 65000 << false << true;
}

// What leaves the list during the run is kept by the save at the close:
// chatlog.bak followed by chatlog.txt is every line of the run, or its
// newest when more left the list than is kept, and then the window says so
// once.
void tst_room::linesThatLeaveTheListAreKept()
{
    QFETCH(int, flood);
    QFETCH(int, size);
    QFETCH(bool, clear);
    QFETCH(bool, told);
    Participant p(1);
    p.room->Starter();
    QStringList lines{u"bob>important: meet at 3"_s};
    for (int i = 0; i < flood; ++i) {
        // The number makes every line different from the one before, so none is dropped as a
        // repeat. A size of 0 leaves the text unpadded.
        QString text = u"flood %1 "_s.arg(i);
        if (size > text.size())
            text += QString(size - text.size(), u'x');
        lines << text;
    }
    for (const QString &line : lines)
        p.arrive(0, line);
    // After the clearing one more line arrives, so the two files must join up: the cleared lines
    // in chatlog.bak, the new one in chatlog.txt.
    if (clear) {
        p.room->clearList();
        lines << u"after F1"_s;
        p.arrive(0, lines.last());
    }
    // The closing sequence writes both files, so they are read only after it.
    p.room->Form_QueryUnload();

    // The expected bytes of the whole run, oldest line first: each line in code page 932 between
    // quotes, ended by CR LF.
    QByteArray all;
    for (const QString &line : lines)
        all += '"' + cp932::encode(line) + "\"\r\n";
    // The backup has the lines that left the list and so are older; the order of the two parts
    // matters for the comparison.
    const QByteArray kept = p.file(u"chatlog.bak"_s) + p.file(u"chatlog.txt"_s);
    const QString notKept = Notice::runLinesNotKept().windowText();
    QCOMPARE(p.view.toldUser.count(notKept), told ? 1 : 0);
    if (!told) {
        QVERIFY(kept == all);
    } else {
        // Losing the oldest lines leaves an unbroken end of the run. A gap between the two files,
        // or a line cut in half, would fail here.
        QVERIFY(all.endsWith(kept));
        // Up to the most, less what the oldest go by at a time (a chunk).
        const qsizetype bak = p.file(u"chatlog.bak"_s).size();
        // 2 << 20 is 2,097,152, so the backup has to come within 2 MiB of the limit without
        // passing it.
        QVERIFY2(bak <= LeftEntries::MostBytes && bak > LeftEntries::MostBytes - (2 << 20),
                 qPrintable(QString::number(bak)));
    }
}

void tst_room::ownChatLine()
{
    Participant p(0, 1, u"me"_s);
    // The same text is already on top, so a repeat test on the own line would show up as a missing
    // second entry.
    p.room->insertTop(u"me>a>b"_s);
    p.room->sendLine(u"me"_s, u"a>b"_s);
    // Not through ListAdd: no repeat test, no beep, no pop-up.
    QCOMPARE(p.entries(), (QStringList{u"me>a>b"_s, u"me>a>b"_s}));
    QCOMPARE(p.view.beeps, 0);
    QCOMPARE(p.view.popUps, 0);
    QCOMPARE(p.view.inputClears, 1);
    QCOMPARE(p.view.countCaption, u"2 件"_s);
    QCOMPARE(p.sent(), (QList<QStringList>{{u"me>a>b"_s}, {u"me>a>b"_s}, {u"me>a>b"_s}}));
}

// Runs the countdown by calling its timer function and records, in one list, what is shown and
// what is sent, up to the closing that the last step brings about.
void tst_room::countdownRunsToShutdown()
{
    Participant p(0);
    p.room->toggleCountdown();
    QVERIFY(p.view.countdown);
    // Starting the countdown sends nothing by itself; the first text comes with the first tick.
    QCOMPARE(p.sent(), (QList<QStringList>{{}, {}, {}}));
    QStringList order; // what the list and the wire see, in turn
    // The beep comes when a step has been listed, so the top entry at that moment is the step
    // itself.
    p.view.onBeep = [&] { order << u"show "_s + p.room->list().at(0); };
    p.sock[0].onSend = [&](const QString &s) { order << u"send "_s + s; };
    // The bound allows one tick for each step from 0 to LastBombStep, so the loop ends even if the
    // room does not close.
    for (int tick = 0; tick <= wire::LastBombStep && !p.room->closed(); ++tick)
        p.room->Timer2_Timer();
    QStringList expected;
    for (const QString &step : wire::BombSteps)
        expected << u"show "_s + step << u"send "_s + step;
    // After the last step the shutdown word and then the server's down notice go out. Neither has
    // a "show" entry, because they are not listed.
    expected << u"send shutDOwn"_s << u"send サーバはダウンしました。"_s;
    QCOMPARE(order, expected);
    QVERIFY(p.room->closed());
    QVERIFY(!p.view.countdown);
    // Opening the log again and reading it to its end also shows that the closing sequence has
    // finished with the file. The last record is the newest entry, the final step.
    FieldReader check;
    QVERIFY(check.open(p.dir.filePath(u"chatlog.txt"_s)));
    QString last;
    while (!check.atEnd())
        QVERIFY(check.readText(last));
    QCOMPARE(last, wire::BombSteps[wire::LastBombStep]);
}

void tst_room::countdownDefused_data()
{
    QTest::addColumn<int>("ticks");
    QTest::newRow("defused before the first tick") << 0;
    // Six ticks run steps 0 to 5.
    QTest::newRow("defused after step 5") << 6;
}

void tst_room::countdownDefused()
{
    QFETCH(int, ticks);
    Participant p(0);
    p.room->toggleCountdown();
    for (int i = 0; i < ticks; ++i)
        p.room->Timer2_Timer();
    // Forgets the steps already sent, so that the defusing text alone is compared below.
    p.clearSent();
    QStringList order;
    p.view.onBeep = [&] { order << u"show"_s; };
    p.sock[2].onSend = [&](const QString &) { order << u"send"_s; };
    // The same call that starts the countdown stops it while it is running.
    p.room->toggleCountdown();
    QVERIFY(!p.view.countdown);
    // The defusing text is sent first and shown after, the reverse of the countdown's steps. One
    // send is recorded because only socket 2 is watched.
    QCOMPARE(order, (QStringList{u"send"_s, u"show"_s}));
    QCOMPARE(p.sent(), (QList<QStringList>{{wire::DefuseText}, {wire::DefuseText}, {wire::DefuseText}}));
    QCOMPARE(p.entries().first(), wire::DefuseText);
    QVERIFY(!p.room->closed());
    // A start after a defuse begins again at step 0.
    p.room->toggleCountdown();
    p.room->Timer2_Timer();
    QCOMPARE(p.entries().first(), wire::BombSteps[0]);
}

void tst_room::closing_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<QStringList>>("sent");

    const QString down = u"サーバはダウンしました。"_s;
    const QList<QStringList> server{{down}, {down}, {down}};
    // A client tells its server alone, in the form "out", name, ">", number, which the arrival
    // rows read as a leave.
    const QList<QStringList> client{{u"outNeko>2"_s}, {}, {}};
    QTest::newRow("server closed by the user") << 0 << u"close"_s << server;
    QTest::newRow("client closed by the user") << 2 << u"close"_s << client;
    QTest::newRow("client told to shut down") << 2 << u"shutdown"_s << client;
    // The second request comes through the view after the sequence has run, and the expected sends
    // are the same as for a single close.
    QTest::newRow("second close request does nothing") << 2 << u"twice"_s << client;
}

// Whichever way the close comes about, the notice must go out once, the list must be saved as it
// stood, and the user is told a reason only when the server asked for it.
void tst_room::closing()
{
    QFETCH(int, id);
    QFETCH(QString, source);
    QFETCH(QList<QStringList>, sent);

    Participant p{qint16(id)};
    p.room->insertTop(u"kept"_s);
    if (source == u"shutdown")
        p.arrive(0, u"shutDOwn"_s);
    else
        p.room->Form_QueryUnload();
    if (source == u"twice")
        p.view.requestClose();
    QVERIFY(p.room->closed());
    QCOMPARE(p.sent(), sent);
    QCOMPARE(p.entries(), QStringList{u"kept"_s}); // neither notice nor shutdown is shown
    // The entry put in before the close is the only one in the file, so neither the word received
    // nor the notice sent was saved.
    QCOMPARE(p.file(u"chatlog.txt"_s), QByteArray("\"kept\"\r\n"));
    // Told why, outside the list, once the sequence has run.
    QCOMPARE(p.view.toldUser,
             source == u"shutdown" ? QStringList{Notice::serverShutDown().windowText()} : QStringList());
}

// Any host can send the server that text; its own clients never do.
void tst_room::serverDropsShutdown()
{
    Participant p(0);
    p.room->insertTop(u"kept"_s);
    // Tried on every socket, since each of them takes datagrams from anyone.
    for (int index = 0; index < portplan::SocketCount; ++index)
        p.arrive(index, u"shutDOwn"_s);
    QVERIFY(!p.room->closed());
    QCOMPARE(p.sent(), (QList<QStringList>{{}, {}, {}}));
    QCOMPARE(p.entries(), QStringList{u"kept"_s});
    // No beep, no entry and no relay: the text is dropped before it is treated as a chat line.
    QCOMPARE(p.view.beeps, 0);
}

void tst_room::nothingHandledAfterClosing()
{
    Participant p(0);
    p.room->Starter();
    p.room->Form_QueryUnload();
    // Forgets the down notice of the closing itself, so that what is sent after it would stand
    // out.
    p.clearSent();
    p.room->Timer1_Timer();
    p.room->Timer2_Timer();
    // Both timers, the countdown switch and an arriving line are tried in turn; any one of them
    // could otherwise still reach the sockets or the list after the file was saved.
    p.room->toggleCountdown();
    p.arrive(0, u"Neko>hi"_s);
    QCOMPARE(p.sent(), (QList<QStringList>{{}, {}, {}}));
    QCOMPARE(p.entries(), QStringList());
}

namespace {

// A participant whose silence check runs on the fake clock.
struct TimedParticipant : Participant
{
    using Participant::Participant;
    TimedParticipant(qint16 id, qint16 group, const QString &name) : Participant(id, group, name)
    {
        // Takes the place of a real timer: the room asks for a delay and the due time is noted on
        // the fake clock. A negative delay stops the timer. The function keeps this object's
        // address, so the object must stay where it is.
        view.onSilenceTimer = [this](int msecs) {
            due = msecs < 0 ? std::optional<qint64>() : clock.ms + msecs;
        };
    }

    // Moves the clock on, running the timer each time it is due.
    void wait(qint64 ms)
    {
        // The end is fixed before the checks run, because they move the clock themselves.
        const qint64 until = clock.ms + ms;
        // A timer set again for no time at all would run for ever.
        for (int runs = 0; due && *due <= until && runs < 100; ++runs) {
            // Sets the clock to the due time, so that the check sees that very moment, and empties
            // due before the call, so that a timer the check sets again is not lost. From 0 with
            // 5000 due, wait(60000) runs the check at 5000 and then ends at 60000.
            clock.ms = *std::exchange(due, std::nullopt);
            room->checkSilence();
        }
        clock.ms = until;
    }

    // The time on the fake clock at which the check is next to run; empty while no timer is set.
    std::optional<qint64> due;
};

} // namespace

void tst_room::silenceHint_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("address");
    // "+ms" waits, "hear" takes a server keep-alive, "down" the server's
    // down notice, "not found" fails the
    // lookup of the address, "port" fails the own socket's port, "close"
    // runs the closing sequence; "=" checks the hints told so far.
    QTest::addColumn<QStringList>("steps");
    // Every hint told, in order, including those taken back later; the next column holds the ones
    // that still stand at the end.
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<QStringList>("standing");

    const QString a = u"10.1.2.3"_s;
    // Nothing at 4999 ms, the hint at 5000 ms, and no second one in the minute after it.
    QTest::newRow("unheard 5 s after the start is told, once")
        << 2 << a << QStringList{u"+4999"_s, u"="_s, u"+1"_s, u"+60000"_s} << QStringList{u"never"_s}
        << QStringList{u"never"_s};
    QTest::newRow("heard, then silent for 5 s, is told, once")
        << 2 << a << QStringList{u"+1000"_s, u"hear"_s, u"+4999"_s, u"="_s, u"+1"_s, u"+60000"_s}
        << QStringList{u"silent"_s} << QStringList{u"silent"_s};
    // Hearing the server takes the hint away and starts the 5 seconds anew: heard at 5000, told
    // again at 10000.
    QTest::newRow("heard again takes the hint back; silent again tells again")
        << 2 << a << QStringList{u"+5000"_s, u"hear"_s, u"+4999"_s, u"="_s, u"+1"_s}
        << QStringList{u"never"_s, u"silent"_s} << QStringList{u"silent"_s};
    // The 5 seconds count from the down notice, not from the last keep-alive: heard at 1000, down
    // at 1500, told at 6500.
    QTest::newRow("silent after the server said it went down: told that it closed, not why it is unheard")
        << 2 << a << QStringList{u"+1000"_s, u"hear"_s, u"+500"_s, u"down"_s, u"+4999"_s, u"="_s, u"+1"_s, u"+60000"_s}
        << QStringList{u"closed"_s} << QStringList{u"closed"_s};
    QTest::newRow("back after going down takes the hint back; silent again is a silence")
        << 2 << a
        << QStringList{u"down"_s, u"+5000"_s, u"hear"_s, u"+4999"_s, u"="_s, u"+1"_s}
        << QStringList{u"closed"_s, u"silent"_s} << QStringList{u"silent"_s};
    // Each keep-alive comes before its 5 seconds are over, the closest with 1 ms to spare, so the
    // deadline moves on every time.
    QTest::newRow("heard every second is never told")
        << 2 << a
        << QStringList{u"+1000"_s, u"hear"_s, u"+4000"_s, u"hear"_s, u"+4999"_s, u"hear"_s, u"+4999"_s, u"hear"_s}
        << QStringList{} << QStringList{};
    QTest::newRow("a host name not found is told at once, once")
        << 2 << u"nosuchhost"_s << QStringList{u"not found"_s, u"+10000"_s, u"not found"_s}
        << QStringList{u"not found"_s} << QStringList{u"not found"_s};
    // The more exact reason replaces the general one: both were told, but only the second stands.
    QTest::newRow("not found after the silence hint takes its place")
        << 2 << u"nosuchhost"_s << QStringList{u"+5000"_s, u"not found"_s}
        << QStringList{u"never"_s, u"not found"_s} << QStringList{u"not found"_s};
    QTest::newRow("found late and heard takes the not-found hint back")
        << 2 << u"slowname"_s << QStringList{u"not found"_s, u"+2000"_s, u"hear"_s, u"+4999"_s}
        << QStringList{u"not found"_s} << QStringList{};
    // With the own port closed nothing could be heard anyway, so a hint about the server would
    // mislead.
    QTest::newRow("own port not opened: the port is told, no silence blames the server")
        << 2 << a << QStringList{u"port"_s, u"+60000"_s} << QStringList{u"port"_s} << QStringList{u"port"_s};
    QTest::newRow("own port failing takes a standing silence hint back")
        << 2 << a << QStringList{u"+5000"_s, u"port"_s, u"+60000"_s} << QStringList{u"never"_s, u"port"_s}
        << QStringList{u"port"_s};
    // A keep-alive that arrives shows the port works, so silence counts again: heard at 10000,
    // told at 15000. The port notice is not taken back by it.
    QTest::newRow("heard once the port works: its silence is told again")
        << 2 << a << QStringList{u"port"_s, u"+10000"_s, u"hear"_s, u"+4999"_s, u"="_s, u"+1"_s}
        << QStringList{u"port"_s, u"silent"_s} << QStringList{u"port"_s, u"silent"_s};
    QTest::newRow("the server says nothing about silence")
        << 0 << a << QStringList{u"+60000"_s, u"not found"_s} << QStringList{} << QStringList{};
    // Closed 1 s before the hint would be due, so the waiting timer and the later failed lookup
    // must both come to nothing.
    QTest::newRow("nothing is told after closing")
        << 2 << a << QStringList{u"+4000"_s, u"close"_s, u"+60000"_s, u"not found"_s} << QStringList{}
        << QStringList{};
}

// Plays a row's steps on the fake clock and then compares four things: the hints told, those still
// standing, the lines logged for them, and the wording of each.
void tst_room::silenceHint()
{
    QFETCH(int, id);
    QFETCH(QString, address);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, told);
    QFETCH(QStringList, standing);

    // Client 2 of group 3 sends to the server's port 3729.
    TimedParticipant p(qint16(id), 3, u"Neko"_s);
    p.state.SvIP = address;
    // Recognises a hint by one phrase of its text. A text that fits none is returned in full, so a
    // failed comparison shows what was said.
    const auto kind = [](const QString &text) {
        if (text.contains(u"何も届きません"))
            return u"never"_s;
        if (text.contains(u"途絶えて"))
            return u"silent"_s;
        if (text.contains(u"終了しました"))
            return u"closed"_s;
        if (text.contains(u"見つかりません"))
            return u"not found"_s;
        if (text.startsWith(u"UDP ポート"))
            return u"port"_s;
        return u"other: "_s + text;
    };
    const auto kinds = [&](const QStringList &texts) {
        QStringList out;
        for (const QString &text : texts)
            out << kind(text);
        return out;
    };
    const QRegularExpression ownLine(u"^vorlet: "_s);
    // Each hint expected in the window must be logged as well. ignoreMessage both lets that line
    // pass and fails the test if it does not come.
    for (const QString &k : told) {
        if (k == u"port")
            continue; // logged by the socket
        const QString line = k == u"not found" ? u"^vorlet: the server address %1 cannot be looked up"_s
            : k == u"never"                    ? u"^vorlet: nothing heard from the server %1 \\(UDP port 3729\\)"_s
            : k == u"closed"                   ? u"^vorlet: the server %1 \\(UDP port 3729\\) has closed"_s
                                               : u"^vorlet: the server %1 \\(UDP port 3729\\) has not been heard"_s;
        // The address is escaped because its dots would otherwise match any character.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(line.arg(QRegularExpression::escape(address))));
    }
    // Any further line of the program's own makes the test fail, so a hint logged twice is caught.
    QTest::failOnWarning(ownLine);

    p.room->Starter();
    // Stays -1 in rows without "=", which then skip the check just before the deadline.
    qsizetype toldAtCheck = -1;
    // In the "port" step, 3127 is the own port of client 2 in group 3: 3000 + 125 + 2.
    for (const QString &step : steps) {
        if (step.startsWith(u'+'))
            p.wait(step.mid(1).toLongLong());
        else if (step == u"hear")
            p.arrive(0, u"Hello From No.0"_s);
        else if (step == u"down")
            p.arrive(0, u"サーバはダウンしました。"_s);
        else if (step == u"not found")
            p.room->serverNotFound(0);
        else if (step == u"port")
            p.room->portProblem(0, Notice::portNotOpened(3127, Notice::PortReason::InUse, {}));
        else if (step == u"close")
            p.room->Form_QueryUnload();
        else if (step == u"=")
            toldAtCheck = p.view.toldUser.size();
    }
    QCOMPARE(kinds(p.view.toldUser), told);
    QCOMPARE(kinds(p.view.standing), standing);
    // silenceHint() must be the standing hint that is not about the port. value(0) gives an empty
    // string when none is left, which is what the room must return then.
    QStringList hints = p.view.standing;
    hints.removeIf([&](const QString &text) { return kind(text) == u"port"; });
    QCOMPARE(p.room->silenceHint(), hints.value(0));
    // "=" stands just before a deadline: nothing new was told by then.
    if (toldAtCheck >= 0)
        QCOMPARE(toldAtCheck, qsizetype(told.size() - 1));

    for (const QString &text : p.view.toldUser) {
        if (kind(text) == u"port")
            continue;
        // A failed lookup names the address alone, since no port was reached; the others name the
        // server's port too, 3000 + 727 + 2 = 3729.
        QVERIFY2(text.contains(address + (text.contains(u"見つかりません") ? u" が"_s : u"（UDP ポート 3729）"_s)),
                 qPrintable(text));
        // These two cannot know the cause, so they must list the possible ones and both port
        // ranges of group 3: 3728-3730 at the server, 3126-3128 at the clients. The other kinds
        // know their reason and must not mention a firewall.
        if (kind(text) == u"never" || kind(text) == u"silent")
            QVERIFY2(text.contains(u"サーバが起動していない") && text.contains(u"アドレスが違う")
                         && text.contains(u"ファイアウォール") && text.contains(u"3728-3730")
                         && text.contains(u"3126-3128"),
                     qPrintable(text));
        else
            QVERIFY2(!text.contains(u"ファイアウォール"), qPrintable(text));
    }
    // The list, the wire and the files are the room's alone.
    for (const QString &entry : p.entries())
        QVERIFY2(entry.contains(wire::ServerActiveText) || entry.contains(u"サーバはダウンしました。"), qPrintable(entry));
    // The hints speak of UDP ports, so that word in a sent text would mean that one of them had
    // gone out on the wire.
    for (const QString &sent : p.sock[0].sent)
        QVERIFY2(!sent.contains(u"UDP"), qPrintable(sent));
}

QTEST_GUILESS_MAIN(tst_room)
#include "tst_room.moc"

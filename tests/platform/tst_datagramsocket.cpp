/*
 * Drives the UDP socket over real loopback traffic: a test typically opens a socket on a port just
 * found free, trades datagrams with plain QUdpSocket peers, and compares what came, in which order
 * and from which address and port. Arrivals are gathered by signal handlers and peers are polled,
 * so the checks run the event loop until the expected count is reached. The message catcher and
 * the counter of send calls are process-wide, so only one catcher may live at a time, and the
 * counter is reset just before the call it measures. The program is also its own helper: started
 * with --take-port it runs no tests but tries a low port and prints the outcome for the test that
 * started it.
 */
#include "platform/codepage.h"
#include "platform/datagramio.h"
#include "platform/datagramsocket.h"
#include "platform/udpoptions.h"
#include "support/ordinaryuser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <cstdio>
#include <memory>
#include <optional>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

const QHostAddress Loopback(QHostAddress::LocalHost);

// A port nobody holds right now.
quint16 freePort()
{
    // Binding to port 0 makes the system choose. The probe closes when the function returns, so
    // the caller can bind the number at once, even without sharing the address.
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress);
    return probe.localPort();
}

// A plain socket on the far side.
struct Peer
{
    QUdpSocket udp;
    // Filled by count() alone and never emptied, so an index stays good for the peer's whole life.
    QList<QNetworkDatagram> received;

    // Port 0 again lets the system choose; the number is known from here on through port().
    explicit Peer(const QHostAddress &at = Loopback) { udp.bind(at, 0); }
    quint16 port() const { return udp.localPort(); }
    void send(const QByteArray &bytes, quint16 to, const QHostAddress &at = Loopback)
    {
        udp.writeDatagram(bytes, at, to);
    }
    // Drains what is waiting and returns the total since the peer was made, not the number new
    // since the last call. QTRY_COMPARE can therefore poll it, and a test has to call it before it
    // looks into received.
    qsizetype count()
    {
        while (udp.hasPendingDatagrams())
            received << udp.receiveDatagram();
        return received.size();
    }
};

struct Heard
{
    Datagram datagram;
    QByteArray sendsOn; // what sending the text on would send
};

// Keeps each datagram the socket hands on.
struct Ear : QObject
{
    // In the order the signal came, with empty datagrams included.
    QList<Heard> arrivals;

    explicit Ear(DatagramSocket &socket)
    {
        // relayed() is asked inside the handler, so the entry holds both the datagram and the
        // bytes it would be relayed as. With this object as context, the connection ends when the
        // Ear does.
        connect(&socket, &DatagramSocket::DataArrival, this, [this](const Datagram &datagram) {
            arrivals << Heard{datagram, datagram.relayed().bytes()};
        });
    }
};

// Catches the adapter's lines on standard error.
QStringList *caughtLines = nullptr;
// What was installed before the catcher; catchLine hands it the lines it does not keep.
QtMessageHandler previousHandler = nullptr;

// Lines starting with "vorlet: " are kept and go no further while a catcher lives. Others pass to
// the earlier handler, so warnings from Qt or from the test itself still show up in the test's
// output.
void catchLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (caughtLines && message.startsWith(u"vorlet: "_s)) {
        *caughtLines << message;
        return;
    }
    previousHandler(type, context, message);
}

// Never nest two of these: the second would store catchLine itself as the previous handler, and
// the first line without the prefix would then call itself without end. A test makes its catcher
// before the sockets it watches, so that lines from their opening are caught too.
struct StderrCatcher
{
    QStringList lines;
    StderrCatcher()
    {
        caughtLines = &lines;
        previousHandler = qInstallMessageHandler(catchLine);
    }
    // The earlier handler goes back first, so no line reaches catchLine once there is no list to
    // put it in.
    ~StderrCatcher()
    {
        qInstallMessageHandler(previousHandler);
        caughtLines = nullptr;
    }
};

#ifndef Q_OS_LINUX
// Some network stacks ignore the source a datagram asks for.
bool systemHonoursChosenSource()
{
    QUdpSocket from, to;
    from.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress);
    to.bind(Loopback, 0);
    QNetworkDatagram probe("probe", Loopback, to.localPort());
    probe.setSender(QHostAddress(u"127.0.0.2"_s));
    from.writeDatagram(probe);
    if (!to.waitForReadyRead(5000))
        return false;
    return to.receiveDatagram().senderAddress() == QHostAddress(u"127.0.0.2"_s);
}
#endif

#ifdef Q_OS_LINUX
// The send calls this process makes, counted on their way to the C library:
// a batch must cost one, not one a datagram.
int sendCalls = 0;

// RTLD_NEXT looks past this program to the libraries after it. A plain lookup would find the
// replacement below, which would then call itself. A name not found ends the program, so the
// result is never null.
template <typename Call>
Call nextDefinition(const char *name)
{
    void *found = dlsym(RTLD_NEXT, name);
    if (!found)
        qFatal("no %s to pass the call on to", name);
    return reinterpret_cast<Call>(found);
}
#endif

// The twelve characters of the sentence in textLeavesInCodePage932, two bytes each. Arrival uses
// the same bytes for the other direction.
const QByteArray ServerDownBytes = QByteArray::fromHex("83 54 81 5B 83 6F 82 CD 83 5F 83 45 83 93 82 B5 82 DC 82 B5 82 BD 81 42");

// Helper mode, run as an ordinary user: takes a port, tries two sends, and
// says what happened on standard output.
int takePortHelper(int argc, char **argv)
{
    // Arguments are the mode switch, the port to take and the port of the peer to send to; with
    // fewer it returns 2, which the test sees as a failed helper.
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    DatagramSocket socket(0);
    int problems = 0;
    QObject::connect(&socket, &DatagramSocket::portProblem, [&problems](const Notice &notice) {
        ++problems;
        std::printf("portProblem: %s\n", qPrintable(notice.windowText()));
    });
    // The destination is complete before the port is tried, so a send that fails below can only be
    // blamed on the local port.
    socket.setRemoteHost(u"127.0.0.1"_s);
    socket.setRemotePort(QString::fromLatin1(argv[3]).toInt());
    socket.setLocalPort(QString::fromLatin1(argv[2]).toInt());
    const bool first = socket.SendData(u"x"_s);
    const bool second = socket.SendData(u"x"_s);
    // lowPortAsOrdinaryUser searches the output for these very lines, "sent: 0 0" and "problems:
    // 1"; change the wording in both places.
    std::printf("sent: %d %d\nproblems: %d\n", int(first), int(second), problems);
    return 0;
}

} // namespace

#ifdef Q_OS_LINUX
// Defined in the program itself, it is found before the C library's function of the same name, so
// calls from the code under test come here first. The real one is looked up once, on the first
// call.
extern "C" int sendmmsg(int descriptor, mmsghdr *messages, unsigned count, int flags)
{
    static const auto next = nextDefinition<int (*)(int, mmsghdr *, unsigned, int)>("sendmmsg");
    ++sendCalls;
    return next(descriptor, messages, count, flags);
}

// Adds to the same counter, so sending a batch one datagram at a time would show as several calls
// just as repeated sendmmsg would.
extern "C" ssize_t sendmsg(int descriptor, const msghdr *message, int flags)
{
    static const auto next = nextDefinition<ssize_t (*)(int, const msghdr *, int)>("sendmsg");
    ++sendCalls;
    return next(descriptor, message, flags);
}
#endif

// QtTest runs the private slots in the order declared here; a slot with a partner ending in _data
// runs once for each row that partner adds.
class TestDatagramSocket : public QObject
{
    Q_OBJECT

private slots:
    void textLeavesInCodePage932();
    void arrival_data();
    void arrival();
    void oneArrivalPerDatagram();
    void burstFromTwoPeers();
    void sendSize_data();
    void sendSize();
    void sendMany_data();
    void sendMany();
    void sendManyPastAFailure_data();
    void sendManyPastAFailure();
    void readRoundEndsBeforeTheTurn();
    void sendsGoToTheLastSender();
    void deadPeerLeavesTheSocketListening();
    void portUnreachableIsNoFailedRead();
    void answersFromTheAddressItWasReachedAt();
    void occupiedPort_data();
    void occupiedPort();
    void socketWithoutPortNeverBinds();
    void lowPortAsOrdinaryUser();
    void acceptOnlyFrom_data();
    void acceptOnlyFrom();
    void firstStrangerIsNamedOnce();
    void unresolvableHostFailsSendsAndRetries();
    void handlerEndsTheSocket();
    void localIPWithoutOpening();
};

void TestDatagramSocket::textLeavesInCodePage932()
{
    DatagramSocket socket(0);
    const quint16 port = freePort();
    socket.setLocalPort(port);
    Peer peer;
    socket.setRemoteHost(u"127.0.0.1"_s);
    socket.setRemotePort(peer.port());

    // The text is given as UTF-16 and must arrive as code page 932, sent from the port the socket
    // listens on, since peers answer to the port they see.
    QVERIFY(socket.SendData(u"サーバはダウンしました。"_s));
    QTRY_COMPARE(peer.count(), 1);
    QCOMPARE(peer.received[0].data(), ServerDownBytes);
    QCOMPARE(peer.received[0].senderPort(), port);
}

void TestDatagramSocket::arrival_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // True where decoding and encoding again gives the very bytes that came; false where the text
    // cannot tell what the bytes were.
    QTest::addColumn<bool>("sentOnAsCame"); // else as encoding the text gives

    QTest::newRow("code page 932 decodes to text") << ServerDownBytes << true;
    QTest::newRow("invalid bytes arrive as replacement characters") << QByteArray("\x81\xff\xa0\x80\xfc", 5)
                                                                    << false;
    QTest::newRow("the five bytes Windows reads beyond the table are sent on as they came")
        << QByteArray("Sora>\x80\xA0\xFD\xFE\xFF") << true;
    // Two byte pairs can stand for one character, but encoding has to settle on one of them, so
    // the text survives and the bytes differ.
    QTest::newRow("a character's second form is sent on in its first") << QByteArray("a\x87\x90") << false;
    QTest::newRow("empty datagram arrives as empty text") << QByteArray() << true;
    // 65507 is what IPv4 leaves for data: 65535 less 20 bytes of IP header and 8 of UDP header.
    QTest::newRow("largest datagram arrives whole") << QByteArray(65507, 'a') << true;
}

void TestDatagramSocket::arrival()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, sentOnAsCame);
    // An index other than 0, so that a datagram carrying a default value instead of its socket's
    // number would fail below.
    DatagramSocket socket(2);
    const quint16 port = freePort();
    socket.setLocalPort(port);
    Ear ear(socket);
    Peer peer;

    peer.send(bytes, port);
    QTRY_COMPARE(ear.arrivals.size(), 1);
    const Heard a = ear.arrivals.first();
    QCOMPARE(a.datagram.index, 2);
    QCOMPARE(a.datagram.bytes, bytes);
    QCOMPARE(a.datagram.text, cp932::decode(bytes));
    // Bytes that cannot be decoded must still give some text; only an empty datagram may read as
    // empty.
    QCOMPARE(a.datagram.text.isEmpty(), bytes.isEmpty());
    // What is sent on is always the encoding of the text, even for invalid bytes. The next check
    // then tells whether that happens to equal what came, as the row says.
    QCOMPARE(a.sendsOn, cp932::encode(a.datagram.text));
    QCOMPARE(a.sendsOn == bytes, sentOnAsCame);
}

void TestDatagramSocket::oneArrivalPerDatagram()
{
    DatagramSocket socket(1);
    const quint16 port = freePort();
    socket.setLocalPort(port);
    Ear ear(socket);
    Peer peer;

    peer.send("one", port);
    // An empty datagram reads as zero bytes, which must not be taken for the end of what is
    // waiting: the third would then be late or lost.
    peer.send("", port);
    peer.send("three", port);
    QTRY_COMPARE(ear.arrivals.size(), 3);
    QCOMPARE(ear.arrivals.at(0).datagram.text, u"one"_s);
    QCOMPARE(ear.arrivals.at(1).datagram.text, QString());
    QCOMPARE(ear.arrivals.at(1).datagram.bytes, QByteArray());
    QCOMPARE(ear.arrivals.at(2).datagram.text, u"three"_s);
    QCOMPARE(ear.arrivals.at(2).datagram.index, 1);
}

// More datagrams than one read takes, from two peers in turn: each arrives
// once, whole and in order, and each answer goes to the peer it answers.
void TestDatagramSocket::burstFromTwoPeers()
{
    DatagramSocket socket(0);
    const quint16 port = freePort();
    socket.setLocalPort(port);
    QStringList heard;
    // Answering from inside the handler relies on the socket being aimed at the sender of the
    // datagram in hand. Had the whole read been taken in before the first signal and the aim left
    // at its last sender, answers would reach the wrong peer.
    QObject::connect(&socket, &DatagramSocket::DataArrival, [&socket, &heard](const Datagram &datagram) {
        const QString &text = datagram.text;
        heard << text;
        socket.SendData(u"ack "_s + text);
    });
    Peer a, b;
    QStringList sent, toA, toB;
    // Over a hundred from one peer: more than one read takes.
    for (int i = 0; i < 160; ++i) {
        // Every fifth text is empty and the others grow by seven characters a step, starting over
        // after forty. For i = 9 the text is empty and goes out from b; for i = 41 it is "行 41 "
        // and seven characters more, from a. In all b sends 54 and a sends 106.
        const QString text = i % 5 == 4 ? QString() : u"行 %1 "_s.arg(i) + QString(i % 40 * 7, u'あ');
        Peer &peer = i % 3 == 0 ? b : a;
        peer.send(cp932::encode(text), port);
        sent << text;
        (&peer == &a ? toA : toB) << u"ack "_s + text;
    }
    // Waits for the number first and compares the order after, so a lost datagram shows as a
    // timeout and a swapped one as a difference.
    QTRY_COMPARE(heard.size(), sent.size());
    QCOMPARE(heard, sent);
    QTRY_COMPARE(a.count(), toA.size());
    QTRY_COMPARE(b.count(), toB.size());
    // Reads only what the count() calls above have drained, so it has to come after them.
    const auto texts = [](const Peer &peer) {
        QStringList result;
        for (const QNetworkDatagram &datagram : peer.received)
            result << cp932::decode(datagram.data());
        return result;
    };
    QCOMPARE(texts(a), toA);
    QCOMPARE(texts(b), toB);
}

void TestDatagramSocket::sendSize_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("leaves");

    QTest::newRow("empty text leaves as an empty datagram") << qsizetype(0) << true;
    QTest::newRow("largest datagram leaves whole") << qsizetype(65507) << true;
    QTest::newRow("one byte over the largest fails the send") << qsizetype(65508) << false;
}

void TestDatagramSocket::sendSize()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, leaves);
    DatagramSocket socket(0);
    socket.setLocalPort(freePort());
    Peer peer;
    socket.setRemoteHost(u"127.0.0.1"_s);
    socket.setRemotePort(peer.port());

    // The letter a takes one byte in code page 932, so the length of the text is the size of the
    // datagram.
    QCOMPARE(socket.SendData(QString(size, u'a')), leaves);
    // A marker behind the datagram in question. When that one must not leave, the peer has to end
    // up with this one alone: a count of 2 in the row of 65508 bytes would mean something was sent
    // after all.
    socket.SendData(u"end"_s);
    QTRY_COMPARE(peer.count(), leaves ? 2 : 1);
    if (leaves)
        QCOMPARE(peer.received[0].data().size(), size);
}

namespace {

// Datagrams of these sizes, each telling its place and size.
QList<QByteArray> datagramsOf(const QList<int> &sizes)
{
    // For sizes 16 and 40 the first is "0 16 " filled up with eleven x to 16 bytes, the second "1
    // 40 " with 35. Sizes must not be shorter than that beginning, or it would be cut off and
    // datagrams could no longer be told apart.
    QList<QByteArray> datagrams;
    for (const int size : sizes) {
        QByteArray bytes = QByteArray::number(datagrams.size()) + ' ' + QByteArray::number(size) + ' ';
        bytes.resize(size, 'x');
        datagrams << bytes;
    }
    return datagrams;
}

// Takes only what the peer has already drained; call count() until it is satisfied before this.
QList<QByteArray> received(Peer &peer)
{
    QList<QByteArray> datagrams;
    for (const QNetworkDatagram &datagram : std::as_const(peer.received))
        datagrams << datagram.data();
    return datagrams;
}

} // namespace

// What the room's relays of a turn take: one call for the socket's whole
// queue, in its order; one that cannot leave is skipped.
void TestDatagramSocket::sendMany_data()
{
    // Sizes in the order queued; the other column holds places in that list, so 0 and 2 means the
    // middle one is missing at the peer.
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QList<int>>("leaving"); // of the datagrams, in order

    QTest::newRow("relays of one turn leave in one call, in arrival order")
        << QList<int>{16, 40, 300, 65507, 20, 1000} << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("one too large in the middle is skipped and the rest still leave")
        << QList<int>{16, 65508, 20} << QList<int>{0, 2};
}

void TestDatagramSocket::sendMany()
{
    QFETCH(QList<int>, sizes);
    QFETCH(QList<int>, leaving);
    DatagramSocket socket(1);
    const quint16 port = freePort();
    socket.setLocalPort(port);
    Peer peer;
    socket.setRemoteHost(u"127.0.0.1"_s);
    socket.setRemotePort(peer.port());
    const QList<QByteArray> datagrams = datagramsOf(sizes);
    QList<QByteArray> expected;
    for (const int i : leaving)
        expected << datagrams[i];

#ifdef Q_OS_LINUX
    // The counter covers the whole process, sends by peers included, so it is cleared directly
    // before the one call to be measured.
    sendCalls = 0;
#endif
    // The result counts the datagrams that left, not those passed in: 2 for the row with one too
    // large among three.
    QCOMPARE(socket.sendMany(datagrams), qsizetype(leaving.size()));
#ifdef Q_OS_LINUX
    // This holds for the row with the oversized datagram too. sendmmsg stops at a message it
    // cannot send and would need a second call for the rest, so that datagram has to be left out
    // before the system is asked.
    QCOMPARE(sendCalls, 1);
#endif
    QTRY_COMPARE(peer.count(), expected.size());
    QCOMPARE(received(peer), expected);
    QCOMPARE(peer.received.first().senderPort(), port);
}

// Datagrams the system itself refuses (longer than IPv4 carries), among
// others: each is skipped, and the next still tried.
void TestDatagramSocket::sendManyPastAFailure_data()
{
    QTest::addColumn<QList<int>>("sizes");
    constexpr int Refused = 70000;
    QTest::newRow("a failing message in the middle is skipped and the rest still leave")
        << QList<int>{16, 20, Refused, 30, 40};
    QTest::newRow("a failing first message is skipped") << QList<int>{Refused, 16, 20};
    QTest::newRow("a failing last message is skipped") << QList<int>{16, 20, Refused};
    QTest::newRow("failing messages side by side are skipped each")
        << QList<int>{16, Refused, Refused, 20, Refused, 30};
    QTest::newRow("a batch that fails whole sends nothing") << QList<int>{Refused, Refused};
}

// Goes straight to DatagramIo, below DatagramSocket, so that the oversized datagrams get as far as
// the system and its refusal is what must be skipped.
void TestDatagramSocket::sendManyPastAFailure()
{
    QFETCH(QList<int>, sizes);
    const std::unique_ptr<DatagramIo> io = DatagramIo::forPlatform(1);
    // A bind that works returns a value that tests as false; anything else is the reason it
    // failed.
    QVERIFY(!io->bind(0, freePort()));
    Peer peer;
    const QList<QByteArray> datagrams = datagramsOf(sizes);
    // The views only point into the byte arrays of datagrams, so that list must stay alive and
    // unchanged until sendMany has returned.
    std::vector<QByteArrayView> views;
    QList<QByteArray> expected;
    for (const QByteArray &datagram : datagrams) {
        views.push_back(datagram);
        if (datagram.size() <= LargestDatagram)
            expected << datagram;
    }

    const qsizetype left = io->sendMany(0, views, QHostAddress(QHostAddress::LocalHost).toIPv4Address(),
                                        peer.port(), 0);
    QCOMPARE(left, expected.size());
    // The last one through tells when all have come.
    if (!expected.isEmpty())
        QTRY_COMPARE(peer.count(), expected.size());
    // Leaves time for a datagram that should not have left to turn up. In the row where the whole
    // batch fails, this wait and the count after it are the only look at the peer.
    QTest::qWait(20);
    QCOMPARE(peer.count(), expected.size());
    QCOMPARE(received(peer), expected);
}

// The last datagram handed on before the event loop goes on to what the
// datagrams posted (the views' paints) ends its read round: their relays
// leave before the turn's end.
void TestDatagramSocket::readRoundEndsBeforeTheTurn()
{
    // Both sockets share one DatagramIo, so a read round can cover datagrams of both; endsRound is
    // then checked across the two, not for each socket alone.
    const std::shared_ptr<DatagramIo> io = DatagramSocket::roomIo(2);
    DatagramSocket first(0, io), second(1, io);
    const quint16 firstPort = freePort();
    first.setLocalPort(firstPort);
    const quint16 secondPort = freePort();
    second.setLocalPort(secondPort);
    // Each datagram's text, with "." once it ends its round; "turn" where
    // the event loop went on.
    QStringList heard;
    for (DatagramSocket *socket : {&first, &second}) {
        QObject::connect(socket, &DatagramSocket::DataArrival, socket, [&heard, socket](const Datagram &datagram) {
            heard << datagram.text + (datagram.endsRound ? u"."_s : QString());
            // Queued, so it runs only after the event loop gets control back, just as a paint
            // asked for by a handler would.
            QMetaObject::invokeMethod(socket, [&heard] { heard << u"turn"_s; }, Qt::QueuedConnection);
        });
    }
    Peer peer;
    // Even numbers go to the first socket, odd ones to the second, so that the two have datagrams
    // waiting at the same time.
    for (int i = 0; i < 6; ++i)
        peer.send(QByteArray::number(i), i % 2 ? secondPort : firstPort);
    // One "turn" is posted per datagram, so six of them mean that all have arrived and nothing
    // posted is left.
    QTRY_COMPARE(heard.count(u"turn"_s), 6);
    for (qsizetype i = 1; i < heard.size(); ++i) {
        // Only the first "turn" after a datagram matters. "0 1 2. turn turn turn" passes, as 2
        // ended its round; "0 1 turn" fails, because the loop went on while 1 had not been marked
        // as the last. How many datagrams make a round is left open.
        if (heard[i] == u"turn"_s && heard[i - 1] != u"turn"_s)
            QVERIFY2(heard[i - 1].endsWith(u'.'), qPrintable(heard.join(u' ')));
    }
}

void TestDatagramSocket::sendsGoToTheLastSender()
{
    DatagramSocket socket(0);
    const quint16 port = freePort();
    socket.setLocalPort(port);
    Ear ear(socket);
    Peer start, first, second;
    socket.setRemoteHost(u"127.0.0.1"_s);
    socket.setRemotePort(start.port());

    // Nothing has arrived yet, so the address set by hand is the one used. From the first arrival
    // on, the latest sender takes its place.
    QVERIFY(socket.SendData(u"before"_s));
    QTRY_COMPARE(start.count(), 1);

    first.send("hello", port);
    QTRY_COMPARE(ear.arrivals.size(), 1);
    QVERIFY(socket.SendData(u"to first"_s));
    QTRY_COMPARE(first.count(), 1);
    QCOMPARE(first.received[0].data(), "to first");

    second.send("hello", port);
    QTRY_COMPARE(ear.arrivals.size(), 2);
    QVERIFY(socket.SendData(u"to second"_s));
    QTRY_COMPARE(second.count(), 1);

    // Counted again at the end: a peer that was once the target must not get copies of what was
    // meant for a later one.
    QCOMPARE(start.count(), 1);
    QCOMPARE(first.count(), 1);
}

// A send to a port nobody holds comes back as the system's port-unreachable
// answer, which Windows tells as a failed next read unless the socket is told
// not to. The socket goes on: nothing is told, nothing is lost.
void TestDatagramSocket::deadPeerLeavesTheSocketListening()
{
    DatagramSocket socket(0);
    const quint16 port = freePort();
    socket.setLocalPort(port);
    Ear ear(socket);
    // Both ways the socket could complain are watched, the signal here and standard error below;
    // both must stay quiet to the end.
    QSignalSpy problems(&socket, &DatagramSocket::portProblem);
    const StderrCatcher caught;
    socket.setRemoteHost(u"127.0.0.1"_s);
    // A port just found free, so nobody listens there and the system answers that it cannot be
    // reached.
    socket.setRemotePort(freePort());

    QVERIFY(socket.SendData(u"to nobody"_s));
    // Time for the answer to come back before anything else arrives.
    QTest::qWait(50);
    // Sent once the first answer has had time to come back, so a socket that takes the answer for
    // an error of its own would fail here.
    QVERIFY(socket.SendData(u"to nobody again"_s));
    QTest::qWait(50);
    Peer live;
    live.send("first", port);
    live.send("second", port);
    QTRY_COMPARE(ear.arrivals.size(), 2);
    QCOMPARE(ear.arrivals.at(0).datagram.text, u"first"_s);
    QCOMPARE(ear.arrivals.at(1).datagram.text, u"second"_s);
    QVERIFY(socket.SendData(u"to the live one"_s));
    QTRY_COMPARE(live.count(), 1);
    QCOMPARE(problems.count(), 0);
    QVERIFY2(caught.lines.isEmpty(), qPrintable(caught.lines.join(u'\n')));
}

// Below the adapter: whether the system tells a port-unreachable answer as
// a failed read at all, and that it does not once the socket is told so.
void TestDatagramSocket::portUnreachableIsNoFailedRead()
{
    // The first read after a send to nobody and a datagram from a live peer.
    const auto firstRead = [](bool ignore) {
        // A bare QUdpSocket, so that what is seen is the system's doing and not the adapter's.
        QUdpSocket udp;
        udp.bind(Loopback, 0);
        if (ignore)
            ignorePortUnreachable(udp);
        udp.writeDatagram("to nobody", Loopback, freePort());
        QTest::qWait(50);
        Peer live;
        live.send("live", udp.localPort());
        udp.waitForReadyRead(5000);
        return udp.receiveDatagram();
    };
    // The run without the option is the control. If its first read already gives the live peer's
    // datagram, the system never told the answer as a failure, and the second run would prove
    // nothing.
    if (firstRead(false).isValid())
        QSKIP("this system does not tell a port-unreachable answer as a failed read (Linux, Wine)");
    const QNetworkDatagram datagram = firstRead(true);
    QVERIFY(datagram.isValid());
    QCOMPARE(datagram.data(), "live");
}

void TestDatagramSocket::answersFromTheAddressItWasReachedAt()
{
#ifndef Q_OS_LINUX
    // Elsewhere the socket sends through QUdpSocket, which may not get its
    // chosen source through; on Linux it sets the source itself.
    if (!systemHonoursChosenSource())
        QSKIP("this system's UDP ignores a chosen source address");
#endif
    DatagramSocket socket(0);
    const quint16 port = freePort();
    socket.setLocalPort(port);
    Ear ear(socket);
    Peer peer;
    const QHostAddress other(u"127.0.0.2"_s);

    // Sent to 127.0.0.1, which an answer leaves from by itself; then to
    // 127.0.0.2 from 127.0.0.1: left alone, the answer would leave from
    // 127.0.0.1, an address the peer never named; then back. Each answer,
    // one alone or a batch, leaves from where the last came.
    const QList<QHostAddress> reached{QHostAddress(QHostAddress::LocalHost), other,
                                      QHostAddress(QHostAddress::LocalHost)};
    const QList<QByteArray> batch{"one", "two"};
    for (qsizetype i = 0; i < reached.size(); ++i) {
        peer.send("hello", port, reached[i]);
        QTRY_COMPARE(ear.arrivals.size(), i + 1);
        QVERIFY(socket.SendData(u"answer"_s));
        QCOMPARE(socket.sendMany(batch), batch.size());
        QTRY_COMPARE(peer.count(), 3 * (i + 1));
        // Three datagrams come back per round: the single answer and the batch of two. In the
        // second round, i = 1, places 3 to 5 must carry 127.0.0.2.
        for (qsizetype k = 3 * i; k < 3 * (i + 1); ++k) {
            QCOMPARE(peer.received[k].senderAddress(), reached[i]);
            QCOMPARE(peer.received[k].senderPort(), port);
        }
    }
}

void TestDatagramSocket::occupiedPort_data()
{
    // 0 and 1 are plain sockets, without and with address sharing; 2 is another DatagramSocket,
    // whose own way of binding must keep ours out as well.
    QTest::addColumn<int>("holder");

    QTest::newRow("port held by another program") << 0;
    QTest::newRow("port held by a program that shares its address") << 1;
    QTest::newRow("port held by another socket of ours") << 2;
}

void TestDatagramSocket::occupiedPort()
{
    QFETCH(int, holder);
    StderrCatcher stderrLines;
    const quint16 port = freePort();
    QUdpSocket plainHolder;
    std::unique_ptr<DatagramSocket> ourHolder;
    if (holder == 0)
        QVERIFY(plainHolder.bind(QHostAddress::AnyIPv4, port));
    else if (holder == 1)
        QVERIFY(plainHolder.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    else {
        ourHolder = std::make_unique<DatagramSocket>(0);
        ourHolder->setLocalPort(port);
    }

    DatagramSocket socket(1);
    QSignalSpy problems(&socket, &DatagramSocket::portProblem);
    Peer peer;
    socket.setRemoteHost(u"127.0.0.1"_s);
    socket.setRemotePort(peer.port());
    // Set last, and enough by itself: the port is tried here, so the problem is told before
    // anything is sent.
    socket.setLocalPort(port);

    QCOMPARE(problems.size(), 1);
    // The user reads Japanese; standard error stays English.
    QCOMPARE(problems[0][0].value<Notice>().windowText(), u"UDP ポート %1 を開けません。他のプログラムか参加者がこのポートを使っています。"_s.arg(port));
    QCOMPARE(stderrLines.lines,
             QStringList{u"vorlet: UDP port %1 cannot be opened: address in use (another program or participant holds it)"_s
                             .arg(port)});

    // These sends fail, but the problem is already known: neither the signal nor the line on
    // standard error may come a second time.
    QVERIFY(!socket.SendData(u"lost"_s));
    QVERIFY(!socket.SendData(u"lost"_s));
    QCOMPARE(problems.size(), 1);
    QCOMPARE(stderrLines.lines.size(), 1);

    // Only one of the two held the port; closing the other changes nothing.
    plainHolder.close();
    ourHolder.reset();
    // No one calls setLocalPort again: the send itself must try the port anew, and then leave from
    // it.
    QVERIFY2(socket.SendData(u"found"_s), "the port is taken again at a later send");
    QTRY_COMPARE(peer.count(), 1);
    QCOMPARE(peer.received[0].data(), "found");
    QCOMPARE(peer.received[0].senderPort(), port);
    QCOMPARE(problems.size(), 1);
}

void TestDatagramSocket::socketWithoutPortNeverBinds()
{
    DatagramSocket socket(1);
    QSignalSpy problems(&socket, &DatagramSocket::portProblem);
    Peer peer, marker;
    socket.setRemoteHost(u"127.0.0.1"_s);
    socket.setRemotePort(peer.port());

    QVERIFY(!socket.SendData(u"nowhere"_s));
    // Whatever had left would be ahead of the marker.
    marker.send("marker", peer.port());
    QTRY_COMPARE(peer.count(), 1);
    QCOMPARE(peer.received[0].data(), "marker");
    // Having no port is a state of its own, not a port that failed to open, so the user is told
    // nothing.
    QCOMPARE(problems.size(), 0);
}

void TestDatagramSocket::lowPortAsOrdinaryUser()
{
#ifndef Q_OS_LINUX
    QSKIP("low ports need rights on Linux only");
#else
    constexpr int LowPort = 728;
    QFile start(u"/proc/sys/net/ipv4/ip_unprivileged_port_start"_s);
    // The file holds the lowest port an ordinary user may bind. At 728 or below the helper's bind
    // would work and there would be no refusal to see. If it cannot be read, the test goes on.
    if (start.open(QIODevice::ReadOnly) && start.readAll().trimmed().toInt() <= LowPort)
        QSKIP("this machine lets every user take low ports");

    // As an ordinary user, whoever runs the tests.
    std::optional<OrdinaryUser> user;
    // Needed only when the tests run with rights that would let the bind through; otherwise the
    // helper can start as the present user.
    if (OrdinaryUser::needed()) {
        user.emplace();
        if (!user->ready())
            QSKIP(qPrintable(user->whyNot()));
    }
    Peer peer;
    // The order takePortHelper reads them in: the switch, the port to take, then the peer's port.
    const QStringList arguments{u"--take-port"_s, QString::number(LowPort), QString::number(peer.port())};

    QProcess helper;
    if (user)
        user->start(helper, arguments);
    else
        helper.start(QCoreApplication::applicationFilePath(), arguments);
    QVERIFY2(helper.waitForFinished(30000), qPrintable(helper.errorString()));
    const QString out = QString::fromUtf8(helper.readAllStandardOutput());
    const QString err = QString::fromUtf8(helper.readAllStandardError());
    QVERIFY2(helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0, qPrintable(err));

    // Both sends must fail, yet the problem is told once, as with an occupied port.
    QVERIFY2(out.contains(u"sent: 0 0\n"_s), qPrintable(out));
    QVERIFY2(out.contains(u"problems: 1\n"_s), qPrintable(out));
    // The window text is the Japanese one here, with the reason for low ports; the line on
    // standard error is checked further down for its English reason.
    QVERIFY2(out.contains(u"権限がありません。1024 未満のポート"_s), qPrintable(out));
    const QStringList warnings = err.split(u'\n').filter(u"vorlet: "_s);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].contains(QString::number(LowPort)) && warnings[0].contains(u"permission denied"_s),
             qPrintable(warnings[0]));

    // Sent after the helper has ended, so an "x" that had left would be in the peer's queue before
    // it and would make the first datagram something else.
    Peer marker;
    marker.send("marker", peer.port());
    QTRY_COMPARE(peer.count(), 1);
    QCOMPARE(peer.received[0].data(), "marker");
#endif
}

void TestDatagramSocket::acceptOnlyFrom_data()
{
    QTest::addColumn<QString>("server");
    // False sends from a second peer with the same address but another port, so only the port
    // tells the two apart.
    QTest::addColumn<bool>("fromServerPort");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("datagram from the server's address and port is heard") << u"127.0.0.1"_s << true << true;
    QTest::newRow("server named by a host name is heard") << u"localhost"_s << true << true;
    // The server is named by this machine's own address, but the datagram comes from 127.0.0.1.
    // The two differ as numbers and must still count as the same machine.
    QTest::newRow("loopback is the server when the server is this machine")
        << DatagramSocket::localAddress() << true << true;
    QTest::newRow("another port of the server's address is dropped") << u"127.0.0.1"_s << false << false;
    // The port is the right one here, so a match on the port alone would wrongly let the datagram
    // in.
    QTest::newRow("loopback is not the server when the server is another machine")
        << u"192.0.2.1"_s << true << false;
}

void TestDatagramSocket::acceptOnlyFrom()
{
    QFETCH(QString, server);
    QFETCH(bool, fromServerPort);
    QFETCH(bool, accepted);
    StderrCatcher stderrLines;
    DatagramSocket socket(0);
    const quint16 port = freePort();
    socket.setLocalPort(port);
    Ear ear(socket);
    Peer serverPeer, stranger;
    Peer &source = fromServerPort ? serverPeer : stranger;
    // The aim is set apart from the filter, so the reply at the end has a known target even in
    // rows where nothing is accepted.
    socket.setRemoteHost(u"127.0.0.1"_s);
    socket.setRemotePort(serverPeer.port());
    socket.acceptOnlyFrom(server, serverPeer.port());

    // The comma expression sends anew at each poll, because a datagram that comes before the name
    // has resolved may be dropped. More than one may arrive, hence the check for not empty rather
    // than for a count.
    if (accepted) {
        // A host name is heard once it has resolved.
        QTRY_VERIFY((source.send("keep-alive", port), !ear.arrivals.isEmpty()));
        // Nor may one that came too early, before the server's address was known, be reported as a
        // stranger's.
        QVERIFY(stderrLines.lines.isEmpty());
    } else {
        source.send("shutDOwn", port);
        // The line on standard error is the sign that the datagram was read and turned away;
        // without waiting for it, an empty list of arrivals would prove nothing.
        QTRY_COMPARE(stderrLines.lines.size(), 1);
        QVERIFY(ear.arrivals.isEmpty());
    }

    // A dropped datagram does not re-aim the socket.
    QVERIFY(socket.SendData(u"reply"_s));
    QTRY_COMPARE(serverPeer.count(), 1);
    QCOMPARE(stranger.count(), 0);
}

void TestDatagramSocket::firstStrangerIsNamedOnce()
{
    StderrCatcher stderrLines;
    DatagramSocket socket(0);
    const quint16 port = freePort();
    socket.setLocalPort(port);
    Ear ear(socket);
    Peer serverPeer, stranger;
    socket.acceptOnlyFrom(u"127.0.0.1"_s, serverPeer.port());

    stranger.send("shutDOwn", port);
    stranger.send("shutDOwn", port);
    // Sent last: once it has arrived, both datagrams of the stranger have been dealt with, and the
    // number of lines is final.
    serverPeer.send("from the server", port);
    QTRY_COMPARE(ear.arrivals.size(), 1);
    QCOMPARE(ear.arrivals.at(0).datagram.text, u"from the server"_s);
    QCOMPARE(stderrLines.lines.size(), 1);
    // The line names address and port of the sender, which lets a user tell a wrong port from a
    // wrong machine.
    QVERIFY2(stderrLines.lines[0].contains(u"127.0.0.1:%1"_s.arg(stranger.port())), qPrintable(stderrLines.lines[0]));
}

void TestDatagramSocket::unresolvableHostFailsSendsAndRetries()
{
    DatagramSocket socket(0);
    socket.setLocalPort(freePort());
    socket.setRemotePort(freePort());
    // Started before the first lookup, so the time it shows at the second one is never less than
    // the gap between them.
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    // A label over 63 characters fails inside the resolver: no query leaves the machine.
    QSignalSpy notFound(&socket, &DatagramSocket::hostNotFound);
    const QString name = QString(70, u'a') + u".invalid"_s;
    socket.setRemoteHost(name);
    // Setting the host starts the lookup by itself, without waiting for a send.
    QCOMPARE(socket.hostLookups(), 1);

    // Fails at once while the name is looked up, and starts no other lookup.
    QVERIFY(!socket.SendData(u"x"_s));
    QVERIFY(!socket.SendData(u"x"_s));
    QCOMPARE(socket.hostLookups(), 1);

    // Keeps sending until a send starts the second lookup. Sends alone drive the retry here, and
    // the timer then shows that at least a second had gone by.
    QTRY_VERIFY_WITH_TIMEOUT((socket.SendData(u"x"_s), socket.hostLookups() == 2), 20000);
    QVERIFY2(sinceFirst.elapsed() >= 1000, "a failed name is looked up again at most once a second");
    // Right after the second lookup has started, another send must not start a third.
    QVERIFY(!socket.SendData(u"x"_s));
    QCOMPARE(socket.hostLookups(), 2);
    // Each failed lookup is reported.
    QVERIFY(notFound.size() >= 1);
}

// The window closes inside the handler of an arrival.
void TestDatagramSocket::handlerEndsTheSocket()
{
    const quint16 port = freePort();
    auto *socket = new DatagramSocket(0);
    // Turns null when the socket is deleted, so a handler called once more would delete nothing
    // and show up as a second arrival instead of a crash.
    QPointer<DatagramSocket> alive(socket);
    socket->setLocalPort(port);
    int arrivals = 0;
    QObject::connect(socket, &DatagramSocket::DataArrival, socket, [&] {
        ++arrivals;
        delete alive.data();
    });
    Peer peer;
    peer.send("shutDOwn", port);
    // Already waiting when the handler of the first deletes the socket, so the read loop has to
    // notice the deletion before it touches its own members or hands on another.
    peer.send("shutDOwn", port);
    QTRY_COMPARE(arrivals, 1);
    // Gives anything still queued for the dead socket the chance to run before arrivals is checked
    // again.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(arrivals, 1);
    QVERIFY(alive.isNull());
    QUdpSocket again;
    QVERIFY2(again.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress), "a closed socket lets go of its port");
}

void TestDatagramSocket::localIPWithoutOpening()
{
    const DatagramSocket socket(0);
    const QHostAddress address(socket.LocalIP());
    QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
    QVERIFY(!address.isLoopback() || socket.LocalIP() == u"127.0.0.1"_s);
}

int main(int argc, char **argv)
{
    // Decided before anything else: the helper makes its own QCoreApplication, of which a process
    // may have only one, and QtTest would reject the unknown switch.
    if (argc > 1 && qstrcmp(argv[1], "--take-port") == 0)
        return takePortHelper(argc, argv);
    QCoreApplication app(argc, argv);
    TestDatagramSocket test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datagramsocket.moc"

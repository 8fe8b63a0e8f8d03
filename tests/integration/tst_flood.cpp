// A server's chat window on its own sockets, flooded over loopback by three
// clients in threads of their own: chat lines flat out, random bytes, the largest
// datagrams and empty ones. It must not crash, its list must stay within its
// cap and its memory with it, its keep-alives must keep leaving and it must
// still take a key press while the flood goes on.

#include "core/portplan.h"
#include "platform/codepage.h"
#include "app/session.h"
#include "window/doom.h"
#include "support/controls.h"
#include "support/participant.h"
#include "support/fakes/beeper.h"
#include "support/memory.h"
#include "support/portgroup.h"
#include "support/quietraise.h"
#include "support/widgetsmain.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The first group tried; a free one is looked for from it on.
constexpr qint16 FirstGroup = 4;

qint16 group()
{
    return processPortGroup(FirstGroup).group();
}

constexpr int LongestLine = 200;      // characters of a whole chat line
constexpr int LongestJunk = 512;      // bytes of a random datagram
constexpr int RandomDatagrams = 20000;
constexpr int LargestDatagrams = 1000;
constexpr int LargestRandom = 50;
constexpr int EmptyDatagrams = 1000;
constexpr int ReceiveBuffer = 4 << 20;
// Lines each client sends between two looks at what came back, so that the
// server's sockets hardly ever run dry.
constexpr int Burst = 32;
// Generous: what is checked is that it happens while the flood goes on.
constexpr int WaitMs = 10000;

const QByteArray ServerKeepAlive = "Hello From No.0";


// Memory a full list may take beyond an empty one when each entry holds at
// most `characters` characters: UTF-16 text and about 64 bytes of string
// header, allocation and list slot per entry.
qint64 fullListKiB(int characters)
{
    return qint64(MessageList::Capacity) * (2 * characters + 64) / 1024;
}

// Room for the allocator's slack and Qt's caches (fonts, paint buffers).
constexpr qint64 SlackKiB = 32 * 1024;
// The lines the flood pushes out of the list, kept for the save: at most
// their cap and a chunk.
constexpr qint64 LeftKiB = (LeftEntries::MostBytes + (1 << 20)) / 1024;

QByteArray randomBytes(QRandomGenerator &random, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

// A chat line of up to 200 characters, mostly Japanese.
QByteArray chatLine(QRandomGenerator &random, const QString &name)
{
    static const QString characters =
        u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
        "アイウエオカキクケコ日本語会議資料電車遅刻週末参加返事確認。、！？「」（）＞・ー　"
        "abcdefghijklmnopqrstuvwxyz0123456789 .,!?>"_s;
    QString line = name + u'>';
    const int length = 1 + int(random.bounded(LongestLine - int(line.size())));
    for (int i = 0; i < length; ++i)
        line += characters.at(random.bounded(int(characters.size())));
    return cp932::encode(line);
}

// Three clients on the client ports of the group, each in a thread of its
// own. Each turn `send` may send on the client's socket; between turns the
// client takes what the server sends it and counts its keep-alives.
class Clients
{
public:
    // False when this client has nothing more to send.
    using Send = std::function<bool(int k, QUdpSocket &, QRandomGenerator &)>;

    explicit Clients(Send send)
        : send_(std::move(send))
    {
        for (int k = 0; k < 3; ++k) {
            threads_[size_t(k)].reset(QThread::create([this, k] { run(k); }));
            threads_[size_t(k)]->start();
        }
    }
    ~Clients() { stop(); }

    // Blocks until the threads have ended; true when their sockets could bind.
    bool stop()
    {
        stop_ = true;
        for (auto &thread : threads_)
            thread->wait();
        return unbound_ == 0;
    }

    bool done() const { return done_ == 3; }
    int keepAlives(int k) const { return keepAlives_[size_t(k)]; }

private:
    void run(int k)
    {
        QRandomGenerator random(20260305 + k);
        QByteArray buffer(LargestDatagram + 1, Qt::Uninitialized);
        QUdpSocket socket;
        if (!socket.bind(QHostAddress::LocalHost, quint16(portplan::clientPortBase(group()) + k))) {
            ++unbound_;
            return;
        }
        // Room for what the server relays between two looks, so that no
        // keep-alive is dropped here.
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, ReceiveBuffer);
        bool done = false;
        while (!stop_) {
            if (!done && !send_(k, socket, random)) {
                done = true;
                ++done_;
            }
            while (socket.hasPendingDatagrams()) {
                const qint64 size = socket.readDatagram(buffer.data(), buffer.size());
                if (QByteArrayView(buffer.constData(), qMax(size, qint64(0))) == ServerKeepAlive)
                    ++keepAlives_[size_t(k)];
            }
            if (done)
                QThread::msleep(1);
        }
    }

    Send send_;
    std::array<std::unique_ptr<QThread>, 3> threads_;
    std::atomic<bool> stop_{false};
    std::atomic<int> unbound_{0};
    std::atomic<int> done_{0};
    std::array<std::atomic<int>, 3> keepAlives_{};
};

} // namespace

class tst_Flood : public QObject
{
    Q_OBJECT
    const QuietRaise quietRaise_;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void chatLinesFromThreeClients();
    void randomBytes();
    void largestDatagrams();
    void emptyDatagrams();

private:
    // Beeps are counted on this thread and read by the clients' thread, which
    // paces the junk by them.
    std::unique_ptr<CountingBeeper> beeper_;
    std::unique_ptr<QTemporaryDir> folder_;
    RoomState state_;
    SystemClock clock_;
    std::unique_ptr<Session> session_;
    Doom *doom_ = nullptr;
    qsizetype largestList_ = 0;
    qint64 emptyWindowKiB_ = 0;
    int keys_ = 0;

    void stillAnswering(const Clients &clients);
    Clients::Send paced(int count, int window, std::function<QByteArray(QRandomGenerator &)> make);
};

void tst_Flood::initTestCase()
{
    const PortGroup &ports = processPortGroup(FirstGroup);
    if (!ports.found())
        QSKIP(qPrintable(ports.whyNone()));
}

void tst_Flood::init()
{
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    state_ = roomState(portplan::ServerID, group(), u"サーバ"_s);
    keys_ = 0;
    beeper_ = std::make_unique<CountingBeeper>();
    session_ = std::make_unique<Session>(state_, folder_->path(), clock_, Session::Given{.beeper = beeper_.get()});
    doom_ = &session_->window();
    session_->room().Starter();
    doom_->show();
    QVERIFY(QTest::qWaitForWindowExposed(doom_));
    QVERIFY(Check1(*doom_)->isChecked());
    QVERIFY2(toldUser(*doom_).isEmpty(), qPrintable(toldUser(*doom_).join(u'\n')));

    largestList_ = 0;
    MessageList &list = session_->room().list();
    connect(&list, &QAbstractItemModel::rowsInserted, doom_,
            [this, &list] { largestList_ = std::max(largestList_, list.count()); });
    emptyWindowKiB_ = processMemory().residentKiB;
}

void tst_Flood::cleanup()
{
    session_.reset();
    doom_ = nullptr;
    folder_.reset();
}

// Keep-alives leave on all three sockets, and a key press reaches the input
// box, while the clients keep sending.
void tst_Flood::stillAnswering(const Clients &clients)
{
    std::array<int, 3> before{};
    for (int k = 0; k < 3; ++k)
        before[size_t(k)] = clients.keepAlives(k);
    for (int k = 0; k < 3; ++k)
        QTRY_VERIFY_WITH_TIMEOUT(clients.keepAlives(k) >= before[size_t(k)] + 2, WaitMs);

    ++keys_;
    QCoreApplication::postEvent(Text1(*doom_), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s));
    QCoreApplication::postEvent(Text1(*doom_), new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, u"a"_s));
    QTRY_COMPARE_WITH_TIMEOUT(Text1(*doom_)->text(), QString(keys_, u'a'), WaitMs);
}

// Datagrams made by `make`, at most `window` of them ahead of the beeps, so
// that they reach the window's handler instead of overflowing its socket; a
// datagram that draws no beep holds the rest up for a moment only.
Clients::Send tst_Flood::paced(int count, int window, std::function<QByteArray(QRandomGenerator &)> make)
{
    struct Pace
    {
        int sent = 0;
        qint64 base = -1;
        QElapsedTimer sinceSend;
    };
    auto pace = std::make_shared<Pace>();
    return [this, count, window, make = std::move(make), pace](int k, QUdpSocket &socket, QRandomGenerator &random) {
        // Client 1 sends them all, to its pair on the server.
        if (k != 0 || pace->sent >= count)
            return false;
        if (pace->base < 0) {
            pace->base = beeper_->asked;
            pace->sinceSend.start();
        }
        const qint64 handled = beeper_->asked - pace->base;
        if (pace->sent - handled >= window && pace->sinceSend.elapsed() < 200)
            return true;
        const QByteArray datagram = make(random);
        if (socket.writeDatagram(datagram, QHostAddress::LocalHost, quint16(portplan::serverPortBase(group())))
            == datagram.size()) {
            ++pace->sent;
            pace->sinceSend.start();
        }
        return true;
    };
}

void tst_Flood::chatLinesFromThreeClients()
{
    // A list at its cap already, of the longest lines, so that the flood runs
    // over the cap.
    QRandomGenerator random(7);
    const QString longest = QString(LongestLine, u'あ');
    for (qsizetype i = 0; i < MessageList::Capacity - 10; ++i)
        session_->room().insertTop(longest.left(LongestLine - 6) + QString::number(i).rightJustified(6, u'0'));
    session_->room().refreshCount();

    const std::array<QString, 3> names{u"たろう"_s, u"はなこ"_s, u"じろう"_s};
    std::array<std::vector<QByteArray>, 3> pool;
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 512; ++i)
            pool[size_t(k)].push_back(chatLine(random, names[size_t(k)]));
    }
    Clients clients([pool](int k, QUdpSocket &socket, QRandomGenerator &random) {
        const quint16 port = quint16(portplan::serverPortBase(group()) + k);
        for (int b = 0; b < Burst; ++b)
            socket.writeDatagram(pool[size_t(k)][random.bounded(512)], QHostAddress::LocalHost, port);
        return true;
    });

    const qint64 before = beeper_->asked;
    QTRY_VERIFY_WITH_TIMEOUT(beeper_->asked >= before + 1000, WaitMs);
    stillAnswering(clients);
    QVERIFY(clients.stop());

    QCOMPARE(session_->room().list().count(), MessageList::Capacity);
    QCOMPARE(largestList_, MessageList::Capacity);
    // The newest entry is a flood line, the oldest the prefill's newest ones.
    QVERIFY(session_->room().list().at(0).contains(u'>'));
    QTRY_COMPARE(Label2(*doom_)->text(), u"32767 件"_s);
    const qint64 resident = processMemory().residentKiB;
    if (resident > 0) {
        const qint64 bound = emptyWindowKiB_ + fullListKiB(LongestLine) + LeftKiB + SlackKiB;
        QVERIFY2(resident <= bound, qPrintable(u"%1 KiB resident, bound %2 KiB"_s.arg(resident).arg(bound)));
    }
}

void tst_Flood::randomBytes()
{
    Clients clients(paced(RandomDatagrams, 32, [](QRandomGenerator &random) {
        return ::randomBytes(random, 1 + int(random.bounded(LongestJunk)));
    }));
    QTRY_VERIFY_WITH_TIMEOUT(beeper_->asked >= 500, WaitMs);
    stillAnswering(clients);
    // Most of them reach the handler; a few may not draw a beep.
    QTRY_VERIFY_WITH_TIMEOUT(clients.done(), 6 * WaitMs);
    QVERIFY(clients.stop());
    QVERIFY2(beeper_->asked >= RandomDatagrams / 2, qPrintable(QString::number(beeper_->asked)));
    QVERIFY(largestList_ <= MessageList::Capacity);
    const qint64 resident = processMemory().residentKiB;
    if (resident > 0) {
        const qint64 bound = emptyWindowKiB_ + fullListKiB(LongestJunk) + LeftKiB + SlackKiB;
        QVERIFY2(resident <= bound, qPrintable(u"%1 KiB resident, bound %2 KiB"_s.arg(resident).arg(bound)));
    }
    // The window still works: a line typed and sent.
    Text1(*doom_)->setText(u"まだ動いています"_s);
    Command1(*doom_)->click();
    QCOMPARE(session_->room().list().at(0), u"サーバ>まだ動いています"_s);
}

void tst_Flood::largestDatagrams()
{
    // Text of the largest size, each one different; then random bytes of
    // that size, whose every invalid byte becomes a character of its own.
    auto made = std::make_shared<int>(0);
    Clients largest(paced(LargestDatagrams + LargestRandom, 2, [made](QRandomGenerator &random) {
        const int n = (*made)++;
        if (n >= LargestDatagrams)
            return ::randomBytes(random, LargestDatagram);
        QByteArray text = QByteArray::number(n).rightJustified(6, '0');
        while (text.size() + 2 <= LargestDatagram)
            text += "\x82\xa0"; // あ
        return text.leftJustified(LargestDatagram, '.');
    }));
    stillAnswering(largest);
    QTRY_VERIFY_WITH_TIMEOUT(largest.done(), 6 * WaitMs);
    QVERIFY(largest.stop());
    QVERIFY2(beeper_->asked >= (LargestDatagrams + LargestRandom) / 2, qPrintable(QString::number(beeper_->asked)));
    QVERIFY(session_->room().list().at(0).size() > LargestDatagram / 2);

    Text1(*doom_)->setText(u"まだ動いています"_s);
    Command1(*doom_)->click();
    QCOMPARE(session_->room().list().at(0), u"サーバ>まだ動いています"_s);
}

void tst_Flood::emptyDatagrams()
{
    session_->room().ListAdd(u"たろう>こんにちは"_s);
    const qint64 before = beeper_->asked;
    Clients empty(paced(EmptyDatagrams, 32, [](QRandomGenerator &) { return QByteArray(); }));
    stillAnswering(empty);
    QTRY_VERIFY_WITH_TIMEOUT(empty.done(), WaitMs);
    QVERIFY(empty.stop());
    QTRY_VERIFY_WITH_TIMEOUT(beeper_->asked >= before + EmptyDatagrams / 2, WaitMs);
    // An empty datagram beeps and adds nothing.
    QCOMPARE(session_->room().list().count(), 1);
    QCOMPARE(session_->room().list().at(0), u"たろう>こんにちは"_s);
}

VORLET_WIDGETS_TEST_MAIN(tst_Flood)
#include "tst_flood.moc"

// The server's relay under bursts from client 1, delivered to clients 2 and 3,
// against the floor of this machine: a relay in plain C++ without Qt
// (bench/floorrelay.cpp, a process of its own), measured in the same run,
// the chat window just before the floor in every round, and each of the
// window's figures given as its ratio to the floor's of the same round.
// Beside them a straightforward Qt relay without a window and a Qt relay with
// a list widget (bench/plainrelay.h). Each side is in a free port group of its
// own. The server under test is a shown chat window on its own sockets, on
// this thread; the clients are plain sockets driven from another thread.
//
// bench_relay --only window|floor|qt|qt-list measures one side alone, for a
// profiler.
// bench_relay --flood SECONDS floods the same window instead: three clients
// sending chat lines flat out, then random bytes, datagrams of the largest
// size and empty ones; it checks memory, keep-alives and key presses.

#include "bench/plainrelay.h"
#include "bench/relayclients.h"
#include "bench/report.h"
#include "core/portplan.h"
#include "app/session.h"
#include "window/doom.h"
#include "support/controls.h"
#include "support/fakes/beeper.h"
#include "support/participant.h"
#include "support/memory.h"
#include "support/portgroup.h"
#include "support/quietraise.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using relaybench::nowNs;

namespace {

// The first port group tried; a free one is looked for from it on.
constexpr qint16 FirstGroup = 7;

qint16 benchGroup()
{
    return processPortGroup(FirstGroup).group();
}
// The chat window against the floor of the same round: throughputs at
// least this share of the floor's at the median of the rounds, one-way p99
// at 100 lines/s at most these times the floor's at the median and in any
// round.
constexpr double FloorShare = 0.9;
constexpr double FloorP99Median = 1.2;
constexpr double FloorP99Worst = 1.5;
constexpr double KeepAliveGapLimitS = 1.5;
constexpr double KeyAnswerLimitS = 1.0;
// Peak memory of the flood over the idle window's, at most: what it took
// before, and the lines that left the list, kept for the save (64 MiB).
constexpr double FloodMemoryMiB = 160 + double(LeftEntries::MostBytes >> 20);
constexpr double CloseLimitS = 2.0;
constexpr double BurstKeyLimitMs = 50;
// The window settles before the first burst; the keep-alive gap of the
// first burst is counted from its start.
constexpr int WarmUpMs = 300;
constexpr int Rounds = 5;

// The floor relay, running for as long as this object lives.
class FloorRelay
{
public:
    FloorRelay(int serverPortBase, int clientPortBase)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(VORLET_FLOOR_RELAY),
                       {QString::number(serverPortBase), QString::number(clientPortBase)});
        ok_ = process_.waitForStarted() && process_.waitForReadyRead(5000)
            && process_.readLine().trimmed() == "ready";
    }
    ~FloorRelay()
    {
        // Its input closing ends it.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(2000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    FloorRelay(const FloorRelay &) = delete;
    FloorRelay &operator=(const FloorRelay &) = delete;

    bool ok() const { return ok_; }

private:
    QProcess process_;
    bool ok_ = false;
};

// Three QUdpSockets on the server's ports; what arrives on one leaves on the
// other two, to where each last heard from.
class QtRelay final : public QObject
{
public:
    QtRelay(int serverPortBase, int clientPortBase)
        : sockets_(this, serverPortBase, clientPortBase, [this](int i) { relay(i); })
    {
    }
    bool ok() const { return sockets_.ok(); }

private:
    void relay(int i)
    {
        while (sockets_.at(i).hasPendingDatagrams())
            sockets_.passOn(i, sockets_.take(i).data());
    }

    RelaySockets sockets_;
};

// Runs `work` on a thread of its own while this thread runs an event loop.
// Not the application's: quitting that would close the window.
template <typename Work>
auto offThread(Work work)
{
    decltype(work()) result{};
    QEventLoop loop;
    std::thread thread([&] {
        result = work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    thread.join();
    return result;
}

// The server's chat window as the setup dialog would start it.
struct Server
{
    QTemporaryDir folder;
    RoomState state;
    SystemClock clock;
    CountingBeeper beeper;
    std::atomic<qint64> &beeps = beeper.asked;
    std::unique_ptr<Session> session;
    Doom *doom = nullptr;

    Server()
    {
        state = roomState(portplan::ServerID, benchGroup(), u"サーバ"_s);
        session = std::make_unique<Session>(state, folder.path(), clock, Session::Given{.beeper = &beeper});
        doom = &session->window();
        session->room().Starter();
        doom->show();
        Check1(*doom)->setChecked(true);
    }
};

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString rate(double perSecond)
{
    return QString::number(perSecond, 'f', 0) + u" lines/s"_s;
}

QString micros(double us)
{
    return QString::number(us, 'f', 1) + u" µs"_s;
}

QString seconds(double s)
{
    return s < 0 ? u"none"_s : QString::number(s, 'f', 2) + u" s"_s;
}

QString verdict(bool pass)
{
    return pass ? u"PASS"_s : u"FAIL"_s;
}

// The median of each figure over the rounds; losses add up and the largest
// keep-alive gap counts.
relaybench::RunFigures combine(const std::vector<relaybench::RunFigures> &rounds)
{
    relaybench::RunFigures all;
    std::vector<double> rate, p50, p99;
    for (const relaybench::RunFigures &r : rounds) {
        rate.push_back(r.linesPerSecond);
        p50.push_back(r.p50Us);
        p99.push_back(r.p99Us);
        all.sent += r.sent;
        all.delivered += r.delivered;
        all.lost += r.lost;
        all.keepAliveGapS = std::max(all.keepAliveGapS, r.keepAliveGapS);
    }
    all.linesPerSecond = bench::median(rate);
    all.p50Us = bench::median(p50);
    all.p99Us = bench::median(p99);
    if (rounds.empty() || std::any_of(rounds.begin(), rounds.end(), [](const auto &r) { return r.keepAliveGapS < 0; }))
        all.keepAliveGapS = -1;
    return all;
}

// One side's figures, round by round.
struct Measured
{
    std::vector<relaybench::RelayFigures> rounds;

    relaybench::RelayFigures combined() const
    {
        relaybench::RelayFigures f;
        f.ready = !rounds.empty();
        std::vector<relaybench::RunFigures> flatOut, window, paced, slow, roundTrip;
        for (const relaybench::RelayFigures &r : rounds) {
            f.ready = f.ready && r.ready;
            flatOut.push_back(r.flatOut);
            window.push_back(r.window);
            paced.push_back(r.paced);
            slow.push_back(r.slow);
            roundTrip.push_back(r.roundTrip);
        }
        f.flatOut = combine(flatOut);
        f.window = combine(window);
        f.paced = combine(paced);
        f.slow = combine(slow);
        f.roundTrip = combine(roundTrip);
        return f;
    }
};

// A key press posted to the input box from the clients' thread during the
// bursts; answered when the letter stands in the box.
struct KeyProbe
{
    std::atomic<std::int64_t> postedNs{0};
    std::atomic<std::int64_t> posted{0};
    std::atomic<std::int64_t> answered{0};
    std::atomic<std::int64_t> slowestNs{0};
    QLineEdit *input = nullptr;

    void watch(QLineEdit *box)
    {
        // The first key event makes the keyboard device, which must belong
        // to this thread, not the clients' one.
        QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        input = box;
        QObject::connect(box, &QLineEdit::textChanged, box, [this] {
            if (answered >= posted)
                return;
            const std::int64_t took = nowNs() - postedNs.load();
            if (took > slowestNs)
                slowestNs = took;
            answered.fetch_add(1);
        });
    }
    // On the clients' thread.
    void post()
    {
        if (!input || answered < posted)
            return; // the last one is still waiting: its wait keeps counting
        postedNs = nowNs();
        posted.fetch_add(1);
        QCoreApplication::postEvent(input, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s));
        QCoreApplication::postEvent(input, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, u"a"_s));
    }
};

void report(const QString &who, const relaybench::RelayFigures &f)
{
    bench::figure(who + u": flat-out throughput"_s, rate(f.flatOut.linesPerSecond));
    bench::figure(who + u": flat-out lines sent / reached both"_s,
                  QString::number(f.flatOut.sent) + u" / "_s + QString::number(f.flatOut.delivered));
    bench::figure(who + u": throughput, 16 in flight"_s, rate(f.window.linesPerSecond));
    bench::figure(who + u": lines lost, 16 in flight"_s, QString::number(f.window.lost));
    bench::figure(who + u": lines lost at 1,000/s"_s,
                  QString::number(f.paced.lost) + u" of "_s + QString::number(f.paced.sent));
    bench::figure(who + u": latency p50 at 100/s"_s, micros(f.slow.p50Us));
    bench::figure(who + u": latency p99 at 100/s"_s, micros(f.slow.p99Us));
    bench::figure(who + u": latency p50 at 1,000/s"_s, micros(f.paced.p50Us));
    bench::figure(who + u": round trip p50 / p99 (lost)"_s,
                  micros(f.roundTrip.p50Us) + u" / "_s + micros(f.roundTrip.p99Us) + u" ("_s
                      + QString::number(f.roundTrip.lost) + u" of "_s + QString::number(f.roundTrip.sent) + u')');
}

QString ratioText(double ratio)
{
    return QString::number(ratio, 'f', 2) + u'×';
}

// The relays measured against each other; the chat window is measured just
// before the floor in every round.
enum class Side { Window, Floor, Qt, QtList };
constexpr Side Sides[] = {Side::Window, Side::Floor, Side::Qt, Side::QtList};

QString nameOf(Side side)
{
    switch (side) {
    case Side::Window:
        return u"chat window"_s;
    case Side::Floor:
        return u"floor relay"_s;
    case Side::Qt:
        return u"straightforward Qt relay"_s;
    case Side::QtList:
        return u"Qt relay with a list"_s;
    }
    return {};
}

// The figures given as ratios to the floor's, and the chat window's target
// for each.
enum class Target { None, Share, P99 };
struct Figure
{
    const char16_t *name;
    double (*of)(const relaybench::RelayFigures &);
    Target target;
};
const Figure FloorFigures[] = {
    {u"flat-out throughput", [](const relaybench::RelayFigures &f) { return f.flatOut.linesPerSecond; },
     Target::Share},
    {u"throughput, 16 in flight", [](const relaybench::RelayFigures &f) { return f.window.linesPerSecond; },
     Target::Share},
    {u"latency p50 at 100/s", [](const relaybench::RelayFigures &f) { return f.slow.p50Us; }, Target::None},
    {u"latency p99 at 100/s", [](const relaybench::RelayFigures &f) { return f.slow.p99Us; }, Target::P99},
    {u"round trip p50", [](const relaybench::RelayFigures &f) { return f.roundTrip.p50Us; }, Target::None},
};

// A side's figure over the floor's of the same round, round by round.
struct Ratios
{
    double min = 0, median = 0, max = 0;

    Ratios(const Measured &side, const Measured &floor, const Figure &figure)
    {
        std::vector<double> ratios;
        for (size_t i = 0; i < side.rounds.size() && i < floor.rounds.size(); ++i)
            ratios.push_back(figure.of(side.rounds[i]) / figure.of(floor.rounds[i]));
        if (ratios.empty())
            return;
        min = *std::min_element(ratios.begin(), ratios.end());
        max = *std::max_element(ratios.begin(), ratios.end());
        median = bench::median(ratios);
    }
    QString text() const { return ratioText(min) + u" / "_s + ratioText(median) + u" / "_s + ratioText(max); }
};

// Rounds of the four relays in turn, each a fresh one with an empty list but
// the floor and the straightforward Qt relay, which keep running, so that a
// busy moment of the machine does not fall on one side only; each figure is
// the median of the rounds, each ratio to the floor taken round by round.
// `only` measures one side alone, for a profiler.
int relayBench(std::optional<Side> only)
{
    const relaybench::Plan plan;
    const auto runs = [&](Side side) { return !only || *only == side; };
    // Each side in a free port group of its own: the window in the
    // process's, the others in the next free ones.
    const PortGroup floorGroup(qint16(benchGroup() + 1));
    const PortGroup qtGroup(qint16(floorGroup.group() + 1));
    const PortGroup listGroup(qint16(qtGroup.group() + 1));
    for (const PortGroup *group : {&floorGroup, &qtGroup, &listGroup}) {
        if (!group->found()) {
            std::fprintf(stderr, "bench_relay: %s\n", qUtf8Printable(group->whyNone()));
            return 2;
        }
    }
    const auto groupOf = [&](Side side) {
        switch (side) {
        case Side::Window:
            return benchGroup();
        case Side::Floor:
            return floorGroup.group();
        case Side::Qt:
            return qtGroup.group();
        case Side::QtList:
            break;
        }
        return listGroup.group();
    };
    const auto serverBase = [&](Side side) { return portplan::serverPortBase(groupOf(side)); };
    const auto clientBase = [&](Side side) { return portplan::clientPortBase(groupOf(side)); };

    std::unique_ptr<FloorRelay> floorRelay;
    std::unique_ptr<QtRelay> qtRelay;
    std::array<std::unique_ptr<relaybench::RelayClients>, 4> clients;
    for (const Side side : Sides) {
        if (!runs(side))
            continue;
        auto &c = clients[size_t(side)];
        c = std::make_unique<relaybench::RelayClients>(clientBase(side), serverBase(side));
        bool relayOk = true;
        if (side == Side::Floor) {
            floorRelay = std::make_unique<FloorRelay>(serverBase(side), clientBase(side));
            relayOk = floorRelay->ok();
        } else if (side == Side::Qt) {
            qtRelay = std::make_unique<QtRelay>(serverBase(side), clientBase(side));
            relayOk = qtRelay->ok();
        }
        if (!c->ok() || !relayOk) {
            std::fprintf(stderr, "bench_relay: ports %d to %d or %d to %d are taken\n", serverBase(side),
                         serverBase(side) + 2, clientBase(side), clientBase(side) + 2);
            return 2;
        }
    }

    std::array<Measured, 4> measured;
    KeyProbe keys;
    std::int64_t windowBeeps = 0, listBeeps = 0;
    int windowEntries = 0, listEntries = 0;
    for (int round = 0; round < Rounds; ++round) {
        // The window and then the floor; the two Qt relays after them, in
        // turns.
        const Side order[] = {Side::Window, Side::Floor, round % 2 ? Side::QtList : Side::Qt,
                              round % 2 ? Side::Qt : Side::QtList};
        for (const Side side : order) {
            if (!runs(side))
                continue;
            relaybench::RelayClients &c = *clients[size_t(side)];
            Measured &into = measured[size_t(side)];
            if (side == Side::Floor || side == Side::Qt) {
                into.rounds.push_back(offThread([&] { return c.measure(plan); }));
            } else if (side == Side::QtList) {
                PlainRelay relay(serverBase(side), clientBase(side));
                relay.show();
                waitMs(WarmUpMs);
                into.rounds.push_back(offThread([&] { return c.measure(plan); }));
                listBeeps += relay.beeps();
                listEntries = relay.entries();
            } else {
                Server server;
                keys.watch(Text1(*server.doom));
                waitMs(WarmUpMs);
                into.rounds.push_back(offThread([&] { return c.measure(plan, [&] { keys.post(); }); }));
                // A last key press may still be on its way.
                waitMs(100);
                keys.input = nullptr;
                windowBeeps += server.beeps;
                windowEntries = int(server.session->room().list().count());
            }
        }
    }
    std::array<relaybench::RelayFigures, 4> combined;
    for (const Side side : Sides)
        combined[size_t(side)] = measured[size_t(side)].combined();
    const relaybench::RelayFigures &window = combined[size_t(Side::Window)];
    const relaybench::RelayFigures &list = combined[size_t(Side::QtList)];

    // Figures name the platform: the benchmark runs offscreen and on X.
    const QString on = u" ("_s + QGuiApplication::platformName() + u')';
    if (only) {
        report(nameOf(*only) + on, combined[size_t(*only)]);
        return 0;
    }
    for (const Side side : Sides) {
        if (!combined[size_t(side)].ready) {
            std::fprintf(stderr, "bench_relay: no line came through the %s\n", qUtf8Printable(nameOf(side)));
            return 2;
        }
    }

    const QString relay = u"relay"_s + on;
    bench::figure(relay + u": rounds (figures are their medians)"_s, QString::number(Rounds));
    for (const Side side : Sides)
        report(nameOf(side) + on, combined[size_t(side)]);
    bench::figure(nameOf(Side::QtList) + on + u": beeps in all rounds / entries after the last"_s,
                  QString::number(listBeeps) + u" / "_s + QString::number(listEntries));
    bench::figure(nameOf(Side::Window) + on + u": beeps in all rounds / entries after the last"_s,
                  QString::number(windowBeeps) + u" / "_s + QString::number(windowEntries));

    // Each side over the floor of the same round; the window's with its
    // targets.
    const Measured &floor = measured[size_t(Side::Floor)];
    for (const Side side : {Side::Window, Side::Qt, Side::QtList}) {
        for (const Figure &figure : FloorFigures) {
            const Ratios r(measured[size_t(side)], floor, figure);
            const QString name = relay + u": "_s + QString::fromUtf16(figure.name) + u", "_s + nameOf(side)
                + u" / floor (min / median / max)"_s;
            const Target target = side == Side::Window ? figure.target : Target::None;
            if (target == Target::Share)
                bench::line(name, r.text(), u"median ≥ "_s + ratioText(FloorShare),
                            verdict(r.median >= FloorShare));
            else if (target == Target::P99)
                bench::line(name, r.text(),
                            u"median ≤ "_s + ratioText(FloorP99Median) + u", each ≤ "_s + ratioText(FloorP99Worst),
                            verdict(r.median <= FloorP99Median && r.max <= FloorP99Worst));
            else
                bench::figure(name, r.text());
        }
    }
    // And the window against an afternoon's Qt relay with a list.
    const auto beats = [&](const QString &what, double ours, double theirs) {
        const double ratio = ours / theirs;
        bench::line(relay + u": "_s + what + u", chat window / Qt relay with a list"_s, ratioText(ratio),
                    u"≥ 1×"_s, verdict(ratio >= 1));
    };
    beats(u"flat-out throughput"_s, window.flatOut.linesPerSecond, list.flatOut.linesPerSecond);
    beats(u"throughput, 16 in flight"_s, window.window.linesPerSecond, list.window.linesPerSecond);
    bench::line(relay + u": lines lost, 16 in flight"_s, QString::number(window.window.lost), u"0"_s,
                verdict(window.window.lost == 0));
    bench::line(relay + u": lines lost at 1,000/s"_s, QString::number(window.paced.lost), u"0"_s,
                verdict(window.paced.lost == 0));

    const std::pair<const char16_t *, const relaybench::RunFigures *> runsOf[] = {
        {u"flat out", &window.flatOut}, {u"16 in flight", &window.window}, {u"1,000/s", &window.paced}};
    for (const auto &[name, run] : runsOf) {
        const bool kept = run->keepAliveGapS >= 0 && run->keepAliveGapS <= KeepAliveGapLimitS;
        bench::line(relay + u": largest keep-alive gap, "_s + QString::fromUtf16(name), seconds(run->keepAliveGapS),
                    u"≤ "_s + QString::number(KeepAliveGapLimitS) + u" s"_s, verdict(kept));
    }
    const double slowestKey = double(keys.slowestNs.load()) / 1e6;
    const bool keysOk = keys.posted > 0 && keys.answered == keys.posted && slowestKey <= BurstKeyLimitMs;
    bench::line(relay + u": slowest answer to a key press during the bursts"_s,
                QString::number(slowestKey, 'f', 1) + u" ms ("_s + QString::number(keys.answered.load()) + u" of "_s
                    + QString::number(keys.posted.load()) + u')',
                u"≤ "_s + QString::number(BurstKeyLimitMs) + u" ms"_s, verdict(keysOk));
    // A missed target is in the table; the exit status is for a run that broke.
    return 0;
}

int floodBench(double lineSeconds)
{
    const int serverBase = portplan::serverPortBase(benchGroup());
    const int clientBase = portplan::clientPortBase(benchGroup());

    Server server;
    relaybench::RelayClients clients(clientBase, serverBase);
    if (!clients.ok()) {
        std::fprintf(stderr, "bench_relay: the client ports of group %d are taken\n", benchGroup());
        return 2;
    }
    waitMs(WarmUpMs);

    // The list's largest size, watched on every insert.
    qsizetype largestList = 0;
    MessageList &list = server.session->room().list();
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, server.doom,
                     [&] { largestList = std::max(largestList, list.count()); });

    // A key press posted from the sending thread once a second; the window
    // answers it when the letter stands in the input box.
    std::atomic<std::int64_t> postedNs{0};
    std::atomic<std::int64_t> probes{0};
    std::atomic<std::int64_t> answered{0};
    std::atomic<std::int64_t> slowestAnswerNs{0};
    QObject::connect(Text1(*server.doom), &QLineEdit::textChanged, server.doom, [&] {
        const std::int64_t took = nowNs() - postedNs.load();
        answered.fetch_add(1);
        if (took > slowestAnswerNs)
            slowestAnswerNs = took;
    });
    QLineEdit *input = Text1(*server.doom);
    // The first key event makes the keyboard device, which must belong to
    // this thread, not the sending one.
    QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    const auto probe = [&] {
        if (answered < probes)
            return; // the last one is still waiting: its wait keeps counting
        postedNs = nowNs();
        probes.fetch_add(1);
        QCoreApplication::postEvent(input, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s));
        QCoreApplication::postEvent(input, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, u"a"_s));
    };

    // The idle window's memory, before the flood.
    const auto [baseKiB, idlePeakKiB] = processMemory();
    const auto handled = [&] { return server.beeps.load(std::memory_order_relaxed); };
    relaybench::RelayClients::FloodPlan plan;
    plan.lineSeconds = lineSeconds;
    const auto figs = offThread([&] { return clients.flood(plan, handled, probe); });
    // Let a last probe come in.
    waitMs(200);
    const auto [rssKiB, peakKiB] = processMemory();

    // The list's text stays within its budget of 32 MiB, whatever arrives,
    // and what left the list within 64 MiB; the rest is the entries'
    // overhead, the datagram in hand, the relay's encoding and Qt's caches.
    const double boundKiB = double(idlePeakKiB) + FloodMemoryMiB * 1024;

    const double lineSecondsSent = double(figs.endNs - figs.startNs) / 1e9;
    bench::figure(u"flood: time"_s, QString::number(lineSecondsSent, 'f', 1) + u" s"_s);
    bench::figure(u"flood: chat lines sent (three clients)"_s, QString::number(figs.lines));
    bench::figure(u"flood: random / largest / empty datagrams sent"_s,
                  QString::number(figs.random) + u" / "_s + QString::number(figs.largest) + u" / "_s
                      + QString::number(figs.empty));
    bench::figure(u"flood: arrivals the window handled (beeps)"_s, QString::number(server.beeps.load()));

    const bool capped = largestList <= MessageList::Capacity;
    bench::line(u"flood: largest list"_s, QString::number(largestList) + u" entries"_s, u"≤ 32767"_s,
                verdict(capped));
    const bool bounded = double(peakKiB) <= boundKiB;
    bench::figure(u"flood: resident memory before / after"_s,
                  bench::mebibytes(double(baseKiB)) + u" / "_s + bench::mebibytes(double(rssKiB)));
    bench::line(u"flood: peak resident memory"_s, bench::mebibytes(double(peakKiB)),
                u"≤ idle "_s + bench::mebibytes(double(idlePeakKiB)) + u" + "_s + QString::number(FloodMemoryMiB)
                    + u" MiB"_s,
                verdict(bounded));

    const char16_t *const stages[] = {u"chat lines", u"random bytes", u"largest datagrams", u"empty datagrams"};
    std::int64_t from = figs.startNs;
    for (size_t stage = 0; stage < figs.stageEndNs.size(); ++stage) {
        double gap = -1;
        for (int k = 1; k <= 3; ++k)
            gap = std::max(gap, clients.largestKeepAliveGapS(k, from, figs.stageEndNs[stage]));
        const bool kept = gap >= 0 && gap <= KeepAliveGapLimitS;
        bench::line(u"flood: largest keep-alive gap, "_s + QString::fromUtf16(stages[stage]), seconds(gap),
                    u"≤ "_s + QString::number(KeepAliveGapLimitS) + u" s"_s, verdict(kept));
        bench::figure(u"flood: time, "_s + QString::fromUtf16(stages[stage]),
                      QString::number(double(figs.stageEndNs[stage] - from) / 1e9, 'f', 1) + u" s"_s);
        if (stage == 2)
            bench::figure(u"flood: largest datagrams the window handled"_s,
                          QString::number(figs.stageHandled[2] - figs.stageHandled[1]) + u" of "_s
                              + QString::number(figs.largest));
        from = figs.stageEndNs[stage];
    }

    const double slowest = double(slowestAnswerNs.load()) / 1e9;
    const bool keys = answered == probes && probes > 0 && slowest <= KeyAnswerLimitS;
    bench::line(u"flood: slowest answer to a key press"_s,
                seconds(slowest) + u" ("_s + QString::number(answered.load()) + u" of "_s
                    + QString::number(probes.load()) + u')',
                u"≤ "_s + QString::number(KeyAnswerLimitS) + u" s"_s, verdict(keys));

    // The closing sequence saves the list the flood left.
    const qsizetype entries = list.count();
    const qsizetype characters = list.characters();
    const std::int64_t closeStart = nowNs();
    server.doom->close();
    const double closeS = double(nowNs() - closeStart) / 1e9;
    const QFileInfo saved(QDir(server.folder.path()).filePath(u"chatlog.txt"_s));
    bench::figure(u"flood: list at closing"_s, QString::number(entries) + u" entries, "_s
                      + QString::number(double(characters) / (1 << 20), 'f', 1) + u" Mi characters"_s);
    bench::figure(u"flood: chatlog.txt at closing"_s, bench::mebibytes(double(saved.size()) / 1024));
    bench::line(u"flood: closing, with the save"_s, seconds(closeS),
                u"< "_s + QString::number(CloseLimitS) + u" s"_s, verdict(saved.exists() && closeS < CloseLimitS));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QuietRaise quietRaise;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const PortGroup &ports = processPortGroup(FirstGroup); !ports.found()) {
        std::fprintf(stderr, "bench_relay: %s\n", qUtf8Printable(ports.whyNone()));
        return 2;
    }
    const QStringList args = app.arguments();
    const auto usage = [] {
        std::fprintf(stderr, "usage: bench_relay [--flood SECONDS | --only window|floor|qt|qt-list]\n");
        return 2;
    };
    if (const qsizetype flood = args.indexOf(u"--flood"_s); flood >= 0) {
        bool ok = false;
        const double seconds = args.value(flood + 1).toDouble(&ok);
        if (!ok || seconds <= 0)
            return usage();
        return floodBench(seconds);
    }
    std::optional<Side> only;
    if (const qsizetype at = args.indexOf(u"--only"_s); at >= 0) {
        const QString side = args.value(at + 1);
        if (side == u"window")
            only = Side::Window;
        else if (side == u"floor")
            only = Side::Floor;
        else if (side == u"qt")
            only = Side::Qt;
        else if (side == u"qt-list")
            only = Side::QtList;
        else
            return usage();
    }
    return relayBench(only);
}

#include "bench/relayclients.h"

#include "core/largestdatagram.h"
#include "platform/codepage.h"

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <random>

using namespace Qt::StringLiterals;

namespace relaybench {

namespace {

constexpr std::int64_t Ms = 1'000'000;
constexpr std::int64_t Second = 1'000'000'000;
// Room for a whole burst, so the relay and not the clients' sockets decides
// what is lost.
constexpr int SocketBuffer = 4 << 20;
constexpr auto Largest = std::size_t(LargestDatagram);
constexpr std::size_t ReceiveBuffer = 65536;

// Run and sequence numbers ride in the line as hiragana digits: "ぁ" + d is
// 0x82 0x9F + d in code page 932, for d = 0 to 63.
constexpr unsigned DigitBase = 64;
constexpr unsigned char DigitLead = 0x82;
constexpr unsigned char DigitFirst = 0x9F;
constexpr int SequenceDigits = 4;
constexpr std::size_t DigitBytes = 2 * (1 + SequenceDigits);
// Four digits of six bits count to 16,777,216, well above the 2,097,152 lines allowed here, so a
// sequence number cannot wrap within a run.
constexpr std::size_t LargestRun = std::size_t(1) << 21; // below 64^4
constexpr qsizetype BodyCharacters = 25;

// A line given up on after this long, so a lost one does not stall the window.
constexpr std::int64_t GiveUpNs = 300 * Ms;
constexpr std::int64_t KeepAliveEveryNs = Second;
constexpr std::int64_t TickEveryNs = Second;
constexpr std::int64_t BurstTickNs = 100 * Ms;
constexpr std::int64_t JunkStallNs = 200 * Ms;
// The longest a waiting sender sleeps before it looks at its keep-alives
// and its ticks again, and a junk sender's nap while the relay catches up.
constexpr std::int64_t LongestSleepNs = 10 * Ms;
constexpr std::int64_t JunkNapNs = 20'000;
constexpr std::size_t RoundTripCapacity = std::size_t(1) << 18;

constexpr int FloodLongest = 200; // characters of a whole chat line
constexpr int FloodPoolLines = 1024;
constexpr int JunkLongest = 512;

// take() compares whole datagrams with these bytes, so a relay that words its keep-alive
// differently would have none counted.
const QByteArray ServerKeepAliveBytes = "Hello From No.0";

const QString Names[3] = {u"たろう"_s, u"はなこ"_s, u"じろう"_s};

// Every character full-width, so each body is 50 bytes on the wire.
const QString Phrases[] = {
    u"今日の会議は三時からに変更になりました。よろしくお願いします。"_s,
    u"お昼ごはんは駅前の新しいラーメン屋さんに行きませんか？"_s,
    u"資料の最新版を共有フォルダに置いておきました。確認してください。"_s,
    u"すみません、電車が遅れているので十分ほど遅刻します。"_s,
    u"週末のバーベキューの参加者をまとめています。返事ください！"_s,
    u"プリンターの紙が切れているみたいです。誰か補充できますか？"_s,
    u"明日は朝一番でお客様のところへ直行します。よろしくです。"_s,
    u"了解です！それでは後ほど会議室でお待ちしております。"_s,
};

// What the flood's lines are made of: kana, kanji, full-width signs, ASCII.
const QString FloodCharacters =
    u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
    "アイウエオカキクケコサシスセソタチツテトナニヌネノ日本語会議資料電車遅刻週末参加返事確認最新版"
    "。、！？「」（）＞・ー　abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,!?>"_s;

// Returns a non-blocking socket bound to the loopback port, or -1 with nothing left open.
// Non-blocking matters to the senders: a full buffer makes sendto() fail at once instead of
// holding up the schedule.
int openClient(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &SocketBuffer, sizeof SocketBuffer);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &SocketBuffer, sizeof SocketBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Takes the value at rank q * (n - 1), rounded down: for 200 samples and q = 0.99 that is index
// 197. The vector is reordered but keeps its contents, so it can be asked again for another q. No
// samples give 0.
double percentileUs(std::vector<std::int64_t> &ns, double q)
{
    if (ns.empty())
        return 0;
    const auto at = std::size_t(q * double(ns.size() - 1));
    std::nth_element(ns.begin(), ns.begin() + std::ptrdiff_t(at), ns.end());
    return double(ns[at]) / 1000.0;
}

timespec timespecOf(std::int64_t ns)
{
    return {time_t(ns / Second), long(ns % Second)};
}

// The steady clock is CLOCK_MONOTONIC.
void sleepUntilNs(std::int64_t at)
{
    const timespec until = timespecOf(at);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void sleepNs(std::int64_t ns)
{
    sleepUntilNs(nowNs() + ns);
}

} // namespace

Run::Run(std::size_t capacity, bool echo)
    : echo(echo), sentNs(capacity), state(capacity), atClient2Ns(capacity), backNs(echo ? capacity : 0)
{
}

RelayClients::RelayClients(int clientPortBase, int serverPortBase)
{
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ok_ = wake_ >= 0;
    for (int i = 0; i < 3; ++i) {
        fd_[size_t(i)] = openClient(std::uint16_t(clientPortBase + i));
        serverPort_[size_t(i)] = std::uint16_t(serverPortBase + i);
        keepAlive_[size_t(i)] = cp932::encode(u"Hello From "_s + Names[i] + u'>' + QString::number(i + 1));
        ok_ = ok_ && fd_[size_t(i)] >= 0;
    }
    head_ = cp932::encode(Names[0] + u'>');
    for (const QString &phrase : Phrases) {
        QString body = phrase;
        while (body.size() < BodyCharacters)
            body += phrase;
        const QByteArray bytes = cp932::encode(body.left(BodyCharacters));
        if (bytes.size() == 2 * BodyCharacters)
            bodies_.push_back(bytes);
    }
    // The digits must read back as they were written.
    const QByteArray digits = cp932::encode(QString(QChar(u'ぁ' + DigitBase - 1)));
    ok_ = ok_ && !bodies_.empty() && digits.size() == 2 && uchar(digits[0]) == DigitLead
        && uchar(digits[1]) == DigitFirst + DigitBase - 1;
    if (ok_)
        receiver_ = std::thread([this] { receive(); });
}

RelayClients::~RelayClients()
{
    stop_ = true;
    if (receiver_.joinable())
        receiver_.join();
    for (const int fd : fd_) {
        if (fd >= 0)
            ::close(fd);
    }
    if (wake_ >= 0)
        ::close(wake_);
}

void RelayClients::waitFor(std::int64_t deadlineNs, const std::function<bool()> &ready)
{
    // Said before the last look, so that an arrival after it wakes us.
    senderWaiting_.store(true);
    if (!ready()) {
        const timespec timeout = timespecOf(std::max<std::int64_t>(deadlineNs - nowNs(), 0));
        pollfd fd{wake_, POLLIN, 0};
        if (::ppoll(&fd, 1, &timeout, nullptr) > 0) {
            std::uint64_t count = 0;
            if (::read(wake_, &count, sizeof count) < 0) {
                // Nothing to take: a wake that came after the timeout.
            }
        }
    }
    senderWaiting_.store(false);
}

void RelayClients::wakeSender()
{
    if (!senderWaiting_.exchange(false))
        return;
    const std::uint64_t one = 1;
    if (::write(wake_, &one, sizeof one) < 0) {
        // Cannot fail short of 2^64 - 1 wakes; the sender's timeout stands.
    }
}

// False means the datagram was not sent, for instance because the send buffer is full. Nothing is
// retried here; each caller decides whether to try again or move on.
bool RelayClients::sendBytes(int k, const char *data, std::size_t size)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(serverPort_[size_t(k)]);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::sendto(fd_[size_t(k)], data, size, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to)
        == ssize_t(size);
}

void RelayClients::sendKeepAlivesIfDue()
{
    const std::int64_t now = nowNs();
    if (now < nextKeepAliveNs_)
        return;
    // Counted from now and not from the missed due time, so a caller that comes late sends one
    // round and not several to catch up. Setting nextKeepAliveNs_ to 0 makes the next call send at
    // once.
    nextKeepAliveNs_ = now + KeepAliveEveryNs;
    for (int k = 0; k < 3; ++k)
        sendBytes(k, keepAlive_[size_t(k)].constData(), std::size_t(keepAlive_[size_t(k)].size()));
}

// Builds name, body, run digit and four sequence digits, most significant first. Sequence 70 is 0,
// 0, 1, 6 in base 64, so its bytes are 82 9F, 82 9F, 82 A0, 82 A5. The slot must hold a live run
// and seq must be below its capacity, as neither is checked. On false, sent is unchanged and the
// same seq may be used again.
bool RelayClients::sendLine(int run, std::int64_t seq)
{
    char line[256];
    const QByteArray &body = bodies_[std::size_t(seq) % bodies_.size()];
    std::size_t n = 0;
    std::memcpy(line + n, head_.constData(), std::size_t(head_.size()));
    n += std::size_t(head_.size());
    std::memcpy(line + n, body.constData(), std::size_t(body.size()));
    n += std::size_t(body.size());
    auto digit = [&](unsigned d) {
        line[n++] = char(DigitLead);
        line[n++] = char(DigitFirst + d);
    };
    digit(unsigned(run));
    for (int i = SequenceDigits - 1; i >= 0; --i)
        digit(unsigned(seq >> (6 * i)) % DigitBase);
    Run &r = *runs_[size_t(run)].load(std::memory_order_relaxed);
    // Stored before sending, because the line can come back on the receiver thread before sendto()
    // has returned.
    r.sentNs[std::size_t(seq)].store(nowNs(), std::memory_order_release);
    if (!sendBytes(0, line, n))
        return false;
    r.sent.fetch_add(1, std::memory_order_relaxed);
    return true;
}

std::pair<Run &, int> RelayClients::newRun(std::size_t capacity, bool echo)
{
    const int index = nextRun_++ % Runs;
    runs_[size_t(index)].store(nullptr);
    // A late line of the run that held this slot may still be in flight.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ownRuns_[size_t(index)] = std::make_unique<Run>(capacity, echo);
    runs_[size_t(index)].store(ownRuns_[size_t(index)].get(), std::memory_order_release);
    return {*ownRuns_[size_t(index)], index};
}

// Frees the run's memory, so figures() must have been taken before. A run that is in no slot is
// left alone.
void RelayClients::retire(const Run &run)
{
    for (int i = 0; i < Runs; ++i) {
        if (ownRuns_[size_t(i)].get() != &run)
            continue;
        runs_[size_t(i)].store(nullptr);
        // The receiver holds a run for the moment of one arrival at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ownRuns_[size_t(i)].reset();
    }
}

void RelayClients::receive()
{
    std::vector<unsigned char> buffer(ReceiveBuffer);
    pollfd fds[3];
    for (int k = 0; k < 3; ++k)
        fds[k] = {fd_[size_t(k)], POLLIN, 0};
    while (!stop_.load(std::memory_order_relaxed)) {
        if (::poll(fds, 3, 20) <= 0)
            continue;
        for (int k = 0; k < 3; ++k) {
            if (!(fds[k].revents & POLLIN))
                continue;
            // Each socket is emptied before the next is looked at, and every datagram gets its own
            // arrival time. An empty datagram returns 0, not an error, so it does not end the
            // loop; take() discards it by its size.
            for (;;) {
                const ssize_t got = ::recv(fd_[size_t(k)], buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (got < 0)
                    break;
                take(k, buffer.data(), std::size_t(got), nowNs());
            }
        }
    }
}

void RelayClients::take(int k, const unsigned char *data, std::size_t size, std::int64_t at)
{
    if (size == std::size_t(ServerKeepAliveBytes.size())
        && std::memcmp(data, ServerKeepAliveBytes.constData(), size) == 0) {
        const std::lock_guard lock(keepAliveLock_);
        keepAliveNs_[size_t(k)].push_back(at);
        return;
    }
    if (size != std::size_t(head_.size()) + 2 * BodyCharacters + DigitBytes
        || std::memcmp(data, head_.constData(), std::size_t(head_.size())) != 0) {
        return;
    }
    const unsigned char *p = data + size - DigitBytes;
    std::int64_t number = 0;
    int run = -1;
    for (int i = 0; i <= SequenceDigits; ++i, p += 2) {
        if (p[0] != DigitLead || p[1] < DigitFirst || p[1] >= DigitFirst + DigitBase)
            return;
        const unsigned d = p[1] - DigitFirst;
        if (i == 0)
            run = int(d);
        else
            number = number * DigitBase + d;
    }
    if (run >= Runs)
        return;
    Run *r = runs_[size_t(run)].load(std::memory_order_acquire);
    if (!r || std::size_t(number) >= r->state.size())
        return;
    if (k == 0) {
        // Only an echo run's lines come back to their sender.
        const std::size_t i = std::size_t(number);
        if (!r->echo || (r->state[i].load() & 8))
            return;
        r->backNs[i].store(at, std::memory_order_relaxed);
        if (!(r->state[i].fetch_or(8) & 8)) {
            r->back.fetch_add(1, std::memory_order_relaxed);
            wakeSender();
        }
        return;
    }
    const std::uint8_t bit = k == 1 ? 1 : 2;
    // The time goes first, so whoever sees the bit sees the time.
    if (k == 1 && !(r->state[std::size_t(number)].load() & bit))
        r->atClient2Ns[std::size_t(number)].store(at, std::memory_order_relaxed);
    const std::uint8_t old = r->state[std::size_t(number)].fetch_or(bit);
    if (old & bit)
        return;
    if (k == 1) {
        r->atClient2.fetch_add(1, std::memory_order_relaxed);
        if (r->echo)
            sendBytes(1, reinterpret_cast<const char *>(data), size);
    } else {
        r->atClient3.fetch_add(1, std::memory_order_relaxed);
    }
    r->lastArrivalNs.store(at, std::memory_order_relaxed);
    if (((old | bit) & 3) == 3 && !(old & 4)) {
        r->completed.fetch_add(1, std::memory_order_relaxed);
        // An echo run's sender waits for the line to come back instead.
        if (!r->echo)
            wakeSender();
    }
}

// Waits for stragglers until every line is accounted for, nothing new has come for quietNs, or
// maxNs is over. The quiet time starts at endNs if no line arrived after it, so endNs must be set
// first. Keep-alives go on meanwhile.
void RelayClients::settle(Run &run, std::int64_t quietNs, std::int64_t maxNs)
{
    const std::int64_t until = nowNs() + maxNs;
    for (;;) {
        sendKeepAlivesIfDue();
        const std::int64_t now = nowNs();
        const std::int64_t last = std::max(run.lastArrivalNs.load(), run.endNs);
        if (run.completed + run.abandoned >= run.sent || now - last > quietNs || now > until)
            return;
        sleepNs(5 * Ms);
    }
}

// Clients are numbered 1 to 3 here, unlike the indices elsewhere. The result is a copy, since the
// receiver goes on appending to the original.
std::vector<std::int64_t> RelayClients::keepAlives(int k) const
{
    const std::lock_guard lock(keepAliveLock_);
    return keepAliveNs_[size_t(k - 1)];
}

// Returns -1 if the client has never heard a keep-alive. For a span from 0 to 10 s with
// keep-alives at 1, 2, 9.5 and 10.5 s, the points are 0, 1, 2, 9.5 and 10.5, and the gap is 7.5 s.
double RelayClients::largestKeepAliveGapS(int k, std::int64_t from, std::int64_t to) const
{
    const std::vector<std::int64_t> times = keepAlives(k);
    if (times.empty())
        return -1;
    // The span's start, the keep-alives in it, and the first after it; none
    // after it yet counts as a gap up to now.
    std::vector<std::int64_t> points{from};
    for (const std::int64_t t : times) {
        if (t > from)
            points.push_back(t);
        if (t > to)
            break;
    }
    if (points.back() <= to)
        points.push_back(std::max(to, nowNs()));
    std::int64_t gap = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        gap = std::max(gap, points[i] - points[i - 1]);
    return double(gap) / double(Second);
}

// Reduces a settled run to its numbers. Lines given up on count as lost, latency is from sending
// to arrival at client 2, and the span reaches to the last arrival, so a relay that is still
// working off its queue does not look faster than it is.
RunFigures RelayClients::figures(const Run &run) const
{
    RunFigures f;
    f.sent = run.sent;
    f.delivered = run.completed;
    f.lost = run.sent - run.completed;
    f.startNs = run.startNs;
    f.endNs = std::max(run.endNs, run.lastArrivalNs.load());
    const std::int64_t span = f.endNs - f.startNs;
    f.linesPerSecond = span > 0 ? double(f.delivered) * double(Second) / double(span) : 0;
    std::vector<std::int64_t> latency;
    latency.reserve(std::size_t(run.atClient2));
    for (std::int64_t i = 0; i < run.sent; ++i) {
        if (run.state[std::size_t(i)].load() & 1)
            latency.push_back(run.atClient2Ns[std::size_t(i)].load() - run.sentNs[std::size_t(i)].load());
    }
    f.p50Us = percentileUs(latency, 0.50);
    f.p99Us = percentileUs(latency, 0.99);
    double gap = -1;
    // The worst gap of the three clients; -1 remains only if none of them heard a keep-alive.
    for (int k = 1; k <= 3; ++k)
        gap = std::max(gap, largestKeepAliveGapS(k, f.startNs, f.endNs));
    f.keepAliveGapS = gap;
    return f;
}

// The keep-alives go first, so that a relay which aims at whoever it last heard from knows all
// three clients. One line that reaches both receivers is enough for true; 20 merely end the loop
// early. The run has room for 4096, above the limit of 4000.
bool RelayClients::handshake()
{
    nextKeepAliveNs_ = 0;
    sendKeepAlivesIfDue();
    // Lines until both receivers hear them: the relay is up and aimed.
    auto [run, index] = newRun(4096);
    run.startNs = nowNs();
    std::int64_t seq = 0;
    const std::int64_t until = nowNs() + 5 * Second;
    while (run.completed < 20 && nowNs() < until && seq < 4000) {
        sendKeepAlivesIfDue();
        if (sendLine(index, seq))
            ++seq;
        sleepNs(5 * Ms);
    }
    run.endNs = nowNs();
    settle(run, 200 * Ms, Second);
    const bool through = run.completed > 0;
    retire(run);
    return through;
}

// One line every 1/rate seconds, on a fixed schedule.
RunFigures RelayClients::paced(int rate, double seconds)
{
    const auto count = std::int64_t(seconds * rate);
    auto [run, index] = newRun(std::size_t(count) + 1);
    const std::int64_t interval = Second / rate;
    run.startNs = nowNs();
    for (std::int64_t seq = 0; seq < count; ++seq) {
        sleepUntilNs(run.startNs + seq * interval);
        sendKeepAlivesIfDue();
        sendLine(index, seq);
    }
    run.endNs = nowNs();
    settle(run, 500 * Ms, 3 * Second);
    RunFigures f = figures(run);
    f.lost = count - run.completed;
    retire(run);
    return f;
}

RelayFigures RelayClients::measure(const Plan &plan, const std::function<void()> &duringBurst)
{
    std::int64_t nextTick = 0;
    const auto tick = [&] {
        if (!duringBurst)
            return;
        const std::int64_t now = nowNs();
        if (now < nextTick)
            return;
        nextTick = now + BurstTickNs;
        duringBurst();
    };
    RelayFigures figs;
    if (!ok_ || !handshake())
        return figs;
    figs.ready = true;

    {
        // Flat out: as fast as client 1's socket takes them.
        auto [run, index] = newRun(LargestRun);
        run.startNs = nowNs();
        const std::int64_t until = run.startNs + std::int64_t(plan.flatOutSeconds * double(Second));
        std::int64_t seq = 0;
        while (nowNs() < until && seq + 64 < std::int64_t(LargestRun)) {
            for (int b = 0; b < 64; ++b) {
                if (sendLine(index, seq))
                    ++seq;
            }
            sendKeepAlivesIfDue();
            tick();
        }
        run.endNs = nowNs();
        settle(run, 300 * Ms, 3 * Second);
        figs.flatOut = figures(run);
        retire(run);
    }
    sleepNs(300 * Ms);

    {
        // A window of lines in flight: a new one when one has reached both.
        const std::size_t capacity = LargestRun / 2;
        auto [run, index] = newRun(capacity);
        std::deque<std::int64_t> outstanding;
        run.startNs = nowNs();
        const std::int64_t until = run.startNs + std::int64_t(plan.windowSeconds * double(Second));
        std::int64_t seq = 0;
        for (std::int64_t now = run.startNs; now < until && seq < std::int64_t(capacity); now = nowNs()) {
            while (!outstanding.empty()) {
                const std::size_t front = std::size_t(outstanding.front());
                if ((run.state[front].load() & 3) == 3) {
                    outstanding.pop_front();
                } else if (now - run.sentNs[front].load() > GiveUpNs) {
                    if ((run.state[front].fetch_or(4) & 3) != 3)
                        run.abandoned.fetch_add(1);
                    outstanding.pop_front();
                } else {
                    break;
                }
            }
            if (run.sent - run.completed - run.abandoned < plan.window) {
                if (sendLine(index, seq)) {
                    outstanding.push_back(seq);
                    ++seq;
                }
            } else {
                sendKeepAlivesIfDue();
                tick();
                // Asleep until a line has reached both or the oldest is due
                // to be given up.
                const std::int64_t seen = run.completed;
                const std::int64_t giveUp = run.sentNs[std::size_t(outstanding.front())].load() + GiveUpNs + 1;
                waitFor(std::min({giveUp, now + LongestSleepNs, until}), [&] { return run.completed != seen; });
            }
        }
        run.endNs = nowNs();
        settle(run, 300 * Ms, 3 * Second);
        figs.window = figures(run);
        retire(run);
    }
    sleepNs(300 * Ms);

    figs.paced = paced(plan.pacedRate, plan.pacedSeconds);
    sleepNs(300 * Ms);
    figs.slow = paced(plan.slowRate, plan.slowSeconds);
    sleepNs(300 * Ms);
    figs.roundTrip = roundTrip(plan.roundTripSeconds);
    return figs;
}

// A line from client 1, answered by client 2 as it comes (the receiver
// sends it back), the next as soon as the answer is back at client 1.
RunFigures RelayClients::roundTrip(double seconds)
{
    auto [run, index] = newRun(RoundTripCapacity, true);
    run.startNs = nowNs();
    const std::int64_t until = run.startNs + std::int64_t(seconds * double(Second));
    std::int64_t seq = 0;
    for (std::int64_t now = run.startNs; now < until && seq < std::int64_t(RoundTripCapacity); now = nowNs()) {
        sendKeepAlivesIfDue();
        if (!sendLine(index, seq))
            continue;
        const std::size_t i = std::size_t(seq++);
        const auto back = [&] { return (run.state[i].load() & 8) != 0; };
        const std::int64_t giveUp = run.sentNs[i].load() + GiveUpNs;
        for (std::int64_t t = nowNs(); !back() && t < giveUp; t = nowNs())
            waitFor(std::min(giveUp, t + LongestSleepNs), back);
    }
    run.endNs = nowNs();
    settle(run, 300 * Ms, Second);
    RunFigures f;
    f.sent = run.sent;
    f.delivered = run.back;
    f.lost = f.sent - f.delivered;
    f.startNs = run.startNs;
    f.endNs = run.endNs;
    const std::int64_t span = f.endNs - f.startNs;
    f.linesPerSecond = span > 0 ? double(f.delivered) * double(Second) / double(span) : 0;
    std::vector<std::int64_t> latency;
    latency.reserve(std::size_t(f.delivered));
    for (std::int64_t i = 0; i < run.sent; ++i) {
        if (run.state[std::size_t(i)].load() & 8)
            latency.push_back(run.backNs[std::size_t(i)].load() - run.sentNs[std::size_t(i)].load());
    }
    f.p50Us = percentileUs(latency, 0.50);
    f.p99Us = percentileUs(latency, 0.99);
    retire(run);
    return f;
}

std::int64_t RelayClients::paceJunk(int count, int window, const std::function<std::size_t(unsigned char *)> &make,
                                    const std::function<std::int64_t()> &handled,
                                    const std::function<void()> &tick)
{
    std::vector<unsigned char> buffer(Largest);
    std::int64_t sent = 0;
    const std::int64_t base = handled();
    std::int64_t nextTick = nowNs() + TickEveryNs;
    std::int64_t lastProgress = nowNs();
    std::int64_t seen = 0;
    while (sent < count) {
        const std::int64_t now = nowNs();
        if (now >= nextTick) {
            nextTick = now + TickEveryNs;
            tick();
        }
        sendKeepAlivesIfDue();
        const std::int64_t done = handled() - base;
        if (done != seen) {
            seen = done;
            lastProgress = now;
        }
        // A datagram the relay never saw must not stall the rest.
        if (sent - done < window || now - lastProgress > JunkStallNs) {
            const std::size_t size = make(buffer.data());
            if (sendBytes(0, reinterpret_cast<const char *>(buffer.data()), size)) {
                ++sent;
                lastProgress = now;
            }
        } else {
            sleepNs(JunkNapNs);
        }
    }
    return sent;
}

RelayClients::FloodFigures RelayClients::flood(const FloodPlan &plan, const std::function<std::int64_t()> &handled,
                                               const std::function<void()> &everySecond)
{
    FloodFigures figs;
    if (!ok_)
        return figs;
    nextKeepAliveNs_ = 0;
    sendKeepAlivesIfDue();
    sleepNs(200 * Ms);

    std::mt19937 random(20260305);
    // A pool of lines per client, so that sending costs no encoding.
    std::array<std::vector<QByteArray>, 3> pool;
    for (int k = 0; k < 3; ++k) {
        const QString head = Names[k] + u'>';
        for (int i = 0; i < FloodPoolLines; ++i) {
            const int length = std::uniform_int_distribution<int>(1, FloodLongest - int(head.size()))(random);
            QString text = head;
            for (int c = 0; c < length; ++c)
                text += FloodCharacters.at(
                    std::uniform_int_distribution<qsizetype>(0, FloodCharacters.size() - 1)(random));
            pool[size_t(k)].push_back(cp932::encode(text));
        }
    }

    figs.startNs = nowNs();
    std::int64_t nextTick = figs.startNs + TickEveryNs;
    const std::int64_t until = figs.startNs + std::int64_t(plan.lineSeconds * double(Second));
    for (std::int64_t i = 0;; ++i) {
        const std::int64_t now = nowNs();
        if (now >= until)
            break;
        if (now >= nextTick) {
            nextTick = now + TickEveryNs;
            everySecond();
        }
        sendKeepAlivesIfDue();
        for (int k = 0; k < 3; ++k) {
            const QByteArray &line = pool[size_t(k)][std::size_t(i) % FloodPoolLines];
            if (sendBytes(k, line.constData(), std::size_t(line.size())))
                ++figs.lines;
        }
    }

    figs.stageEndNs[0] = nowNs();
    figs.stageHandled[0] = handled();
    std::uniform_int_distribution<int> byte(0, 255);
    figs.random = paceJunk(
        plan.randomDatagrams, 32,
        [&](unsigned char *out) {
            const auto size = std::size_t(std::uniform_int_distribution<int>(1, JunkLongest)(random));
            for (std::size_t i = 0; i < size; ++i)
                out[i] = static_cast<unsigned char>(byte(random));
            return size;
        },
        handled, everySecond);
    figs.stageEndNs[1] = nowNs();
    figs.stageHandled[1] = handled();
    // ASCII and half-width katakana, led by a number of its own: no two alike.
    std::uniform_int_distribution<int> single(0, (0x7E - 0x20 + 1) + (0xDF - 0xA1 + 1) - 1);
    std::int64_t largestMade = 0;
    figs.largest = paceJunk(
        plan.largestDatagrams, 4,
        [&](unsigned char *out) {
            const int head = std::snprintf(reinterpret_cast<char *>(out), 32, "%lld>", (long long)largestMade++);
            for (std::size_t i = std::size_t(std::max(head, 0)); i < Largest; ++i) {
                const int c = single(random);
                out[i] = static_cast<unsigned char>(c <= 0x7E - 0x20 ? 0x20 + c : 0xA1 + c - (0x7E - 0x20 + 1));
            }
            return Largest;
        },
        handled, everySecond);
    figs.stageEndNs[2] = nowNs();
    figs.stageHandled[2] = handled();
    figs.empty = paceJunk(
        plan.emptyDatagrams, 32, [](unsigned char *) { return std::size_t(0); }, handled, everySecond);
    figs.stageEndNs[3] = figs.endNs = nowNs();
    figs.stageHandled[3] = handled();
    return figs;
}

} // namespace relaybench

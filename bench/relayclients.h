#pragma once

#include <QByteArray>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Three plain UDP clients on 127.0.0.1 that drive a relay from another
// thread: client 1 sends chat lines to the relay's first port, clients 2 and 3
// take what the relay passes on. A receiver thread of its own stamps every
// arrival with the same steady clock the sender uses. Where the sender waits
// for the relay, it sleeps: it shares the machine with the relay.
namespace relaybench {

using Clock = std::chrono::steady_clock;

inline std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// One measured run of lines. Lines carry their run and sequence number, so a
// late arrival from an earlier run is never counted in a later one.
// In an echo run client 2 sends each line back at once, and the relay
// passes it on to client 1 too.
struct Run
{
    explicit Run(std::size_t capacity, bool echo = false);

    const bool echo;
    std::vector<std::atomic<std::int64_t>> sentNs;
    // Bit 0: reached client 2, bit 1: client 3, bit 2: given up by the
    // sender, bit 3: back at client 1.
    std::vector<std::atomic<std::uint8_t>> state;
    std::vector<std::atomic<std::int64_t>> atClient2Ns; // stored before bit 0
    std::vector<std::atomic<std::int64_t>> backNs;      // stored before bit 3, echo runs only
    std::atomic<std::int64_t> sent{0};
    std::atomic<std::int64_t> completed{0}; // reached both
    std::atomic<std::int64_t> abandoned{0};
    std::atomic<std::int64_t> atClient2{0};
    std::atomic<std::int64_t> atClient3{0};
    std::atomic<std::int64_t> back{0};
    std::atomic<std::int64_t> lastArrivalNs{0};
    std::int64_t startNs = 0;
    std::int64_t endNs = 0; // last send
};

struct RunFigures
{
    double linesPerSecond = 0; // lines that reached both clients 2 and 3
    std::int64_t sent = 0;
    std::int64_t delivered = 0; // reached both
    std::int64_t lost = 0;      // missed client 2 or client 3
    double p50Us = 0;           // from client 1 to client 2; the round trip's back to client 1
    double p99Us = 0;
    double keepAliveGapS = 0; // largest gap seen at any client during the run
    std::int64_t startNs = 0;
    std::int64_t endNs = 0;
};

struct RelayFigures
{
    bool ready = false; // lines made it through before the runs
    RunFigures flatOut;
    RunFigures window;
    RunFigures paced; // for losses
    RunFigures slow;  // for latency, the relay otherwise idle
    // One line at a time to client 2 and back, through the relay twice; its
    // rate is round trips a second, its losses lines that did not come back.
    RunFigures roundTrip;
};

// One round: flat out, a window of lines in flight, two fixed rates, then
// round trips.
struct Plan
{
    double flatOutSeconds = 1.5;
    int window = 16;
    double windowSeconds = 1.5;
    int pacedRate = 1000;
    double pacedSeconds = 2;
    int slowRate = 100;
    double slowSeconds = 3;
    double roundTripSeconds = 1;
};

class RelayClients
{
public:
    // Client k binds clientPortBase + k - 1 and talks to serverPortBase + k - 1.
    RelayClients(int clientPortBase, int serverPortBase);
    ~RelayClients();
    RelayClients(const RelayClients &) = delete;
    RelayClients &operator=(const RelayClients &) = delete;

    bool ok() const { return ok_; }

    // Runs the plan against the relay; blocks, so call it off the relay's
    // thread. `duringBurst`, when set, runs on this thread about every
    // 100 ms of the flat-out and in-flight runs.
    RelayFigures measure(const Plan &plan, const std::function<void()> &duringBurst = {});

    // Flood: first all three clients send chat lines of up to 200
    // characters as fast as they can; then client 1 sends the junk: random
    // bytes, distinct datagrams of the largest size (single-byte text, so
    // each one is as many characters as bytes), empty ones. The junk is paced by
    // `handled` (arrivals the relay has dealt with) so that it reaches the
    // relay's handler instead of overflowing its socket. `everySecond` runs
    // on the sending thread about once a second throughout.
    struct FloodPlan
    {
        double lineSeconds = 60;
        int randomDatagrams = 100000;
        int largestDatagrams = 3000;
        int emptyDatagrams = 1000;
    };
    struct FloodFigures
    {
        std::int64_t lines = 0;
        std::int64_t random = 0;
        std::int64_t largest = 0;
        std::int64_t empty = 0;
        std::int64_t startNs = 0;
        // Ends of the stages: lines, random bytes, largest, empty.
        std::array<std::int64_t, 4> stageEndNs{};
        // What the relay had handled by then.
        std::array<std::int64_t, 4> stageHandled{};
        std::int64_t endNs = 0;
    };
    FloodFigures flood(const FloodPlan &plan, const std::function<std::int64_t()> &handled,
                       const std::function<void()> &everySecond);

    // Times at which "Hello From No.0" reached client k (1 to 3), in ns.
    std::vector<std::int64_t> keepAlives(int k) const;
    // The largest gap between keep-alives at client k within [from, to], the
    // first one counted from `from`, the last up to the next keep-alive.
    double largestKeepAliveGapS(int k, std::int64_t from, std::int64_t to) const;

private:
    bool handshake();
    void sendKeepAlivesIfDue();
    bool sendLine(int run, std::int64_t seq);
    bool sendBytes(int k, const char *data, std::size_t size);
    // A fresh run and the number its lines carry.
    std::pair<Run &, int> newRun(std::size_t capacity, bool echo = false);
    // Frees a run once its figures are taken.
    void retire(const Run &run);
    void settle(Run &run, std::int64_t quietNs, std::int64_t maxNs);
    RunFigures figures(const Run &run) const;
    RunFigures paced(int rate, double seconds);
    RunFigures roundTrip(double seconds);
    // Sleeps until `ready` holds, the receiver wakes it or `deadlineNs`
    // passes, whichever is first; the caller checks again.
    void waitFor(std::int64_t deadlineNs, const std::function<bool()> &ready);
    // On the receiver's thread: wakes a sender asleep in waitFor.
    void wakeSender();
    // Sends `count` datagrams that `make` writes into a buffer, keeping at
    // most `window` of them ahead of what the relay has handled.
    std::int64_t paceJunk(int count, int window, const std::function<std::size_t(unsigned char *)> &make,
                          const std::function<std::int64_t()> &handled, const std::function<void()> &tick);
    void receive();
    void take(int k, const unsigned char *data, std::size_t size, std::int64_t at);

    bool ok_ = false;
    std::array<int, 3> fd_{-1, -1, -1};
    std::array<std::uint16_t, 3> serverPort_{};
    std::array<QByteArray, 3> keepAlive_;
    std::int64_t nextKeepAliveNs_ = 0;

    std::vector<QByteArray> bodies_; // line texts without run and sequence digits
    QByteArray head_;                // client 1's name and ">"

    static constexpr int Runs = 32;
    std::array<std::unique_ptr<Run>, Runs> ownRuns_;
    std::array<std::atomic<Run *>, Runs> runs_{};
    int nextRun_ = 0;

    int wake_ = -1; // an eventfd
    std::atomic<bool> senderWaiting_{false};
    std::thread receiver_;
    std::atomic<bool> stop_{false};
    mutable std::array<std::vector<std::int64_t>, 3> keepAliveNs_;
    mutable std::mutex keepAliveLock_;
};

} // namespace relaybench

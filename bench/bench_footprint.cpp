// The footprint of the chat window beside a minimal Qt window (a list and a
// line edit of the same size): peak memory, idle CPU use, and the time from
// process start to the first paint. Each case runs in a fresh child process
// (this program started again with a case name), so that peaks do not mix.

#include "bench/chatlines.h"
#include "bench/report.h"
#include "bench/window.h"
#include "core/twips.h"
#include "support/memory.h"
#include "support/portgroup.h"
#include "files/chatlog.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <ctime>
#include <map>
#include <optional>

using namespace std::chrono_literals;

namespace {

// The chat window's own sockets on loopback, in a free port group looked for
// from this one on.
constexpr qint16 FirstGroup = 6;
constexpr qsizetype FullList = 32767;
constexpr int Runs = 9;
constexpr int IdleMs = 5000;
// The window stays up this long before its peak is read, so that what a
// shown window does in its first moments is counted.
constexpr int SettleMs = 300;
// The chat window's folded size, for the minimal window too.
constexpr int WindowWidthTwips = 12000;
constexpr int WindowHeightTwips = 1500;

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

qint64 cpuNs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval &tv) { return qint64(tv.tv_sec) * 1'000'000'000 + qint64(tv.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A child: builds one window, shows it, and prints what it measured.
int child(const QString &kind, const QString &folder, qint64 mainNs)
{
    const bool chat = kind.startsWith(u"chat");
    const bool idle = kind.endsWith(u"idle");

    std::optional<SessionWindow> chatWindow;
    std::unique_ptr<QWidget> minimal;
    QAbstractItemView *list = nullptr;
    if (chat) {
        const PortGroup &ports = processPortGroup(FirstGroup);
        if (!ports.found())
            bench::fail(qPrintable(ports.whyNone()));
        chatWindow.emplace(bench::serverWindow(folder, ports.group()));
        chatWindow->room().Starter();
        list = List1(*chatWindow->doom);
    } else {
        minimal = std::make_unique<QWidget>();
        minimal->resize(twipsToPixels(WindowWidthTwips), twipsToPixels(WindowHeightTwips));
        auto *edit = new QLineEdit(minimal.get());
        edit->setGeometry(0, 0, minimal->width(), 20);
        auto *items = new QListWidget(minimal.get());
        items->setGeometry(0, 20, minimal->width(), minimal->height() - 20);
        list = items;
    }
    // The first paint that shows the list's rows, or of an empty list its
    // first paint.
    EventCount watch(list->viewport(), QEvent::Paint);
    const auto *rows = new bench::RowPaints(list);
    if (chat)
        chatWindow->doom->show();
    else
        minimal->show();
    bench::waitForRows(watch, *rows, list->model()->rowCount() == 0);
    const qint64 paintedNs = monotonicNs();

    runEventLoop(SettleMs);
    double cpuPercent = -1;
    int ticks = 0;
    if (chat)
        QObject::connect(Timer1(*chatWindow->doom), &QTimer::timeout, [&ticks] { ++ticks; });
    if (idle) {
        const qint64 cpu0 = cpuNs();
        const qint64 wall0 = monotonicNs();
        runEventLoop(IdleMs);
        cpuPercent = 100.0 * double(cpuNs() - cpu0) / double(monotonicNs() - wall0);
    }
    if (chat && idle && ticks < IdleMs / 1000 - 1)
        bench::fail("the keep-alive timer did not run");
    if (chat && chatWindow->room().list().count() != (kind == u"chat-full" ? FullList : 0))
        bench::fail("the chat window does not hold the list it was given");
    // A port of the group that could not be taken, say.
    if (chat && !toldUser(*chatWindow->doom).isEmpty())
        std::fprintf(stderr, "bench: %s\n", qUtf8Printable(toldUser(*chatWindow->doom).join(u"; ")));

    std::printf("painted %lld\nmain %lld\npeak %lld\ncpu %f\n", (long long)paintedNs, (long long)mainNs,
                (long long)processMemory().peakKiB, cpuPercent);
    return 0;
}

struct Result
{
    qint64 startToPaint = 0; // from just before the process was started
    qint64 mainToPaint = 0;
    qint64 peak = 0;
    double cpu = 0;
};

Result runChild(const QString &kind, const QString &folder)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 started = monotonicNs();
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), kind, folder});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "bench: the %s case failed (%s)\n", qUtf8Printable(kind),
                     qUtf8Printable(process.errorString()));
        std::exit(3);
    }
    std::map<QByteArray, QByteArray> values;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            values[line.left(space)] = line.mid(space + 1);
    }
    bench::forgetRun(folder);
    const qint64 painted = values["painted"].toLongLong();
    return {painted - started, painted - values["main"].toLongLong(), values["peak"].toLongLong(),
            values["cpu"].toDouble()};
}

template <typename Field>
double medianOf(const std::vector<Result> &results, Field field)
{
    std::vector<double> values;
    for (const Result &r : results)
        values.push_back(double(field(r)));
    return bench::median(std::move(values));
}

// The median of the ratios of runs made side by side.
template <typename Field>
double medianRatio(const std::vector<Result> &a, const std::vector<Result> &b, Field field)
{
    std::vector<double> values;
    for (size_t i = 0; i < a.size(); ++i)
        values.push_back(double(field(a[i])) / double(field(b[i])));
    return bench::median(std::move(values));
}

} // namespace

int main(int argc, char *argv[])
{
    const qint64 mainNs = monotonicNs();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(bench::quietQt);
    if (argc == 4 && qstrcmp(argv[1], "--case") == 0) {
        QApplication app(argc, argv);
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), mainNs);
    }

    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    if (!root.isValid())
        bench::fail("no temporary folder");
    const QString empty = root.filePath(QStringLiteral("empty"));
    const QString full = root.filePath(QStringLiteral("full"));
    QDir().mkpath(empty);
    QDir().mkpath(full);
    const QStringList lines = chatLines(int(FullList));
    if (ChatLog(full).save(FullList, [&lines](qsizetype i) { return lines[i]; }).listAt.isEmpty())
        bench::fail("cannot write the chat log");

    // One warm-up of each, so that both start from a warm file cache; then
    // the two alternate.
    runChild(QStringLiteral("minimal"), empty);
    runChild(QStringLiteral("chat"), empty);
    runChild(QStringLiteral("chat-full"), full);
    std::vector<Result> minimal, chat, chatFull;
    for (int run = 0; run < Runs; ++run) {
        minimal.push_back(runChild(QStringLiteral("minimal"), empty));
        chat.push_back(runChild(QStringLiteral("chat"), empty));
        chatFull.push_back(runChild(QStringLiteral("chat-full"), full));
    }
    const Result minimalIdle = runChild(QStringLiteral("minimal-idle"), empty);
    const Result chatIdle = runChild(QStringLiteral("chat-idle"), empty);

    const auto peak = [](const Result &r) { return r.peak; };
    const auto start = [](const Result &r) { return r.startToPaint; };
    const auto fromMain = [](const Result &r) { return r.mainToPaint; };

    const double minimalPeak = medianOf(minimal, peak);
    const double chatPeak = medianOf(chat, peak);
    const double fullPeak = medianOf(chatFull, peak);
    bench::figure(QStringLiteral("peak memory, minimal window (list and line edit)"), bench::mebibytes(minimalPeak));
    bench::figure(QStringLiteral("peak memory, idle chat window"), bench::mebibytes(chatPeak));
    bench::figure(QStringLiteral("peak memory, chat window holding 32,767 entries"), bench::mebibytes(fullPeak));
    bench::atMost(QStringLiteral("peak memory, idle chat / minimal"), medianRatio(chat, minimal, peak), 1.5);
    bench::atMost(QStringLiteral("peak memory, chat holding 32,767 / minimal"), medianRatio(chatFull, minimal, peak),
                  2);

    bench::figure(QStringLiteral("CPU, idle minimal window (5 s)"), QString::number(minimalIdle.cpu, 'f', 3) + u'%');
    bench::line(QStringLiteral("CPU, idle chat window with its keep-alive (5 s)"),
                QString::number(chatIdle.cpu, 'f', 3) + QStringLiteral("% of one core"), QStringLiteral("< 1%"),
                chatIdle.cpu < 1 ? QStringLiteral("PASS") : QStringLiteral("FAIL"));

    const double minimalStart = medianOf(minimal, start);
    const double chatStart = medianOf(chat, start);
    bench::figure(QStringLiteral("process start to first paint, minimal window"), bench::duration(minimalStart));
    bench::figure(QStringLiteral("process start to first paint, chat window"), bench::duration(chatStart));
    bench::figure(QStringLiteral("process start to first paint, chat window holding 32,767 entries"),
                  bench::duration(medianOf(chatFull, start)));
    bench::figure(QStringLiteral("main() to first paint, minimal window"), bench::duration(medianOf(minimal, fromMain)));
    bench::figure(QStringLiteral("main() to first paint, chat window"), bench::duration(medianOf(chat, fromMain)));
    bench::atMost(QStringLiteral("start to first paint, chat / minimal"), medianRatio(chat, minimal, start), 1.5);
    return 0;
}

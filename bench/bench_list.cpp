// The message list: save and restore of the chat log beside a plain parse of
// the same file, the first paint of a window holding the list, and the cost
// of one ListAdd in a shown window.

#include "bench/chatlines.h"
#include "bench/report.h"
#include "bench/window.h"
#include "platform/programfont.h"
#include "platform/programstyle.h"
#include "files/chatlog.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <cstring>
#include <map>


namespace {

constexpr int Runs = 9;
constexpr std::array<qsizetype, 3> LogSizes{1024, 8192, 32767};
constexpr std::array<qsizetype, 4> PaintSizes{0, 1024, 8192, 32767};
constexpr std::array<qsizetype, 3> AddSizes{0, 8192, 32767};
// Per repetition and size: this many ListAdd calls, or fewer once the budget
// is spent.
constexpr int AddCalls = 50;
constexpr qint64 AddBudgetNs = 500'000'000;

QString entries(qsizetype n)
{
    return QLocale(QLocale::English).toString(n) + (n == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries"));
}

// The baseline: the file read whole, split into records and decoded, with
// none of the list behind it.
std::vector<QString> plainParse(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        bench::fail("cannot read the chat log");
    const QByteArray bytes = file.readAll();
    file.close();

    std::vector<QString> out;
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    while (p < end) {
        const char *eol = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *next = eol ? eol + 1 : end;
        QByteArrayView record(p, (eol ? eol : end) - p);
        if (record.endsWith('\r'))
            record.chop(1);
        if (record.startsWith('"'))
            record = record.sliced(1);
        if (record.endsWith('"'))
            record.chop(1);
        out.push_back(cp932::decode(record));
        p = next;
    }
    return out;
}

// A program folder for each size, holding a chat log of that many entries
// (none for the empty one).
struct Folders
{
    QTemporaryDir root;
    std::map<qsizetype, QString> bySize;
    std::map<qsizetype, QStringList> lines;

    Folders()
    {
        if (!root.isValid())
            bench::fail("no temporary folder");
        bySize[0] = root.filePath(QStringLiteral("empty"));
        QDir().mkpath(bySize[0]);
        for (const qsizetype n : LogSizes) {
            const QString folder = root.filePath(QString::number(n));
            QDir().mkpath(folder);
            lines[n] = chatLines(int(n));
            const QStringList &l = lines[n];
            if (ChatLog(folder).save(n, [&l](qsizetype i) { return l[i]; }).listAt.isEmpty())
                bench::fail("cannot write the chat log");
            bySize[n] = folder;
        }
    }

    QString log(qsizetype n) const { return QDir(bySize.at(n)).filePath(QStringLiteral("chatlog.txt")); }
};

// One repetition of each measure, for each size in turn, so that a change
// in the machine's load falls on all sizes alike; ratios are taken within a
// repetition and their median reported.
struct LogRun
{
    double restore = 0;
    double save = 0;
    double parse = 0;
};

// The restore as the start-up does it (before the window is shown), then the
// closing sequence's save of the same list over the same file, then the
// plain parse of that file. Both sides find the file and the decoder's
// tables in the caches: the parse comes right after the save, and the
// restore right after an untimed parse; else the restore alone would pay
// for bringing them back after the other sizes.
LogRun measureLog(const Folders &folders, qsizetype n)
{
    const qint64 fileSize = QFileInfo(folders.log(n)).size();
    const QStringList &lines = folders.lines.at(n);
    LogRun figures;

    std::optional<ChatWindow> window(std::in_place, bench::serverWindow(folders.bySize.at(n)));
    if (qsizetype(plainParse(folders.log(n)).size()) != n)
        bench::fail("the plain parse did not read the saved list");
    QElapsedTimer timer;
    timer.start();
    window->room().Starter();
    figures.restore = double(timer.nsecsElapsed());

    const MessageList &list = window->room().list();
    if (list.count() != n || list.rowCount() != n || window->beeps() != n || list.at(0) != lines[0]
        || list.at(n - 1) != lines[n - 1])
        bench::fail("the restore did not give the list that was saved");

    timer.start();
    window->room().Form_QueryUnload();
    figures.save = double(timer.nsecsElapsed());
    if (QFileInfo(folders.log(n)).size() != fileSize)
        bench::fail("the save did not write the list that was restored");
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    timer.start();
    const std::vector<QString> parsed = plainParse(folders.log(n));
    figures.parse = double(timer.nsecsElapsed());
    if (qsizetype(parsed.size()) != n || parsed.front() != lines[n - 1] || parsed.back() != lines[0])
        bench::fail("the plain parse did not read the saved list");
    return figures;
}

// From show() until List1 has painted its first rows, or for an empty list
// its viewport once: a counting delegate in front of List1's own sees the
// rows painted, and the time is taken once the event loop pass that painted
// them returns. The window is built and its list restored before the clock
// starts. The first paint event of the viewport is timed too: it may come
// before the rows are laid out and show none.
//
// Each window's clock starts after the same memory traffic: an untimed plain
// parse of the longest log. Reading 32,767 entries leaves the caches cold for
// whatever comes next, an empty window's paint as much as a full one's;
// without it only the fullest windows would pay for that, after their own
// restore.
struct PaintRun
{
    double paint = 0;
    double event = 0; // the viewport's first paint event
    double whole = 0; // from building the window, the restore included (the parse not)
};

PaintRun measureFirstPaint(const Folders &folders, qsizetype n)
{
    QElapsedTimer whole;
    whole.start();
    std::optional<ChatWindow> window(std::in_place, bench::serverWindow(folders.bySize.at(n)));
    window->room().Starter();
    if (window->room().list().count() != n)
        bench::fail("the list was not restored");
    EventCount watch(List1(*window->doom)->viewport(), QEvent::Paint);
    const auto *rows = new bench::RowPaints(List1(*window->doom));
    const double built = double(whole.nsecsElapsed());
    if (qsizetype(plainParse(folders.log(LogSizes.back())).size()) != LogSizes.back())
        bench::fail("the plain parse did not read the saved list");
    QElapsedTimer timer;
    timer.start();
    window->doom->show();
    bench::waitForPaint(watch);
    const double event = double(timer.nsecsElapsed());
    bench::waitForRows(watch, *rows, n == 0);
    const double paint = double(timer.nsecsElapsed());
    const PaintRun figures{paint, event, built + paint};
    window.reset();
    bench::forgetRun(folders.bySize.at(n));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bench::drainEvents();
    return figures;
}

// A shown window holding n entries, for ListAdd. After each call the list is
// brought back to n entries outside the clock; a full list stays full by
// itself, since an add there drops the oldest entry.
class AddWindow
{
public:
    AddWindow(const Folders &folders, qsizetype n)
        : folder_(folders.bySize.at(n)), window_(bench::serverWindow(folder_)), n_(n)
    {
        Doom &doom = *window_.doom;
        window_.room().Starter();
        Timer1(doom)->stop();
        watch_ = std::make_unique<EventCount>(List1(doom)->viewport(), QEvent::Paint);
        doom.show();
        bench::waitForPaint(*watch_);
        bench::drainEvents();
    }

    // The mean cost of one ListAdd with the event processing it causes
    // (relayout and repaint of the list), over `calls` calls or fewer once
    // the budget is spent.
    double measure(const QStringList &texts, qsizetype &next, int calls)
    {
        Room &room = window_.room();
        qint64 spent = 0;
        int done = 0;
        while (done < calls && (spent < AddBudgetNs || done < 5)) {
            const QString &text = texts[next++ % texts.size()];
            const int paintsBefore = watch_->count;
            QElapsedTimer timer;
            timer.start();
            room.ListAdd(text);
            bench::drainEvents();
            spent += timer.nsecsElapsed();
            ++done;
            paints_ += watch_->count - paintsBefore;
            ++calls_;
            if (room.list().count() > n_) {
                room.list().removeTop();
                room.refreshCount();
                bench::drainEvents();
            }
        }
        if (room.list().count() != n_)
            bench::fail("the list did not keep its size");
        return double(spent) / done;
    }

    ~AddWindow() { bench::forgetRun(folder_); }

    double paintsPerCall() const { return calls_ ? double(paints_) / calls_ : 0; }

private:
    QString folder_;
    ChatWindow window_;
    qsizetype n_;
    std::unique_ptr<EventCount> watch_;
    int paints_ = 0;
    int calls_ = 0;
};

template <typename Run, typename Field>
double medianOf(const std::map<qsizetype, std::vector<Run>> &runs, qsizetype n, Field field)
{
    std::vector<double> values;
    for (const Run &run : runs.at(n))
        values.push_back(field(run));
    return bench::median(std::move(values));
}

template <typename Run, typename Field>
double medianRatio(const std::map<qsizetype, std::vector<Run>> &runs, qsizetype a, qsizetype b, Field field)
{
    std::vector<double> values;
    for (size_t i = 0; i < runs.at(a).size(); ++i)
        values.push_back(field(runs.at(a)[i]) / field(runs.at(b)[i]));
    return bench::median(std::move(values));
}

// Runs `measure` for every size once as a warm-up, then Runs times in turn.
template <typename Run, typename Sizes, typename Measure>
std::map<qsizetype, std::vector<Run>> inTurn(const Sizes &sizes, Measure measure)
{
    std::map<qsizetype, std::vector<Run>> runs;
    for (int run = 0; run <= Runs; ++run) {
        for (const qsizetype n : sizes) {
            Run figures = measure(n);
            if (run > 0)
                runs[n].push_back(figures);
        }
    }
    return runs;
}

void logPart(const Folders &folders)
{
    const auto runs = inTurn<LogRun>(LogSizes, [&](qsizetype n) { return measureLog(folders, n); });
    const auto restore = [](const LogRun &r) { return r.restore; };
    const auto save = [](const LogRun &r) { return r.save; };
    const auto parse = [](const LogRun &r) { return r.parse; };
    const auto againstParse = [](const LogRun &r) { return r.restore / r.parse; };
    for (const qsizetype n : LogSizes) {
        bench::figure(QStringLiteral("restore into the hidden List1, ") + entries(n),
                      bench::duration(medianOf(runs, n, restore)));
        bench::figure(QStringLiteral("plain parse and decode, ") + entries(n),
                      bench::duration(medianOf(runs, n, parse)));
        bench::figure(QStringLiteral("save of List1, ") + entries(n), bench::duration(medianOf(runs, n, save)));
    }
    bench::atMost(QStringLiteral("restore 32,767 / restore 8,192"), medianRatio(runs, 32767, 8192, restore), 5);
    bench::atMost(QStringLiteral("save 32,767 / save 8,192"), medianRatio(runs, 32767, 8192, save), 5);
    for (const qsizetype n : LogSizes)
        bench::atMost(QStringLiteral("restore into List1 / plain parse, ") + entries(n),
                      medianOf(runs, n, againstParse), 2);
}

void paintPart(const Folders &folders)
{
    const auto runs = inTurn<PaintRun>(PaintSizes, [&](qsizetype n) { return measureFirstPaint(folders, n); });
    const auto paint = [](const PaintRun &r) { return r.paint; };
    const auto event = [](const PaintRun &r) { return r.event; };
    const auto whole = [](const PaintRun &r) { return r.whole; };
    for (const qsizetype n : PaintSizes) {
        bench::figure(QStringLiteral("show to first paint of List1 with its rows, ") + entries(n),
                      bench::duration(medianOf(runs, n, paint)));
        bench::figure(QStringLiteral("show to List1's first paint event, ") + entries(n),
                      bench::duration(medianOf(runs, n, event)));
        bench::figure(QStringLiteral("build, restore and show to first paint with rows, ") + entries(n),
                      bench::duration(medianOf(runs, n, whole)));
    }
    bench::figure(QStringLiteral("first paint 8,192 / empty"),
                  QString::number(medianRatio(runs, 8192, 0, paint), 'f', 2) + u'×');
    bench::atMost(QStringLiteral("first paint 32,767 / empty"), medianRatio(runs, 32767, 0, paint), 2);
}

void addPart(const Folders &folders)
{
    // All three windows stand side by side and take their calls in turn.
    std::map<qsizetype, std::unique_ptr<AddWindow>> windows;
    for (const qsizetype n : AddSizes)
        windows[n] = std::make_unique<AddWindow>(folders, n);
    const QStringList texts = chatLines(2000, 7);
    qsizetype next = 0;
    const auto runs = inTurn<double>(AddSizes, [&](qsizetype n) { return windows[n]->measure(texts, next, AddCalls); });
    const auto add = [](double ns) { return ns; };
    for (const qsizetype n : AddSizes) {
        bench::figure(QStringLiteral("one ListAdd in the shown window, ") + entries(n),
                      bench::duration(medianOf(runs, n, add)));
        bench::figure(QStringLiteral("List1 paints per ListAdd, ") + entries(n),
                      QString::number(windows[n]->paintsPerCall(), 'f', 2));
    }
    bench::figure(QStringLiteral("ListAdd 8,192 / 0"), QString::number(medianRatio(runs, 8192, 0, add), 'f', 2) + u'×');
    bench::atMost(QStringLiteral("ListAdd 32,767 / 0"), medianRatio(runs, 32767, 0, add), 1.5);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(bench::quietQt);
    QApplication app(argc, argv);
    useJapaneseFont(); // as the program does
    useProgramStyle();
    // The parts to run (log, paint, add), so that one can be profiled alone.
    QStringList parts = app.arguments().mid(1);
    if (parts.isEmpty())
        parts = {QStringLiteral("log"), QStringLiteral("paint"), QStringLiteral("add")};
    const Folders folders;
    if (parts.contains(u"log"))
        logPart(folders);
    if (parts.contains(u"paint"))
        paintPart(folders);
    if (parts.contains(u"add"))
        addPart(folders);
    return 0;
}

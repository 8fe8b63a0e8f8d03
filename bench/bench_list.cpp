// The message list: save and restore of the chat log beside a plain parse of
// the same file, the first paint of a window holding the list, and the cost
// of one ListAdd in a shown window.

#include "bench/chatlines.h"
#include "bench/report.h"
#include "bench/window.h"
#include "files/chatlog.h"
#include "files/codepage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <cstring>
#include <map>

using bench::ChatWindow;

namespace {

constexpr int Runs = 7;
constexpr std::array<qsizetype, 3> LogSizes{1024, 8192, 32767};
constexpr std::array<qsizetype, 4> PaintSizes{0, 1024, 8192, 32767};
constexpr std::array<qsizetype, 3> AddSizes{0, 8192, 32767};
// Per repetition: this many ListAdd calls, or fewer once the budget is spent.
constexpr int AddCalls = 200;
constexpr qint64 AddBudgetNs = 1'000'000'000;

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
            if (!ChatLog(folder).save(n, [&l](qsizetype i) { return l[i]; }))
                bench::fail("cannot write the chat log");
            bySize[n] = folder;
        }
    }

    QString log(qsizetype n) const { return QDir(bySize.at(n)).filePath(QStringLiteral("chatlog.txt")); }
};

struct LogFigures
{
    double restore = 0;
    double save = 0;
    double parse = 0;
};

LogFigures measureLog(const Folders &folders, qsizetype n)
{
    const QString folder = folders.bySize.at(n);
    const qint64 fileSize = QFileInfo(folders.log(n)).size();
    const QStringList &lines = folders.lines.at(n);

    // Restore as the start-up does it (before the window is shown), then the
    // closing sequence's save of the same list over the same file.
    std::vector<double> restores, saves;
    for (int run = 0; run <= Runs; ++run) {
        ChatWindow window(folder);
        QElapsedTimer timer;
        timer.start();
        window.doom->Starter();
        const qint64 restored = timer.nsecsElapsed();

        const MessageList &list = window.doom->room().list();
        if (list.count() != n || window.beeps != n || list.at(0) != lines[0] || list.at(n - 1) != lines[n - 1])
            bench::fail("the restore did not give the list that was saved");

        timer.start();
        window.doom->room().Form_QueryUnload();
        const qint64 saved = timer.nsecsElapsed();
        if (QFileInfo(folders.log(n)).size() != fileSize)
            bench::fail("the save did not write the list that was restored");
        if (run > 0) {
            restores.push_back(double(restored));
            saves.push_back(double(saved));
        }
        window.doom.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    const double parse = bench::medianOf(Runs, [&] {
        QElapsedTimer timer;
        timer.start();
        const std::vector<QString> parsed = plainParse(folders.log(n));
        const qint64 ns = timer.nsecsElapsed();
        if (qsizetype(parsed.size()) != n || parsed.front() != lines[n - 1] || parsed.back() != lines[0])
            bench::fail("the plain parse did not read the saved list");
        return ns;
    });
    return {bench::median(restores), bench::median(saves), parse};
}

// From show() until List1's viewport has handled its first paint event (an
// event filter on the viewport sees it arrive; the time is taken once the
// event loop pass that delivered it returns). The window is built and its
// list restored before the clock starts.
struct PaintFigures
{
    double paint = 0;
    double whole = 0; // from building the window, the restore included
};

PaintFigures measureFirstPaint(const Folders &folders, qsizetype n)
{
    std::vector<double> paints, wholes;
    for (int run = 0; run <= Runs; ++run) {
        QElapsedTimer whole;
        whole.start();
        ChatWindow window(folders.bySize.at(n));
        window.doom->Starter();
        if (window.doom->room().list().count() != n)
            bench::fail("the list was not restored");
        bench::PaintWatch watch(window.doom->List1->viewport());
        QElapsedTimer timer;
        timer.start();
        window.doom->show();
        bench::waitForPaint(watch);
        const qint64 ns = timer.nsecsElapsed();
        const qint64 wholeNs = whole.nsecsElapsed();
        if (run > 0) {
            paints.push_back(double(ns));
            wholes.push_back(double(wholeNs));
        }
        window.doom.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bench::drainEvents();
    }
    return {bench::median(paints), bench::median(wholes)};
}

// The mean cost of one ListAdd in a shown window holding n entries, with the
// event processing it causes (relayout and repaint of the list). After each
// call the list is brought back to n entries outside the clock; a full list
// stays full by itself, since an add there drops the oldest entry.
struct AddFigures
{
    double add = 0;
    double repaints = 0; // List1 viewport paints per call
};

AddFigures measureListAdd(const Folders &folders, qsizetype n)
{
    ChatWindow window(folders.bySize.at(n));
    Doom &doom = *window.doom;
    doom.Starter();
    doom.Timer1.stop();
    bench::PaintWatch watch(doom.List1->viewport());
    doom.show();
    bench::waitForPaint(watch);
    bench::drainEvents();

    Room &room = doom.room();
    const QStringList adds = chatLines(AddCalls * (Runs + 1), 7);
    qsizetype next = 0;
    int calls = 0;
    int paints = 0;

    std::vector<double> means;
    for (int run = 0; run <= Runs; ++run) {
        qint64 spent = 0;
        int done = 0;
        while (done < AddCalls && (spent < AddBudgetNs || done < 5)) {
            const QString &text = adds[next++ % adds.size()];
            const int paintsBefore = watch.paints;
            QElapsedTimer timer;
            timer.start();
            room.ListAdd(text);
            bench::drainEvents();
            spent += timer.nsecsElapsed();
            ++done;
            if (run > 0) {
                ++calls;
                paints += watch.paints - paintsBefore;
            }
            if (room.list().count() > n) {
                room.list().removeTop();
                room.refreshCount();
                bench::drainEvents();
            }
        }
        if (room.list().count() != n)
            bench::fail("the list did not keep its size");
        if (run > 0)
            means.push_back(double(spent) / done);
    }
    return {bench::median(means), calls ? double(paints) / calls : 0};
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Folders folders;

    std::map<qsizetype, LogFigures> logs;
    for (const qsizetype n : LogSizes) {
        logs[n] = measureLog(folders, n);
        bench::figure(QStringLiteral("restore into the hidden List1, ") + entries(n), bench::duration(logs[n].restore));
        bench::figure(QStringLiteral("plain parse and decode, ") + entries(n), bench::duration(logs[n].parse));
        bench::figure(QStringLiteral("save of List1, ") + entries(n), bench::duration(logs[n].save));
    }
    bench::atMost(QStringLiteral("restore 32,767 / restore 8,192"), logs[32767].restore / logs[8192].restore, 5);
    bench::atMost(QStringLiteral("save 32,767 / save 8,192"), logs[32767].save / logs[8192].save, 5);
    for (const qsizetype n : LogSizes)
        bench::atMost(QStringLiteral("restore into List1 / plain parse, ") + entries(n),
                      logs[n].restore / logs[n].parse, 2);

    std::map<qsizetype, PaintFigures> paints;
    for (const qsizetype n : PaintSizes) {
        paints[n] = measureFirstPaint(folders, n);
        bench::figure(QStringLiteral("show to first paint of List1, ") + entries(n), bench::duration(paints[n].paint));
        bench::figure(QStringLiteral("build, restore and show to first paint, ") + entries(n),
                      bench::duration(paints[n].whole));
    }
    bench::figure(QStringLiteral("first paint 8,192 / empty"),
                  QString::number(paints[8192].paint / paints[0].paint, 'f', 2) + u'×');
    bench::atMost(QStringLiteral("first paint 32,767 / empty"), paints[32767].paint / paints[0].paint, 2);

    std::map<qsizetype, AddFigures> adds;
    for (const qsizetype n : AddSizes) {
        adds[n] = measureListAdd(folders, n);
        bench::figure(QStringLiteral("one ListAdd in the shown window, ") + entries(n), bench::duration(adds[n].add));
        bench::figure(QStringLiteral("List1 paints per ListAdd, ") + entries(n), QString::number(adds[n].repaints, 'f', 2));
    }
    bench::figure(QStringLiteral("ListAdd 8,192 / 0"), QString::number(adds[8192].add / adds[0].add, 'f', 2) + u'×');
    bench::atMost(QStringLiteral("ListAdd 32,767 / 0"), adds[32767].add / adds[0].add, 1.5);
    return 0;
}

// A chat log far larger than the list holds: the time from building the
// chat window to its first paint with rows (the restore included), and how
// far the peak memory grows over it. The size in MiB is the argument
// (default 256); the log is written into a temporary folder first. Then,
// each in a process of its own so that its peak is its own, a 2 GiB log of
// one field and one of a quote never closed, made sparse.

#include "bench/report.h"
#include "bench/window.h"
#include "support/memory.h"
#include "platform/codepage.h"
#include "platform/programfont.h"
#include "platform/programstyle.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr qint64 BudgetMiB = 32; // the list's budget, as UTF-16
constexpr qint64 LeewayMiB = 16;

// Starts the peak of the resident set afresh from the present one.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Entries of about a hundred bytes, chat lines of a busy room.
void writeLog(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        bench::fail("cannot write the chat log");
    const QByteArray name = cp932::encode(QStringLiteral("ネコ>"));
    const QByteArray text = cp932::encode(QStringLiteral("きょうの会議は三時から、資料は共有フォルダに置きました "));
    QByteArray piece;
    qint64 written = 0;
    for (qint64 i = 0; written < bytes; ++i) {
        piece += '"' + name + text + QByteArray::number(i) + QByteArray(20, '.') + "\"\r\n";
        if (piece.size() >= (1 << 20)) {
            if (file.write(piece) != piece.size())
                bench::fail("cannot write the chat log");
            written += piece.size();
            piece.clear();
        }
    }
    file.close();
}

// A file of `head`, then `size` bytes of a hole (zeros, a character each),
// then `tail`, without writing the hole.
void writeSparse(const QString &path, const QByteArray &head, qint64 size, const QByteArray &tail)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size() || !file.resize(head.size() + size)
        || !file.seek(head.size() + size) || file.write(tail) != tail.size())
        bench::fail("cannot write the sparse chat log");
}

// Builds the window over the folder's chatlog.txt and shows it; the
// figures of the restore, named after `size`. With `timed`, the time to
// the first paint has its mark. A sparse log is removed before the close,
// whose save would otherwise keep a dense copy of it.
void measure(const QString &folder, const QString &size, bool timed, bool sparse = false)
{
    const qint64 before = processMemory().residentKiB;
    const bool peakFresh = resetPeak();
    QElapsedTimer timer;
    timer.start();
    qint64 count = 0;
    ChatWindow window(bench::serverWindow(folder));
    window.room().Starter();
    count = window.room().list().count();
    EventCount watch(List1(*window.doom)->viewport(), QEvent::Paint);
    const auto *rows = new bench::RowPaints(List1(*window.doom));
    window.doom->show();
    bench::waitForRows(watch, *rows, count == 0);
    const double shown = double(timer.nsecsElapsed());
    const qint64 growth = processMemory().peakKiB - before;
    const QString shownName = QStringLiteral("build, restore and first paint with rows, ") + size;
    if (timed)
        bench::line(shownName, bench::duration(shown), QStringLiteral("≤ 10 s"),
                    shown <= 10e9 ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
    else
        bench::figure(shownName, bench::duration(shown));
    bench::figure(QStringLiteral("entries restored from the ") + size, QString::number(count));
    if (peakFresh && before > 0) {
        const bool within = growth <= (BudgetMiB + LeewayMiB) * 1024;
        bench::line(QStringLiteral("peak memory growth over the restore, ") + size, bench::mebibytes(double(growth)),
                    QStringLiteral("≤ %1 MiB").arg(BudgetMiB + LeewayMiB),
                    within ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
    } else {
        bench::figure(QStringLiteral("peak memory growth over the restore, ") + size,
                      QStringLiteral("not measured (no clear_refs or /proc)"));
    }
    // The close saves the list: outside the figures.
    if (sparse)
        QFile::remove(QDir(folder).filePath(QStringLiteral("chatlog.txt")));
    window.doom->hide();
}

// One of the 2 GiB logs, in this process.
int hugeCase(const QString &which)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        bench::fail("no temporary folder");
    const QString log = folder.filePath(QStringLiteral("chatlog.txt"));
    constexpr qint64 TwoGiB = qint64(2) << 30;
    if (which == u"field") {
        writeSparse(log, "\"", TwoGiB, "\"\r\n");
        measure(folder.path(), QStringLiteral("2 GiB chatlog.txt of one field"), false, true);
    } else if (which == u"unclosed") {
        writeSparse(log, "\"ok\"\r\n\"", TwoGiB, {});
        measure(folder.path(), QStringLiteral("2 GiB chatlog.txt of a quote never closed"), false, true);
    } else {
        bench::fail("the case is field or unclosed");
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(bench::quietQt);
    QApplication app(argc, argv);
    useJapaneseFont();
    useProgramStyle();
    if (app.arguments().size() > 2 && app.arguments().at(1) == u"--huge")
        return hugeCase(app.arguments().at(2));
    const qint64 mib = app.arguments().size() > 1 ? app.arguments().at(1).toLongLong() : 256;
    if (mib <= 0)
        bench::fail("the size is a number of MiB");

    QTemporaryDir folder;
    if (!folder.isValid())
        bench::fail("no temporary folder");
    writeLog(folder.filePath(QStringLiteral("chatlog.txt")), mib << 20);
    // Warm: the file was just written, and a read ahead of the clock keeps it so.
    {
        QFile file(folder.filePath(QStringLiteral("chatlog.txt")));
        if (!file.open(QIODevice::ReadOnly))
            bench::fail("cannot read the chat log");
        QByteArray piece(1 << 20, Qt::Uninitialized);
        while (file.read(piece.data(), piece.size()) > 0) {
        }
    }

    // The mark is set for a 2 GiB log: `bench_hugelog 2048`, by hand.
    measure(folder.path(), QString::number(mib) + QStringLiteral(" MiB chatlog.txt"), mib == 2048);
    folder.remove();

    // The peak of a process only grows: each 2 GiB log in one of its own.
    for (const QString &which : {QStringLiteral("field"), QStringLiteral("unclosed")}) {
        if (QProcess::execute(app.applicationFilePath(), {QStringLiteral("--huge"), which}) != 0)
            bench::fail("a 2 GiB log's run failed");
    }
    return 0;
}

// A chat log far larger than the list holds: the time from building the
// chat window to its first paint with rows (the restore included), and how
// far the peak memory grows over it. The size in MiB is the argument
// (default 256); the log is written into a temporary folder first.

#include "bench/report.h"
#include "bench/window.h"
#include "support/memory.h"
#include "platform/codepage.h"
#include "platform/programfont.h"
#include "platform/programstyle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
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

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(bench::quietQt);
    QApplication app(argc, argv);
    useJapaneseFont();
    useProgramStyle();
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

    const qint64 before = processMemory().residentKiB;
    const bool peakFresh = resetPeak();
    QElapsedTimer timer;
    timer.start();
    qint64 count = 0;
    {
        ChatWindow window(bench::serverWindow(folder.path()));
        window.room().Starter();
        count = window.room().list().count();
        EventCount watch(List1(*window.doom)->viewport(), QEvent::Paint);
        const auto *rows = new bench::RowPaints(List1(*window.doom));
        window.doom->show();
        bench::waitForRows(watch, *rows, count == 0);
        const double shown = double(timer.nsecsElapsed());
        const qint64 growth = processMemory().peakKiB - before;
        const QString size = QString::number(mib) + QStringLiteral(" MiB chatlog.txt");
        const QString shownName = QStringLiteral("build, restore and first paint with rows, ") + size;
        // The mark is set for a 2 GiB log: `bench_hugelog 2048`, by hand.
        if (mib == 2048)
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
        window.doom->hide();
    }
    return 0;
}

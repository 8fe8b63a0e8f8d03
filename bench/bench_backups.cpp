// What the program folder gains run after run, where lines leave the list:
// a log at the cap that takes 5 new lines a run, a stranger's largest
// datagrams, and a flood over the cap with one real line in front. Each run
// is a room over fake sockets in one folder: the start, the lines arriving,
// the close.

#include "bench/chatlines.h"
#include "bench/report.h"
#include "support/participant.h"
#include "platform/codepage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// What a run may add beyond the records of its own lines; over 50 runs that allows 50 × 4,096 =
// 204,800 bytes.
constexpr qint64 SlackPerRun = 4096;

// For a bench that cannot be set up: it ends with status 2 rather than print figures that mean
// nothing.
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "bench: %s\n", what);
    std::exit(2);
}

// The most a UDP datagram carries over IPv4: 65,535 bytes less 20 of IP header and 8 of UDP
// header.
constexpr int LargestDatagram = 65507;

// Counts hidden files too, but does not go into subfolders.
qint64 folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        bytes += file.size();
    return bytes;
}

// The 4 are two quotes, a carriage return and a line feed, so "hello" takes 9 bytes.
qint64 recordBytes(const QString &text)
{
    return cp932::encode(text).size() + 4;
}

// A file that cannot be opened reads as empty, so a search in it finds nothing.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One run of a participant in `folder`: the start, `lines` arriving from
// the server (a client) or from anyone (the server), the close. What the
// folder grew by.
qint64 run(const QString &folder, qint16 id, const QStringList &lines)
{
    const qint64 before = folderBytes(folder);
    RoomState state = roomState(id, 1, QStringLiteral("ネコ"));
    FakeView view;
    FakeSocket sock[3];
    FakeClock clock;
    {
        // The inner scope destroys the room before the folder is measured again.
        Room room(state, Room::Sockets{&sock[0], &sock[1], &sock[2]}, clock, folder);
        room.attach(view);
        room.Starter();
        for (const QString &line : lines) {
            room.SockUDP_DataArrival(datagramOf(id == 0 ? 1 : 0, line));
            // The relays' copies would pile up in the fakes.
            for (FakeSocket &s : sock) {
                s.sent.clear();
                s.sentBytes.clear();
            }
        }
        room.Form_QueryUnload();
    }
    return folderBytes(folder) - before;
}

QString kib(qint64 bytes)
{
    return QStringLiteral("%1 B (%2 KiB)").arg(bytes).arg(double(bytes) / 1024, 0, 'f', 1);
}

QString verdict(bool pass)
{
    return pass ? QStringLiteral("PASS") : QStringLiteral("FAIL");
}

// Lines no two alike, as a room's are when they carry a time or a name.
QStringList distinct(const QStringList &lines, qsizetype from)
{
    // `from` carries the numbering on from an earlier batch, so that lines of the two never match.
    QStringList out;
    for (qsizetype i = 0; i < lines.size(); ++i)
        out << lines[i] + QStringLiteral(" #") + QString::number(from + i);
    return out;
}

// Starts from a log that already holds as many lines as the list can, so the 5 new lines of each
// run push others out. The folder may then grow by the new records and the slack, not by another
// copy of the log.
void atTheCap()
{
    QTemporaryDir folder;
    if (!folder.isValid())
        fail("no temporary folder");
    const QStringList earlier = distinct(chatLines(int(MessageList::Capacity), 3), 0);
    {
        QFile log(QDir(folder.path()).filePath(QStringLiteral("chatlog.txt")));
        if (!log.open(QIODevice::WriteOnly))
            fail("cannot write the chat log");
        // The same record form that recordBytes() counts.
        for (const QString &entry : earlier)
            log.write('"' + cp932::encode(entry) + "\"\r\n");
    }
    constexpr int Runs = 50;
    constexpr int PerRun = 5;
    const QStringList all = distinct(chatLines(Runs * PerRun, 11), earlier.size());
    qint64 lineBytes = 0;
    qint64 grown = 0;
    // Not 0: a run may grow the folder by less than its records, and the figure should then show
    // the negative number.
    qint64 worstOver = std::numeric_limits<qint64>::min();
    for (int r = 0; r < Runs; ++r) {
        const QStringList lines = all.mid(r * PerRun, PerRun);
        qint64 bytes = 0;
        for (const QString &line : lines)
            bytes += recordBytes(line);
        const qint64 growth = run(folder.path(), 1, lines);
        lineBytes += bytes;
        grown += growth;
        worstOver = std::max(worstOver, growth - bytes);
    }
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    bench::line(QStringLiteral("folder growth over 50 runs of a log at the cap, 5 lines a run (their records %1)")
                    .arg(kib(lineBytes)),
                kib(grown), QStringLiteral("≤ %1 + 50 × 4 KiB").arg(kib(lineBytes)),
                verdict(grown <= lineBytes + Runs * SlackPerRun));
    // Checked run by run as well, since one large jump could hide in the total's allowance.
    bench::line(QStringLiteral("most a run of them grew the folder beyond its lines' records"),
                QString::number(worstOver) + QStringLiteral(" B"),
                QStringLiteral("≤ 4 KiB"), verdict(worstOver <= SlackPerRun));
    bench::figure(QStringLiteral("files in the folder after them"), files.join(QStringLiteral(", ")));
}

// The room is the server here (id 0). One run takes 600 of the largest datagrams, then ten runs
// take 2 each, to see whether the earlier mass is written out again.
void strangersDatagrams()
{
    QTemporaryDir folder;
    if (!folder.isValid())
        fail("no temporary folder");
    qsizetype sent = 0;
    // `sent` lives outside the lambda, so the numbers go on over all the runs and no datagram
    // repeats.
    const auto datagrams = [&sent](int count) {
        QStringList out;
        for (int i = 0; i < count; ++i, ++sent) {
            QString text = QStringLiteral("stranger %1 ").arg(sent);
            // Fills up to the full size: "stranger 0 " has 11 characters, so 65,496 x follow. All
            // of it is ASCII, one byte a character.
            text += QString(LargestDatagram - text.size(), u'x');
            out << text;
        }
        return out;
    };
    const qint64 first = run(folder.path(), 0, datagrams(600));
    bench::line(QStringLiteral("folder growth of the run a stranger sends 600 datagrams of 65,507 bytes"), kib(first),
                QStringLiteral("≤ their records + 4 KiB"), verdict(first <= 600 * (LargestDatagram + 4) + SlackPerRun));
    constexpr int Runs = 10;
    // Starting at 0, a run that shrinks the folder counts as no growth.
    qint64 worst = 0;
    for (int r = 0; r < Runs; ++r)
        worst = std::max(worst, run(folder.path(), 0, datagrams(2)));
    // 2 × 65,511 + 4,096 = 135,118 bytes.
    const qint64 bound = 2 * (LargestDatagram + 4) + SlackPerRun;
    bench::line(QStringLiteral("most a later run with 2 of them grew the folder (10 runs)"), kib(worst),
                QStringLiteral("≤ 2 × 65,511 B + 4 KiB"), verdict(worst <= bound));
}

// The real line comes first, so it is the oldest when the flood goes over the cap; it passes if
// some file still has it after the close.
void floodOverTheCap()
{
    QTemporaryDir folder;
    if (!folder.isValid())
        fail("no temporary folder");
    const QString real = QStringLiteral("bob>important: meet at 3");
    QStringList lines{real};
    for (int i = 0; i < 40000; ++i)
        lines << QStringLiteral("flood %1").arg(i);
    run(folder.path(), 0, lines);
    // The whole record with quotes and line end, so that a longer line containing the same words
    // does not match.
    const QByteArray record = '"' + cp932::encode(real) + "\"\r\n";
    QString where = QStringLiteral("in no file");
    // Any file will do, not just the chat log; the figure names the first that has it.
    for (const QString &name : QDir(folder.path()).entryList(QDir::Files)) {
        if (fileBytes(QDir(folder.path()).filePath(name)).contains(record)) {
            where = QStringLiteral("in ") + name;
            break;
        }
    }
    bench::line(QStringLiteral("the real line before 40,000 flood datagrams, after the close"), where,
                QStringLiteral("in a file"), verdict(where != QStringLiteral("in no file")));
}

} // namespace

int main(int argc, char *argv[])
{
    // The saves' own lines on standard error are not figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        // Warnings and lesser messages are dropped, while critical and fatal ones still show.
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    });
    QCoreApplication app(argc, argv);
    // Each part makes its own temporary folder, so their order does not affect the figures.
    atTheCap();
    strangersDatagrams();
    floodOverTheCap();
    return 0;
}

// Every path by which the program writes in its folder, each over what may
// stand at the names it uses (links of each kind, a hard link, a full disk,
// a bad lock, a leftover temporary): afterwards every file of the folder is
// as the row says, and the folder beside it that holds the links' targets is
// unchanged, byte for byte.
#include "app/folderlock.h"
#include "support/files.h"
#include "support/ordinaryuser.h"
#include "files/chatlog.h"
#include "files/leftovers.h"
#include "platform/codepage.h"
#include "platform/folderfiles.h"
#include "setup/settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Passed to the save and the export in place of the clock, so that the names made from the date
// and time are known when the table is filled.
const QDateTime Now(QDate(2026, 3, 5), QTime(12, 34, 56));
const QString RunLine = u"いぬ>a line of this run"_s;

// What stands at each name of a folder: a regular file by its bytes, the
// rest by a word ("@link:<target>", "@folder", "@fifo", "@other").
using Files = QMap<QString, QByteArray>;

// Values of a row's "after" that are known only when it runs.
const QByteArray Same = "@same"_ba;         // as before the row
const QByteArray ThisLock = "@this-lock"_ba; // the lock text of this process

// Kept as int in the table, as Need is, and cast back in paths().
enum class Action {
    Run,      // a chat log run: restore, a line, save
    Export,   // F2
    Settings, // the setup dialog: read, then write the choices
    Lock,     // the start's lock
    Start,    // the start's look at leftovers
    Append,   // a journal's append
};

// What a row needs beyond its files.
enum class Need {
    None,
    ReadOnlyFolder,   // as an ordinary user, the folder allows no new file
    FullDisk,         // ... and the disk is full
    RoomyDisk,        // ... on a small disk with room left
    HeldByThisCopy,   // a copy (this process) holds the lock
    OlderRunning,     // an older version's lock, its process running here
    OlderEnded,       // an older version's lock, its process gone
    OwnProcessId,     // an older version's lock holding this process's id
    AnotherUsersLock, // the superuser's lock, unreadable to the ordinary user who starts
};

QByteArray records(const QStringList &oldestFirst, const char *end = "\r\n")
{
    QByteArray out;
    for (const QString &entry : oldestFirst)
        out += '"' + cp932::encode(entry) + '"' + end;
    return out;
}

QStringList numbered(const QString &tag, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << u"%1>line %2"_s.arg(tag).arg(i);
    return out;
}

// The words must be decided before the bytes are read: opening a FIFO would block, and reading
// through a link would give the bytes of its target instead of the link. A name at which nothing
// stands gives "@missing" on Unix.
QByteArray describe(const QString &path)
{
    const QFileInfo info(path);
#ifdef Q_OS_UNIX
    struct stat st{};
    // lstat() looks at the link itself. With stat(), a link would pass for its target and a
    // dangling one for a missing file.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "@missing"_ba;
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        // readlink() returns the length and writes no terminating zero, hence the explicit count;
        // on failure it returns -1, taken here as an empty target.
        const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
        return "@link:"_ba + QByteArray(target, n < 0 ? 0 : int(n));
    }
    if (S_ISFIFO(st.st_mode))
        return "@fifo"_ba;
#endif
    // Asked before isDir() and isFile(), which follow a link and would answer for its target.
    if (info.isSymLink())
        return "@link:"_ba + QFile::encodeName(info.symLinkTarget());
    if (info.isDir())
        return "@folder"_ba;
    if (!info.isFile())
        return "@other"_ba;
    return contents(path);
}

Files filesIn(const QString &folder)
{
    Files out;
    // Hidden is needed for temporaries, whose names start with a dot, and System for FIFOs and
    // dangling links. Without them a stray one would go unnoticed and the comparison with the row
    // would pass.
    for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden
                                                      | QDir::NoDotAndDotDot))
        out.insert(name, describe(QDir(folder).filePath(name)));
    return out;
}

// Makes `what` at `path`; links are relative to the folder.
bool make(const QString &path, const QByteArray &what)
{
#ifdef Q_OS_UNIX
    const QByteArray at = QFile::encodeName(path);
    // symlink() stores the text as given and does not ask whether the target exists, so dangling
    // links are made the same way. The system resolves the text from the folder that holds the
    // link.
    if (what.startsWith("@link:"))
        return ::symlink(what.mid(6).constData(), at.constData()) == 0;
    // A hard link has no text to resolve later, so its relative target is resolved here against
    // the folder of `path`, not the working folder. The target must already exist.
    if (what.startsWith("@hardlink:"))
        return ::link(QFile::encodeName(QFileInfo(path).dir().filePath(QString::fromUtf8(what.mid(10)))).constData(),
                      at.constData())
            == 0;
    if (what == "@fifo")
        return ::mkfifo(at.constData(), 0644) == 0;
#endif
    if (what == "@folder")
        return QDir().mkdir(path);
    // A word not handled above makes the row fail instead of being written as a file's bytes. It
    // also means that no regular file of a row may begin with '@'.
    return !what.startsWith('@') && put(path, what);
}

// Called only where Q_OS_UNIX is not defined, hence the attribute.
[[maybe_unused]] bool needsLinks(const Files &files)
{
    for (const QByteArray &what : files)
        if (what.startsWith("@link:") || what.startsWith("@hardlink:") || what == "@fifo")
            return true;
    return false;
}

// Lines on standard error while it lives.
class Said
{
public:
    // Empties the list first, so that a row is not judged by the messages of the one before it.
    Said()
    {
        lines() = {};
        previous_ = qInstallMessageHandler(take);
    }
    ~Said() { qInstallMessageHandler(previous_); }
    static QStringList &lines()
    {
        // Static because a message handler is a plain function without an object. The list
        // outlives each Said and has no lock: while one listens, messages must come from one
        // thread at a time.
        static QStringList all;
        return all;
    }

private:
    // Messages are kept here and not passed on to the previous handler, so they do not appear in
    // the test's output.
    static void take(QtMsgType, const QMessageLogContext &, const QString &message) { lines() << message; }
    QtMessageHandler previous_ = nullptr;
};

// QTemporaryDir makes a folder that its owner alone may enter, so the folder needs opening as well
// as the copy before another user can run it. An empty string means that some step failed.
[[maybe_unused]] QString copyOfThisTest(const QTemporaryDir &dir)
{
    const QString copy = dir.filePath(u"helper"_s);
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::ExeOther;
    if (!QFile::copy(QCoreApplication::applicationFilePath(), copy) || !QFile::setPermissions(dir.path(), open)
        || !QFile::setPermissions(copy, open))
        return QString();
    return copy;
}

// Runs the row again on a small file system of its own (a tmpfs of
// `bytes` in a mount namespace of its own), as an ordinary user, and takes
// its verdict; in that run, VORLET_SMALL_DISK names the file system.
#define VORLET_ON_SMALL_DISK(bytes)                                                                          \
    do {                                                                                                     \
        if (qEnvironmentVariableIsEmpty("VORLET_SMALL_DISK")) {                                              \
            QString why;                                                                                     \
            if (!runOnSmallDisk(bytes, &why))                                                                \
                QFAIL(qPrintable(why));                                                                      \
            if (!why.isEmpty())                                                                              \
                QSKIP(qPrintable(why));                                                                      \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)

// The result and *why together give three verdicts: false is a failure with its reason in *why,
// true with an empty *why is a pass, and true with a text is a skip. The caller must pass an empty
// *why.
bool runOnSmallDisk(int bytes, QString *why)
{
#ifndef Q_OS_UNIX
    Q_UNUSED(bytes);
    *why = u"needs a tmpfs of its own"_s;
    return true;
#else
    const QString unshare = QStandardPaths::findExecutable(u"unshare"_s);
    const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
    if (::geteuid() != 0 || unshare.isEmpty() || setpriv.isEmpty()) {
        *why = u"needs the superuser, unshare and setpriv to mount a small file system of its own"_s;
        return true;
    }
    QTemporaryDir helper;
    QTemporaryDir mountPoint;
    const QString copy = copyOfThisTest(helper);
    // The mount point is opened to others because the child that uses it runs as another user.
    if (copy.isEmpty() || !mountPoint.isValid()
        || !QFile::setPermissions(mountPoint.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther)) {
        *why = u"no copy of the test for an ordinary user"_s;
        return false;
    }
    // "function:row" on the command line makes Qt Test run that one row, here in the copy.
    const QString testCase = QString::fromLatin1(QTest::currentTestFunction()) + u':'
        + QString::fromUtf8(QTest::currentDataTag());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Tells the child where its disk is, and also ends the recursion: with the variable set, the
    // macro does nothing and the row runs in place.
    environment.insert(u"VORLET_SMALL_DISK"_s, mountPoint.path());
    environment.insert(u"TMPDIR"_s, u"/tmp"_s);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // In the script $1 is the size and $2 the mount point; after shift 2 the rest is the setpriv
    // command with the test. The mount comes first, while still the superuser; setpriv then
    // changes to user 65534. exec leaves no shell between, so the exit code is the test's. The
    // private namespace keeps the mount from being seen outside, and it goes away with the child.
    child.start(unshare, {u"-m"_s, u"--propagation"_s, u"private"_s, u"sh"_s, u"-c"_s,
                          u"mount -t tmpfs -o size=$1,mode=1777 tmpfs \"$2\" && shift 2 && exec \"$@\""_s, u"sh"_s,
                          QString::number(bytes), mountPoint.path(), setpriv, u"--reuid=65534"_s,
                          u"--regid=65534"_s, u"--clear-groups"_s, copy, testCase});
    const bool finished = child.waitForFinished(60000);
    const QString output = QString::fromUtf8(child.readAll());
    // Must be asked before the check for a pass, since a skipped row also ends with exit code 0.
    if (finished && child.exitCode() == 0 && output.contains(u"SKIP   : "_s)) {
        *why = u"on the small disk: "_s + output;
        return true;
    }
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0
        || !output.contains(u"PASS   : "_s)) {
        *why = u"on the small disk: "_s + output + child.errorString();
        return false;
    }
    return true;
#endif
}

// Fills the file system `folder` is on, leaving about `room` bytes free.
bool fillDisk(const QString &folder, qint64 room)
{
    QFile filler(QDir(folder).filePath(u"filler"_s));
    // Unbuffered, so that a write reports at once that the disk is full; a buffer would accept the
    // bytes and fail later.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray piece(4096, 'f');
    // Ends at the first piece not written whole, whether cut short or refused.
    while (filler.write(piece) == piece.size()) {
    }
    filler.close();
    // Cutting the filler down gives the room back: 256 << 10 frees 262,144 bytes of the 1 MiB
    // disk. qMax keeps the new length from going below zero on a disk with less to give.
    return room <= 0 || filler.resize(qMax<qint64>(0, filler.size() - room));
}

// A process of the program's name (a copy of this test) that runs until
// it is ended.
struct OlderCopy
{
    // Declared before the process, so destroyed after it: the program file is removed only once
    // its process is gone.
    QTemporaryDir dir;
    QProcess process;

    bool start()
    {
#ifdef Q_OS_WIN
        const QString program = dir.filePath(u"vorlet.exe"_s);
#else
        // The lock text of olderLock() names the program "vorlet", and the running process has to
        // bear the same name.
        const QString program = dir.filePath(u"vorlet"_s);
#endif
        if (!QFile::copy(QCoreApplication::applicationFilePath(), program))
            return false;
        process.start(program, {u"--lock-probe"_s, u"wait"_s});
        // The copy prints a word as soon as it is in main(). Waiting for that, not just for the
        // start, makes sure that the test's own program is running under the id.
        return process.waitForStarted() && process.waitForReadyRead(20000);
    }
    // Waits for the end after the kill, since the process must not outlive the folder its program
    // lies in.
    ~OlderCopy()
    {
        process.kill();
        process.waitForFinished();
    }
};

// An older version's lock text: process, program, host, machine, boot.
QByteArray olderLock(qint64 pid)
{
    // Host, machine and boot are those of this computer now, so the process id is one that can be
    // looked up here. This form has five lines; the texts written out in the rows below have a
    // sixth, the user.
    return QByteArray::number(pid) + "\nvorlet\n" + QSysInfo::machineHostName().toUtf8() + '\n'
        + QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
}

} // namespace

class TestFolderFiles : public QObject
{
    Q_OBJECT

private slots:
    // One table drives most cases; the other two slots have setups that a row cannot express, two
    // threads at once and a file of another user.
    void paths_data();
    void paths();
    void twoCopiesStartedTogether();
    void anotherUsersLock();
};

// Each row states the whole outcome: the files left, words that must each occur in the messages, a
// part of the window's text and the lock's state. A file not named in "after" must be gone, so a
// row also catches temporaries left behind.
void TestFolderFiles::paths_data()
{
    QTest::addColumn<Files>("before");  // the program folder
    QTest::addColumn<Files>("outside"); // the folder beside it
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("needs");
    QTest::addColumn<Files>("after");      // the program folder afterwards
    QTest::addColumn<QStringList>("said"); // on standard error, each somewhere
    QTest::addColumn<QString>("shown");    // in the window; empty: nothing
    QTest::addColumn<int>("lock");         // FolderLock::State, for the lock

    const auto run = int(Action::Run);
    const auto none = int(Need::None);
    // No state of a lock is compared in rows with this value.
    const int noLock = -1;
    const QString aside = ChatLog::asideName(Now);
    const QString movedBak = ChatLog::movedBakName(Now);
    const QByteArray theirs = "\"the user's own file\"\r\n"_ba;
    const QByteArray thisRun = records({RunLine});
    // Two whole records and a third that never closes. The rows expect "t0" and "t1" to be
    // restored and these exact bytes to be kept as chatlog.bak.
    const QByteArray damaged = "\"t0\"\r\n\"t1\"\r\n\"never closed\r\n"_ba;
    const QByteArray earlier = records(numbered(u"old"_s, 3));
    const QByteArray earlierAndRun = records(numbered(u"old"_s, 3) << RunLine);
    const int held = int(FolderLock::State::Held);
    const int heldByOther = int(FolderLock::State::HeldByOther);

    // chatlog.txt and chatlog.bak.
    QTest::newRow("chatlog.txt a link to another file: not read, left alone, the list goes to a new name")
        << Files{{u"chatlog.txt"_s, "@link:../outside/log.txt"}} << Files{{u"log.txt"_s, earlier}} << run << none
        << Files{{u"chatlog.txt"_s, Same}, {aside, thisRun}}
        << QStringList{u"is a symbolic link, which the program neither reads nor writes through"_s,
                       u"the list was saved to "_s, QDir::toNativeSeparators(u"/"_s + aside)}
        << u"chatlog.txt はシンボリックリンクなので、読み込まずにそのまま残します。"_s << noLock;
    // Opening a dangling link for writing would create its target. "outside" is empty here and
    // must stay empty.
    QTest::newRow("chatlog.txt a dangling link: nothing is made where it points")
        << Files{{u"chatlog.txt"_s, "@link:../outside/none.txt"}} << Files{} << run << none
        << Files{{u"chatlog.txt"_s, Same}, {aside, thisRun}}
        << QStringList{u"the list was saved to "_s, QDir::toNativeSeparators(u"/"_s + aside)}
        << u"シンボリックリンク"_s << noLock;
    // Both ways out are closed: the link may not be written through, and the folder takes no file
    // of another name.
    QTest::newRow("chatlog.txt a link in a folder that takes no new file: nothing written, said so")
        << Files{{u"chatlog.txt"_s, "@link:../outside/log.txt"}} << Files{{u"log.txt"_s, earlier}} << run
        << int(Need::ReadOnlyFolder) << Files{{u"chatlog.txt"_s, Same}}
        << QStringList{u"no new file can be made beside it"_s, u"the list of this run was lost"_s}
        << u"このフォルダには新しいファイルを作れないため、今回の記録は保存されません。"_s << noLock;
    // Three steps must follow in this order: the link leaves the name chatlog.bak, the damaged
    // file takes it, and the new list goes to chatlog.txt. The last holds the two restored entries
    // and the run's line.
    QTest::newRow("chatlog.bak a link: moved aside as a link, the new chatlog.bak a regular file")
        << Files{{u"chatlog.txt"_s, damaged}, {u"chatlog.bak"_s, "@link:../outside/bak.txt"}}
        << Files{{u"bak.txt"_s, theirs}} << run << none
        << Files{{movedBak, "@link:../outside/bak.txt"},
                 {u"chatlog.bak"_s, damaged},
                 {u"chatlog.txt"_s, records({u"t0"_s, u"t1"_s, RunLine})}}
        << QStringList{u"moved the link, as it is, to "_s, QDir::toNativeSeparators(u"/"_s + movedBak),
                       u"kept it as "_s}
        << u"元のファイルは終了時に chatlog.bak として残します。"_s << noLock;
    // A check for existence that follows links calls this name free, so the dangling link has to
    // be noticed as a link.
    QTest::newRow("chatlog.bak a dangling link: moved aside, nothing made where it points")
        << Files{{u"chatlog.txt"_s, damaged}, {u"chatlog.bak"_s, "@link:../outside/none.txt"}} << Files{} << run
        << none
        << Files{{movedBak, "@link:../outside/none.txt"},
                 {u"chatlog.bak"_s, damaged},
                 {u"chatlog.txt"_s, records({u"t0"_s, u"t1"_s, RunLine})}}
        << QStringList{u"moved the link, as it is, to "_s, QDir::toNativeSeparators(u"/"_s + movedBak)}
        << u"chatlog.bak"_s << noLock;
    // A new file put at one name leaves the other name with the old file. The entries are still
    // read first, so the result has all three and the run's line.
    QTest::newRow("chatlog.txt of two names: replaced by a file of its own, the other name keeps its bytes")
        << Files{{u"chatlog.txt"_s, "@hardlink:../outside/log.txt"}} << Files{{u"log.txt"_s, earlier}} << run << none
        << Files{{u"chatlog.txt"_s, earlierAndRun}} << QStringList{} << QString() << noLock;
    // Both names share one file, so writing in place would change log.txt in the folder beside as
    // well. The row gives up the run's line to avoid that.
    QTest::newRow("chatlog.txt of two names, in a folder that takes no new file: never written in place")
        << Files{{u"chatlog.txt"_s, "@hardlink:../outside/log.txt"}} << Files{{u"log.txt"_s, earlier}} << run
        << int(Need::ReadOnlyFolder) << Files{{u"chatlog.txt"_s, earlier}}
        << QStringList{u"has 2 names (hard links): one of more than one name is never written in place"_s,
                       u"the list of this run was lost"_s}
        << QString() << noLock;

    // The in-place save: 3,000 records ended by LF alone grow when saved with CR LF.
    const QStringList many = numbered(u"old"_s, 3000);
    const QByteArray lfEnded = records(many, "\n");
    // The folder is also read-only in this row and the next, so no new file can be made beside
    // chatlog.txt and the save has to work in place.
    QTest::newRow("an in-place save on a full disk leaves chatlog.txt exactly as it was, said so")
        << Files{{u"chatlog.txt"_s, lfEnded}} << Files{} << run << int(Need::FullDisk)
        << Files{{u"chatlog.txt"_s, lfEnded}}
        << QStringList{u"there is no room for its new length"_s, u"it is left exactly as it was"_s,
                       u"the list of this run was lost"_s}
        << QString() << noLock;
    QTest::newRow("an in-place save with room for the new length rewrites chatlog.txt whole")
        << Files{{u"chatlog.txt"_s, lfEnded}} << Files{} << run << int(Need::RoomyDisk)
        << Files{{u"chatlog.txt"_s, records(QStringList(many) << RunLine)}} << QStringList{} << QString() << noLock;

    // The F2 export.
    const QString exportName = ChatLog::exportName(Now.date());
    // Written out instead of computed, which pins the form of the second name for 5 March 2026.
    const QString nextExport = u"20260305-2.txt"_s;
    QTest::newRow("an export name that is a link: the export goes to the next name, the window says where")
        << Files{{exportName, "@link:../outside/mine.txt"}} << Files{{u"mine.txt"_s, theirs}} << int(Action::Export)
        << none << Files{{exportName, Same}, {nextExport, thisRun}}
        << QStringList{u"is a symbolic link, which the program does not write through; the list was exported to "_s}
        << u"シンボリックリンクなので書き込まず、一覧を "_s << noLock;
    QTest::newRow("an export name that is a dangling link: nothing is made where it points")
        << Files{{exportName, "@link:../outside/none.txt"}} << Files{} << int(Action::Export) << none
        << Files{{exportName, Same}, {nextExport, thisRun}} << QStringList{nextExport} << nextExport << noLock;
    // The folder itself stays, and the export takes the second name just as it does for a link.
    QTest::newRow("an export name that is a folder: the export goes to the next name")
        << Files{{exportName, "@folder"}} << Files{} << int(Action::Export) << none
        << Files{{exportName, Same}, {nextExport, thisRun}} << QStringList{u"is a folder"_s} << u"フォルダ"_s
        << noLock;
    QTest::newRow("an export of two names is replaced by a file of its own, the other name keeps its bytes")
        << Files{{exportName, "@hardlink:../outside/mine.txt"}} << Files{{u"mine.txt"_s, theirs}}
        << int(Action::Export) << none << Files{{exportName, thisRun}} << QStringList{} << QString() << noLock;

    // iplist.txt.
    const QByteArray choices = "\"10.0.0.5\"\r\n2\r\n4\r\n\"ねこ\"\r\n"_ba;
    QTest::newRow("iplist.txt a link: read, never written, the dialog says the choices are not kept")
        << Files{{u"iplist.txt"_s, "@link:../outside/ip.txt"}} << Files{{u"ip.txt"_s, choices}}
        << int(Action::Settings) << none << Files{{u"iplist.txt"_s, Same}}
        << QStringList{u"is a symbolic link, which the program neither replaces nor writes through"_s}
        << u"ここで選んだ内容は次回の起動に残りません。"_s << noLock;
    QTest::newRow("iplist.txt a dangling link: nothing is made where it points")
        << Files{{u"iplist.txt"_s, "@link:../outside/none.txt"}} << Files{} << int(Action::Settings) << none
        << Files{{u"iplist.txt"_s, Same}} << QStringList{u"symbolic link"_s} << u"iplist.txt"_s << noLock;

    // vorlet.lock.
    const int lock = int(Action::Lock);
    const QString setAside = QString::fromUtf16(FolderLockAsideName);
    // Opening a FIFO to read waits until somebody writes, so a start that opened it could hang.
    QTest::newRow("a FIFO at the lock's name is set aside, never opened")
        << Files{{u"vorlet.lock"_s, "@fifo"}} << Files{} << lock << none
        << Files{{u"vorlet.lock"_s, ThisLock}, {setAside, "@fifo"}} << QStringList{u"was a FIFO"_s} << QString()
        << held;
    // Reading /dev/zero never comes to an end, so the link has to be recognised before any read.
    QTest::newRow("a link to /dev/zero at the lock's name is set aside as a link, never read")
        << Files{{u"vorlet.lock"_s, "@link:/dev/zero"}} << Files{} << lock << none
        << Files{{u"vorlet.lock"_s, ThisLock}, {setAside, "@link:/dev/zero"}}
        << QStringList{u"was a symbolic link"_s} << QString() << held;
    QTest::newRow("a link to another file at the lock's name is set aside as a link")
        << Files{{u"vorlet.lock"_s, "@link:../outside/lock"}} << Files{{u"lock"_s, theirs}} << lock << none
        << Files{{u"vorlet.lock"_s, ThisLock}, {setAside, "@link:../outside/lock"}}
        << QStringList{u"was a symbolic link"_s} << QString() << held;
    QTest::newRow("a folder at the lock's name is set aside")
        << Files{{u"vorlet.lock"_s, "@folder"}} << Files{} << lock << none
        << Files{{u"vorlet.lock"_s, ThisLock}, {setAside, "@folder"}} << QStringList{u"was a folder"_s} << QString()
        << held;
    QTest::newRow("an empty lock, as a crash right after making it leaves, is taken over")
        << Files{{u"vorlet.lock"_s, ""}} << Files{} << lock << none << Files{{u"vorlet.lock"_s, ThisLock}}
        << QStringList{} << QString() << held;
    // 1 << 20 is 1,048,576 bytes, none of them part of a lock text.
    QTest::newRow("a lock of garbage, however long, is taken over")
        << Files{{u"vorlet.lock"_s, QByteArray(1 << 20, '\x01')}} << Files{} << lock << none
        << Files{{u"vorlet.lock"_s, ThisLock}} << QStringList{} << QString() << held;
    // Process 4242 belongs to another computer and cannot be looked up from here, so the lock
    // stands and the user is told how to clear it.
    QTest::newRow("a lock another host wrote is honoured, with the host, the lock's path and the advice")
        << Files{{u"vorlet.lock"_s, "4242\nvorlet\nelsewhere.example\n\n\ntora\n"}} << Files{} << lock << none
        << Files{{u"vorlet.lock"_s, Same}}
        << QStringList{u"on the host elsewhere.example"_s, u"vorlet.lock says"_s, u"delete"_s}
        << u"別のコンピュータ elsewhere.example の vorlet"_s << heldByOther;
    // paths() takes the lock first and then asks again from the same process, which is why the
    // text left is this process's own.
    QTest::newRow("a lock a running copy holds is honoured, with its process and user")
        << Files{} << Files{} << lock << int(Need::HeldByThisCopy) << Files{{u"vorlet.lock"_s, ThisLock}}
        << QStringList{u"another copy of the program (process %1 of the user %2)"_s.arg(
               QCoreApplication::applicationPid())
                           .arg(currentUserName())}
        << u"すでに起動している vorlet（プロセス %1"_s.arg(QCoreApplication::applicationPid()) << heldByOther;
    // "Same" works here although "before" is empty: paths() adds the lock text to "before" once
    // the process id is known.
    QTest::newRow("an older version's lock whose process runs on this host is honoured")
        << Files{} << Files{} << lock << int(Need::OlderRunning) << Files{{u"vorlet.lock"_s, Same}}
        << QStringList{u"an older version of the program"_s} << u"古い版の vorlet"_s << heldByOther;
    QTest::newRow("an older version's lock whose process has ended is taken over")
        << Files{} << Files{} << lock << int(Need::OlderEnded) << Files{{u"vorlet.lock"_s, ThisLock}}
        << QStringList{} << QString() << held;
    // Process ids are used again, so a stale lock may hold the id that this process was given. It
    // then names the copy that is starting, not another one.
    QTest::newRow("an older version's lock holding this copy's own process id is taken over")
        << Files{} << Files{} << lock << int(Need::OwnProcessId) << Files{{u"vorlet.lock"_s, ThisLock}}
        << QStringList{} << QString() << held;

    // Leftovers of a killed write, at the next start.
    const int start = int(Action::Start);
    const QString leftover = u".chatlog.txt.vorlet-Ab12Cd"_s;
    QTest::newRow("a leftover whose entries are all in chatlog.txt is removed")
        << Files{{u"chatlog.txt"_s, earlierAndRun}, {leftover, earlierAndRun}} << Files{} << start << none
        << Files{{u"chatlog.txt"_s, earlierAndRun}} << QStringList{u"removed "_s} << QString() << noLock;
    // The run's line is in the leftover alone. The leftover is kept whole, under the name made
    // from its file time, which paths() sets to Now.
    QTest::newRow("a leftover holding entries found nowhere else is kept as the list of a run")
        << Files{{u"chatlog.txt"_s, earlier}, {leftover, earlierAndRun}} << Files{} << start << none
        << Files{{u"chatlog.txt"_s, earlier}, {aside, earlierAndRun}}
        << QStringList{u"kept it as "_s, QDir::toNativeSeparators(u"/"_s + aside)}
        << QString() << noLock;
    QTest::newRow("a leftover of a settings write whose choices are in iplist.txt is removed")
        << Files{{u"iplist.txt"_s, choices}, {u".iplist.txt.vorlet-Qw12Er"_s, choices}} << Files{} << start << none
        << Files{{u"iplist.txt"_s, choices}} << QStringList{u"removed "_s} << QString() << noLock;
    // The name has neither the leading dot nor the ".vorlet-" part of the leftovers in the rows
    // above.
    QTest::newRow("a file of the user's own named like chatlog.txt.mine01 is never taken for a leftover")
        << Files{{u"chatlog.txt.mine01"_s, thisRun}} << Files{} << start << none
        << Files{{u"chatlog.txt.mine01"_s, thisRun}} << QStringList{} << QString() << noLock;
    QTest::newRow("a link at a leftover's name is left alone, and what it points to")
        << Files{{leftover, "@link:../outside/mine.txt"}} << Files{{u"mine.txt"_s, theirs}} << start << none
        << Files{{leftover, Same}} << QStringList{} << QString() << noLock;

    // An append, as a journal's.
    QTest::newRow("an append to a link is refused, and nothing reaches what it points to")
        << Files{{u"chatlog.journal"_s, "@link:../outside/mine.txt"}} << Files{{u"mine.txt"_s, theirs}}
        << int(Action::Append) << none << Files{{u"chatlog.journal"_s, Same}}
        << QStringList{u"is a symbolic link"_s} << QString() << noLock;
    // The old bytes stay in front and one record follows: the result is what a whole file of the
    // four entries would hold.
    QTest::newRow("an append to a regular file adds at its end")
        << Files{{u"chatlog.journal"_s, earlier}} << Files{} << int(Action::Append) << none
        << Files{{u"chatlog.journal"_s, earlierAndRun}} << QStringList{} << QString() << noLock;
}

// Builds both folders, brings about what the row needs, records the folder beside, performs the
// one action while listening to the messages, and compares. The order matters: permissions are
// taken away only after the files are made, and given back before the comparison.
void TestFolderFiles::paths()
{
    QFETCH(Files, before);
    QFETCH(Files, outside);
    QFETCH(int, action);
    QFETCH(int, needs);
    QFETCH(Files, after);
    QFETCH(QStringList, said);
    QFETCH(QString, shown);
    QFETCH(int, lock);
    const Need need = Need(needs);
#ifndef Q_OS_UNIX
    if (needsLinks(before))
        QSKIP("Wine cannot make links (mklink makes nothing), and Windows has no FIFOs");
    if (need == Need::ReadOnlyFolder)
        QSKIP("needs POSIX permissions");
    if (need == Need::FullDisk || need == Need::RoomyDisk)
        QSKIP("needs a small file system of its own (a tmpfs in a mount namespace)");
#endif
    // Comes before anything is made, because the macro for the small disk returns from paths() in
    // the parent process; the row's real run is then the child's.
    if (need == Need::FullDisk || need == Need::RoomyDisk)
        VORLET_ON_SMALL_DISK(1 << 20);
    else if (need == Need::ReadOnlyFolder)
        VORLET_AS_ORDINARY_USER();

    // Set only in the child that runs on the small disk, where the row's folders have to lie on
    // that disk.
    const QString disk = qEnvironmentVariable("VORLET_SMALL_DISK");
    QTemporaryDir root(disk.isEmpty() ? QDir::tempPath() + u"/folderfiles-XXXXXX"_s : disk + u"/row-XXXXXX"_s);
    QVERIFY(root.isValid());
    const QString program = root.filePath(u"program"_s);
    const QString beside = root.filePath(u"outside"_s);
    QVERIFY(QDir().mkdir(program) && QDir().mkdir(beside));
    // The folder beside comes first, since a hard link in the program folder needs its target to
    // exist.
    for (auto it = outside.cbegin(); it != outside.cend(); ++it)
        QVERIFY(make(QDir(beside).filePath(it.key()), it.value()));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(make(QDir(program).filePath(it.key()), it.value()), qPrintable(it.key()));
    // A leftover of a killed save has the time of that save.
    for (const QString &name : before.keys()) {
        // The row expects a name made from this time, and the present time would give another.
        // Links are passed over because opening one would reach its target.
        if (ProgramFolder::isTemporary(name) && !before.value(name).startsWith('@')) {
            QFile file(QDir(program).filePath(name));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(Now, QFileDevice::FileModificationTime));
        }
    }

    // Both are declared outside the switch so that they live through the action and the
    // comparison.
    FolderLock first;
    std::optional<OlderCopy> older;
    switch (need) {
    case Need::HeldByThisCopy:
        first = lockFolder(program);
        QCOMPARE(int(first.state), int(FolderLock::State::Held));
        break;
    case Need::OlderRunning:
        older.emplace();
        if (!older->start())
            QSKIP("no process of the program's name could be started");
        QVERIFY(put(QDir(program).filePath(u"vorlet.lock"_s), olderLock(older->process.processId())));
        // Lets "Same" in the row stand for a text that could not be known when the table was
        // filled.
        before.insert(u"vorlet.lock"_s, olderLock(older->process.processId()));
        break;
    case Need::OlderEnded: {
        QProcess ended;
        ended.start(QCoreApplication::applicationFilePath(), {u"--lock-probe"_s, u"-"_s});
        QVERIFY(ended.waitForFinished(10000));
        QVERIFY(put(QDir(program).filePath(u"vorlet.lock"_s), olderLock(ended.processId())));
        break;
    }
    case Need::OwnProcessId:
        QVERIFY(put(QDir(program).filePath(u"vorlet.lock"_s), olderLock(QCoreApplication::applicationPid())));
        break;
    case Need::FullDisk:
    case Need::RoomyDisk:
        // Done after the row's files are written, as they need room too. The filler lies beside
        // the two folders, so it does not show up in either comparison.
        QVERIFY(fillDisk(root.path(), need == Need::RoomyDisk ? 256 << 10 : 0));
        break;
    default:
        break;
    }
    // Taken after the setup and before the action, so any difference later is the action's doing.
    const Files outsideBefore = filesIn(beside);
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (need == Need::ReadOnlyFolder || need == Need::FullDisk || need == Need::RoomyDisk) {
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        // Permissions do not bind every user. If the probe can be written, the row's condition
        // does not hold and its outcome would mean nothing.
        if (put(QDir(program).filePath(u"probe"_s), "x"))
            QSKIP("this user may write to a read-only folder");
    }

    QString window;
    int state = -1;
    QStringList told;
    {
        // Listens for this block alone; the list is copied into `told` before it ends.
        const Said listen;
        switch (Action(action)) {
        case Action::Run: {
            ChatLog log(program);
            const ChatLog::Restored restored = log.restore();
            if (!restored.whole)
                window = Notice::logNotWhole(restored.earlier, restored.standing).windowText();
            QStringList list = restored.entries;
            list << RunLine;
            // save() asks by index with the newest entry at 0, while the list is oldest first.
            // With t0, t1 and the run's line, index 0 gives the run's line and index 2 gives t0.
            log.save(list.size(), [&](qsizetype i) { return list.at(list.size() - 1 - i); }, Now);
            break;
        }
        case Action::Export: {
            Notice elsewhere;
            const QStringList list{RunLine};
            // One entry, so the order of the index plays no part here.
            QVERIFY(ChatLog(program).exportList(Now.date(), 1, [&](qsizetype i) { return list.at(i); }, &elsewhere));
            window = elsewhere.windowText();
            break;
        }
        case Action::Settings: {
            // Read through the link, as any file of the user's would be.
            QCOMPARE(settingsfile::read(program).address,
                     outside.contains(u"ip.txt"_s) ? u"10.0.0.5"_s : QString());
            if (!settingsfile::keepsChoices(program))
                window = Notice::settingsNotKept(settingsfile::path(program)).windowText();
            QString why;
            // The write has to fail and give its reason in both rows of this action. The reason is
            // sent out as a warning, so that it lands among the messages the row checks.
            QVERIFY(!settingsfile::write(program, {u"192.0.2.9"_s, 1, 3, u"いぬ"_s}, &why));
            qWarning().noquote() << why;
            break;
        }
        case Action::Lock: {
            const FolderLock taken = lockFolder(program);
            state = int(taken.state);
            // Written to the messages and taken as window text too, so that the row can check both
            // wordings of one notice.
            taken.notice.log();
            window = taken.notice.windowText();
            break;
        }
        case Action::Start:
            clearLeftovers(program);
            break;
        case Action::Append: {
            ProgramFolder folder(program);
            QString why;
            if (!appendToFile(folder, u"chatlog.journal"_s, records({RunLine}), &why))
                qWarning().noquote() << why;
            break;
        }
        }
        told = Said::lines();
    }
    // Given back so that the temporary folder can be removed at the end; the filler goes to free
    // the disk.
    QFile::setPermissions(program, open);
    QFile::remove(root.filePath(u"filler"_s));

    // Every file of the folder is as the row says, and nothing else is there.
    Files expected;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        QByteArray value = it.value();
        // Stands for the value in "before", word or bytes. It would not do for "@hardlink:", since
        // describe() gives such a file by its bytes; those rows spell the bytes out.
        if (value == Same)
            value = before.value(it.key());
        // Asked of the program itself when the row runs, as the text belongs to this process.
        if (value == ThisLock)
            value = LockWords::ofThisProcess().text();
        expected.insert(it.key(), value);
    }
    const Files found = filesIn(program);
    const QString toldText = told.join(u'\n');
    // Names first, so that a missing or extra file is reported by name. QMap keeps its keys
    // sorted, which makes the two lists comparable.
    QCOMPARE(found.keys(), expected.keys());
    // Shows at most 200 bytes of a differing file, as some rows work with large ones, and adds the
    // messages to explain it.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(found.value(it.key()) == it.value(),
                 qPrintable(it.key() + u": "_s + QString::fromUtf8(found.value(it.key()).left(200)) + u"\n"_s
                            + toldText));
    QCOMPARE(filesIn(beside), outsideBefore);

    // What was said is what happened.
    for (const QString &words : std::as_const(said))
        QVERIFY2(toldText.contains(words), qPrintable(words + u" not in:\n"_s + toldText));
    // An empty "shown" is a demand as well: the window must then have nothing to say.
    if (shown.isEmpty())
        QVERIFY2(window.isEmpty(), qPrintable(window));
    else
        QVERIFY2(window.contains(shown), qPrintable(window));
    if (lock >= 0)
        QCOMPARE(state, lock);
}

// However the start-ups fall, exactly one of two copies has the folder,
// also over a lock a crash left and over what stands in its way.
void TestFolderFiles::twoCopiesStartedTogether()
{
    // The three starting points take turns, 50 rounds each: no lock, an empty lock as a crash
    // leaves it, and a folder at the lock's name.
    for (int round = 0; round < 150; ++round) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString lockFile = dir.filePath(QString::fromUtf16(FolderLockName));
        if (round % 3 == 1)
            QVERIFY(put(lockFile, QByteArray()));
        if (round % 3 == 2)
            QVERIFY(QDir().mkdir(lockFile));
        // Both threads count themselves in and spin until the other is there, so that the two
        // calls start as close together as possible. Sleeping would spread them apart.
        std::atomic<int> ready = 0;
        FolderLock a;
        FolderLock b;
        const auto startUp = [&](FolderLock &lock) {
            ++ready;
            while (ready < 2) {
            }
            lock = lockFolder(dir.path());
        };
        // Each thread writes a FolderLock of its own, and both are read only after join(), so they
        // need no lock themselves.
        std::thread first(startUp, std::ref(a));
        std::thread second(startUp, std::ref(b));
        first.join();
        second.join();
        // Neither 0 nor 2 will do: 0 would shut both copies out, and 2 would let both use the
        // folder.
        const int running = int(a.state == FolderLock::State::Held) + int(b.state == FolderLock::State::Held);
        QVERIFY2(running == 1, qPrintable(u"round %1: %2, %3 / %4 %5"_s.arg(round).arg(int(a.state)).arg(int(b.state))
                                              .arg(a.notice.logText(), b.notice.logText())));
        const FolderLock &other = a.state == FolderLock::State::Held ? b : a;
        QCOMPARE(int(other.state), int(FolderLock::State::HeldByOther));
        // Holds for the rounds that began with a folder at this name too: a regular file has to
        // have taken its place.
        QVERIFY(QFileInfo(lockFile).isFile());
    }
}

// The superuser's lock that an ordinary user may not open: that user is
// told its path and owner, and the lock stays as it was.
void TestFolderFiles::anotherUsersLock()
{
#ifndef Q_OS_UNIX
    QSKIP("needs users of POSIX");
#else
    if (!OrdinaryUser::needed())
        QSKIP("needs the superuser to make a lock of another user's");
    const OrdinaryUser user;
    if (!user.ready())
        QSKIP(qPrintable(user.whyNot()));
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString program = root.filePath(u"program"_s);
    QVERIFY(QDir().mkdir(program));
    // Others may enter and write in the folder, so the lock's own permissions are the one obstacle
    // for the ordinary user.
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(root.path(), everyone) && QFile::setPermissions(program, everyone));
    const QString lockFile = QDir(program).filePath(QString::fromUtf16(FolderLockName));
    // Process 1 on this host, with the machine and boot lines left empty and root as the user in
    // the sixth line.
    const QByteArray text = "1\nvorlet\n"_ba + QSysInfo::machineHostName().toUtf8() + "\n\n\nroot\n";
    QVERIFY(put(lockFile, text));
    // Readable by its owner alone, so the other user cannot learn what it says.
    QVERIFY(QFile::setPermissions(lockFile, QFile::ReadOwner | QFile::WriteOwner));

    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    user.start(probe, {u"--lock-probe"_s, program});
    QVERIFY(probe.waitForFinished(30000));
    const QString output = QString::fromUtf8(probe.readAll());
    // The probe prints the state's number on a line of its own before the notice, so the line end
    // in the comparison keeps 1 from matching 10.
    QVERIFY2(output.startsWith(QString::number(int(FolderLock::State::HeldByOther)) + u'\n'), qPrintable(output));
    QVERIFY2(output.contains(u"the lock %1 belongs to the user root"_s.arg(lockFile)), qPrintable(output));
    // Compared by the superuser, who can read the file: the same bytes, and nothing else left in
    // the folder.
    QCOMPARE(filesIn(program), (Files{{QString::fromUtf16(FolderLockName), text}}));
#endif
}

// `--lock-probe <folder>`: takes the folder's lock as a start would, and
// prints the state and the notice; "-" for a process that ends at once,
// "wait" for one that runs until it is ended.
int main(int argc, char *argv[])
{
    // Handled before Qt Test sees the arguments, which it would otherwise take as its own.
    if (argc == 3 && qstrcmp(argv[1], "--lock-probe") == 0) {
        QCoreApplication app(argc, argv);
        if (qstrcmp(argv[2], "-") == 0)
            return 0;
        if (qstrcmp(argv[2], "wait") == 0) {
            std::puts("running");
            // Output to a pipe is held back in a buffer; without the flush, OlderCopy::start()
            // would wait in vain for the word.
            std::fflush(stdout);
            // The limit makes a copy whose test died end by itself after two minutes.
            QThread::sleep(120);
            return 0;
        }
        const FolderLock lock = lockFolder(QString::fromLocal8Bit(argv[2]));
        // State first and notice after it, the form that anotherUsersLock() takes apart. The exit
        // code is 0 whatever the state.
        std::printf("%d\n%s\n", int(lock.state), qPrintable(lock.notice.logText()));
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestFolderFiles test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_folderfiles.moc"

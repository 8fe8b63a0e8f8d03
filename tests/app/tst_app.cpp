/*
 * Tests how the program starts and ends: its icons, Unix signals passed on through the event loop,
 * the choice of folder, the lock on that folder, and the closing when the display is lost. Most
 * tests call the functions in the test's own process and hand them made-up folders and a made-up
 * environment. Two others start the executable named by VORLET_PROGRAM and judge it by its exit
 * code, its streams and the files it leaves. Checks that nothing, or just the expected entries,
 * was written compare sorted listings from treeOf, so a listing has to be taken at the right
 * moment, before the step under test.
 */
#include "app/folderlock.h"
#include "app/lostdisplay.h"
#include "widgets/icons.h"
#include "platform/programplace.h"
#include "platform/signalpipe.h"
#include "app/startup.h"
#include "support/ordinaryuser.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/types.h>
#include <signal.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Everything under a folder, for "nothing was written".
QStringList treeOf(const QString &folder)
{
    QStringList out;
    // Hidden entries are included because names beginning with a dot count too: without the flag,
    // home/.local would be missing from the list on Unix and the rows that expect it would fail.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, and callers compare whole lists. Sorting also puts a folder
    // before what lies in it, as in home/.local, home/.local/share, which is the order the
    // expected lists use.
    out.sort();
    return out;
}

// The places of one run: the program's folder, a data home and a home.
struct Places
{
    // Makes the three folders under a fresh temporary root. A read-only program folder keeps its
    // read and execute bits, so it can still be listed and entered but takes no new entries.
    explicit Places(bool programWritable)
    {
        for (const char *name : {"program", "data", "home"})
            QDir(dir.path()).mkdir(QString::fromLatin1(name));
        if (!programWritable)
            QFile::setPermissions(program(), QFile::ReadOwner | QFile::ExeOwner);
    }
    // The destructor's body runs before the member dir is destroyed, so the write permission is
    // back by the time the temporary tree is deleted.
    ~Places() { QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }

    QString program() const { return dir.filePath(u"program"_s); }
    // "@" stands for this run's root folder.
    QString expand(const QString &text) const { return QString(text).replace(u'@', dir.path()); }

    // Owns the tree and removes it together with this object. The constructor does not report a
    // failure, so a test has to check dir.isValid() itself.
    QTemporaryDir dir;
};

#ifdef Q_OS_WIN
// The variable through which folderRule passes its dataHome column to the start-up; its name
// differs by platform, the rows' column does not.
const QString UserDataVariable = u"LOCALAPPDATA"_s;
#else
const QString UserDataVariable = u"XDG_DATA_HOME"_s;
#endif

} // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data fills
// a table first, and the slot without that ending then runs once for each row.
class TestApp : public QObject
{
    Q_OBJECT

private slots:
    void icons_data();
    void icons();
    void signalReachesEventLoop_data();
    void signalReachesEventLoop();
    void folderRule_data();
    void folderRule();
    void installedCopyIsKnown();
    void programAnswersWithoutDisplay_data();
    void programAnswersWithoutDisplay();
    void folderLock_data();
    void folderLock();
    void secondCopyEndsBeforeWriting();
    void lostDisplayCloses_data();
    void lostDisplayCloses();
};

void TestApp::icons_data()
{
    // The icons are made here, inside a slot, because the application object exists by then;
    // pixmaps cannot be built before it.
    QTest::addColumn<QIcon>("icon");
    QTest::newRow("the setup dialog's icon") << setupIcon();
    QTest::newRow("the chat window's icon") << chatIcon();
}

// Checks that each icon offers exactly the two sizes and that each size has a real picture.
// Counting distinct pixel values rejects a blank image, which has one value, as well as an image
// with 17 or more.
void TestApp::icons()
{
    QFETCH(QIcon, icon);
    const QList<QSize> sizes = icon.availableSizes();
    QCOMPARE(sizes.size(), 2);
    QVERIFY(sizes.contains(QSize(32, 32)));
    QVERIFY(sizes.contains(QSize(16, 16)));
    for (const QSize size : sizes) {
        const QImage image = icon.pixmap(size).toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 2 && colours.size() <= 16, qPrintable(QString::number(colours.size())));
    }
    // Both rows repeat this comparison of the pictures themselves. It fails if the two functions
    // return the same image, which the checks on size and colour would let through.
    QVERIFY(setupIcon().pixmap(32).toImage() != chatIcon().pixmap(32).toImage());
}

void TestApp::signalReachesEventLoop_data()
{
    QTest::addColumn<int>("signal");
#ifdef Q_OS_UNIX
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
#endif
}

// std::raise runs the handler in this thread before it returns, so a count of 0 right after it
// shows that the signal is not emitted from the handler. QTRY_COMPARE then turns the event loop
// until the emission arrives, with the signal's number as its argument.
void TestApp::signalReachesEventLoop()
{
#ifndef Q_OS_UNIX
    QSKIP("no signals end a Windows program: the session's end reaches its windows");
#endif
    QFETCH(int, signal);
    SignalPipe pipe;
    // A failed QVERIFY returns from the test, so the raise below is not reached unless the pipe is
    // watching.
    QVERIFY(pipe.isWatching());
    QSignalSpy spy(&pipe, &SignalPipe::signalled);
    // Without the handler this would end the test.
    std::raise(signal);
    QCOMPARE(spy.count(), 0); // nothing runs inside the handler
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), signal);
}

// Each row gives the input of one startUp call and its expected result. The folder column stays
// empty where a status is expected, because folderRule reads it only for a program that runs. The
// made column must be sorted, parents first, to match treeOf.
void TestApp::folderRule_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("programWritable");
    QTest::addColumn<bool>("installed");  // the program lies where an installation puts it
    QTest::addColumn<QString>("dataHome"); // XDG_DATA_HOME, or LOCALAPPDATA on Windows; empty: unset
    QTest::addColumn<int>("status");       // -1: the program runs
    QTest::addColumn<QString>("folder");   // the program folder; "@" is the run's root
    QTest::addColumn<QStringList>("made"); // what the start-up adds under the root

    // Serves both as "no arguments" and as "nothing made", since the two columns have the same
    // type.
    const QStringList none;
    QTest::newRow("a program folder it may write to keeps the files")
        << none << true << false << u"@/data"_s << -1 << u"@/program"_s << none;
#ifdef Q_OS_WIN
    QTest::newRow("a read-only program folder: %LOCALAPPDATA%\\Vorlet, made at first use")
        << none << false << false << u"@/data"_s << -1 << u"@/data/Vorlet"_s << QStringList{u"data/Vorlet"_s};
    QTest::newRow("an installed copy uses %LOCALAPPDATA%\\Vorlet, even where it may write")
        << none << true << true << u"@/data"_s << -1 << u"@/data/Vorlet"_s << QStringList{u"data/Vorlet"_s};
#else
    QTest::newRow("a read-only program folder: XDG_DATA_HOME/vorlet, made at first use")
        << none << false << false << u"@/data"_s << -1 << u"@/data/vorlet"_s << QStringList{u"data/vorlet"_s};
    // An empty dataHome leaves the variable out of the environment. Home starts empty here, so
    // three levels have to be made, and treeOf reports each of them as an entry of its own.
    QTest::newRow("a read-only program folder without XDG_DATA_HOME: ~/.local/share/vorlet")
        << none << false << false << QString() << -1 << u"@/home/.local/share/vorlet"_s
        << QStringList{u"home/.local"_s, u"home/.local/share"_s, u"home/.local/share/vorlet"_s};
    // This value has no "@", so expand leaves it as the relative path "data". The expected result
    // is the same as with the variable missing.
    QTest::newRow("a relative XDG_DATA_HOME counts as unset")
        << none << false << false << u"data"_s << -1 << u"@/home/.local/share/vorlet"_s
        << QStringList{u"home/.local"_s, u"home/.local/share"_s, u"home/.local/share/vorlet"_s};
    // Here programWritable and installed are both true, so the row shows which of the two decides:
    // the files go to the data home although the program folder would take them.
    QTest::newRow("the installed folder is never the program folder, even when writable")
        << none << true << true << u"@/data"_s << -1 << u"@/data/vorlet"_s << QStringList{u"data/vorlet"_s};
#endif
    QTest::newRow("--folder names the folder, made when missing")
        << QStringList{u"--folder"_s, u"@/second"_s} << true << false << u"@/data"_s << -1 << u"@/second"_s
        << QStringList{u"second"_s};
    // The "@" inside the argument is expanded too. The data folder already exists, so data/second
    // is the one new entry.
    QTest::newRow("--folder=DIR, beside a read-only program folder")
        << QStringList{u"--folder=@/data/second"_s} << false << false << QString() << -1 << u"@/data/second"_s
        << QStringList{u"data/second"_s};
#ifdef Q_OS_UNIX
    // The wanted folder lies inside the read-only program folder, so making it fails. The start-up
    // must report that and not fall back to the data home, which is why nothing is listed as made.
    QTest::newRow("a --folder that cannot be made ends with status 1")
        << QStringList{u"--folder"_s, u"@/program/sub"_s} << false << false << u"@/data"_s << 1 << QString() << none;
#endif
    QTest::newRow("an unknown option ends with status 2 and writes nothing")
        << QStringList{u"--bogus"_s} << false << false << u"@/data"_s << 2 << QString() << none;
    QTest::newRow("an unknown short option too") << QStringList{u"-x"_s} << true << false << u"@/data"_s << 2
                                                 << QString() << none;
    QTest::newRow("--folder without its folder") << QStringList{u"--folder"_s} << false << false << u"@/data"_s << 2
                                                 << QString() << none;
    QTest::newRow("--folder= with no folder") << QStringList{u"--folder="_s} << true << false << u"@/data"_s << 2
                                              << QString() << none;
    QTest::newRow("an argument of no option") << QStringList{u"stray"_s} << false << false << u"@/data"_s << 2
                                              << QString() << none;
    QTest::newRow("--help answers and writes nothing")
        << QStringList{u"--help"_s} << false << false << u"@/data"_s << 0 << QString() << none;
    QTest::newRow("--version answers and writes nothing")
        << QStringList{u"--version"_s} << false << false << u"@/data"_s << 0 << QString() << none;
}

// Builds the places of one row, calls startUp with them, and compares both the returned decision
// and what changed on disk.
void TestApp::folderRule()
{
    QFETCH(bool, programWritable);
#ifdef Q_OS_UNIX
    // Root may write into a folder without the write bit, so a read-only row would prove nothing
    // when run as root.
    if (!programWritable)
        VORLET_AS_ORDINARY_USER();
#endif
    QFETCH(QStringList, arguments);
    QFETCH(bool, installed);
    QFETCH(QString, dataHome);
    QFETCH(int, status);
    QFETCH(QString, folder);
    QFETCH(QStringList, made);

    Places places(programWritable);
    QVERIFY(places.dir.isValid());
#ifdef Q_OS_WIN
    // This matters just for rows without arguments: the others name a folder themselves or expect
    // the program to end with a status.
    if (!programWritable && arguments.isEmpty() && mayWriteIn(places.program()))
        QSKIP("a read-only folder takes files here (Wine run by root)");
#endif
    // Taken once the places exist and before startUp runs, so that the difference computed later
    // is what startUp added.
    const QStringList before = treeOf(places.dir.path());
    // Starts out empty, not as a copy of the system's, so the variables of whoever runs the tests
    // cannot change a row's result.
    QProcessEnvironment environment;
    environment.insert(u"HOME"_s, places.expand(u"@/home"_s));
    if (!dataHome.isEmpty())
        environment.insert(UserDataVariable, places.expand(dataHome));
    // The first entry stands for the program's own name, as in argv; the row's arguments follow
    // it.
    QStringList given{u"vorlet"_s};
    for (const QString &argument : arguments)
        given << places.expand(argument);
    // For a copy that is not installed, the installed folder is a path that differs from the
    // program's folder and does not exist.
    const QString installedFolder = installed ? places.program() : places.expand(u"@/elsewhere"_s);

    // Arguments, folders and environment all come in as parameters, so every row can run in this
    // process.
    const StartUp start = startUp(given, places.program(), installedFolder, environment);

    QCOMPARE(start.run, status < 0);
    // What is left after taking out the old entries is new. With data, home and program there
    // before and data/vorlet made by the call, added holds just data/vorlet.
    QStringList added = treeOf(places.dir.path());
    for (const QString &entry : before)
        added.removeOne(entry);
    QCOMPARE(added, made);
    if (start.run) {
        QCOMPARE(start.folder, places.expand(folder));
        QVERIFY(QFileInfo(start.folder).isDir());
        // Files kept away from a program of one's own: its iplist.txt may
        // give the first choices.
        const bool away = start.folder != places.program() && !installed;
        // With --folder @/second and a copy that is not installed, the files lie away from the
        // program, so the program folder is expected here. It is empty when the two folders are
        // the same, and for an installed copy.
        QCOMPARE(start.firstChoicesFolder, away ? places.program() : QString());
        QVERIFY2(start.errors.isEmpty() && start.output.isEmpty(), qPrintable(start.errors + start.output));
        return;
    }
    QCOMPARE(start.exitStatus, status);
    if (status == UsageError) {
        QVERIFY2(start.errors.startsWith(u"vorlet: "_s) && start.errors.contains(u"vorlet --help"_s),
                 qPrintable(start.errors));
        QVERIFY(start.output.isEmpty());
    } else if (status == 1) {
        // The message has to name the expanded path that could not be made, so that the user can
        // see which folder is meant.
        QVERIFY2(start.errors.contains(places.expand(u"@/program/sub"_s)), qPrintable(start.errors));
    } else if (arguments == QStringList{u"--help"_s}) {
        QVERIFY2(start.output.startsWith(u"Usage: vorlet [options]"_s) && start.output.contains(u"--folder <dir>"_s)
                     && start.output.contains(u"--version"_s),
                 qPrintable(start.output));
    } else {
        // Two rows expect status 0; --help was handled above, so --version is the one that arrives
        // here, and its output is compared whole.
        QCOMPARE(start.output, u"vorlet %1\n"_s.arg(QStringLiteral(VORLET_VERSION)));
    }
}

// Linux knows where its package puts the program; a Windows installer lets
// the user choose, so the copy it installed carries its marker.
void TestApp::installedCopyIsKnown()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
#ifdef Q_OS_WIN
    // Without the marker file the answer is empty, even though a likely installation folder is
    // passed in.
    QCOMPARE(installedFolder(dir.path(), u"C:/Program Files/Vorlet"_s), QString());
    QFile marker(dir.filePath(u"vorlet.installed"_s));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    // An empty marker is enough: its presence counts, not its content, and the answer is then the
    // program's own folder.
    QCOMPARE(installedFolder(dir.path(), u"C:/Program Files/Vorlet"_s), dir.path());
#else
    // Here the second argument comes back, whatever folder the program runs from.
    QCOMPARE(installedFolder(dir.path(), u"/usr/bin"_s), u"/usr/bin"_s);
#endif
}

// The out column is a part that standard output must contain, while err is the whole of standard
// error. An argument that is exactly "@" stands for the temporary home.
void TestApp::programAnswersWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("--version") << QStringList{u"--version"_s} << 0 << u"vorlet %1\n"_s.arg(QStringLiteral(VORLET_VERSION))
                               << QString();
    QTest::newRow("--help") << QStringList{u"--help"_s} << 0 << u"--folder <dir>"_s << QString();
    QTest::newRow("an unknown option") << QStringList{u"--bogus"_s} << 2 << QString()
                                       << u"vorlet: Unknown option 'bogus'.\nTry 'vorlet --help' for more information.\n"_s;
#ifdef Q_OS_UNIX
    QTest::newRow("a run with no display says so in one line")
        << QStringList{u"--folder"_s, u"@"_s} << 1 << QString()
        << u"vorlet: no display to show the windows on (is DISPLAY or WAYLAND_DISPLAY set?)\n"_s;
#endif
}

// The real program, with no display to open: what the start-up decides is
// what main does with it.
void TestApp::programAnswersWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess program;
    // Begins with the real environment, which the started program may need to find its libraries,
    // and then takes out what would change the outcome.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    // With this variable gone and HOME pointing to the temporary folder, a data folder made by
    // mistake would land under home and show up in the last check.
    environment.remove(u"XDG_DATA_HOME"_s);
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    // A platform such as offscreen, often set for test runs, would let the program start without a
    // display and the last row would never end by itself.
    environment.remove(u"QT_QPA_PLATFORM"_s);
    program.setProcessEnvironment(environment);
    QStringList given;
    for (const QString &argument : std::as_const(arguments))
        given << (argument == u"@" ? home.path() : argument);
    program.start(QStringLiteral(VORLET_PROGRAM), given);
    // Also returns false if the program could not be started, and errorString then tells why. The
    // limit keeps a program that does not end from blocking the run.
    QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
    // An exit code means something only after a normal exit, so a crash has to be ruled out first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    // Windows' text streams end their lines with CR LF.
    const auto text = [](const QByteArray &bytes) { return QString::fromLocal8Bit(bytes).replace(u"\r\n"_s, u"\n"_s); };
    const QString stdOut = text(program.readAllStandardOutput());
    // Every string contains the empty string, so an empty expectation needs its own test that
    // nothing was printed.
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.contains(out), qPrintable(stdOut));
    QCOMPARE(text(program.readAllStandardError()), err);
    // The row without a display passes this same folder with --folder, so a file left behind by
    // the failed start would be found here as well.
    QCOMPARE(treeOf(home.path()), QStringList());
}

void TestApp::folderLock_data()
{
    QTest::addColumn<QString>("before"); // free, held, read-only
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("toldInUse");

    QTest::newRow("a free folder is held") << u"free"_s << int(FolderLock::State::Held) << false;
    QTest::newRow("a folder another copy holds is refused") << u"held"_s << int(FolderLock::State::HeldByOther)
                                                             << true;
    QTest::newRow("a folder that allows no new file runs without the lock")
        << u"read-only"_s << int(FolderLock::State::NotMade) << false;
}

void TestApp::folderLock()
{
    QFETCH(QString, before);
    QFETCH(int, state);
    QFETCH(bool, toldInUse);
#ifdef Q_OS_UNIX
    if (before == u"read-only")
        VORLET_AS_ORDINARY_USER();
#endif

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Declared outside the if so that the first lock is still alive when lockFolder is called
    // again. Both locks come from this one process, so a second holder must be refused even there.
    FolderLock other;
    if (before == u"held")
        other = lockFolder(folder.path());
    if (before == u"read-only") {
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
#ifdef Q_OS_WIN
        if (mayWriteIn(folder.path())) {
            // QSKIP returns at once, so the write permission has to be restored before it.
            QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("a read-only folder takes files here (Wine run by root)");
        }
#endif
    }

    const FolderLock lock = lockFolder(folder.path());
    // Comes before the checks because a failing one returns immediately and would leave the folder
    // read-only for its removal.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(int(lock.state), state);
    // The lock object must be present exactly when the state is Held, so a caller can rely on
    // either of them.
    QCOMPARE(bool(lock.lock), lock.state == FolderLock::State::Held);
    if (lock.state == FolderLock::State::Held) {
        QCOMPARE(lock.notice.kind(), Notice::Kind::None);
        QVERIFY(QFileInfo::exists(folder.filePath(QString::fromUtf16(FolderLockName))));
        return;
    }
    // Told in the window only when this copy must end; the run without a lock is said on standard error.
    QCOMPARE(lock.notice.windowText().isEmpty(), !toldInUse);
    // Both remaining states must name the folder in the log text, written with the platform's own
    // separators.
    QVERIFY2(lock.notice.logText().contains(QDir::toNativeSeparators(folder.path())), qPrintable(lock.notice.logText()));
    if (toldInUse)
        QVERIFY(lock.notice.windowText().contains(u"--folder"_s));
}

// The real program: a second copy in a folder a running copy holds ends with
// status 1 and writes nothing; once that copy is killed, a copy started again
// in the folder runs (under Wine too, where a new copy may get the dead
// one's process id).
void TestApp::secondCopyEndsBeforeWriting()
{
    // Home and program folder are kept apart, so that the listings of the folder hold nothing that
    // was written to the home.
    QTemporaryDir home;
    QTemporaryDir folder;
    QVERIFY(home.isValid() && folder.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_RUNTIME_DIR"_s, home.path());
    // Lets the program open its windows without a display, so it keeps running and holding the
    // folder.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    const QStringList arguments{u"--folder"_s, folder.path()};
    const QString lockFile = folder.filePath(QString::fromUtf16(FolderLockName));
    // The lock names the copy once it holds it; only then is it asked, so
    // that the asking never takes the lock from a copy starting.
    const QDateTime stale = QDateTime::currentDateTime().addSecs(-3600);
    // True once the given copy has the folder: the lock file names its process id, the file is
    // newer than stale, and a try from here is refused with the notice for that very process. The
    // time matters after the kill, when the dead copy's file is set back to exactly stale and the
    // <= test rejects it until another copy writes it anew.
    const auto holds = [&](const QProcess &copy) {
        QFile file(lockFile);
        if (!file.open(QIODevice::ReadOnly) || LockWords::read(file.read(4096)).pid != copy.processId()
            || file.fileTime(QFileDevice::FileModificationTime) <= stale)
            return false;
        const FolderLock probe = lockFolder(folder.path());
        return probe.state == FolderLock::State::HeldByOther
            && probe.notice == Notice::folderInUse(folder.path(), lockFile, copy.processId(), currentUserName(),
                                                   secondFolderExample());
    };

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(VORLET_PROGRAM), arguments);
    QVERIFY2(first.waitForStarted(), qPrintable(first.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(holds(first), 20000);
    // Listed while the first copy holds the folder, so its lock file is already in the list and
    // does not count as written by the second.
    const QStringList before = treeOf(folder.path());

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(VORLET_PROGRAM), arguments);
    QVERIFY2(second.waitForFinished(30000), qPrintable(second.errorString()));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);
#ifdef Q_OS_UNIX
    // A window program under Wine has no standard error to read.
    QCOMPARE(QString::fromLocal8Bit(second.readAllStandardError()),
             Notice::folderInUse(folder.path(), lockFile, first.processId(), currentUserName(), secondFolderExample())
                     .logText()
                 + u'\n');
#endif
    QCOMPARE(treeOf(folder.path()), before);

    // A copy that was killed leaves its lock file behind, held by nobody.
    first.kill();
    // The killed process must be gone before the folder is tried again, or its lock could still
    // stand.
    QVERIFY(first.waitForFinished(10000));
    QVERIFY(QFileInfo::exists(lockFile));
    {
        // Its words may be the next copy's too (a process id given again).
        QFile file(lockFile);
        // The enclosing block closes the file before the next copy starts, so the test has no
        // handle of its own open on it.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(stale, QFileDevice::FileModificationTime));
    }
    QProcess again;
    again.setProcessEnvironment(environment);
    again.start(QStringLiteral(VORLET_PROGRAM), arguments);
    QVERIFY2(again.waitForStarted(), qPrintable(again.errorString()));
    // Also stops waiting when the copy ends, so that a refused copy fails at the next check and
    // not after the full 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(holds(again) || again.state() == QProcess::NotRunning, 20000);
    QCOMPARE(again.state(), QProcess::Running);
    again.kill();
    QVERIFY(again.waitForFinished(10000));
    // The second kill leaves a lock file with a recent time and a dead process in it; the test
    // must still be able to take the folder over.
    QCOMPARE(int(lockFolder(folder.path()).state), int(FolderLock::State::Held));
}

void TestApp::lostDisplayCloses_data()
{
    QTest::addColumn<QtMsgType>("type");
    QTest::addColumn<QString>("message");
    // How often the watch's function is to run over two equal messages: VORLET_X11_BUILD for the
    // two texts of a lost connection, 0 for the rest.
    QTest::addColumn<int>("closes");
    // The xcb plugin's two forms; only X11 ends the program on them.
    constexpr int OnX11 = VORLET_X11_BUILD;
    QTest::newRow("the plugin's check of the connection closes")
        << QtWarningMsg << u"The X11 connection broke (error 1). Did the X11 server die?"_s << OnX11;
    QTest::newRow("Xlib's I/O error closes") << QtWarningMsg << u"The X11 connection broke: I/O error (code 1)"_s << OnX11;
    QTest::newRow("another warning does not") << QtWarningMsg << u"QXcbConnection: XCB error: 3 (BadWindow)"_s << 0;
    // Same words as the first row, different type: the text alone must not be enough to close the
    // program.
    QTest::newRow("the words as a debug message do not")
        << QtDebugMsg << u"The X11 connection broke (error 1). Did the X11 server die?"_s << 0;
}

// The warning closes once, though the plugin may say it again; every message
// still reaches the handler that was there before.
void TestApp::lostDisplayCloses()
{
    QFETCH(QtMsgType, type);
    QFETCH(QString, message);
    QFETCH(int, closes);
    // These are static because a message handler is a plain function pointer: the lambda below
    // cannot capture locals, and it stays installed from one row to the next.
    static QStringList passed;
    static QtMessageHandler before = nullptr;
    static bool installed = false;
    // The handlers go in once for the whole process. Installing them again for the next row would
    // make before point back into the chain, and a message would go round in it without end.
    if (!installed) {
        installed = true;
        before = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext &c, const QString &text) {
            passed << text;
            if (before)
                before(t, c, text);
        });
        // Installed after the recording handler, so it stands in front of it, and passed shows
        // what it hands on.
        lostdisplay::install();
    }
    passed.clear();
    int ran = 0;
    {
        // The watch lives as long as this block. Both messages are sent inside it, so a second
        // call of the function would make ran 2.
        const lostdisplay::Watch watch([&] { ++ran; });
        const QMessageLogContext context;
        qt_message_output(type, context, message);
        qt_message_output(type, context, message);
    }
    QCOMPARE(ran, closes);
    // Both messages must come through, including the one that closed the program and its repeat.
    QCOMPARE(passed.size(), 2);
    QCOMPARE(passed.first(), message);
    // Gone with its watch.
    qt_message_output(type, QMessageLogContext(), message);
    QCOMPARE(ran, closes);
}

QTEST_MAIN(TestApp)
#include "tst_app.moc"

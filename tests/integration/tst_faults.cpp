// Faults from outside the program: damaged and huge chat logs, a port that
// another program holds, a program folder that cannot be written. Each time
// the earlier files stay whole, and the program works or says why it cannot.
#include "app/handover.h"
#include "core/room.h"
#include "support/setupcontrols.h"
#include "support/chatwindow.h"
#include "support/sessionwindow.h"
#include "support/fakes/clock.h"
#include "support/fakes/roomview.h"
#include "support/fakes/socket.h"
#include "support/files.h"
#include "support/ordinaryuser.h"
#include "support/participant.h"
#include "support/portgroup.h"
#include "support/widgetsmain.h"
#include "platform/codepage.h"
#include "setup/formst.h"
#include "setup/settingsfile.h"
#include "window/doom.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QUdpSocket>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Screen coordinates are the common ground here: the hint's frame is compared in them, while the
// input line and the list sit inside the chat window.
QRect globalRect(const QWidget *widget, const QRect &rect)
{
    return {widget->mapToGlobal(rect.topLeft()), rect.size()};
}

// The silence hint covers neither the input line nor the newest entry (or
// where it comes, in an empty list).
bool standsClear(const Doom &doom)
{
    const QLabel *hint = hintPanel(doom);
    const QRect at = hint->frameGeometry();
    const MessageView *list = List1(doom);
    QRect newest = list->visualRect(list->model()->index(0, 0));
    if (!newest.isValid())
        newest = QRect(0, 0, list->viewport()->width(), list->fontMetrics().height());
    const QRect input = globalRect(Text1(doom), Text1(doom)->rect());
    const QRect entry = globalRect(list->viewport(), newest);
    if (at.intersects(input) || at.intersects(entry)) {
        qWarning() << "hint" << at << "input" << input << "newest entry" << entry;
        return false;
    }
    return true;
}

// The group of the chat windows over fake sockets, and the first one tried
// for those on their own sockets.
constexpr qint16 Group = 3;

// Hidden files are listed too, so a temporary file left behind by a failed save would break the
// comparisons. The names come sorted, which the expected lists rely on.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A dialog or a nested event loop would hold the close up: a zero timer
// set before the close must not fire inside it.
bool closesAtOnce(QWidget &window)
{
    bool closing = true;
    bool ranInside = false;
    // The timer notes whether closing was still true when it fired. If close() ran an event loop,
    // it would fire inside and set ranInside. Otherwise processEvents runs it after closing is
    // false, while both captured flags are still alive.
    QTimer::singleShot(0, &window, [&] { ranInside = closing; });
    window.close();
    closing = false;
    QCoreApplication::processEvents();
    return !ranInside && !window.isVisible();
}

// Looks for visible dialogs by type, and then for a modal widget of whatever type, which would
// block the user just the same.
bool anyDialogShown()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && qobject_cast<QDialog *>(widget))
            return true;
    }
    return QApplication::activeModalWidget() != nullptr;
}

QString logOf(const ChatWindow &chat)
{
    return chat.file(u"chatlog.txt"_s);
}

QString bakOf(const ChatWindow &chat)
{
    return chat.file(u"chatlog.bak"_s);
}

QString logIn(const FakeParticipant &p)
{
    return p.dir.filePath(u"chatlog.txt"_s);
}

const QRegularExpression anyOwnLine(u"^vorlet: "_s);
const QRegularExpression damagedAtStart(u"^vorlet: .*chatlog\\.txt.*damaged record after \\d+ entr(y|ies)"_s);
const QRegularExpression keptAside(u"^vorlet: .*chatlog\\.txt.*kept it as .*chatlog\\.bak"_s);

} // namespace

class tst_Faults : public QObject
{
    Q_OBJECT

private slots:
    void damagedLog_data();
    void damagedLog();
    void hugeLogKeepsTheNewestAndTheFile();
    void logThatCannotBeKeptAsideSendsTheListBesideIt();
    void saveCutShortKeepsEarlierFiles_data();
    void saveCutShortKeepsEarlierFiles();
    void portTakenByAnotherProgram_data();
    void portTakenByAnotherProgram();
    void readOnlyFolder();
    void everyProblemAtStartUpIsShown();
    void unheardServerIsShownUntilHeard();
    void serverNotFoundIsShownAtOnce();
};

void tst_Faults::damagedLog_data()
{
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<QStringList>("shown"); // newest first
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("said"); // at start-up, when not whole

    QTest::newRow("bytes that are not code page 932 show as replacement characters, the file is kept aside")
        << "\"a\"\r\n\"b\x81\"\r\n\"\x85\x40\xFC\"\r\n\"d\"\r\n"_ba
        << QStringList{u"d"_s, u"\uFFFD\uFFFD"_s, u"b\uFFFD"_s, u"a"_s} << false
        << "\"a\"\r\n\"b?\"\r\n\"??\"\r\n\"d\"\r\n"_ba
        << u"^vorlet: .*chatlog\\.txt holds 2 entries with bytes that are not code page 932"_s;
    QTest::newRow("a quote never closed stops the restore and the file is kept aside")
        << "\"a\"\r\n\"b\"\r\n\"never closed\r\nand more\r\n"_ba << QStringList{u"b"_s, u"a"_s} << false
        << "\"a\"\r\n\"b\"\r\n"_ba << damagedAtStart.pattern();

    const QString mega(1 << 20, u'x');
    const QByteArray megaBytes(1 << 20, 'x');
    QTest::newRow("a record of a megabyte comes back whole")
        << "\"a\"\r\n\"" + megaBytes + "\"\r\n\"b\"\r\n"_ba << QStringList{u"b"_s, mega, u"a"_s} << true
        << "\"a\"\r\n\"" + megaBytes + "\"\r\n\"b\"\r\n"_ba << QString();
    QTest::newRow("a line of a megabyte without quotes comes back whole")
        << megaBytes + "\r\n\"b\"\r\n"_ba << QStringList{u"b"_s, mega} << true
        << "\"" + megaBytes + "\"\r\n\"b\"\r\n"_ba << QString();
}

void tst_Faults::damagedLog()
{
    QFETCH(QByteArray, earlier);
    QFETCH(QStringList, shown);
    QFETCH(bool, whole);
    QFETCH(QByteArray, saved);
    QFETCH(QString, said);

    ChatWindow chat(0, Group);
    Doom &doom = *chat.doom;
    QVERIFY(put(logOf(chat), earlier));
    if (!whole)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(said));
    QTest::failOnWarning(anyOwnLine);
    chat.room().Starter();
    QCOMPARE(entriesOf(chat.room().list()), shown);
    QCOMPARE(chat.beeps(), int(shown.size()));
    const QStringList told = whole ? QStringList{} : QStringList{Room::LogNotWholeText};
    QCOMPARE(toldUser(doom), told);

    doom.show();
    QVERIFY(QTest::qWaitForWindowExposed(&doom));
    chat.room().sendLine(u"me"_s, u"later"_s);

    if (!whole)
        QTest::ignoreMessage(QtWarningMsg, keptAside);
    QVERIFY(closesAtOnce(doom));
    QVERIFY(!anyDialogShown());
    QCOMPARE(toldUser(doom), told);
    QCOMPARE(contents(logOf(chat)), saved + "\"me>later\"\r\n");
    QCOMPARE(contents(bakOf(chat)), whole ? "<missing>"_ba : earlier);
}

void tst_Faults::hugeLogKeepsTheNewestAndTheFile()
{
    FakeParticipant p(1);
    QByteArray earlier;
    earlier.reserve(51 << 20);
    // Lines of a busy room, about a hundred bytes each.
    const QByteArray head = '"' + cp932::encode(u"ねこ>message ");
    qsizetype total = 0;
    while (earlier.size() < (50 << 20))
        earlier += head + QByteArray::number(total++) + " of a long log, " + QByteArray(64, '.') + "\"\r\n";
    QVERIFY(put(logIn(p), earlier));
    const auto entry = [](qsizetype n) { return u"ねこ>message %1 of a long log, "_s.arg(n) + QString(64, u'.'); };

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^vorlet: the list keeps the newest 32767 of the %1 entries of .*chatlog\\.txt"_s
                                                .arg(total)));
    p.room->Starter();
    const MessageList &list = p.room->list();
    QCOMPARE(list.count(), MessageList::Capacity);
    QCOMPARE(list.at(0), entry(total - 1));
    QCOMPARE(list.at(MessageList::Capacity - 1), entry(total - MessageList::Capacity));
    QCOMPARE(p.view.beeps, int(total));
    QCOMPARE(p.view.countCaption, u"32767 件"_s);
    // The file reads whole: what the list lacks of it goes to chatlog.bak.
    const QString told = Notice::logNotWhole(Notice::EarlierLog::AddedToBak).windowText();
    QCOMPARE(p.view.toldUser, QStringList{told});

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^vorlet: added to .*chatlog\\.bak the entries found in no other file: "
                                            u"%1 of chatlog\\.txt"_s.arg(total - MessageList::Capacity)));
    p.room->Form_QueryUnload();
    QCOMPARE(p.view.toldUser, QStringList{told});
    const QByteArray bak = p.file(u"chatlog.bak"_s);
    const QByteArray saved = p.file(u"chatlog.txt"_s);
    const qsizetype newest = earlier.indexOf(head + QByteArray::number(total - MessageList::Capacity) + ' ');
    QVERIFY(newest > 0);
    QVERIFY2(saved == earlier.mid(newest), "the save holds the newest 32767 entries");
    QVERIFY2(bak == earlier.left(newest), "chatlog.bak holds the entries before them");
}

void tst_Faults::logThatCannotBeKeptAsideSendsTheListBesideIt()
{
    FakeParticipant p(1);
    const QByteArray earlier = "\"a\"\r\n\"b\"\r\n\"never closed\r\nand more\r\n"_ba;
    QVERIFY(put(logIn(p), earlier));
    // Whoever runs the test, no file can be written where a folder stands.
    QVERIFY(QDir(p.dir.path()).mkdir(u"chatlog.bak"_s));

    QTest::ignoreMessage(QtWarningMsg, damagedAtStart);
    p.room->Starter();
    // The start tells what the save will do: no chatlog.bak can be made.
    const QString told = Notice::logNotWhole(Notice::EarlierLog::LeftAlone).windowText();
    QCOMPARE(p.view.toldUser, QStringList{told});
    p.room->sendLine(u"me"_s, u"later"_s);

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^vorlet: .*chatlog\\.txt.*could not be kept as .*chatlog\\.bak"_s));
    const QString aside = u"chatlog-20260305-123456.txt"_s;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^vorlet: the list was saved to .*%1; .*chatlog\\.txt is left as it was"_s
                                                .arg(QRegularExpression::escape(aside))));
    p.room->Form_QueryUnload();
    QCOMPARE(p.file(u"chatlog.txt"_s), earlier);
    QCOMPARE(p.file(aside), "\"a\"\r\n\"b\"\r\n\"me>later\"\r\n"_ba);
    QCOMPARE(filesIn(p.dir.path()), (QStringList{aside, u"chatlog.bak"_s, u"chatlog.txt"_s}));
    QCOMPARE(p.view.toldUser, QStringList{told});

    // The next start in the folder tells where that list is.
    {
        QFile log(p.dir.filePath(u"chatlog.txt"_s));
        QVERIFY(log.open(QIODevice::ReadWrite));
        QVERIFY(log.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }
    FakeView view;
    FakeClock clock;
    RoomState state = roomState(1, 1, u"Neko"_s);
    Room next(state, Room::Sockets{&p.sock[0], &p.sock[1], &p.sock[2]}, clock, p.dir.path());
    next.attach(view);
    QTest::ignoreMessage(QtWarningMsg, damagedAtStart);
    next.Starter();
    QCOMPARE(view.toldUser, (QStringList{told, Notice::listElsewhere(p.dir.filePath(aside)).windowText()}));
}

void tst_Faults::saveCutShortKeepsEarlierFiles_data()
{
    QTest::addColumn<int>("limit"); // the bytes a file may grow to

    // Both files fit in the writer's buffer: the failure comes only as the
    // file is completed.
    QTest::newRow("not one byte of the new files fits") << 0;
    // The new log would take 43 bytes and the new settings 27, so a limit of 16 cuts into both.
    // Shorter test data could fit and would then prove nothing.
    QTest::newRow("the last bytes of the new files do not fit") << 16;
}

void tst_Faults::saveCutShortKeepsEarlierFiles()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit");
#else
    QFETCH(int, limit);
    FakeParticipant p(1);
    const QString folder = p.dir.path();
    const QByteArray earlierLog = "\"a\"\r\n\"b\"\r\n"_ba;
    const Settings earlier{u"192.0.2.1"_s, 1, 3, u"ねこ"_s};
    QVERIFY(settingsfile::write(folder, earlier));
    const QByteArray earlierSettings = contents(settingsfile::path(folder));
    QVERIFY(put(logIn(p), earlierLog));
    p.room->Starter();
    p.room->sendLine(u"Neko"_s, u"a line that does not fit"_s);
    // The turn ends: the line is in the journal.
    QCoreApplication::processEvents();
    const QByteArray journal = p.file(u"chatlog.journal"_s);
    QVERIFY2(journal.startsWith("journal,10,") && journal.endsWith("\r\n\"Neko>a line that does not fit\"\r\n"),
             journal.constData());

    QString why;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^vorlet: could not write .*chatlog\\.txt: (?!Unknown error).+"_s));
    // Nor does the list fit in a file beside it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: could not write .*chatlog-.*\\.txt: "_s));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: the list of this run was lost"_s));
    {
        const FileSizeLimit cap{rlim_t(limit)};
        QVERIFY(!settingsfile::write(folder, {u"192.0.2.2"_s, 2, 7, u"とら"_s}, &why));
        p.room->Form_QueryUnload();
    }
    QVERIFY2(!why.isEmpty() && why != u"Unknown error", qPrintable(why));
    QCOMPARE(contents(settingsfile::path(folder)), earlierSettings);
    QCOMPARE(p.file(u"chatlog.txt"_s), earlierLog);
    // The list is in no file but the journal, which stays for the next start.
    QCOMPARE(p.file(u"chatlog.journal"_s), journal);
    QCOMPARE(filesIn(folder), (QStringList{u"chatlog.journal"_s, u"chatlog.txt"_s, u"iplist.txt"_s}));
#endif
}

void tst_Faults::portTakenByAnotherProgram_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("port");

    // The ports are real ones, so a group has to be free on this machine. Without one the test is
    // skipped, as a failure would say nothing about the program.
    const PortGroup &ports = processPortGroup(Group);
    if (!ports.found())
        QSKIP(qPrintable(ports.whyNone()));
    QTest::newRow("a client's one port") << 1 << int(portplan::clientPortBase(ports.group()));
    // The second of the server's three ports, so that the other two stay open and the server can
    // go on sending.
    QTest::newRow("one of the server's three ports") << 0 << portplan::serverPortBase(ports.group()) + 1;
}

void tst_Faults::portTakenByAnotherProgram()
{
    QFETCH(int, id);
    QFETCH(int, port);

    // If the bind fails, something else holds the port: the case stands all the same.
    QUdpSocket holder;
    holder.bind(QHostAddress::AnyIPv4, quint16(port), QAbstractSocket::DontShareAddress);

    SessionWindow chat(qint16(id), processPortGroup(Group).group());
    Doom &doom = *chat.doom;
    QVERIFY(put(logOf(chat), "\"a\"\r\n"_ba));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^vorlet: UDP port %1 cannot be opened: address in use"_s.arg(port)));
    QTest::failOnWarning(anyOwnLine);
    chat.room().Starter();
    QCOMPARE(toldUser(doom),
             QStringList{u"UDP ポート %1 を開けません。他のプログラムか参加者がこのポートを使っています。"_s.arg(port)});
    QCOMPARE(entriesOf(chat.room().list()), QStringList{u"a"_s});

    doom.show();
    QVERIFY(QTest::qWaitForWindowExposed(&doom));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), toldUser(doom)[0]);

    // Every keep-alive tries the port again, and says nothing more; a
    // client's silence is then its own port's, not the server's.
    int ticks = 0;
    connect(Timer1(doom), &QTimer::timeout, this, [&ticks] { ++ticks; });
    Timer1(doom)->setInterval(1);
    chat.clock.ms = 60000;
    QTRY_VERIFY(ticks >= 3);
    QVERIFY(!silenceCheck(doom)->isActive());
    chat.room().checkSilence();
    QCOMPARE(toldUser(doom).size(), 1);
    QVERIFY(chat.room().silenceHint().isEmpty());
    QVERIFY(!hintPanel(doom)->isVisible());

    // A client without its one port sends nothing: the line is not shown as sent.
    const bool client = id != portplan::ServerID;
    const Notice notSent = Notice::lineNotSentByClient();
    if (client)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(notSent.logText()));
    chat.room().sendLine(u"me"_s, u"later"_s);
    QVERIFY(closesAtOnce(doom));
    QVERIFY(!anyDialogShown());
    if (client) {
        QCOMPARE(toldUser(doom).size(), 2);
        QCOMPARE(toldUser(doom)[1], notSent.windowText());
        QCOMPARE(contents(logOf(chat)), "\"a\"\r\n"_ba);
    } else {
        QCOMPARE(toldUser(doom).size(), 1);
        QCOMPARE(contents(logOf(chat)), "\"a\"\r\n\"me>later\"\r\n"_ba);
    }
}

void tst_Faults::readOnlyFolder()
{
#ifndef Q_OS_UNIX
    QSKIP("needs POSIX permissions");
#else
    VORLET_AS_ORDINARY_USER();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path();
    const QString settings = settingsfile::path(folder);
    const QString log = QDir(folder).filePath(u"chatlog.txt"_s);
    const QByteArray earlierSettings = "\"127.0.0.1\"\r\n1\r\n3\r\n\"" + cp932::encode(u"ねこ") + "\"\r\n";
    const QByteArray earlierLog = "\"a\"\r\n\"b\"\r\n"_ba;
    QVERIFY(put(settings, earlierSettings));
    QVERIFY(put(log, earlierLog));
    QVERIFY(QFile::setPermissions(settings, QFile::ReadOwner));
    QVERIFY(QFile::setPermissions(log, QFile::ReadOwner));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const auto writable = qScopeGuard([&] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (put(QDir(folder).filePath(u"probe"_s), "x"))
        QSKIP("this user may write to a read-only folder");

    // Wired as the program's entry wires them.
    RoomState state;
    FakeClock clock;
    std::array<FakeSocket, 3> sockets;
    HandOver handOver(state, folder, clock, {}, Session::Given{{&sockets[0], &sockets[1], &sockets[2]}});
    formST &setup = handOver.setup();
    setup.show();
    QCOMPARE(Text1(setup)->text(), u"127.0.0.1"_s);
    QCOMPARE(Text2(setup)->text(), u"ねこ"_s);
    Text2(setup)->setText(u"とら"_s);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: the choices were not saved to .*iplist\\.txt"_s));
    // Nor can the journal be made: the window says so, as it says the rest.
    const QString journal = QDir(folder).filePath(u"chatlog.journal"_s);
    const Notice noJournal = Notice::journalNotWritten(journal, u"Permission denied"_s);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(noJournal.logText()));
    ChatST(setup)->click();
    QVERIFY(handOver.session());
    Doom *chat = &handOver.session()->window();
    QVERIFY(chat->isVisible());
    QCOMPARE(contents(settings), earlierSettings);
    const QStringList told{noJournal.windowText(), formST::NotSavedText};
    QCOMPARE(toldUser(*chat), told);
    // What befell the user's files stands until it is put away.
    QTRY_VERIFY(hintPanel(*chat)->isVisible());
    QCOMPARE(hintPanel(*chat)->text(), told.join(u'\n'));
    QCOMPARE(chat->toolTip(), told.join(u'\n'));
    QCOMPARE(entriesOf(handOver.session()->room().list()), (QStringList{u"b"_s, u"a"_s}));
    QCOMPARE(Text2(*chat)->text(), u"とら"_s);

    Text1(*chat)->setText(u"later"_s);
    Command1(*chat)->click();
    QCOMPARE(sockets[0].sent, QStringList{u"とら>later"_s});

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: could not write .*chatlog\\.txt"_s));
    QVERIFY(closesAtOnce(*chat));
    QVERIFY(!anyDialogShown());
    // Told once, though each turn with a line tries again.
    QCOMPARE(toldUser(*chat), told);
    QCOMPARE(contents(log), earlierLog);
    QCOMPARE(contents(settings), earlierSettings);
    QCOMPARE(filesIn(folder), (QStringList{u"chatlog.txt"_s, u"iplist.txt"_s}));
#endif
}

void tst_Faults::everyProblemAtStartUpIsShown()
{
    // One problem found by Starter before the window shows, one told just
    // after, as the entry tells that the choices were not saved.
    ChatWindow chat(0, Group);
    Doom &doom = *chat.doom;
    QVERIFY(put(logOf(chat), "\"a\"\r\n\"never closed\r\n"_ba));
    QTest::ignoreMessage(QtWarningMsg, damagedAtStart);
    chat.room().Starter();
    doom.show();
    doom.tellUser(Notice::settingsNotSaved({}, {}));
    QVERIFY(QTest::qWaitForWindowActive(&doom));
    QCOMPARE(toldUser(doom), (QStringList{Room::LogNotWholeText, formST::NotSavedText}));
    const QString both = Room::LogNotWholeText + u'\n' + formST::NotSavedText;
    // Both stand beside the window, where no activation hides them, until a
    // click puts them away; the window's tooltip keeps them.
    QTRY_VERIFY(hintPanel(doom)->isVisible());
    QCOMPARE(hintPanel(doom)->text(), both);
    QCOMPARE(doom.toolTip(), both);
    QTest::mouseClick(hintPanel(doom), Qt::LeftButton);
    QVERIFY(!hintPanel(doom)->isVisible());
    QCOMPARE(doom.toolTip(), both);
}

void tst_Faults::unheardServerIsShownUntilHeard()
{
    ChatWindow chat(1, Group);
    Doom &doom = *chat.doom;
    chat.room().Starter();
    doom.show();
    doom.tellUser(Notice::lineNotSentByClient());
    QVERIFY(QTest::qWaitForWindowActive(&doom));
    QVERIFY(silenceCheck(doom)->isActive());
    QVERIFY2(silenceCheck(doom)->remainingTime() > 4000, qPrintable(QString::number(silenceCheck(doom)->remainingTime())));

    // Five seconds on: the timer runs out now rather than in five real ones.
    chat.clock.ms = 5000;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: nothing heard from the server 127\\.0\\.0\\.1"_s));
    QTest::failOnWarning(anyOwnLine);
    silenceCheck(doom)->start(0);
    QTRY_VERIFY(!chat.room().silenceHint().isEmpty());
    const QString hint = chat.room().silenceHint();
    QCOMPARE(entriesOf(chat.room().list()), QStringList());
    // The hint stands beside the window; the tip keeps to the other notice.
    QVERIFY(hintPanel(doom)->isVisible());
    QCOMPARE(hintPanel(doom)->text(), hint);
    QCOMPARE(doom.toolTip(), Notice::lineNotSentByClient().windowText());
    QVERIFY(!QToolTip::isVisible() || !QToolTip::text().contains(hint));
    QVERIFY(standsClear(doom));
    // It stays when the tip goes, and when the user works in the window.
    QToolTip::hideText();
    chat.room().sendLine(u"me"_s, u"hi"_s);
    QTest::qWait(50);
    QVERIFY(hintPanel(doom)->isVisible());
    QVERIFY(standsClear(doom));

    chat.room().SockUDP_DataArrival(datagramOf(0, u"Hello From No.0"_s));
    QVERIFY(chat.room().silenceHint().isEmpty());
    QVERIFY(!hintPanel(doom)->isVisible());
    QCOMPARE(doom.toolTip(), Notice::lineNotSentByClient().windowText());
    QVERIFY(silenceCheck(doom)->isActive());
    QCOMPARE(toldUser(doom), (QStringList{Notice::lineNotSentByClient().windowText(), hint}));

    // Silent again: a click dismisses the new hint, which then stays away
    // while the silence lasts.
    chat.clock.ms = 20000;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: the server 127\\.0\\.0\\.1 .*not been heard"_s));
    silenceCheck(doom)->start(0);
    QTRY_VERIFY(hintPanel(doom)->isVisible());
    QTest::mouseClick(hintPanel(doom), Qt::LeftButton);
    QVERIFY(!hintPanel(doom)->isVisible());
    QVERIFY(!chat.room().silenceHint().isEmpty());
    doom.Command2_Click();
    QTest::qWait(50);
    QVERIFY(!hintPanel(doom)->isVisible());
}

void tst_Faults::serverNotFoundIsShownAtOnce()
{
    const PortGroup &ports = processPortGroup(Group);
    if (!ports.found())
        QSKIP(qPrintable(ports.whyNone()));
    SessionWindow chat(1, ports.group());
    // A label over 63 characters fails inside the resolver: no query leaves the machine.
    chat.state.SvIP = QString(70, u'a') + u".invalid"_s;
    Doom &doom = *chat.doom;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^vorlet: the server address a{70}\\.invalid cannot be looked up"_s));
    QTest::failOnWarning(anyOwnLine);
    chat.room().Starter();
    doom.show();
    // The fake clock stands still: only the failed lookup can tell this.
    QTRY_VERIFY(!chat.room().silenceHint().isEmpty());
    const QString hint = chat.room().silenceHint();
    QVERIFY2(hint.contains(chat.state.SvIP + u" が見つかりません"_s), qPrintable(hint));
    QCOMPARE(toldUser(doom), QStringList{hint});
    QTRY_VERIFY(hintPanel(doom)->isVisible());
    QCOMPARE(hintPanel(doom)->text(), hint);
    QVERIFY(standsClear(doom));
}

VORLET_WIDGETS_TEST_MAIN(tst_Faults)
#include "tst_faults.moc"

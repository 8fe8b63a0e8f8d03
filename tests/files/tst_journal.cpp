// The journal through the room that keeps it: what each way of ending a run
// leaves in the folder, and what the next start makes of it.
#include "files/journal.h"
#include "support/files.h"
#include "support/participant.h"
#include "platform/codepage.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Folder = QMap<QString, QByteArray>;
// In an expected folder: the journal's first record alone, naming
// chatlog.txt as it stands then.
const QByteArray FreshJournal = "<fresh journal>"_ba;

QByteArray records(const QStringList &oldestFirst)
{
    QByteArray out;
    for (const QString &text : oldestFirst)
        out += '"' + cp932::encode(text) + "\"\r\n";
    return out;
}

// The first record of a journal extending `log`: its size and the SHA-1 of
// its last 4096 bytes.
QByteArray headerFor(const QByteArray &log)
{
    return "journal," + QByteArray::number(log.size()) + ','
        + QCryptographicHash::hash(log.right(4096), QCryptographicHash::Sha1).toHex() + "\r\n";
}

Folder folderOf(const QString &path)
{
    Folder out;
    const QDir dir(path);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        out.insert(name, contents(dir.filePath(name)));
    return out;
}

} // namespace

class tst_Journal : public QObject
{
    Q_OBJECT

private slots:
    void endings_data();
    void endings();
    void failedWriteIsToldOnce();
    void snapshotReplacesJournal();
    void neverThroughALink();
};

void tst_Journal::endings_data()
{
    QTest::addColumn<QStringList>("earlier"); // chatlog.txt, oldest first; none when empty
    QTest::addColumn<QStringList>("run");
    QTest::addColumn<QStringList>("list");    // after the next start, newest first
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<Folder>("folder");       // after the next start

    const QStringList ab{u"a"_s, u"b"_s};
    const QString back2 = Notice::journalRecovered(2).windowText();

    QTest::newRow("a kill during a run: the next start brings its lines back and saves them")
        << ab << QStringList{u"line x"_s, u"hear Sora>y"_s, u"turn"_s, u"kill"_s}
        << QStringList{u"Sora>y"_s, u"Neko>x"_s, u"b"_s, u"a"_s} << QStringList{back2}
        << Folder{{u"chatlog.txt"_s, records({u"a"_s, u"b"_s, u"Neko>x"_s, u"Sora>y"_s})},
                  {u"chatlog.journal"_s, FreshJournal}};
    QTest::newRow("a kill with no chatlog.txt yet")
        << QStringList{} << QStringList{u"line x"_s, u"turn"_s, u"line y"_s, u"turn"_s, u"kill"_s}
        << QStringList{u"Neko>y"_s, u"Neko>x"_s} << QStringList{back2}
        << Folder{{u"chatlog.txt"_s, records({u"Neko>x"_s, u"Neko>y"_s})}, {u"chatlog.journal"_s, FreshJournal}};
    QTest::newRow("a kill just after a clean save: the journal names the earlier chatlog.txt and is not replayed")
        << ab << QStringList{u"line x"_s, u"turn"_s, u"save then kill"_s}
        << QStringList{u"Neko>x"_s, u"b"_s, u"a"_s} << QStringList{}
        << Folder{{u"chatlog.txt"_s, records({u"a"_s, u"b"_s, u"Neko>x"_s})}, {u"chatlog.journal"_s, FreshJournal}};
    QTest::newRow("F1 then a kill: the list comes back as it was cleared, what it cleared is in chatlog.bak")
        << ab << QStringList{u"line x"_s, u"turn"_s, u"F1"_s, u"line y"_s, u"turn"_s, u"kill"_s}
        << QStringList{u"Neko>y"_s} << QStringList{back2}
        << Folder{{u"chatlog.txt"_s, records({u"Neko>y"_s})}, {u"chatlog.bak"_s, records(ab + QStringList{u"Neko>x"_s})},
                  {u"chatlog.journal"_s, FreshJournal}};
    QTest::newRow("F1 as the last thing before a kill")
        << ab << QStringList{u"line x"_s, u"F1"_s, u"turn"_s, u"kill"_s} << QStringList{}
        << QStringList{Notice::journalRecovered(1).windowText()}
        << Folder{{u"chatlog.txt"_s, QByteArray()}, {u"chatlog.bak"_s, records(ab + QStringList{u"Neko>x"_s})},
                  {u"chatlog.journal"_s, FreshJournal}};
    QTest::newRow("a kill during a write: the whole records come back, the torn one does not")
        << ab << QStringList{u"line x"_s, u"turn"_s, u"kill"_s, u"tear"_s}
        << QStringList{u"Neko>x"_s, u"b"_s, u"a"_s} << QStringList{Notice::journalRecovered(1).windowText()}
        << Folder{{u"chatlog.txt"_s, records({u"a"_s, u"b"_s, u"Neko>x"_s})}, {u"chatlog.journal"_s, FreshJournal}};
    QTest::newRow("a clean close leaves no journal, and the start replays nothing")
        << ab << QStringList{u"line x"_s, u"turn"_s, u"close"_s}
        << QStringList{u"Neko>x"_s, u"b"_s, u"a"_s} << QStringList{}
        << Folder{{u"chatlog.txt"_s, records({u"a"_s, u"b"_s, u"Neko>x"_s})}, {u"chatlog.journal"_s, FreshJournal}};
    QTest::newRow("a journal of another chatlog.txt whose entries chatlog.txt holds is removed")
        << ab << QStringList{u"kill"_s, u"journal of another: a"_s} << QStringList{u"b"_s, u"a"_s}
        << QStringList{} << Folder{{u"chatlog.txt"_s, records(ab)}, {u"chatlog.journal"_s, FreshJournal}};
    QTest::newRow("a journal of another chatlog.txt holding what no other file does is kept aside")
        << ab << QStringList{u"kill"_s, u"journal of another: lost"_s} << QStringList{u"b"_s, u"a"_s}
        << QStringList{}
        << Folder{{u"chatlog.txt"_s, records(ab)},
                  {u"chatlog-20260305-123456.journal"_s, "journal,1,00\r\n" + records({u"lost"_s})},
                  {u"chatlog.journal"_s, FreshJournal}};
}

// Each run ends as the row says; the next start is checked by the list, by
// what the window says and by every file of the folder, and its own close
// then leaves chatlog.txt as it was and no journal.
void tst_Journal::endings()
{
    QFETCH(QStringList, earlier);
    QFETCH(QStringList, run);
    QFETCH(QStringList, list);
    QFETCH(QStringList, told);
    QFETCH(Folder, folder);

    auto p = std::make_unique<FakeParticipant>(1);
    const QString path = p->dir.path();
    const QString journal = QDir(path).filePath(u"chatlog.journal"_s);
    if (!earlier.isEmpty())
        QVERIFY(put(QDir(path).filePath(u"chatlog.txt"_s), records(earlier)));
    p->room->Starter();
    for (const QString &step : std::as_const(run)) {
        if (step.startsWith(u"line "))
            p->room->sendLine(u"Neko"_s, step.mid(5));
        else if (step.startsWith(u"hear "))
            p->arrive(0, step.mid(5));
        else if (step == u"F1")
            p->room->clearList();
        else if (step == u"turn")
            QCoreApplication::processEvents();
        else if (step == u"close")
            p->room->Form_QueryUnload();
        else if (step == u"kill")
            p->room.reset();
        else if (step == u"save then kill") {
            // The close saves; the kill lands before it removes the journal.
            const QByteArray left = contents(journal);
            p->room->Form_QueryUnload();
            p->room.reset();
            QVERIFY(put(journal, left));
        } else if (step == u"tear") {
            QFile file(journal);
            QVERIFY(file.open(QIODevice::Append));
            file.write("\"Neko>half a li");
        } else if (step.startsWith(u"journal of another: ")) {
            QVERIFY(put(journal, "journal,1,00\r\n" + records({step.mid(20)})));
        } else {
            QFAIL(qPrintable(u"no step "_s + step));
        }
    }

    FakeView view;
    FakeClock clock;
    RoomState state = roomState(1, 1, u"Neko"_s);
    std::array<FakeSocket, 3> sock;
    Room next(state, Room::Sockets{&sock[0], &sock[1], &sock[2]}, clock, path);
    next.attach(view);
    next.Starter();
    QCOMPARE(entriesOf(next.list()), list);
    QCOMPARE(view.toldUser, told);
    const QByteArray log = contents(QDir(path).filePath(u"chatlog.txt"_s));
    for (auto it = folder.begin(); it != folder.end(); ++it) {
        if (it.value() == FreshJournal)
            it.value() = headerFor(log);
    }
    QCOMPARE(folderOf(path), folder);

    next.Form_QueryUnload();
    folder.remove(u"chatlog.journal"_s);
    QCOMPARE(folderOf(path), folder);
}

// A disk that takes no more: the window hears of it once, the records wait,
// and once a write succeeds again the notice is taken back and nothing is
// missing from the journal.
void tst_Journal::failedWriteIsToldOnce()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit");
#else
    FakeParticipant p(1);
    const QString journal = p.dir.filePath(u"chatlog.journal"_s);
    p.room->Starter();
    const QByteArray header = contents(journal);
    QCOMPARE(header, headerFor(QByteArray()));
    {
        const FileSizeLimit full{rlim_t(header.size())};
        p.room->sendLine(u"Neko"_s, u"x"_s);
        QCoreApplication::processEvents();
        p.room->sendLine(u"Neko"_s, u"y"_s);
        QCoreApplication::processEvents();
    }
    const Notice notice = Notice::journalNotWritten(journal, u"File too large"_s);
    QCOMPARE(p.view.toldUser, QStringList{notice.windowText()});
    QCOMPARE(p.view.standing, QStringList{notice.windowText()});
    QCOMPARE(contents(journal), header);
    p.room->sendLine(u"Neko"_s, u"z"_s);
    QCoreApplication::processEvents();
    QCOMPARE(p.view.standing, QStringList{});
    QCOMPARE(contents(journal), header + records({u"Neko>x"_s, u"Neko>y"_s, u"Neko>z"_s}));
#endif
}

// Past its size the journal is the list again: a clearing, then the entries
// the list holds, so that a replay gives the list, however much came before.
void tst_Journal::snapshotReplacesJournal()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"chatlog.journal"_s);
    ChatJournal journal(dir.path(), qint64(300));
    QVERIFY(journal.begin());
    QStringList list; // newest first
    const auto at = [&](qsizetype i) { return list.at(i); };
    for (int i = 0; i < 40; ++i) {
        const QString entry = u"Sora>line %1"_s.arg(i);
        list.prepend(entry);
        if (list.size() > 5)
            list.removeLast();
        journal.add(entry);
        QCOMPARE(journal.write(list.size(), at), ChatJournal::Outcome::Written);
        QVERIFY2(contents(path).size() <= 300 + 20, contents(path).constData());
    }
    QStringList oldestFirst = list;
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    const QByteArray now = contents(path);
    const qsizetype cleared = now.lastIndexOf("cleared\r\n");
    QVERIFY(now.startsWith(headerFor(QByteArray())) && cleared > 0);
    QVERIFY2(now.endsWith(records(oldestFirst)), now.constData());
    journal.end(false);

    // Only the journal, no temporary beside it.
    QCOMPARE(folderOf(dir.path()).keys(), QStringList{u"chatlog.journal"_s});
    ChatJournal again(dir.path(), qint64(300));
    QStringList replayed;
    // Into a list of five, as the list above.
    const auto recovered = again.recover(
        [&](QString e) {
            replayed.prepend(e);
            if (replayed.size() > 5)
                replayed.removeLast();
        },
        [&] { replayed.clear(); },
                                         QDateTime(QDate(2026, 3, 5), QTime(12, 34, 56)));
    QVERIFY(recovered);
    QCOMPARE(replayed, list);
}

// A link at the journal's name is neither read nor written through nor
// removed; the window says that no journal is kept.
void tst_Journal::neverThroughALink()
{
#ifndef Q_OS_UNIX
    QSKIP("Wine makes no links");
#else
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    FakeParticipant p(1);
    const QString log = p.dir.filePath(u"chatlog.txt"_s);
    QVERIFY(put(log, records({u"a"_s})));
    // A journal that would extend chatlog.txt, were it followed.
    const QString target = outside.filePath(u"target"_s);
    const QByteArray planted = headerFor(contents(log)) + records({u"Sora>planted"_s});
    QVERIFY(put(target, planted));
    const QString journal = p.dir.filePath(u"chatlog.journal"_s);
    QVERIFY(QFile::link(target, journal));

    p.room->Starter();
    QCOMPARE(p.entries(), QStringList{u"a"_s});
    QCOMPARE(p.view.toldUser, QStringList{Notice::journalNotWritten(journal, u"File exists"_s).windowText()});
    p.room->sendLine(u"Neko"_s, u"x"_s);
    QCoreApplication::processEvents();
    p.room->Form_QueryUnload();
    QCOMPARE(contents(target), planted);
    QCOMPARE(QFileInfo(journal).symLinkTarget(), target);
    QCOMPARE(contents(log), records({u"a"_s, u"Neko>x"_s}));
    QCOMPARE(folderOf(outside.path()).keys(), QStringList{u"target"_s});
#endif
}

QTEST_GUILESS_MAIN(tst_Journal)
#include "tst_journal.moc"

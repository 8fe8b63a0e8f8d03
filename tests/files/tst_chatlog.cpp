/*
 * Checks how the chat list is saved to chatlog.txt and restored from it, and above all that no
 * entry is lost on the way. The common shape is to put bytes in a temporary folder, restore
 * through a ChatLog, change the list, save, and then compare the folder's files and the warnings
 * with what is expected. A restore gives entries oldest first while a save takes them newest
 * first, so tests reverse the list in between. The larger tests drive a MessageList as the room
 * does, over one or more runs.
 */
#include "files/chatlog.h"
#include "core/messagelist.h"
#include "support/files.h"
#include "support/ordinaryuser.h"
#include "platform/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>


using namespace Qt::StringLiterals;

namespace {

// Handed to each save made through the helpers. Files the save makes under a name of their own are
// named from this time, so a test can work out the same name with asideName(Now) or
// movedBakName(Now).
const QDateTime Now(QDate(2026, 3, 5), QTime(12, 34, 56));

// The list as the window holds it: newest entry at index 0.
ChatLog::Saved save(ChatLog &log, const QStringList &newestFirst)
{
    return log.save(newestFirst.size(), [&](qsizetype i) { return newestFirst.at(i); }, Now);
}

// True only when the list landed in chatlog.txt itself. A save that put the list in a file beside
// it, or lost it, counts as false here; tests that expect those outcomes call save() and look at
// listAt.
bool saved(ChatLog &log, const QStringList &newestFirst)
{
    return save(log, newestFirst).listAt == log.path();
}

// Keeps the entries and, if asked, whether the file read whole. Tests that need the number read,
// the reason or the fate of the earlier file call log.restore() directly.
QStringList restore(ChatLog &log, bool *whole = nullptr)
{
    const ChatLog::Restored restored = log.restore();
    if (whole)
        *whole = restored.whole;
    return restored.entries;
}

QString bakPath(const QTemporaryDir &dir)
{
    return dir.filePath(u"chatlog.bak"_s);
}

// The records of a list, newest first, as a save writes them.
QByteArray recordsOf(const QStringList &newestFirst)
{
    // Walks from the last index down because the newest entry is at 0 and the file begins with the
    // oldest: {A, B} becomes "B" and then "A", each in quotes and ended by CR LF. Characters that
    // code page 932 lacks come out as the encoder writes them, so a replaced byte is expected as a
    // question mark.
    QByteArray out;
    for (qsizetype i = newestFirst.size() - 1; i >= 0; --i)
        out += '"' + cp932::encode(newestFirst[i]) + "\"\r\n";
    return out;
}

// Every file of the folder (a folder as "name/"), with its bytes.
QMap<QString, QByteArray> folderContents(const QString &folder)
{
    // The map sorts by name, so its keys can be compared with a row's list of files written in
    // that order. Hidden files are included: a temporary file left behind by a save would show up
    // as an extra key and fail the comparison.
    QMap<QString, QByteArray> out;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir())
            out.insert(entry.fileName() + u'/', QByteArray());
        else
            out.insert(entry.fileName(), contents(entry.filePath()));
    }
    return out;
}

// Given to failOnWarning, it turns each warning from that call to the end of the test function
// into a failure. Tests place the call after the steps that are expected to warn.
const QRegularExpression anyWarning(u".*"_s);

} // namespace

// Qt Test runs the private slots in the order they are declared, and runs a slot that has a
// partner ending in _data once for each row the partner adds. The tests share no state through
// this class; each makes its own temporary folder and ChatLog.
class TestChatLog : public QObject
{
    Q_OBJECT

private slots:
    void savesOldestFirstAndRestoresInFileOrder();
    void roundTrip_data();
    void roundTrip();
    void emptyListGivesEmptyFile();
    void restoreStopsAtFirstFailure();
    void missingFileRestoresNothing();
    void firstSaveAfterDamagedRestoreKeepsBackup();
    void wholeRestoreKeepsNoBackup();
    void restoreKeepsTheNewestThatFit_data();
    void restoreKeepsTheNewestThatFit();
    void lossyBytesKeepTheEarlierFile();
    void lossyEntriesCountAlsoWhenDropped();
    void faultsLoseNeitherList_data();
    void faultsLoseNeitherList();
    void noEntryLeavesEveryFile_data();
    void noEntryLeavesEveryFile();
    void backupsHoldWhatWouldBeLost_data();
    void backupsHoldWhatWouldBeLost();
    void restoreSaysWhatTheSaveWillDo_data();
    void restoreSaysWhatTheSaveWillDo();
    void listElsewhereIsToldWhileNewer();
    void exportName_data();
    void exportName();
    void exportHoldsSameBytesAsSave();
    void failedExportSaysSo();
    void noFileStaysOpen();
};

// Pins the file's form: one quoted record per entry, each ended by CR LF, oldest first. The list
// {A, B, C}, newest first, is written as C, B, A, and the restore hands it back in that order,
// ready to be inserted one by one at the top of a list.
void TestChatLog::savesOldestFirstAndRestoresInFileOrder()
{
    QTemporaryDir dir;
    ChatLog log(dir.path());
    QCOMPARE(log.path(), dir.filePath(u"chatlog.txt"_s));
    QVERIFY(saved(log, {u"A"_s, u"B"_s, u"C"_s}));
    QCOMPARE(contents(log.path()), "\"C\"\r\n\"B\"\r\n\"A\"\r\n"_ba);

    bool whole = false;
    QCOMPARE(restore(log, &whole), (QStringList{u"C"_s, u"B"_s, u"A"_s}));
    QVERIFY(whole);
}

void TestChatLog::roundTrip_data()
{
    QTest::addColumn<QStringList>("newestFirst");
    QTest::addColumn<QStringList>("restored"); // in file order, oldest first

    QTest::newRow("an entry holding commas comes back whole")
        << QStringList{u"ねこ>a, b, c"_s} << QStringList{u"ねこ>a, b, c"_s};
    // A plain double quote inside a record would read as the record's end, so the save stores
    // U+FF02 in its place. The entry comes back readable but not identical, which is why the
    // expected text differs from the one saved.
    QTest::newRow("a double quote comes back as the full-width quotation mark")
        << QStringList{u"after"_s, u"ねこ>he said \"hi\" to me"_s, u"before"_s}
        << QStringList{u"before"_s, u"ねこ>he said \uFF02hi\uFF02 to me"_s, u"after"_s};
    // Entries are neither skipped for being empty nor merged for being equal. The row reads the
    // same in both directions, so it checks the number and the texts, not the order.
    QTest::newRow("empty and equal neighbouring entries all stay")
        << QStringList{u"x"_s, QString(), u"x"_s} << QStringList{u"x"_s, QString(), u"x"_s};
    QTest::newRow("a notice and a chat line keep their text")
        << QStringList{u"12:34:56>サーバはダウンしました。"_s, u"いぬ>こんにちは"_s}
        << QStringList{u"いぬ>こんにちは"_s, u"12:34:56>サーバはダウンしました。"_s};
    // A record ends at its closing quote and not at a line end, so CR LF inside the quotes belongs
    // to the entry.
    QTest::newRow("an entry holding a line break comes back whole")
        << QStringList{u"two\r\nlines"_s} << QStringList{u"two\r\nlines"_s};
}

void TestChatLog::roundTrip()
{
    QFETCH(QStringList, newestFirst);
    QFETCH(QStringList, restored);
    QTemporaryDir dir;
    ChatLog log(dir.path());
    QVERIFY(saved(log, newestFirst));
    QCOMPARE(restore(log), restored);
}

// The entry of the earlier file is kept: the list no longer holds it.
void TestChatLog::emptyListGivesEmptyFile()
{
    QTemporaryDir dir;
    ChatLog log(dir.path());
    // This ChatLog has not restored the file, yet its save still finds that "old" would vanish
    // from chatlog.txt and adds it to chatlog.bak first.
    QVERIFY(put(log.path(), "\"old\"\r\n"_ba));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: added to .*chatlog\\.bak"_s));
    QVERIFY(saved(log, {}));
    QCOMPARE(contents(log.path()), QByteArray());
    QCOMPARE(contents(bakPath(dir)), "\"old\"\r\n"_ba);
    // Starts as false, so the check below shows that the restore itself called an empty file
    // whole.
    bool whole = false;
    QCOMPARE(restore(log, &whole), QStringList());
    QVERIFY(whole);
}

// The third record has no closing quote and runs to the end of the file. The two in front of it
// are still given, but the restore must not call the file whole, because the save relies on that
// to keep a copy of it.
void TestChatLog::restoreStopsAtFirstFailure()
{
    QTemporaryDir dir;
    ChatLog log(dir.path());
    QVERIFY(put(log.path(), "\"a\"\r\n\"b\"\r\n\"never closed\r\n"_ba));
    bool whole = true;
    QCOMPARE(restore(log, &whole), (QStringList{u"a"_s, u"b"_s}));
    QVERIFY(!whole);
}

// A missing file counts as whole: nothing was there to lose. The save that follows therefore has
// no reason to warn or to make a chatlog.bak.
void TestChatLog::missingFileRestoresNothing()
{
    QTemporaryDir dir;
    ChatLog log(dir.path());
    bool whole = false;
    QCOMPARE(restore(log, &whole), QStringList());
    QVERIFY(whole);
    QTest::failOnWarning(anyWarning);
    QVERIFY(saved(log, {u"A"_s}));
    QVERIFY(!QFile::exists(bakPath(dir)));
}

void TestChatLog::firstSaveAfterDamagedRestoreKeepsBackup()
{
    QTemporaryDir dir;
    const QByteArray damaged = "\"a\"\r\n\"b\"\r\n\"c\r\n"_ba;
    QVERIFY(put(dir.filePath(u"chatlog.txt"_s), damaged));
    QVERIFY(put(bakPath(dir), "\"older backup\"\r\n"_ba));
    ChatLog log(dir.path());
    QCOMPARE(restore(log), (QStringList{u"a"_s, u"b"_s}));

    // The older backup holds what no other file does: it moves aside first.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: .*chatlog\\.bak holds what no other file does"_s));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^vorlet: .*chatlog\\.txt.*chatlog\\.bak"_s));
    QVERIFY(saved(log, {u"new"_s, u"b"_s, u"a"_s}));
    QCOMPARE(contents(bakPath(dir)), damaged);
    QCOMPARE(contents(dir.filePath(ChatLog::movedBakName(Now))), "\"older backup\"\r\n"_ba);
    QCOMPARE(contents(log.path()), "\"a\"\r\n\"b\"\r\n\"new\"\r\n"_ba);

    // The backup holds the damaged file; a later save must not replace it.
    QTest::failOnWarning(anyWarning);
    // Now chatlog.txt is the file the previous save wrote, and the new list still holds its
    // entries. Nothing would be lost, so chatlog.bak must stay as the copy of the damaged file. A
    // save that copied without looking would overwrite the last place where the unclosed record
    // stands.
    QVERIFY(saved(log, {u"newer"_s, u"new"_s, u"b"_s, u"a"_s}));
    QCOMPARE(contents(bakPath(dir)), damaged);
}

// The saved list still holds the restored "a", so replacing the file loses nothing and no copy is
// due.
void TestChatLog::wholeRestoreKeepsNoBackup()
{
    QTemporaryDir dir;
    ChatLog log(dir.path());
    QVERIFY(put(log.path(), "\"a\"\r\n"_ba));
    QCOMPARE(restore(log), QStringList{u"a"_s});
    QTest::failOnWarning(anyWarning);
    QVERIFY(saved(log, {u"b"_s, u"a"_s}));
    QVERIFY(!QFile::exists(bakPath(dir)));
}

void TestChatLog::restoreKeepsTheNewestThatFit_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("characters");
    QTest::addColumn<QStringList>("kept"); // oldest first
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QByteArray>("bak"); // after the save of the entries kept

    const QByteArray earlier = "\"aaa\"\r\n\"bbb\"\r\n\"ccc\"\r\n\"ddd\"\r\n"_ba;
    const QByteArray older = "\"aaa\"\r\n\"bbb\"\r\n"_ba;
    // Four entries of three characters make 12, exactly the budget, so this row shows that
    // reaching a limit is still within it.
    QTest::newRow("a file within both limits comes back whole")
        << 4 << 12 << QStringList{u"aaa"_s, u"bbb"_s, u"ccc"_s, u"ddd"_s} << true << "<missing>"_ba;
    QTest::newRow("more entries than the list holds: the newest, the older added to chatlog.bak")
        << 2 << 100 << QStringList{u"ccc"_s, u"ddd"_s} << false << older;
    // Counted from the newest: "ddd" and "ccc" take 6 of the 7 characters, and "bbb" would make 9.
    // The file reads well, so only the entries left out need a place in chatlog.bak, not a copy of
    // the whole file.
    QTest::newRow("more text than the budget: the newest that fit, the older added to chatlog.bak")
        << 100 << 7 << QStringList{u"ccc"_s, u"ddd"_s} << false << older;
    // Each entry is cut to its first 2 characters, and "dd" alone then uses up the budget. A cut
    // entry no longer holds its full text, so adding what the list lacks would not do: the whole
    // file is copied, and the expected chatlog.bak equals the earlier file.
    QTest::newRow("entries longer than the budget are cut to it: the file is kept whole")
        << 100 << 2 << QStringList{u"dd"_s} << false << earlier;
}

void TestChatLog::restoreKeepsTheNewestThatFit()
{
    QFETCH(int, entries);
    QFETCH(int, characters);
    QFETCH(QStringList, kept);
    QFETCH(bool, whole);
    QFETCH(QByteArray, bak);
    QTemporaryDir dir;
    ChatLog log(dir.path(), {entries, characters});
    const QByteArray earlier = "\"aaa\"\r\n\"bbb\"\r\n\"ccc\"\r\n\"ddd\"\r\n"_ba;
    QVERIFY(put(log.path(), earlier));
    // Tells the two ways of keeping apart: a chatlog.bak equal to the earlier file means it was
    // copied whole, anything else that entries were added. The warnings to expect and the field of
    // Saved to check both follow from this.
    const bool copied = bak == earlier;
    if (!whole)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: the list keeps the newest %1 of the 4 entries"_s
                                                                  .arg(kept.size())));
    if (copied)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: .*chatlog\\.txt holds 4 entries longer than "
                                                              u"the list holds, each cut to its first 2 characters"_s));
    const ChatLog::Restored restored = log.restore();
    QCOMPARE(restored.entries, kept);
    QCOMPARE(restored.read, 4);
    QCOMPARE(restored.whole, whole);
    QCOMPARE(restored.whyNot.isEmpty(), whole);

    if (!whole)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(copied ? u"kept it as .*chatlog\\.bak"_s
                                                                     : u"^vorlet: added to .*chatlog\\.bak"_s));
    // The restore gives oldest first and the save takes newest first. Without the reversal the
    // file would be written backwards.
    QStringList list = kept;
    std::reverse(list.begin(), list.end());
    const ChatLog::Saved where = save(log, list);
    QCOMPARE(where.listAt, log.path());
    // earlierAt names a copy of the whole earlier file, addedTo the file that received single
    // entries. A row sets one or the other, and a whole restore sets neither.
    QCOMPARE(where.earlierAt, copied ? bakPath(dir) : QString());
    QCOMPARE(where.addedTo, !whole && !copied ? bakPath(dir) : QString());
    QCOMPARE(contents(bakPath(dir)), bak);
    QCOMPARE(contents(log.path()), recordsOf(list));
}

void TestChatLog::lossyBytesKeepTheEarlierFile()
{
    QTemporaryDir dir;
    ChatLog log(dir.path());
    // The second entry ends in a lone 81 before its closing quote; the quote must still close the
    // record. In the third, 85 40 comes back as one replacement character and FC as another, so
    // three bytes give two characters.
    const QByteArray earlier = "\"a\"\r\n\"b\x81\"\r\n\"\x85\x40\xFC\"\r\n"_ba;
    QVERIFY(put(log.path(), earlier));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^vorlet: .*chatlog\\.txt holds 2 entries with bytes that are not code page 932"_s));
    const ChatLog::Restored restored = log.restore();
    QCOMPARE(restored.entries, (QStringList{u"a"_s, u"b\uFFFD"_s, u"\uFFFD\uFFFD"_s}));
    QVERIFY(!restored.whole);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"kept it as .*chatlog\\.bak"_s));
    QCOMPARE(save(log, {u"\uFFFD\uFFFD"_s, u"b\uFFFD"_s, u"a"_s}).earlierAt, bakPath(dir));
    QCOMPARE(contents(bakPath(dir)), earlier);
    QCOMPARE(contents(log.path()), "\"a\"\r\n\"b?\"\r\n\"??\"\r\n"_ba);
}

// The count is of the entries read, kept in the list or not.
void TestChatLog::lossyEntriesCountAlsoWhenDropped()
{
    QTemporaryDir dir;
    // With room for one entry only "c" stays. The two entries with bad bytes are the older ones
    // and are dropped, yet the warning still counts 2 and read still says 3.
    ChatLog log(dir.path(), {1, 100});
    QVERIFY(put(log.path(), "\"\x85\x40\"\r\n\"b\x81\"\r\n\"c\"\r\n"_ba));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^vorlet: .*chatlog\\.txt holds 2 entries with bytes that are not code page 932"_s));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: the list keeps the newest 1 of the 3 entries"_s));
    const ChatLog::Restored restored = log.restore();
    QCOMPARE(restored.entries, QStringList{u"c"_s});
    QCOMPARE(restored.read, 3);
    QVERIFY(!restored.whole);
}

namespace {

// What stands in the way of the save. BakIsAFolder puts a folder where chatlog.bak should go.
// FileSizeLimit caps the bytes a file may grow to, like a full disk. ReadOnlyFolder forbids new
// files but leaves chatlog.txt writable in place, and ReadOnlyFolderAndFile forbids that too.
enum class Fault { None, BakIsAFolder, FileSizeLimit, ReadOnlyFolder, ReadOnlyFolderAndFile };

// Lines on standard error while it lives.
class Said
{
public:
    // Replaces the message handler that was installed before and empties the shared lines. While
    // it lives Qt Test's own handler sees nothing, so warnings in its scope need no ignoreMessage
    // and are judged from lines() instead.
    Said() { previous_ = qInstallMessageHandler(take); lines() = {}; }
    ~Said() { qInstallMessageHandler(previous_); }
    static QStringList &lines()
    {
        // Static because the message handler is a plain function and has no object to write to.
        // The lines outlast the object and are emptied when the next one is made, so a caller
        // copies them if it needs them longer.
        static QStringList all;
        return all;
    }

private:
    // Puts down the text alone, without the message type, so a debug line would be collected like
    // a warning.
    static void take(QtMsgType, const QMessageLogContext &, const QString &message) { lines() << message; }
    QtMessageHandler previous_ = nullptr;
};

} // namespace

void TestChatLog::faultsLoseNeitherList_data()
{
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<int>("budget"); // characters the list holds
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("sizeLimit"); // bytes a file may grow to, under FileSizeLimit
    QTest::addColumn<bool>("asOrdinaryUser");
    QTest::addColumn<QString>("listIn"); // the file that holds the list afterwards; empty: lost
    QTest::addColumn<QStringList>("files");

    const QByteArray damaged = "\"a\"\r\n\"b\"\r\n\"never closed\r\nand more\r\n"_ba;
    const QByteArray lossy = "\"a\"\r\n\"b\x81\"\r\n\"\x85\x40\xFC\"\r\n"_ba;
    const QByteArray whole = "\"a\"\r\n\"b\"\r\n"_ba;
    const QByteArray long4 = "\"aaaa\"\r\n\"bbbb\"\r\n\"cccc\"\r\n\"dddd\"\r\n"_ba;
    const QString aside = ChatLog::asideName(Now);
    // A budget of 1,048,576 characters, far above these small files, so that in the rows using it
    // only the fault decides the outcome.
    const int big = 1 << 20;
    const int none = int(Fault::None);

    QTest::newRow("a whole log of code page 932 text keeps no copy")
        << "\"\x82\xcb\x82\xb1>\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\"\r\n\"\xb6\xc0\xb6\xc5\"\r\n"_ba << big << none << 0
        << false << u"chatlog.txt"_s << QStringList{u"chatlog.txt"_s};
    // As a Windows program writes what it heard from a Windows peer.
    QTest::newRow("a log holding the five bytes Windows reads beyond the table keeps no copy")
        << "\"\x83\x6C\x83\x52>\x80\xA0\"\r\n\"\xFD\xFE\xFF\"\r\n"_ba << big << none << 0 << false
        << u"chatlog.txt"_s << QStringList{u"chatlog.txt"_s};
    QTest::newRow("a damaged log is kept as chatlog.bak")
        << damaged << big << none << 0 << false << u"chatlog.txt"_s
        << QStringList{u"chatlog.bak"_s, u"chatlog.txt"_s};
    // The damaged log cannot be copied, so it must not be replaced either. The list goes to a new
    // file of its own, and both stay complete.
    QTest::newRow("a damaged log whose chatlog.bak is blocked: the list goes beside it")
        << damaged << big << int(Fault::BakIsAFolder) << 0 << false << aside
        << QStringList{aside, u"chatlog.bak/"_s, u"chatlog.txt"_s};
    QTest::newRow("lossy bytes are kept as chatlog.bak")
        << lossy << big << none << 0 << false << u"chatlog.txt"_s
        << QStringList{u"chatlog.bak"_s, u"chatlog.txt"_s};
    QTest::newRow("lossy bytes whose chatlog.bak is blocked: the list goes beside it")
        << lossy << big << int(Fault::BakIsAFolder) << 0 << false << aside
        << QStringList{aside, u"chatlog.bak/"_s, u"chatlog.txt"_s};
    // Of four entries of 4 characters, two fit in 10; a third would make 12. So "aaaa" and "bbbb"
    // go to chatlog.bak, and "cccc" and "dddd" stay in the list and reach chatlog.txt.
    QTest::newRow("a log over the budget is kept as chatlog.bak")
        << long4 << 10 << none << 0 << false << u"chatlog.txt"_s
        << QStringList{u"chatlog.bak"_s, u"chatlog.txt"_s};
    QTest::newRow("a log over the budget whose chatlog.bak is blocked: the list goes beside it")
        << long4 << 10 << int(Fault::BakIsAFolder) << 0 << false << aside
        << QStringList{aside, u"chatlog.bak/"_s, u"chatlog.txt"_s};
    // Writing in place is allowed here because the log read whole and the list still holds its
    // entries. No copy is needed first.
    QTest::newRow("a folder without temporary files: chatlog.txt is written in place")
        << whole << big << int(Fault::ReadOnlyFolder) << 0 << true << u"chatlog.txt"_s
        << QStringList{u"chatlog.txt"_s};
    // No copy can be made in this folder, and no file beside the log either. Between the damaged
    // file and the new list the earlier file wins: it stays untouched and the list is reported
    // lost.
    QTest::newRow("a folder without temporary files and a damaged log: nothing may be replaced")
        << damaged << big << int(Fault::ReadOnlyFolder) << 0 << true << QString()
        << QStringList{u"chatlog.txt"_s};
    QTest::newRow("a folder and a log that may not be written: the list is lost, said so")
        << whole << big << int(Fault::ReadOnlyFolderAndFile) << 0 << true << QString()
        << QStringList{u"chatlog.txt"_s};
    // A limit of 0 bytes lets no file grow, so neither a new file nor a copy can take the list.
    QTest::newRow("a full disk: the earlier file stays, the list is lost, said so")
        << whole << big << int(Fault::FileSizeLimit) << 0 << false << QString()
        << QStringList{u"chatlog.txt"_s};
    // The limit equals the size of the damaged file, 35 bytes, so its copy just fits. The list
    // does not, since the line added in the test holds 64 filler characters alone. The copy is
    // made, chatlog.txt stays, and the list is lost.
    QTest::newRow("a damaged log on a disk with room for its copy only")
        << damaged << big << int(Fault::FileSizeLimit) << int(damaged.size()) << false << QString()
        << QStringList{u"chatlog.bak"_s, u"chatlog.txt"_s};
}

// Whatever fails, the earlier file stands whole in some file of the folder,
// and so does this run's list, unless no file at all could be written.
void TestChatLog::faultsLoseNeitherList()
{
    QFETCH(QByteArray, earlier);
    QFETCH(int, budget);
    QFETCH(int, fault);
    QFETCH(int, sizeLimit);
    QFETCH(bool, asOrdinaryUser);
    QFETCH(QString, listIn);
    QFETCH(QStringList, files);
    // Permissions do not hold back the superuser, so the rows that take write access away mean
    // something only for an ordinary user.
    if (asOrdinaryUser)
        VORLET_AS_ORDINARY_USER();
#ifndef Q_OS_UNIX
    QSKIP("needs POSIX permissions and file size limits");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ChatLog log(dir.path(), {1000, budget});
    QVERIFY(put(log.path(), earlier));
    if (fault == int(Fault::BakIsAFolder))
        QVERIFY(QDir(dir.path()).mkdir(u"chatlog.bak"_s));

    QStringList list;
    {
        // Swallows what the restore says; this test judges only the warnings of the save.
        const Said quiet;
        list = restore(log);
    }
    std::reverse(list.begin(), list.end());
    // Put in front because the newest entry is at index 0. Its length makes the new list larger
    // than the earlier file, so a limit that lets the copy through still stops the list.
    list.prepend(u"いぬ>a later line, longer than the earlier file "_s + QString(64, u'x'));

    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (fault == int(Fault::ReadOnlyFolderAndFile))
        QVERIFY(QFile::setPermissions(log.path(), QFile::ReadOwner));
    if (fault == int(Fault::ReadOnlyFolder) || fault == int(Fault::ReadOnlyFolderAndFile)) {
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        // Tries the fault before relying on it: if the probe can be written, the permissions do
        // not bind this user and the row would test nothing.
        if (put(dir.filePath(u"probe"_s), "x"))
            QSKIP("this user may write to a read-only folder");
    }
    ChatLog::Saved where;
    QStringList said;
    {
        const Said listen;
        // Made only for the rows that need it, and confined to this block so that it lasts for the
        // save and not for the reading of the folder afterwards.
        std::optional<FileSizeLimit> limit;
        if (fault == int(Fault::FileSizeLimit))
            limit.emplace(rlim_t(sizeLimit));
        where = save(log, list);
        said = Said::lines();
    }
    // The write permission goes back before the checks, because a failed check returns at once and
    // the temporary folder could then not be emptied.
    QFile::setPermissions(dir.path(), open);

    const QMap<QString, QByteArray> after = folderContents(dir.path());
    QCOMPARE(after.keys(), files);
    // Byte for byte in a file of its own, or, when it reads whole, what the
    // list lacks of it in chatlog.bak in front of chatlog.txt.
    const bool earlierKept =
        std::any_of(after.begin(), after.end(), [&](const QByteArray &bytes) { return bytes.startsWith(earlier); })
        || (after.value(u"chatlog.bak"_s) + after.value(u"chatlog.txt"_s)).startsWith(earlier);
    // Two ways count as kept. A copy is found as a file that starts with the earlier bytes. Added
    // entries are found by joining chatlog.bak and chatlog.txt: in the budget row "aaaa", "bbbb"
    // from the first and "cccc", "dddd" from the second make up the earlier file again.
    QVERIFY2(earlierKept, "the earlier file is whole in some file");
    const QString saidText = said.join(u'\n');
    // A lost list must be admitted in both places, as an empty listAt and in a warning. Otherwise
    // its file must hold the exact records, and a name other than chatlog.txt must be told to the
    // user.
    if (listIn.isEmpty()) {
        QCOMPARE(where.listAt, QString());
        QVERIFY2(saidText.contains(u"the list of this run was lost"_s), qPrintable(saidText));
    } else {
        QCOMPARE(where.listAt, dir.filePath(listIn));
        QCOMPARE(after.value(listIn), recordsOf(list));
        if (listIn != u"chatlog.txt")
            QVERIFY2(saidText.contains(dir.filePath(listIn)), qPrintable(saidText));
    }
#endif
}

namespace {

// What happens to the list between the restore and the save.
enum class During { Nothing, Lines, Flood, Clear, QuoteLine };

// Stands for a FIFO in a map of files, both when a row asks for one and when filesIn() meets
// something that is no regular file. Reading a FIFO could block for good, so its bytes are not
// asked for.
const QByteArray Fifo = "<fifo>"_ba;
using Files = QMap<QString, QByteArray>;

// A file's entries as plain lines read them, without the record reader: one
// a line, one quote taken off each end. Lines cut at a quote stay whole.
QSet<QByteArray> linesOf(const QByteArray &bytes)
{
    // A set, so order and repetition do not count: the question is only whether a line is still
    // somewhere. The record "a" with its CR LF gives a, and an unclosed record gives its text
    // without the opening quote. Quotes inside a line are left in, so text after a stray closing
    // quote is not overlooked.
    QSet<QByteArray> out;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (line.startsWith('"'))
            line = line.sliced(1);
        if (line.endsWith('"'))
            line.chop(1);
        out.insert(line);
    }
    return out;
}

// The regular files of the folder, with their bytes; other kinds by name.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden
                                                             | QDir::NoDotAndDotDot))
        out.insert(entry.fileName(), entry.isFile() ? contents(entry.filePath()) : Fifo);
    return out;
}

QByteArray numbered(const QString &tag, int count)
{
    QStringList list;
    for (int i = count - 1; i >= 0; --i)
        list << u"%1>line %2"_s.arg(tag).arg(i);
    return recordsOf(list);
}

// One run: the restore into the list, what happens during it, the save.
QStringList run(const QString &folder, During during)
{
    // Uses the list's real limits, so that ChatLog and MessageList agree on how much is held.
    ChatLog log(folder, {MessageList::Capacity, MessageList::Budget});
    MessageList list;
    // As the room has it: what leaves the list is kept for the save.
    list.onLeaving([&](const QString &entry) { log.leftEntries().left(entry); });
    const Said said;
    ChatLog::Restored restored = log.restore();
    // The entries come oldest first and each goes on top of the one before, which leaves the
    // newest at index 0 as the save expects.
    for (QString &entry : restored.entries)
        list.insertTop(std::move(entry));
    switch (during) {
    case During::Nothing:
        break;
    case During::Lines:
        for (int i = 0; i < 3; ++i)
            list.insertTop(u"いぬ>a line of this run %1"_s.arg(i));
        break;
    case During::Flood:
        // 400 lines of 65,507 characters come to 26,202,800, enough to push the restored lines out
        // through the budget. The letter changes from line to line, so neighbours differ.
        for (int i = 0; i < 400; ++i)
            list.insertTop(QString(65507, QChar(u'a' + i % 26)));
        break;
    case During::Clear:
        list.clear();
        break;
    case During::QuoteLine:
        list.insertTop(u"いぬ>he said \"hi\" to me"_s);
        break;
    }
    log.save(list.count(), [&](qsizetype i) { return list.at(i); }, Now);
    return Said::lines();
}

} // namespace

void TestChatLog::noEntryLeavesEveryFile_data()
{
    QTest::addColumn<Files>("earlier");
    QTest::addColumn<int>("during");
    QTest::addColumn<QStringList>("after"); // the files after the first run
    QTest::addColumn<int>("newBackups"); // made by the first run
    QTest::addColumn<QString>("comesBack"); // an entry the second run restores

    const QString txt = u"chatlog.txt"_s;
    const QString bak = u"chatlog.bak"_s;
    const QString moved = ChatLog::movedBakName(Now);
    const QString aside = ChatLog::asideName(Now);
    const QByteArray damaged = "\"t0\"\r\n\"t1\"\r\n\"never closed\r\n"_ba;
    const auto files = [](std::initializer_list<std::pair<QString, QByteArray>> list) {
        QMap<QString, QByteArray> out;
        for (const auto &[name, bytes] : list)
            out.insert(name, bytes);
        return out;
    };

    QTest::newRow("a whole log and new lines: no copy")
        << files({{txt, numbered(u"old"_s, 5)}}) << int(During::Lines) << QStringList{txt} << 0 << QString();
    QTest::newRow("a flood through the budget pushes out the restored lines: kept as chatlog.bak")
        << files({{txt, numbered(u"old"_s, 500)}}) << int(During::Flood) << QStringList{bak, txt} << 1 << QString();
    // The list is already full when it is restored, so three new lines push out the three oldest
    // entries. Those leave through onLeaving and end up in chatlog.bak.
    QTest::newRow("a log at the cap loses its oldest to new lines: kept as chatlog.bak")
        << files({{txt, numbered(u"old"_s, int(MessageList::Capacity))}}) << int(During::Lines)
        << QStringList{bak, txt} << 1 << QString();
    QTest::newRow("F1 or F11 clears the list: kept as chatlog.bak")
        << files({{txt, numbered(u"old"_s, 3)}}) << int(During::Clear) << QStringList{bak, txt} << 1 << QString();
    // The damaged log needs the name chatlog.bak, but the file there holds 40 lines that stand
    // nowhere else, so it is renamed first. One new backup is counted, the renamed file, since
    // chatlog.bak existed before.
    QTest::newRow("a chatlog.bak holding lines found nowhere else moves to a name of its own")
        << files({{bak, numbered(u"older"_s, 40)}, {txt, damaged}}) << int(During::Lines)
        << QStringList{moved, bak, txt} << 1 << QString();
    // The line "t0" is also in the damaged log, which is about to be copied, so overwriting this
    // backup loses nothing. No new name ending in .bak appears, hence 0.
    QTest::newRow("a chatlog.bak whose lines are all elsewhere is replaced")
        << files({{bak, "\"t0\"\r\n"_ba}, {txt, damaged}}) << int(During::Lines) << QStringList{bak, txt}
        << 0 << QString();
    QTest::newRow("a line holding double quotes comes back whole, no copy")
        << files({{txt, numbered(u"old"_s, 2)}}) << int(During::QuoteLine) << QStringList{txt}
        << 0 << u"いぬ>he said \uFF02hi\uFF02 to me"_s;
    // The record reader takes the quote before hi as the end of the field, so the rest of the line
    // does not read as a record. What it cannot give back must survive as bytes, in a copy.
    QTest::newRow("text after a closing quote, from a file written by other means: kept as chatlog.bak")
        << files({{txt, "\"a\"\r\n\"\x82\xa2\x82\xca>he said \"hi\" to me\"\r\n\"b\"\r\n"_ba}}) << int(During::Lines)
        << QStringList{bak, txt} << 1 << QString();
    QTest::newRow("a FIFO is left alone, the list goes beside it")
        << files({{txt, Fifo}}) << int(During::Lines) << QStringList{aside, txt} << 0 << QString();
}

// Two runs over the files: after each, every entry that was in the files
// before it is in some file, and a run makes at most one new backup, none
// when no entry would be lost. The second run restores what the first saved
// and saves it unchanged.
void TestChatLog::noEntryLeavesEveryFile()
{
    QFETCH(Files, earlier);
    QFETCH(int, during);
    QFETCH(QStringList, after);
    QFETCH(int, newBackups);
    QFETCH(QString, comesBack);
    const qsizetype expectedBackups = newBackups;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (auto it = earlier.cbegin(); it != earlier.cend(); ++it) {
        if (it.value() == Fifo) {
#ifndef Q_OS_UNIX
            QSKIP("needs a FIFO");
#endif
            QCOMPARE(QProcess::execute(u"mkfifo"_s, QStringList{dir.filePath(it.key())}), 0);
        } else {
            QVERIFY(put(dir.filePath(it.key()), it.value()));
        }
    }

    for (int pass = 1; pass <= 2; ++pass) {
        // Taken anew for each pass, so the second run is measured against what the first one left
        // and not against the row's files.
        const QMap<QString, QByteArray> before = filesIn(dir.path());
        const QStringList said = run(dir.path(), pass == 1 ? During(during) : During::Nothing);
        const QMap<QString, QByteArray> now = filesIn(dir.path());
        const QString context = u"run %1: %2"_s.arg(pass).arg(said.join(u'\n'));

        // The lines of the files are pooled, because an entry may move from chatlog.txt to
        // chatlog.bak or a backup may get another name. Only a line that is in no file at all
        // counts as lost. For a FIFO the line is its marker, so it must still be standing too.
        QSet<QByteArray> kept;
        for (const QByteArray &bytes : now)
            kept.unite(linesOf(bytes));
        for (const QByteArray &bytes : before) {
            const QSet<QByteArray> lines = linesOf(bytes);
            for (const QByteArray &line : lines)
                QVERIFY2(kept.contains(line), qPrintable(u"lost "_s + QString::fromLatin1(line.left(40)) + u", "_s + context));
        }
        qsizetype made = 0;
        // Counts the backups this run brought into being. One that was replaced under its old name
        // is not counted.
        for (const QString &name : now.keys())
            made += name.endsWith(u".bak") && !before.contains(name);
        if (pass == 1) {
            QCOMPARE(now.keys(), after);
            QCOMPARE(made, expectedBackups);
        } else {
            // What the first run saved is whole: nothing to keep.
            QVERIFY2(made == 0, qPrintable(context));
            QVERIFY2(!said.join(u'\n').contains(u"kept it as"_s), qPrintable(context));
        }
        // Looked at after the first run only, through a fresh ChatLog as a next start would make
        // it. The second run then shows that this text can be saved again without a copy.
        if (pass == 1 && !comesBack.isEmpty()) {
            ChatLog log(dir.path());
            const ChatLog::Restored restored = log.restore();
            QVERIFY(restored.whole);
            QVERIFY(restored.entries.contains(comesBack));
            // U+FF02 is FA 57 in code page 932.
            if (comesBack.contains(u'\uFF02'))
                QVERIFY(contents(log.path()).contains("\xFA\x57"));
        }
    }
}

namespace {

// One step of a run between its restore and its save.
struct Step
{
    enum Kind { Lines, Clear };
    Kind kind = Lines;
    QString tag;   // the lines' sender; `count` lines "tag>line n", n on from the tag's last
    int count = 0;
    int size = 0;  // each line padded to this many characters
    // If set, it is taken as it stands, and tag and size play no part.
    QString text;  // or this one line
};
using Steps = QList<Step>;
using Runs = QList<Steps>;

// A size of 0 adds no padding, since a line already longer than size is left as it is.
Step lines(const QString &tag, int count, int size = 0)
{
    return {Step::Lines, tag, count, size, {}};
}

Step line(const QString &text)
{
    return {Step::Lines, {}, 1, 0, text};
}

const Step F1{Step::Clear, {}, 0, 0, {}};

// A record per entry: the entries of a file the list wrote, oldest first.
QStringList entriesIn(const QByteArray &bytes)
{
    // Splitting at the line feed leaves the CR on each piece, so a record has two quotes and a CR
    // around its text: three bytes to drop. An empty entry is exactly three bytes long and gives
    // an empty string, while the empty piece after the last line feed is skipped. An entry with a
    // line break inside would be torn apart, so this suits only files without one.
    QStringList out;
    for (const QByteArray &record : bytes.split('\n')) {
        if (record.size() >= 3)
            out << cp932::decode(record.sliced(1, record.size() - 3));
    }
    return out;
}

// Like recordsOf() but for a list that is already in file order, so nothing is reversed.
QByteArray recordsOldestFirst(const QStringList &entries)
{
    QByteArray out;
    for (const QString &entry : entries)
        out += '"' + cp932::encode(entry) + "\"\r\n";
    return out;
}

qint64 folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        bytes += file.size();
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(Step)

void TestChatLog::backupsHoldWhatWouldBeLost_data()
{
    QTest::addColumn<Files>("earlier");
    QTest::addColumn<Runs>("runs");
    QTest::addColumn<int>("listed");       // entries in the list at the last save
    QTest::addColumn<QStringList>("names"); // every file of the folder after the last run
    QTest::addColumn<bool>("history");     // chatlog.bak followed by chatlog.txt is every entry there ever was
    QTest::addColumn<Files>("exact");      // files that hold just these bytes afterwards
    QTest::addColumn<int>("slack");        // bytes a run may add beyond its lines' records; -1: any
    QTest::addColumn<QString>("stays");    // an entry that is in a file afterwards

    const QString txt = u"chatlog.txt"_s;
    const QString bak = u"chatlog.bak"_s;
    const QStringList both{bak, txt};
    const int cap = int(MessageList::Capacity);
    const int slack = 4096;
    const QString real = u"bob>important: meet at 3"_s;
    const auto files = [](std::initializer_list<std::pair<QString, QByteArray>> list) {
        Files out;
        for (const auto &[name, bytes] : list)
            out.insert(name, bytes);
        return out;
    };

    // 50 runs of 5 lines each. With the list full, each run pushes its 5 oldest entries into
    // chatlog.bak, so the folder should grow by the new lines and little more. Copying the log
    // each time would show up as growth.
    Runs atTheCap;
    for (int i = 0; i < 50; ++i)
        atTheCap << Steps{lines(u"いぬ"_s, 5)};
    QTest::newRow("the log at the cap over several runs: each run adds its lines' bytes, no copy")
        << files({{txt, numbered(u"old"_s, cap)}}) << atTheCap << cap << both << true << Files() << slack
        << QString();
    // The 40,000 flood lines exceed what the list holds, so the old lines and the real one leave
    // it and must be found in chatlog.bak. The second run does nothing, and so must add nothing.
    QTest::newRow("a flood over the cap: the real line and every flood line stay")
        << files({{txt, numbered(u"old"_s, 3)}}) << Runs{{line(real), lines(u"flood"_s, 40000)}, {}} << cap << both
        << true << Files() << slack << real;
    // Here the budget is the limit that bites, not the number of entries: the expected 256 lines
    // of 65,507 characters come to 16,769,792. The rest of the 600 go to chatlog.bak, and so do
    // the two oldest in each later run.
    Runs stranger{{lines(u"stranger"_s, 600, 65507)}};
    for (int i = 0; i < 5; ++i)
        stranger << Steps{lines(u"stranger"_s, 2, 65507)};
    QTest::newRow("a stranger's 600 largest datagrams, then 2 a run: each run adds about their bytes")
        << Files() << stranger << 256 << both << true << Files() << slack << QString();
    // Clearing sends off the three lines of the file and the two typed in this run. chatlog.bak
    // gets those five in order, and chatlog.txt holds the one line typed afterwards.
    QTest::newRow("F1 then save: the cleared lines of the file and of the run go to chatlog.bak")
        << files({{txt, numbered(u"old"_s, 3)}}) << Runs{{lines(u"いぬ"_s, 2), F1, lines(u"ねこ"_s, 1)}} << 1 << both
        << true << Files() << slack << QString();
    // After the first run chatlog.bak holds five lines and chatlog.txt is empty. The second adds
    // the one line it cleared behind them and saves the last one, so the two files joined still
    // tell the whole story in order.
    QTest::newRow("F1 in two runs: the second adds to the first one's chatlog.bak")
        << files({{txt, numbered(u"old"_s, 3)}})
        << Runs{{lines(u"いぬ"_s, 2), F1}, {lines(u"ねこ"_s, 1), F1, lines(u"とら"_s, 1)}} << 1 << both << true
        << Files() << slack << QString();

    const QByteArray older = "\"older\"\r\n\"never closed\r\n"_ba;
    // Adding behind a record that was never closed would make the new entries part of it. The old
    // backup is therefore moved away unchanged, and a new chatlog.bak begins with the three
    // cleared entries.
    QTest::newRow("a chatlog.bak that does not read whole moves aside before entries are added")
        << files({{bak, older}, {txt, numbered(u"old"_s, 3)}}) << Runs{{F1}} << 0
        << QStringList{ChatLog::movedBakName(Now), bak, txt} << false
        << files({{ChatLog::movedBakName(Now), older}, {bak, numbered(u"old"_s, 3)}, {txt, QByteArray()}}) << slack
        << QString();
    QTest::newRow("an entry chatlog.bak holds already is not added again")
        << files({{bak, numbered(u"old"_s, 1)}, {txt, numbered(u"old"_s, 3)}}) << Runs{{F1}} << 0 << both << false
        << files({{bak, numbered(u"old"_s, 3)}, {txt, QByteArray()}}) << slack << QString();

    // ね is two bytes: a cut by bytes would fall inside one.
    const QString ne = u"ね"_s;
    // The entry in front makes room for it, as the list would.
    const QByteArray huge = "\"before\"\r\n\"a" + cp932::encode(ne).repeated(MessageList::Budget) + "\"\r\n";
    // The field has one character more than the budget: an a and then as many ね as the budget
    // allows. The cut keeps the a and one ね fewer than the budget. That fills the list, so
    // "before" drops out and one entry is listed. The whole file is copied, so its growth is not
    // checked.
    QTest::newRow("a huge single field is cut on a character boundary: the file is kept byte for byte")
        << files({{txt, huge}}) << Runs{{}, {}} << 1 << both << false
        << files({{bak, huge}, {txt, recordsOldestFirst({u"a"_s + ne.repeated(MessageList::Budget - 1)})}}) << -1
        << QString();
    // Longer than the list holds, yet the entry in front stays.
    const QByteArray unclosed = "\"ok\"\r\n\"" + QByteArray(MessageList::Budget + (1 << 20), 'x');
    // The open record is 1,048,576 bytes longer than the budget. Because it never closes it is no
    // entry and must not take the room of "ok", which is restored alone.
    QTest::newRow("a huge quote never closed: the file is kept byte for byte, the entries before it restored")
        << files({{txt, unclosed}}) << Runs{{}} << 1 << both << false
        << files({{bak, unclosed}, {txt, "\"ok\"\r\n"_ba}}) << -1 << QString();
}

// Runs over the files as the room makes them: the restore, the steps, what
// leaves the list kept for the save, the save. After each run every entry
// there was is in some file, and the folder grew by about what the run
// added; after the last, every file of the folder is as the row says.
void TestChatLog::backupsHoldWhatWouldBeLost()
{
    QFETCH(Files, earlier);
    QFETCH(Runs, runs);
    QFETCH(int, listed);
    QFETCH(QStringList, names);
    QFETCH(bool, history);
    QFETCH(Files, exact);
    QFETCH(int, slack);
    QFETCH(QString, stays);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
        QVERIFY(put(dir.filePath(it.key()), it.value()));

    // Every entry that was ever in the list or the files, oldest first.
    QStringList all = entriesIn(earlier.value(u"chatlog.txt"_s));
    QHash<QString, int> next;
    qsizetype saved = -1;
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const qint64 before = folderBytes(dir.path());
        const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);
        qint64 added = 0;
        QStringList said;
        {
            // Made afresh for each run, as at a new start, so that only the files carry anything
            // over.
            ChatLog log(dir.path(), {MessageList::Capacity, MessageList::Budget});
            MessageList list;
            list.onLeaving([&](const QString &entry) { log.leftEntries().left(entry); });
            const Said listen;
            ChatLog::Restored restored = log.restore();
            for (QString &entry : restored.entries)
                list.insertTop(std::move(entry));
            for (const Step &step : runs[r]) {
                if (step.kind == Step::Clear) {
                    list.clear();
                    continue;
                }
                for (int i = 0; i < step.count; ++i) {
                    QString text = step.text;
                    if (text.isEmpty()) {
                        text = u"%1>line %2 "_s.arg(step.tag).arg(next[step.tag]++);
                        if (step.size > text.size())
                            text += QString(step.size - text.size(), u'.');
                    }
                    // Counts the bytes of the line as a record, quotes and line end included,
                    // since the growth of the folder is measured in the same terms.
                    added += recordsOldestFirst({text}).size();
                    all << text;
                    list.insertTop(std::move(text));
                }
            }
            saved = list.count();
            QCOMPARE(log.save(list.count(), [&](qsizetype i) { return list.at(i); }, Now).listAt, log.path());
            said = Said::lines();
        }
        const QString context = u"run %1: %2"_s.arg(r + 1).arg(said.join(u'\n').left(2000));
        const qint64 grown = folderBytes(dir.path()) - before;
        // Every line is written once, wherever it ends up, so the growth is at most the bytes of
        // the run's lines plus the slack. A row with -1 copies a huge file and is left out.
        if (slack >= 0)
            QVERIFY2(grown <= added + slack,
                     qPrintable(u"grew by %1 bytes for %2 of lines, "_s.arg(grown).arg(added) + context));
        // At most one new backup a run.
        qsizetype made = 0;
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
            made += name != u"chatlog.txt" && !filesBefore.contains(name);
        QVERIFY2(made <= 1, qPrintable(context));
        // Stricter than looking for each entry: joined, the two files must equal the full history
        // byte for byte, so a gap, a repetition or a wrong order fails. It is checked after each
        // run, not only the last.
        if (history) {
            const QByteArray kept = contents(dir.filePath(u"chatlog.bak"_s)) + contents(dir.filePath(u"chatlog.txt"_s));
            QVERIFY2(kept == recordsOldestFirst(all), qPrintable(context));
        }
    }
    QCOMPARE(saved, qsizetype(listed));
    const QMap<QString, QByteArray> after = folderContents(dir.path());
    QCOMPARE(after.keys(), names);
    for (auto it = exact.cbegin(); it != exact.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    // Searches for the record with its quotes and line end, so a cut or merged entry does not
    // count as found.
    if (!stays.isEmpty()) {
        const QByteArray record = recordsOldestFirst({stays});
        QVERIFY(std::any_of(after.begin(), after.end(),
                            [&](const QByteArray &bytes) { return bytes.contains(record); }));
    }
}

void TestChatLog::restoreSaysWhatTheSaveWillDo_data()
{
    QTest::addColumn<QString>("log");   // "over" (whole, more than the list holds), "damaged", "fifo"
    QTest::addColumn<QString>("bak");   // "none", "file", "folder"
    QTest::addColumn<bool>("readOnly"); // the folder allows no new file
    QTest::addColumn<int>("earlier");   // Notice::EarlierLog, when not whole
    QTest::addColumn<QString>("told");  // what standard error says at the restore

    using E = Notice::EarlierLog;
    const QString keptAsBak = u"it is kept as .*chatlog.bak when the list is next saved$"_s;
    const QString leftAlone = u"it is left as it is, and the list goes to a new file"_s;
    QTest::newRow("a damaged log in a folder that takes files: kept as chatlog.bak")
        << u"damaged"_s << u"none"_s << false << int(E::KeptAsBak) << keptAsBak;
    QTest::newRow("a chatlog.bak that is a folder: the log is left alone, the list goes beside it")
        << u"damaged"_s << u"folder"_s << false << int(E::LeftAlone) << leftAlone;
    QTest::newRow("a FIFO cannot be copied: left alone, the list goes beside it")
        << u"fifo"_s << u"none"_s << false << int(E::LeftAlone) << u"^vorlet: could not read "_s;
    QTest::newRow("a folder that allows no new file: nothing is saved")
        << u"damaged"_s << u"none"_s << true << int(E::NothingSaved)
        << u"it is left as it is, and since no new file can be made beside it, the list of this run is not saved$"_s;
    // The folder takes no new file, but the chatlog.bak already there can be written over in
    // place, so the outcome is the same as in an open folder.
    QTest::newRow("a folder that allows no new file, over a chatlog.bak in place")
        << u"damaged"_s << u"file"_s << true << int(E::KeptAsBak) << keptAsBak;
    const QString addedToBak = u"the entries the list does not hold are added to .*chatlog.bak when the list is next "
                               u"saved$"_s;
    QTest::newRow("a log that reads whole but holds more than the list: added to chatlog.bak")
        << u"over"_s << u"none"_s << false << int(E::AddedToBak) << addedToBak;
    QTest::newRow("a log that reads whole, a folder that allows no new file: added to chatlog.bak in place")
        << u"over"_s << u"file"_s << true << int(E::AddedToBak) << addedToBak;
    // Even a log that reads well is not replaced here: the entries the list lacks would have no
    // place to go.
    QTest::newRow("a log that reads whole, a folder that allows no new file and no chatlog.bak: nothing is saved")
        << u"over"_s << u"none"_s << true << int(E::NothingSaved)
        << u"the file is left as it is, and since no new file can be made beside it"_s;
}

// What the start-up tells is what the save at the end then does.
void TestChatLog::restoreSaysWhatTheSaveWillDo()
{
    QFETCH(QString, log);
    QFETCH(QString, bak);
    QFETCH(bool, readOnly);
    QFETCH(int, earlier);
    QFETCH(QString, told);
#ifdef Q_OS_UNIX
    if (readOnly)
        VORLET_AS_ORDINARY_USER();
#else
    if (readOnly || log == u"fifo")
        QSKIP("needs POSIX permissions and FIFOs");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Room for one entry, so the two-entry log of the "over" rows reads whole and still does not
    // fit.
    ChatLog chatLog(dir.path(), {1, 100});
    if (log == u"fifo")
        QCOMPARE(QProcess::execute(u"mkfifo"_s, QStringList{chatLog.path()}), 0);
    else if (log == u"over")
        QVERIFY(put(chatLog.path(), "\"a\"\r\n\"b\"\r\n"_ba));
    else
        QVERIFY(put(chatLog.path(), "\"a\"\r\n\"never closed\r\n"_ba));
    // The same "a" stands in each log this is paired with, so the backup holds nothing of its own
    // and need not be moved aside.
    if (bak == u"file")
        QVERIFY(put(bakPath(dir), "\"a\"\r\n"_ba));
    if (bak == u"folder")
        QVERIFY(QDir(dir.path()).mkdir(u"chatlog.bak"_s));
    if (readOnly)
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(told));
    const ChatLog::Restored restored = chatLog.restore();
    QVERIFY(!restored.whole);
    QCOMPARE(int(restored.earlier), earlier);
    QVERIFY(restored.listElsewhere.isEmpty());

    // The save does as told, and says so.
    const QMap<int, QStringList> said{
        {int(Notice::EarlierLog::KeptAsBak), {u"kept it as"_s}},
        {int(Notice::EarlierLog::LeftAlone), {u"could not be kept as"_s, u"the list was saved to"_s}},
        {int(Notice::EarlierLog::NothingSaved),
         {log == u"over" ? u"could not be added to"_s : u"could not be kept as"_s, u"could not write"_s,
          u"the list of this run was lost"_s}},
        {int(Notice::EarlierLog::AddedToBak), {u"added to"_s}},
    };
    // An expected message that does not come fails the test, so each phrase must really be said.
    // The phrases are escaped because they are plain words, not patterns.
    for (const QString &words : said.value(earlier))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(words)));
    // The list now holds neither "a" nor "b". In the rows where entries are added, both must
    // therefore be in chatlog.bak afterwards: both are added if there was none, and only "b" if
    // "a" was there already.
    const ChatLog::Saved saved = save(chatLog, {u"later"_s});
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    switch (Notice::EarlierLog(earlier)) {
    case Notice::EarlierLog::KeptAsBak:
        QCOMPARE(saved.earlierAt, bakPath(dir));
        QCOMPARE(saved.listAt, chatLog.path());
        break;
    case Notice::EarlierLog::LeftAlone:
        QVERIFY(saved.earlierAt.isEmpty());
        QCOMPARE(saved.listAt, dir.filePath(ChatLog::asideName(Now)));
        break;
    case Notice::EarlierLog::NothingSaved:
        QVERIFY(saved.earlierAt.isEmpty());
        QVERIFY(saved.listAt.isEmpty());
        break;
    case Notice::EarlierLog::AddedToBak:
        QCOMPARE(saved.addedTo, bakPath(dir));
        QCOMPARE(saved.listAt, chatLog.path());
        // What the list lacks stands at the end of chatlog.bak, what it held
        // already once.
        QCOMPARE(contents(bakPath(dir)), "\"a\"\r\n\"b\"\r\n"_ba);
        QCOMPARE(contents(chatLog.path()), "\"later\"\r\n"_ba);
        break;
    }
}

// A list that went beside chatlog.txt is told at each start while it is
// newer than chatlog.txt, and no file remembers it.
void TestChatLog::listElsewhereIsToldWhileNewer()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ChatLog log(dir.path());
    const QByteArray earlier = "\"a\"\r\n\"never closed\r\n"_ba;
    QVERIFY(put(log.path(), earlier));
    // Blocks the name for the backup, so the damaged log cannot be kept and the list has to go to
    // a file of its own.
    QVERIFY(QDir(dir.path()).mkdir(u"chatlog.bak"_s));
    // An export's name and the backups' are not lists of a run.
    QVERIFY(put(dir.filePath(ChatLog::exportName(Now.date())), "\"x\"\r\n"_ba));
    QVERIFY(put(dir.filePath(ChatLog::movedBakName(Now)), "\"x\"\r\n"_ba));
    // Set a minute back so that files made during the test are clearly newer, whatever the
    // resolution of the file times.
    const QDateTime logTime = QDateTime::currentDateTime().addSecs(-60);
    {
        QFile file(log.path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(logTime, QFileDevice::FileModificationTime));
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: "_s));
    // The export and the moved backup are newer than chatlog.txt by now, so an empty answer shows
    // that they are told apart by name and not by age.
    QVERIFY(log.restore().listElsewhere.isEmpty());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: "_s));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: "_s));
    const QString aside = save(log, {u"later"_s}).listAt;
    QCOMPARE(aside, dir.filePath(ChatLog::asideName(Now)));
    const QStringList files = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // Started twice to show that telling about the file does not use it up. The folder listing
    // compared afterwards shows that no note of it was written either.
    for (int start = 1; start <= 2; ++start) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: "_s));
        QCOMPARE(log.restore().listElsewhere, aside);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files);
    QCOMPARE(Notice::listElsewhere(aside).windowText(),
             u"前回の記録は chatlog.txt ではなく %1 に保存されています。"_s.arg(QDir::toNativeSeparators(aside)));

    // Once chatlog.txt is newer, the list there is the one to see.
    QVERIFY(put(log.path(), "\"a\"\r\n"_ba));
    {
        QFile file(log.path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // A minute ahead, to be newer than the file beside it without waiting for the clock.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    QVERIFY(log.restore().listElsewhere.isEmpty());
}

void TestChatLog::exportName_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("name");
    QTest::newRow("year, month and day of the month") << QDate(2026, 3, 5) << u"20260305.txt"_s;
    // The 31 December is day 365 of that year, so a name built from the day of the year would come
    // out differently.
    QTest::newRow("the day of the month, not of the year")
        << QDate(2026, 12, 31) << u"20261231.txt"_s;
}

void TestChatLog::exportName()
{
    QFETCH(QDate, date);
    QFETCH(QString, name);
    QCOMPARE(ChatLog::exportName(date), name);
}

void TestChatLog::exportHoldsSameBytesAsSave()
{
    QTemporaryDir dir;
    ChatLog log(dir.path());
    const QString exported = dir.filePath(u"20260305.txt"_s);
    // An export of the same day already exists. It must be replaced, not added to, or the
    // comparison with the fresh save fails.
    QVERIFY(put(exported, "\"from an earlier press\"\r\n\"and more\"\r\n"_ba));
    const QStringList list{u"いぬ>やあ, どうも"_s, QString(), u"12:00:00>ねこ"_s};
    QVERIFY(log.exportList(QDate(2026, 3, 5), list.size(), [&](qsizetype i) { return list.at(i); }));
    QVERIFY(saved(log, list));
    QCOMPARE(contents(exported), contents(log.path()));
}

void TestChatLog::failedExportSaysSo()
{
    QTemporaryDir dir;
    ChatLog log(dir.filePath(u"no such folder"_s));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: .*20260305\\.txt"_s));
    // The folder does not exist, so the file cannot be opened. The caller learns it from the
    // return value and the user from the warning, which names the file.
    QVERIFY(!log.exportList(QDate(2026, 3, 5), 1, [](qsizetype) { return u"A"_s; }));
}

void TestChatLog::noFileStaysOpen()
{
    if (openFiles() < 0)
        QSKIP("the open files cannot be counted here");
    QTemporaryDir dir;
    ChatLog log(dir.path());
    // The count to return to after each path through restore and save. A handle left open on any
    // of them would raise it and show at the next comparison.
    const int before = openFiles();

    restore(log); // missing
    QCOMPARE(openFiles(), before);
    QVERIFY(saved(log, {u"a"_s}));
    QCOMPARE(openFiles(), before);
    restore(log); // whole
    QCOMPARE(openFiles(), before);
    QVERIFY(put(log.path(), "\"a\"\r\n\"b"_ba));
    // A new object, as the next start of the program would have, so that it learns of the damage
    // from the file alone.
    ChatLog nextRun(dir.path());
    restore(nextRun); // damaged
    QCOMPARE(openFiles(), before);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: .*chatlog\\.bak"_s));
    QVERIFY(saved(nextRun, {u"a"_s}));
    QCOMPARE(openFiles(), before);
    ChatLog nowhere(dir.filePath(u"no such folder"_s));
    for (int i = 0; i < 3; ++i) // chatlog.txt, the file beside it, the list lost
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: "_s));
    QVERIFY(save(nowhere, {u"a"_s}).listAt.isEmpty());
    QCOMPARE(openFiles(), before);
}

// Runs the tests with a QCoreApplication and no window system, which is enough for code that deals
// in files.
QTEST_GUILESS_MAIN(TestChatLog)
#include "tst_chatlog.moc"

#include "files/chatlog.h"
#include "fakes/files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>


using namespace Qt::StringLiterals;

namespace {

// The list as the window holds it: newest entry at index 0.
bool save(ChatLog &log, const QStringList &newestFirst)
{
    return log.save(newestFirst.size(), [&](qsizetype i) { return newestFirst.at(i); });
}

QStringList restore(ChatLog &log, bool *whole = nullptr)
{
    QStringList entries;
    const bool ok = log.restore([&](const QString &entry) { entries << entry; });
    if (whole)
        *whole = ok;
    return entries;
}

QString bakPath(const QTemporaryDir &dir)
{
    return dir.filePath(u"chatlog.bak"_s);
}

// Open descriptors of this process, where the system shows them.

const QRegularExpression anyWarning(u".*"_s);

} // namespace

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
    void failedSaveKeepsEarlierFile();
    void unwritableFolderKeepsEarlierFile();
    void exportName_data();
    void exportName();
    void exportHoldsSameBytesAsSave();
    void failedExportSaysSo();
    void noFileStaysOpen();
};

void TestChatLog::savesOldestFirstAndRestoresInFileOrder()
{
    QTemporaryDir dir;
    ChatLog log(dir.path());
    QCOMPARE(log.path(), dir.filePath(u"chatlog.txt"_s));
    QVERIFY(save(log, {u"A"_s, u"B"_s, u"C"_s}));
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
    QTest::newRow("an entry holding a double quote is cut at it")
        << QStringList{u"after"_s, u"ねこ>he said \"hi\""_s, u"before"_s}
        << QStringList{u"before"_s, u"ねこ>he said "_s, u"after"_s};
    QTest::newRow("empty and equal neighbouring entries all stay")
        << QStringList{u"x"_s, QString(), u"x"_s} << QStringList{u"x"_s, QString(), u"x"_s};
    QTest::newRow("a notice and a chat line keep their text")
        << QStringList{u"12:34:56>サーバはダウンしました。"_s, u"いぬ>こんにちは"_s}
        << QStringList{u"いぬ>こんにちは"_s, u"12:34:56>サーバはダウンしました。"_s};
    QTest::newRow("an entry holding a line break comes back whole")
        << QStringList{u"two\r\nlines"_s} << QStringList{u"two\r\nlines"_s};
}

void TestChatLog::roundTrip()
{
    QFETCH(QStringList, newestFirst);
    QFETCH(QStringList, restored);
    QTemporaryDir dir;
    ChatLog log(dir.path());
    QVERIFY(save(log, newestFirst));
    QCOMPARE(restore(log), restored);
}

void TestChatLog::emptyListGivesEmptyFile()
{
    QTemporaryDir dir;
    ChatLog log(dir.path());
    QVERIFY(put(log.path(), "\"old\"\r\n"_ba));
    QVERIFY(save(log, {}));
    QCOMPARE(contents(log.path()), QByteArray());
    bool whole = false;
    QCOMPARE(restore(log, &whole), QStringList());
    QVERIFY(whole);
}

void TestChatLog::restoreStopsAtFirstFailure()
{
    QTemporaryDir dir;
    ChatLog log(dir.path());
    QVERIFY(put(log.path(), "\"a\"\r\n\"b\"\r\n\"never closed\r\n"_ba));
    bool whole = true;
    QCOMPARE(restore(log, &whole), (QStringList{u"a"_s, u"b"_s}));
    QVERIFY(!whole);
}

void TestChatLog::missingFileRestoresNothing()
{
    QTemporaryDir dir;
    ChatLog log(dir.path());
    bool whole = true;
    QCOMPARE(restore(log, &whole), QStringList());
    QVERIFY(!whole);
    QTest::failOnWarning(anyWarning);
    QVERIFY(save(log, {u"A"_s}));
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

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^vorlet: .*chatlog\\.txt.*chatlog\\.bak"_s));
    QVERIFY(save(log, {u"new"_s, u"b"_s, u"a"_s}));
    QCOMPARE(contents(bakPath(dir)), damaged);
    QCOMPARE(contents(log.path()), "\"a\"\r\n\"b\"\r\n\"new\"\r\n"_ba);

    // The backup holds the damaged file; a later save must not replace it.
    QTest::failOnWarning(anyWarning);
    QVERIFY(save(log, {u"newer"_s, u"new"_s, u"b"_s, u"a"_s}));
    QCOMPARE(contents(bakPath(dir)), damaged);
}

void TestChatLog::wholeRestoreKeepsNoBackup()
{
    QTemporaryDir dir;
    ChatLog log(dir.path());
    QVERIFY(put(log.path(), "\"a\"\r\n"_ba));
    QCOMPARE(restore(log), QStringList{u"a"_s});
    QTest::failOnWarning(anyWarning);
    QVERIFY(save(log, {u"b"_s, u"a"_s}));
    QVERIFY(!QFile::exists(bakPath(dir)));
}

void TestChatLog::failedSaveKeepsEarlierFile()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    ChatLog log(dir.path());
    const QByteArray earlier = "\"earlier\"\r\n"_ba;
    QVERIFY(put(log.path(), earlier));
    const QStringList big(500, QString(100, u'x'));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: .*chatlog\\.txt"_s));
    {
        const FileSizeLimit limit(4096);
        QVERIFY(!save(log, big));
    }
    QCOMPARE(contents(log.path()), earlier);
#else
    QSKIP("needs a file size limit");
#endif
}

void TestChatLog::unwritableFolderKeepsEarlierFile()
{
#ifdef Q_OS_UNIX
    if (geteuid() == 0)
        QSKIP("the superuser may write to any file");
    QTemporaryDir dir;
    ChatLog log(dir.path());
    const QByteArray earlier = "\"earlier\"\r\n"_ba;
    QVERIFY(put(log.path(), earlier));
    QVERIFY(QFile::setPermissions(log.path(), QFile::ReadOwner));
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: .*chatlog\\.txt"_s));
    const bool saved = save(log, {u"later"_s});
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!saved);
    QCOMPARE(contents(log.path()), earlier);
#else
    QSKIP("needs POSIX permissions");
#endif
}

void TestChatLog::exportName_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("name");
    QTest::newRow("year, month and day of the month") << QDate(2026, 3, 5) << u"20260305.txt"_s;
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
    QVERIFY(put(exported, "\"from an earlier press\"\r\n\"and more\"\r\n"_ba));
    const QStringList list{u"いぬ>やあ, どうも"_s, QString(), u"12:00:00>ねこ"_s};
    QVERIFY(log.exportList(QDate(2026, 3, 5), list.size(), [&](qsizetype i) { return list.at(i); }));
    QVERIFY(save(log, list));
    QCOMPARE(contents(exported), contents(log.path()));
}

void TestChatLog::failedExportSaysSo()
{
    QTemporaryDir dir;
    ChatLog log(dir.filePath(u"no such folder"_s));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: .*20260305\\.txt"_s));
    QVERIFY(!log.exportList(QDate(2026, 3, 5), 1, [](qsizetype) { return u"A"_s; }));
}

void TestChatLog::noFileStaysOpen()
{
    if (openFiles() < 0)
        QSKIP("the open files cannot be counted here");
    QTemporaryDir dir;
    ChatLog log(dir.path());
    const int before = openFiles();

    restore(log); // missing
    QCOMPARE(openFiles(), before);
    QVERIFY(save(log, {u"a"_s}));
    QCOMPARE(openFiles(), before);
    restore(log); // whole
    QCOMPARE(openFiles(), before);
    QVERIFY(put(log.path(), "\"a\"\r\n\"b"_ba));
    ChatLog nextRun(dir.path());
    restore(nextRun); // damaged
    QCOMPARE(openFiles(), before);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: .*chatlog\\.bak"_s));
    QVERIFY(save(nextRun, {u"a"_s}));
    QCOMPARE(openFiles(), before);
    ChatLog nowhere(dir.filePath(u"no such folder"_s));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: "_s));
    QVERIFY(!save(nowhere, {u"a"_s}));
    QCOMPARE(openFiles(), before);
}

QTEST_APPLESS_MAIN(TestChatLog)
#include "tst_chatlog.moc"

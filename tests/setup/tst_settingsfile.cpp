#include "support/files.h"
#include "setup/settingsfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A failed QVERIFY here leaves this helper alone; the calling test is marked as failed but runs
// on. The file is closed when `file` goes out of scope, so the bytes are on disk before the caller
// reads them.
void putSettings(const QString &folder, const QByteArray &bytes)
{
    QFile file(settingsfile::path(folder));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void writeIsByteForByte();
    void writeReplacesWholeFile();
    void readGivesBackWhatWasWritten_data();
    void readGivesBackWhatWasWritten();
    void failedWriteIsReported();
};

void TestSettingsFile::read_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Settings>("expected");

    // With `present` false no file is created at all, which tells this row from the next one,
    // where the file exists with 0 bytes.
    QTest::newRow("no file gives the values of creation") << false << QByteArray() << Settings{};
    QTest::newRow("an empty file gives the values of creation") << true << QByteArray() << Settings{};
    QTest::newRow("all four records are taken in order")
        << true << "\"192.168.1.5\"\r\n2\r\n4\r\n\"Neko\"\r\n"_ba
        << Settings{u"192.168.1.5"_s, 2, 4, u"Neko"_s};
    QTest::newRow("a file with only the address keeps the rest as at creation")
        << true << "\"10.0.0.1\"\r\n"_ba << Settings{u"10.0.0.1"_s, 0, 0, {}};
    QTest::newRow("a non-numeric ID stays 0 and the later records are still read")
        << true << "\"a\"\r\nzwei\r\n3\r\n\"N\"\r\n"_ba << Settings{u"a"_s, 0, 3, u"N"_s};
    // 40000 would fit 16 bits without a sign but exceeds 32767, the largest signed value, so it
    // must be dropped and not wrapped to a negative number.
    QTest::newRow("an ID beyond 16 bits stays 0")
        << true << "\"a\"\r\n40000\r\n3\r\n\"N\"\r\n"_ba << Settings{u"a"_s, 0, 3, u"N"_s};
    QTest::newRow("numbers without a button are read as they stand")
        << true << "\"a\"\r\n5\r\n12\r\n\"N\"\r\n"_ba << Settings{u"a"_s, 5, 12, u"N"_s};
    // In this code page each of these characters takes two bytes: 94 4C is the one character of
    // the address, and its second byte alone would be an ASCII letter.
    QTest::newRow("texts are read from code page 932")
        << true << "\"\x94\x4c\"\r\n1\r\n0\r\n\"\x82\xcb\x82\xb1\"\r\n"_ba
        << Settings{u"猫"_s, 1, 0, u"ねこ"_s};
}

void TestSettingsFile::read()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, bytes);
    QFETCH(Settings, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (present)
        putSettings(dir.path(), bytes);
    QCOMPARE(settingsfile::read(dir.path()), expected);
}

void TestSettingsFile::writeIsByteForByte()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(settingsfile::write(dir.path(), {u"192.168.1.5"_s, 2, 4, u"ねこ太郎"_s}));
    QCOMPARE(contents(settingsfile::path(dir.path())),
             "\"192.168.1.5\"\r\n2\r\n4\r\n\"\x82\xcb\x82\xb1\x91\xbe\x98\x59\"\r\n"_ba);
}

void TestSettingsFile::writeReplacesWholeFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The old content is longer and has a fifth record. The new one is 16 bytes, so a write
    // without truncation would leave old bytes behind it.
    putSettings(dir.path(), "\"a much longer address than the next one\"\r\n3\r\n9\r\n\"someone\"\r\n\"x\"\r\n"_ba);
    QVERIFY(settingsfile::write(dir.path(), {u"h"_s, 1, 0, u"n"_s}));
    QCOMPARE(contents(settingsfile::path(dir.path())), "\"h\"\r\n1\r\n0\r\n\"n\"\r\n"_ba);
}

void TestSettingsFile::readGivesBackWhatWasWritten_data()
{
    QTest::addColumn<Settings>("written");
    QTest::addColumn<Settings>("expected");

    QTest::newRow("a name with a comma comes back whole")
        << Settings{u"h"_s, 3, 9, u"山田,太郎"_s} << Settings{u"h"_s, 3, 9, u"山田,太郎"_s};
    // The quote also ends a text in the file, so what follows it is lost on reading: ab"cd comes
    // back as ab.
    QTest::newRow("a name with a double quote comes back up to the quote")
        << Settings{u"h"_s, 1, 2, u"ab\"cd"_s} << Settings{u"h"_s, 1, 2, u"ab"_s};
    QTest::newRow("an empty name comes back empty")
        << Settings{u"h"_s, 1, 2, QString()} << Settings{u"h"_s, 1, 2, QString()};
}

void TestSettingsFile::readGivesBackWhatWasWritten()
{
    QFETCH(Settings, written);
    QFETCH(Settings, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(settingsfile::write(dir.path(), written));
    QCOMPARE(settingsfile::read(dir.path()), expected);
}

void TestSettingsFile::failedWriteIsReported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An empty result would mean the path was not set up, and the failure below would then prove
    // nothing.
    const QString folder = folderBelowAFile(dir.path());
    QVERIFY(!folder.isEmpty());

    QString error;
    // The other tests leave out the third argument; here it must receive a text when the call
    // returns false.
    QVERIFY(!settingsfile::write(folder, {u"h"_s, 1, 0, u"n"_s}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(settingsfile::path(folder)));
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"

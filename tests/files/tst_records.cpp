/*
 * Checks byte for byte how RecordWriter writes quoted texts and plain integers, and how
 * FieldReader takes them apart again. Short tables pin the rules for quotes, commas, spaces and
 * line ends on bytes held in memory; the tests with long fields then compare what comes from a
 * file with what the same bytes give from memory. The writer tests follow its order of calls,
 * open, writes, close, and check that an earlier file changes only if close() succeeds. Tests that
 * need a size limit, folder permissions or a FIFO run on Unix alone.
 */
#include "files/records.h"
#include "platform/codepage.h"
#include "support/files.h"
#include "support/ordinaryuser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QVariant>

#include <optional>


using namespace Qt::StringLiterals;

namespace {

// Stands in the result list where a read failed, so that one list comparison checks values,
// failures and their order together.
const QString failed = u"<fails>"_s;

// Every read as text until the end test is true; a failed read ends the list.
QStringList readAll(FieldReader &reader)
{
    QStringList out;
    while (!reader.atEnd()) {
        QString text;
        if (!reader.readText(text)) {
            out << failed;
            break;
        }
        out << text;
    }
    return out;
}

// Also gives the expected values for tests that read the same bytes from a file. A mistake common
// to both ways would show only in the table of readText_data().
QStringList readTexts(const QByteArray &bytes)
{
    FieldReader reader;
    reader.openBytes(bytes);
    return readAll(reader);
}

// Every read as an integer until the end test is true; failures go on.
QStringList readInts(const QByteArray &bytes)
{
    FieldReader reader;
    reader.openBytes(bytes);
    QStringList out;
    // A failed read has to move past its field, or the loop would not end by itself; at 100
    // entries it stops, and the list then differs from the expected one.
    while (!reader.atEnd() && out.size() < 100) {
        // Set anew for each read, because a failing read must leave its target alone; a failure
        // that finds another number here gets a marker of its own.
        qint16 value = 1234;
        if (reader.readInt(value)) {
            out << QString::number(value);
        } else {
            out << (value == 1234 ? failed : u"<fails but changed the target>"_s);
        }
    }
    return out;
}


} // namespace

// Qt Test calls a slot ending in _data to fill the table for the slot of the same name, which then
// runs once for each row. The slots without a table run once.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void recordBytes_data();
    void recordBytes();
    void readText_data();
    void readText();
    void readInt_data();
    void readInt();
    void textsComeBackAsWritten();
    void settingsSequenceReadsBack();
    void endTestTurnsTrueAfterLastRecord();
    void missingFileFailsEveryRead();
    void openReplacesWholeFile();
    void failedOpenFailsEveryWrite();
    void unclosedWriterKeepsEarlierFile();
    void failedWriteKeepsEarlierFile();
    void inPlaceFallback_data();
    void inPlaceFallback();
    void fileReadsInPiecesAsBytes_data();
    void fileReadsInPiecesAsBytes();
    void longFieldsAreCutOnACharacterBoundary_data();
    void longFieldsAreCutOnACharacterBoundary();
    void fileChangedAfterOpen_data();
    void fileChangedAfterOpen();
    void onlyRegularFilesOpen();

private:
    // Shared by the tests, so they use different file names in it. Tests that list a folder's
    // files or change its permissions make a QTemporaryDir of their own, where nothing else can
    // turn up.
    QTemporaryDir dir_;
};

void TestRecords::recordBytes_data()
{
    QTest::addColumn<QVariant>("value"); // a QString writes a text, an int an integer
    QTest::addColumn<QByteArray>("bytes");

    // In hex, 22 is the double quote, 61 62 63 are abc and 0D 0A is the line end. A text of n
    // bytes thus takes n + 4 in the file, which the sizes in later tests build on.
    QTest::newRow("a text is quoted and ends with CR LF")
        << QVariant(u"abc"_s) << QByteArray::fromHex("22616263220D0A");
    QTest::newRow("a comma in a text is written as it is")
        << QVariant(u"a,b"_s) << QByteArray::fromHex("22612C62220D0A");
    QTest::newRow("an empty text is two quotes")
        << QVariant(QString()) << QByteArray::fromHex("22220D0A");
    // Such a record does not read back whole: readText() would take the second quote as the
    // closing one and give just a. Texts with a double quote therefore have no place in
    // textsComeBackAsWritten().
    QTest::newRow("a double quote in a text is not escaped")
        << QVariant(u"a\"b"_s) << "\"a\"b\"\r\n"_ba;
    QTest::newRow("a line break in a text is written as it is")
        << QVariant(u"a\r\nb"_s) << "\"a\r\nb\"\r\n"_ba;
    QTest::newRow("a text is written in code page 932")
        << QVariant(u"あ"_s) << "\"\x82\xA0\"\r\n"_ba;
    QTest::newRow("an integer is its digits") << QVariant(2) << QByteArray::fromHex("320D0A");
    QTest::newRow("a negative integer has a minus sign")
        << QVariant(-1) << QByteArray::fromHex("2D310D0A");
    QTest::newRow("a single digit has no space in front: 0") << QVariant(0) << "0\r\n"_ba;
    QTest::newRow("a single digit has no space in front: 3") << QVariant(3) << "3\r\n"_ba;
    QTest::newRow("a single digit has no space in front: 9") << QVariant(9) << "9\r\n"_ba;
    QTest::newRow("the smallest integer") << QVariant(-32768) << "-32768\r\n"_ba;
    QTest::newRow("the largest integer") << QVariant(32767) << "32767\r\n"_ba;
}

void TestRecords::recordBytes()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, bytes);

    const QString path = dir_.filePath(u"record.txt"_s);
    RecordWriter writer;
    QVERIFY(writer.open(path));
    // The QVariant's type picks the call. A null QString still has the type QString, so the empty
    // text goes to writeText().
    if (value.typeId() == QMetaType::QString)
        QVERIFY(writer.writeText(value.toString()));
    else
        QVERIFY(writer.writeInt(qint16(value.toInt())));
    QVERIFY(writer.close());
    QCOMPARE(contents(path), bytes);
}

void TestRecords::readText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("reads");

    QTest::newRow("each read takes one record")
        << "\"abc\"\r\n\"def\"\r\n"_ba << QStringList{u"abc"_s, u"def"_s};
    QTest::newRow("spaces in front of a field are skipped")
        << "  \"abc\"\r\n   x y\r\n"_ba << QStringList{u"abc"_s, u"x y"_s};
    QTest::newRow("a comma between the quotes belongs to the value")
        << "\"a,b\"\r\n"_ba << QStringList{u"a,b"_s};
    QTest::newRow("a comma after the closing quote ends the field")
        << "\"a\",\"b\"\r\n"_ba << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("a comma ends an unquoted field") << "a,b\r\n"_ba << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("an unquoted field runs to the end of the file")
        << "abc"_ba << QStringList{u"abc"_s};
    QTest::newRow("a lone LF or CR ends a field")
        << "a\nb\rc"_ba << QStringList{u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("a quoted field runs across line ends")
        << "\"a\r\nb\"\r\n\"c\"\r\n"_ba << QStringList{u"a\r\nb"_s, u"c"_s};
    // The quote after ab closes the field, and the rest up to the line end is dropped. The third
    // quote is part of that rest and opens nothing, so e is still read as a field of its own.
    QTest::newRow("what stands after the closing quote is skipped")
        << "\"ab\"cd\"\r\n\"e\"\r\n"_ba << QStringList{u"ab"_s, u"e"_s};
    // Line ends do not close a quoted field, so the second one takes in its CR LF and meets the
    // end of the data still open. The read fails and bc is not handed out.
    QTest::newRow("a quote that is never closed fails the read")
        << "\"a\"\r\n\"bc\r\n"_ba << QStringList{u"a"_s, failed};
    QTest::newRow("an empty text comes back empty")
        << "\"\"\r\n\"x\"\r\n"_ba << QStringList{QString(), u"x"_s};
    // CR LF counts as one line end; taken as two, it would give two empty fields before a.
    QTest::newRow("an empty line is an empty field")
        << "\r\n\"a\"\r\n"_ba << QStringList{QString(), u"a"_s};
    QTest::newRow("the last record may lack its line end") << "\"a\""_ba << QStringList{u"a"_s};
    // The spaces are bytes still to be read, so the end test is false and one more read is made.
    // It skips them, finds nothing and fails, unlike an empty line, whose line end makes it a
    // field.
    QTest::newRow("a read finding only spaces fails") << "\"a\"\r\n   "_ba
                                                     << QStringList{u"a"_s, failed};
    QTest::newRow("an empty file holds no field") << QByteArray() << QStringList{};
    QTest::newRow("a field is decoded from code page 932")
        << "\"\x83\x54\x81\x5B\x83\x6F\"\r\n"_ba << QStringList{u"サーバ"_s};
    // 82 starts a double-byte character, but 22 cannot be its second byte. The quote still closes
    // the field, and the lone 82 decodes to U+FFFD.
    QTest::newRow("a lead byte in front of the closing quote does not hide it")
        << "\"\x82\"\r\n\"a\"\r\n"_ba << QStringList{QString(QChar::ReplacementCharacter), u"a"_s};
    QTest::newRow("a number in a field comes back as its characters")
        << "007\r\n"_ba << QStringList{u"007"_s};
}

void TestRecords::readText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, reads);
    QCOMPARE(readTexts(bytes), reads);
}

void TestRecords::readInt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("reads");

    QTest::newRow("an integer record reads as its value") << "2\r\n"_ba << QStringList{u"2"_s};
    QTest::newRow("a minus sign makes it negative") << "-1\r\n"_ba << QStringList{u"-1"_s};
    QTest::newRow("the 16-bit range reads to its ends")
        << "-32768\r\n32767\r\n"_ba << QStringList{u"-32768"_s, u"32767"_s};
    QTest::newRow("above 32767 fails") << "32768\r\n"_ba << QStringList{failed};
    QTest::newRow("below -32768 fails") << "-32769\r\n"_ba << QStringList{failed};
    // Too long for 64 bits as well, so the overflow has to be noticed and must not wrap round into
    // the range.
    QTest::newRow("a long run of digits fails")
        << "99999999999999999999999\r\n"_ba << QStringList{failed};
    QTest::newRow("a plus sign fails") << "+1\r\n"_ba << QStringList{failed};
    QTest::newRow("a fraction fails") << "1.5\r\n"_ba << QStringList{failed};
    QTest::newRow("an empty field fails") << "\r\n"_ba << QStringList{failed};
    QTest::newRow("a lone minus sign fails") << "-\r\n"_ba << QStringList{failed};
    QTest::newRow("letters fail") << "1a\r\n"_ba << QStringList{failed};
    QTest::newRow("spaces around the number are taken") << "  7  \r\n"_ba << QStringList{u"7"_s};
    QTest::newRow("a quoted number reads as the number") << "\"5\"\r\n"_ba << QStringList{u"5"_s};
    // The failed read uses up x and its line end, so the next one starts at 4 and a caller can go
    // on after a bad field.
    QTest::newRow("a failed read moves past its field")
        << "x\r\n4\r\n"_ba << QStringList{failed, u"4"_s};
    QTest::newRow("a comma ends the number") << "1,2\r\n"_ba << QStringList{u"1"_s, u"2"_s};
}

void TestRecords::readInt()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, reads);
    QCOMPARE(readInts(bytes), reads);
}

void TestRecords::textsComeBackAsWritten()
{
    // The quotes written around each text keep its commas, leading spaces and line break from
    // being taken as separators or skipped.
    const QStringList texts{u"one, two, three"_s, QString(), u"  spaced  "_s,
                            u"two\r\nlines"_s, u"サーバはダウンしました。"_s, u"-12"_s};
    const QString path = dir_.filePath(u"texts.txt"_s);
    RecordWriter writer;
    QVERIFY(writer.open(path));
    for (const QString &text : texts)
        QVERIFY(writer.writeText(text));
    QVERIFY(writer.close());
    QCOMPARE(readTexts(contents(path)), texts);
}

// The file holds values in order, without names or types, so the reader has to make its calls in
// the writer's sequence: text, integer, integer, text.
void TestRecords::settingsSequenceReadsBack()
{
    const QString path = dir_.filePath(u"settings.txt"_s);
    RecordWriter writer;
    QVERIFY(writer.open(path));
    QVERIFY(writer.writeText(u"192.168.0.10"));
    QVERIFY(writer.writeInt(3));
    QVERIFY(writer.writeInt(9));
    QVERIFY(writer.writeText(u"ねこ"));
    QVERIFY(writer.close());

    FieldReader reader;
    QVERIFY(reader.open(path));
    QString address, name;
    qint16 id = -1, group = -1;
    QVERIFY(reader.readText(address));
    QVERIFY(reader.readInt(id));
    QVERIFY(reader.readInt(group));
    QVERIFY(reader.readText(name));
    QVERIFY(reader.atEnd());
    QCOMPARE(address, u"192.168.0.10"_s);
    QCOMPARE(id, qint16(3));
    QCOMPARE(group, qint16(9));
    QCOMPARE(name, u"ねこ"_s);
}

void TestRecords::endTestTurnsTrueAfterLastRecord()
{
    const QString path = dir_.filePath(u"end.txt"_s);
    RecordWriter writer;
    QVERIFY(writer.open(path));
    QVERIFY(writer.writeText(u"a"));
    QVERIFY(writer.writeText(u"b"));
    QVERIFY(writer.close());

    FieldReader reader;
    QVERIFY(reader.open(path));
    QString text;
    // Asking for the end takes no field. The answer turns true right after the second record,
    // before any read has failed, so callers can loop on it.
    QVERIFY(!reader.atEnd());
    QVERIFY(reader.readText(text));
    QVERIFY(!reader.atEnd());
    QVERIFY(reader.readText(text));
    QVERIFY(reader.atEnd());
    QVERIFY(!reader.readText(text));
    qint16 value = 5;
    QVERIFY(!reader.readInt(value));
    QCOMPARE(value, qint16(5));

    const QString empty = dir_.filePath(u"empty.txt"_s);
    QVERIFY(put(empty, {}));
    // The same reader is opened again with no close() between, and an empty file opens
    // successfully yet is at its end at once.
    QVERIFY(reader.open(empty));
    QVERIFY(reader.atEnd());
    QVERIFY(!reader.readText(text));
}

void TestRecords::missingFileFailsEveryRead()
{
    FieldReader reader;
    QVERIFY(!reader.open(dir_.filePath(u"no such file.txt"_s)));
    QCOMPARE(reader.errorString(), u"no such file"_s);
    QVERIFY(reader.atEnd());
    QString text = u"kept"_s;
    QVERIFY(!reader.readText(text));
    QCOMPARE(text, u"kept"_s);
    reader.close();
    reader.close();
}

void TestRecords::openReplacesWholeFile()
{
    const QString path = dir_.filePath(u"replace.txt"_s);
    // The earlier file has 15 bytes and the new one 5, so old contents left behind the new record
    // would show.
    QVERIFY(put(path, "\"1\"\r\n\"2\"\r\n\"3\"\r\n"_ba));
    RecordWriter writer;
    QVERIFY(writer.open(path));
    QVERIFY(writer.writeText(u"x"));
    QVERIFY(writer.close());
    QCOMPARE(contents(path), "\"x\"\r\n"_ba);
}

// A failed open is remembered: the writes after it and close() return false too, so a caller that
// looks only at close() still learns of it.
void TestRecords::failedOpenFailsEveryWrite()
{
    const QString path = dir_.filePath(u"no such folder/file.txt"_s);
    RecordWriter writer;
    QVERIFY(!writer.open(path));
    QVERIFY(!writer.writeText(u"a"));
    QVERIFY(!writer.writeInt(1));
    QVERIFY(!writer.close());
    QVERIFY(!writer.errorString().isEmpty());
    QVERIFY(!QFile::exists(path));
}

void TestRecords::unclosedWriterKeepsEarlierFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"kept.txt"_s);
    QVERIFY(put(path, "\"earlier\"\r\n"_ba));
    {
        // Leaving this block destroys the writer without close(), as an early return in a caller
        // would; what was written is thrown away.
        RecordWriter writer;
        QVERIFY(writer.open(path));
        QVERIFY(writer.writeText(u"later"));
    }
    QCOMPARE(contents(path), "\"earlier\"\r\n"_ba);
    // Nor is a temporary file left behind.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"kept.txt"_s});
}

void TestRecords::failedWriteKeepsEarlierFile()
{
#ifdef Q_OS_UNIX
    QTemporaryDir folder;
    const QString path = folder.filePath(u"kept.txt"_s);
    QVERIFY(put(path, "\"earlier\"\r\n"_ba));
    RecordWriter writer;
    {
        // A record here takes 104 bytes, so 200 of them come to 20800, far past 4096. The limit
        // object goes with this block, while the writer outlives it and can still be asked for its
        // error.
        const FileSizeLimit limit(4096);
        QVERIFY(writer.open(path));
        const QString line(100, u'x');
        // The results are not checked, as the failure may be noticed at one of these calls or not
        // before close(). It is close() that has to report it.
        for (int i = 0; i < 200; ++i)
            writer.writeText(line);
        QVERIFY(!writer.close());
    }
    QVERIFY(!writer.errorString().isEmpty());
    QCOMPARE(contents(path), "\"earlier\"\r\n"_ba);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"kept.txt"_s});
#else
    QSKIP("needs a file size limit");
#endif
}

void TestRecords::inPlaceFallback_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("sizeLimit"); // bytes a file may grow to; -1: no limit
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QByteArray>("after"); // the file afterwards
    QTest::addColumn<QString>("error");

    // The earlier file is 11 + 8 = 19 bytes and a later record 9. Three of them, 27 bytes, make
    // the file grow; a single one makes it shorter, and 10 old bytes would stay if it were not
    // cut.
    const QByteArray earlier = "\"earlier\"\r\n\"more\"\r\n"_ba;
    const QByteArray later = "\"later\"\r\n\"later\"\r\n\"later\"\r\n"_ba;
    QTest::newRow("a folder without temporary files: the file is written in place")
        << true << true << -1 << 3 << true << later << QString();
    QTest::newRow("in place, a shorter file is cut to its length")
        << true << true << -1 << 1 << true << later.left(9) << QString();
    // 27 bytes are over the limit of 8. Room for them has to be made sure of before the first old
    // byte is overwritten, or the earlier file would be damaged by the time the write fails.
    QTest::newRow("in place, a file that may not grow to its new length is left exactly as it was, said so")
        << true << true << 8 << 3 << false << earlier
        << u"there is no room for its new length, 27 bytes"_s;
    QTest::newRow("in place refused: the earlier file stays")
        << false << true << -1 << 3 << false << earlier << u"Permission denied"_s;
    // Writing in place needs a file that is already there. None can be made in this folder, so
    // open() fails even though the fallback is allowed.
    QTest::newRow("no file to write in place: nothing is made")
        << true << false << -1 << 3 << false << "<missing>"_ba << u"Permission denied"_s;
}

void TestRecords::inPlaceFallback()
{
    QFETCH(bool, allowed);
    QFETCH(bool, exists);
    QFETCH(int, sizeLimit);
    QFETCH(int, records);
    QFETCH(bool, written);
    QFETCH(QByteArray, after);
    QFETCH(QString, error);
    VORLET_AS_ORDINARY_USER();
#ifdef Q_OS_UNIX
    QTemporaryDir folder;
    const QString path = folder.filePath(u"inplace.txt"_s);
    if (exists)
        QVERIFY(put(path, "\"earlier\"\r\n\"more\"\r\n"_ba));
    // Without write permission on the folder no temporary file can be made in it, while the file
    // keeps its own permissions and can still be written.
    QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    // Permission bits do not hold back root, so a probe file shows whether the folder really
    // refuses. If it does not, the fallback would not be reached.
    if (put(folder.filePath(u"probe"_s), "x"))
        QSKIP("this user may write to a read-only folder");
    RecordWriter writer;
    // Kept for comparison after the permissions are restored: a failing QVERIFY returns at once,
    // and QTemporaryDir could not remove files from a folder left read-only.
    bool opened = false;
    bool closed = false;
    {
        // Set only for a row that asks for it, and after put() has written the earlier file, whose
        // 19 bytes would themselves be over the limit of 8.
        std::optional<FileSizeLimit> limit;
        if (sizeLimit >= 0)
            limit.emplace(rlim_t(sizeLimit));
        opened = writer.open(path, allowed ? InPlace::Allowed : InPlace::Refused);
        for (int i = 0; i < records; ++i)
            writer.writeText(u"later");
        closed = writer.close();
    }
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Only in the row with a size limit does open() succeed and close() fail, since the new length
    // is known once the records are in. In the other rows both give the same answer.
    QCOMPARE(opened, written || sizeLimit >= 0);
    QCOMPARE(closed, written);
    QCOMPARE(contents(path), after);
    QVERIFY2(writer.errorString().contains(error), qPrintable(writer.errorString()));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             exists ? QStringList{u"inplace.txt"_s} : QStringList());
#else
    Q_UNUSED(allowed);
    Q_UNUSED(exists);
    Q_UNUSED(sizeLimit);
    Q_UNUSED(records);
    Q_UNUSED(written);
    QSKIP("needs POSIX permissions");
#endif
}

void TestRecords::fileReadsInPiecesAsBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("fields");
    QTest::addColumn<int>("cut");

    const qsizetype piece = qsizetype(1) << 20; // what the reader takes at a time
    const auto record = [](qsizetype length, char c) { return '"' + QByteArray(length, c) + "\"\r\n"; };
    QTest::newRow("a field across the end of a piece")
        << record(piece - 3, 'a') + record(10, 'b') << 2 << 0;
    // The opening quote, piece - 3 letters and the closing quote fill piece - 1 bytes. CR is then
    // the last byte of the first piece and LF the first of the second, where it must not pass for
    // an empty line.
    QTest::newRow("a CR at the end of a piece, its LF in the next")
        << record(piece - 3, 'a') + record(1, 'b') << 2 << 0;
    QTest::newRow("a field longer than three pieces")
        << record(10, 'a') + record(3 * piece + 5, 'b') + record(10, 'c') << 3 << 0;
    QTest::newRow("an unquoted field across the end of a piece")
        << QByteArray(piece + 7, 'u') + "\r\n" + record(1, 'v') << 2 << 0;
    // Without its CR LF the record has piece - 2 bytes, so ta ends the first piece and il starts
    // the next. The dropped tail is what cutFields() counts as 1.
    QTest::newRow("text after a closing quote across the end of a piece")
        << record(piece - 4, 'a').chopped(2) + "tail\r\n" + record(1, 'b') << 2 << 1;
    // The second field counted here is the failed read, as the quote stays open to the end of the
    // file.
    QTest::newRow("a quote never closed in a long file")
        << record(piece, 'a') + "\"" + QByteArray(2 * piece, 'n') << 2 << 0;
    // ね is 82 CB: from the field's second byte on, the first piece taken of
    // it ends on a lead byte; one more byte in front and it ends between two.
    const QByteArray ne = cp932::encode(u"ね");
    QTest::newRow("a field of double-byte characters, a lead byte at the end of a piece")
        << '"' + ne.repeated(2 * piece) + "\"\r\n" + record(1, 'z') << 2 << 0;
    QTest::newRow("a field of double-byte characters, a piece ending between two")
        << "\"a" + ne.repeated(2 * piece) + "\"\r\n" + record(1, 'z') << 2 << 0;
    QTest::newRow("text after a closing quote that runs on for pieces")
        << record(10, 'a').chopped(2) + QByteArray(3 * piece, 't') + "\r\n" + record(1, 'b') << 2 << 1;
    QTest::newRow("spaces for pieces before a field") << QByteArray(3 * piece, ' ') + record(3, 'c') << 1 << 0;
}

void TestRecords::longFieldsAreCutOnACharacterBoundary_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("most"); // characters a read gives
    QTest::addColumn<int>("cut"); // fields cut

    const qsizetype piece = qsizetype(1) << 20;
    const auto record = [](const QByteArray &value) { return '"' + value + "\"\r\n"; };
    const QByteArray ne = cp932::encode(u"ね");
    QTest::newRow("single bytes past the most, in hand at once")
        << record(QByteArray(100, 'a')) + record("b") << 10 << 1;
    QTest::newRow("single bytes past the most, over pieces")
        << record(QByteArray(3 * piece, 'a')) + record("b") << int(piece + 3) << 1;
    // The limit counts characters: 51 of them are 102 bytes. A cut at 51 bytes would split the
    // 26th character.
    QTest::newRow("double-byte characters: the cut after a whole one, not inside")
        << record(ne.repeated(100)) + record("b") << 51 << 1;
    QTest::newRow("double-byte characters over pieces, cut past the first")
        << record("a" + ne.repeated(2 * piece)) + record("b") << int(piece + 1) << 1;
    QTest::newRow("double-byte characters over pieces, cut within the first")
        << record(ne.repeated(2 * piece)) + record("b") << 1001 << 1;
    QTest::newRow("a field of just the most is whole") << record(ne.repeated(50)) + record("b") << 50 << 0;
    QTest::newRow("a field without quotes past the most")
        << QByteArray(2 * piece, 'u') + "\r\n" + record("v") << int(piece) << 1;
    // Read whole, the first field is a, b and a lone lead byte; the second is two pairs of 82 82
    // and a lone one. Both have three characters, so a limit of 2 cuts both.
    QTest::newRow("a lead byte without its trail byte at the cut")
        << record("ab\x82") + record("\x82\x82\x82\x82\x82") << 2 << 2;
}

// A read gives a field's first `most` characters, on a character boundary,
// in memory for those and a piece; a raw read gives their bytes, and a hash
// of all the field's bytes, the same as of the field read whole.
void TestRecords::longFieldsAreCutOnACharacterBoundary()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, most);
    QFETCH(int, cut);
    const QString path = dir_.filePath(u"long.txt"_s);
    QVERIFY(put(path, bytes));
    // Read whole and without a limit, from memory: what each field is.
    QStringList texts;
    QList<QByteArray> raws;
    {
        FieldReader whole;
        whole.openBytes(bytes);
        QByteArrayView raw;
        // A QByteArrayView owns no bytes, so they are copied to outlast the next read and the
        // reader itself.
        while (!whole.atEnd() && whole.readRaw(raw))
            raws << raw.toByteArray();
        texts = readTexts(bytes);
    }

    FieldReader reader;
    reader.setMostCharacters(most);
    QVERIFY(reader.open(path));
    QStringList read;
    while (!reader.atEnd()) {
        QString text;
        QVERIFY(reader.readText(text));
        read << text;
    }
    QCOMPARE(read.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QCOMPARE(read[i].size(), qMin(texts[i].size(), qsizetype(most)));
        QVERIFY2(read[i] == texts[i].left(most), qPrintable(u"field %1"_s.arg(i)));
    }
    QCOMPARE(reader.longFields(), cut);

    QVERIFY(reader.open(path));
    for (qsizetype i = 0; i < raws.size(); ++i) {
        QByteArrayView raw;
        QVERIFY(reader.readRaw(raw));
        QVERIFY2(raws[i].startsWith(raw), qPrintable(u"field %1"_s.arg(i)));
        QCOMPARE(cp932::decode(raw), read[i]);
        QCOMPARE(reader.rawHash(), ValueHash::of(raws[i]));
    }
    QVERIFY(reader.atEnd());
    // The fields have been read twice by now, yet the count is that of one reading, so open() has
    // to start it afresh. The limit on characters, in contrast, was set once and still holds.
    QCOMPARE(reader.longFields(), cut);
}

// The file is read in pieces; what comes back is what the bytes give whole.
void TestRecords::fileReadsInPiecesAsBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, fields);
    QFETCH(int, cut);
    const QString path = dir_.filePath(u"pieces.txt"_s);
    QVERIFY(put(path, bytes));
    // The number of fields is checked against the table first, so that two readings wrong in the
    // same way, say both empty, do not pass as equal.
    const QStringList whole = readTexts(bytes);
    QCOMPARE(whole.size(), fields);

    FieldReader reader;
    QVERIFY(reader.open(path));
    QStringList read;
    while (!reader.atEnd()) {
        QString text;
        if (!reader.readText(text)) {
            read << failed;
            break;
        }
        read << text;
    }
    QCOMPARE(read, whole);
    QCOMPARE(reader.cutFields(), cut);
}

void TestRecords::fileChangedAfterOpen_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    const qsizetype piece = qsizetype(1) << 20;
    const auto record = [](qsizetype length, char c) { return '"' + QByteArray(length, c) + "\"\r\n"; };
    const QByteArray small = record(10, 'a') + record(20, 'b');
    // small has 14 + 24 = 38 bytes, and 9 more come after open(). A reader that stopped at the
    // size it found then would miss the last field.
    QTest::newRow("grown by a record: read to its new end") << small << small + record(5, 'c');
    QTest::newRow("grown by more than a piece: read to its new end")
        << small << small + record(piece + 10, 'c') + record(3, 'd');
    QTest::newRow("a long file grown: read to its new end")
        << record(piece + 10, 'a') << record(piece + 10, 'a') + record(2 * piece, 'b');
    // Only 14 of the 38 bytes are left, so the reader has to take the early end as the end of the
    // file, with no failed read after the one field.
    QTest::newRow("cut short: read to where it ends now") << small << record(10, 'a');
}

// What open() found of the file's size only sizes the reads: the fields are
// what the file holds when they are read.
void TestRecords::fileChangedAfterOpen()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QString path = dir_.filePath(u"changing.txt"_s);
    QVERIFY(put(path, before));

    FieldReader reader;
    QVERIFY(reader.open(path));
    QVERIFY(put(path, after));
    QCOMPARE(readAll(reader), readTexts(after));
}

void TestRecords::onlyRegularFilesOpen()
{
#ifdef Q_OS_UNIX
    FieldReader reader;
    // Unix lets a folder be opened for reading, so a successful open is not enough; the kind of
    // file has to be looked at.
    QVERIFY(!reader.open(dir_.path()));
    QCOMPARE(reader.errorString(), u"not a regular file"_s);
    const QString fifo = dir_.filePath(u"fifo"_s);
    QVERIFY(QProcess::execute(u"mkfifo"_s, {fifo}) == 0);
    // Opening a FIFO for reading would wait for a writer that never comes.
    QVERIFY(!reader.open(fifo));
    QCOMPARE(reader.errorString(), u"not a regular file"_s);
    QVERIFY(reader.atEnd());
#else
    QSKIP("needs a FIFO");
#endif
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"

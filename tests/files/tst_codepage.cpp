/*
 * Checks the conversion between UTF-16 text and the bytes of code page 932 from several sides:
 * tables of chosen texts and bytes for each direction, loops over one- and two-byte inputs, seeded
 * random texts, and Qt's own codec as a reference. The round trip is the yardstick for
 * encodesBack(), whose answer must equal encode(decode(bytes)) == bytes. The random generators
 * have fixed seeds, so a failing input turns up again in the next run.
 */
#include "platform/codepage.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

class TestCodepage : public QObject
{
    Q_OBJECT

private slots:
    void serverDownNoticeBytes();
    // Qt Test calls a slot ending in _data first, then runs the slot of the same name without that
    // ending once for each row.
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void decodeTellsOfReplacement();
    void errorDoesNotCarryOver();
    void encodesBack_data();
    void encodesBack();
    void encodesBackEveryCharacter();
    void encodesBackRandomBytes();
    void decodesAsTheCodec();
    void encodesAsTheCodec();
};

void TestCodepage::serverDownNoticeBytes()
{
    // Twelve characters give twelve pairs. Trail bytes may fall in the ASCII range: the second
    // character ends in 5B, the byte of '[', so byte-wise searches in encoded text can hit half a
    // character.
    const QByteArray expected = QByteArray::fromHex(
        "8354815B836F82CD835F8345839382B582DC82B582BD8142");
    QCOMPARE(cp932::encode(u"サーバはダウンしました。"), expected);
    QCOMPARE(cp932::decode(expected), u"サーバはダウンしました。"_s);
}

void TestCodepage::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // Linux input methods type the JIS twin; a Windows peer expects the other.
    QTest::newRow("wave dash is written as the full-width tilde")
        << u"\u301C"_s << QByteArray::fromHex("8160");
    QTest::newRow("double vertical line is written as parallel to")
        << u"\u2016"_s << QByteArray::fromHex("8161");
    QTest::newRow("minus sign is written as the full-width hyphen-minus")
        << u"\u2212"_s << QByteArray::fromHex("817C");
    QTest::newRow("cent sign is written as the full-width cent sign")
        << u"\u00A2"_s << QByteArray::fromHex("8191");
    QTest::newRow("pound sign is written as the full-width pound sign")
        << u"\u00A3"_s << QByteArray::fromHex("8192");
    QTest::newRow("not sign is written as the full-width not sign")
        << u"\u00AC"_s << QByteArray::fromHex("81CA");
    QTest::newRow("em dash is written as the horizontal bar")
        << u"\u2014"_s << QByteArray::fromHex("815C");
    QTest::newRow("yen sign is written as the backslash byte") << u"\u00A5"_s << "\\"_ba;
    QTest::newRow("overline is written as the tilde byte") << u"\u203E"_s << "~"_ba;
    // These seven characters give the same pairs as the twins in the rows above. Decoding can
    // return just one of the two, so a text holding a twin does not survive the round trip while
    // its bytes do.
    QTest::newRow("the Windows forms keep their bytes")
        << u"\uFF5E\u2225\uFF0D\uFFE0\uFFE1\uFFE2\u2015"_s
        << QByteArray::fromHex("81608161817C8191819281CA815C");
    QTest::newRow("a twin inside a text keeps the text around it")
        << u"あ\u301Cい"_s << QByteArray::fromHex("82A0816082A2");

    QTest::newRow("a character outside the code page becomes a question mark")
        << u"a\u00E9b"_s << "a?b"_ba;
    QTest::newRow("a character outside the plane becomes one question mark")
        << u"x\U0001F600y"_s << "x?y"_ba;
    // The literal is split because 'b' is a hex digit and would otherwise be read as part of the
    // escape. The rows with "\xFF" "b" and "\x80" "b" are split for the same reason.
    QTest::newRow("a lone surrogate becomes a question mark")
        << u"a\xD800" u"b"_s << "a?b"_ba;
    QTest::newRow("a character the codec drops silently becomes a question mark")
        << u"a\u00ADb"_s << "a?b"_ba;
    // In order: U+0080 gives 80, U+F8F0 gives A0, and U+F8F1 to U+F8F3 give FD, FE and FF.
    QTest::newRow("the five characters beyond the table are written as the bytes Windows gives")
        << u"a\u0080\uF8F0\uF8F1\uF8F2\uF8F3b"_s << "a\x80\xA0\xFD\xFE\xFF" "b"_ba;
    // A0 occurs twice here, once as the byte of U+F8F0 and once as the trail byte of あ (82 A0), so
    // the bytes cannot be told apart without following the pairs.
    QTest::newRow("a character beyond the table amid refused ones keeps its byte")
        << u"\u00E9\uF8F0\u00E9あ\u0080"_s << "?\xA0?\x82\xA0\x80"_ba;
    QTest::newRow("a character written as the bytes of another becomes a question mark")
        << u"a\uF86Fb"_s << "a?b"_ba;
    QTest::newRow("the rest of the text survives an unencodable character")
        << u"こんにちは\u00E9"_s << QByteArray::fromHex("82B182F182C982BF82CD3F");

    QTest::newRow("control codes are written as the same bytes")
        << u"\u001A\u001C\u007F"_s << "\x1A\x1C\x7F"_ba;
    QTest::newRow("half-width katakana are single bytes") << u"ｱﾝ"_s << "\xB1\xDD"_ba;
    QTest::newRow("an empty text is no bytes") << QString() << QByteArray();
}

void TestCodepage::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(cp932::encode(text), bytes);
}

void TestCodepage::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("the five bytes beyond the table decode as Windows reads them")
        << "a\x80" "b\xA0" "c\xFD\xFE\xFF"_ba << u"a\u0080b\uF8F0c\uF8F1\uF8F2\uF8F3"_s;
    // FD cannot trail 82, so 82 alone becomes U+FFFD and FD is read again as a character of its
    // own; the 82 A0 after it is a whole pair.
    QTest::newRow("a byte beyond the table after a lead byte is no trail byte")
        << "\x82\xFD\x82\xA0"_ba << u"\uFFFD\uF8F1あ"_s;
    // Unlike FD after a lead byte, 40 can be a trail byte. The pair 85 40 is therefore consumed
    // whole as one U+FFFD, and decoding goes on at 80.
    QTest::newRow("a byte beyond the table beside an unassigned pair keeps its character")
        << "\x85\x40\x80"_ba << u"\uFFFD\u0080"_s;
    QTest::newRow("a lead byte at the end decodes to U+FFFD") << "ab\x82"_ba << u"ab\uFFFD"_s;
    QTest::newRow("a lead byte before a line end leaves the line end")
        << "\x82\r\n"_ba << u"\uFFFD\r\n"_s;
    QTest::newRow("a lead byte before a quote leaves the quote") << "\x82\""_ba << u"\uFFFD\""_s;
    QTest::newRow("an unassigned pair decodes to one U+FFFD") << "\x85\x40z"_ba << u"\uFFFDz"_s;
    QTest::newRow("control codes decode to the same characters")
        << "\x1A\x1C\x7F"_ba << u"\u001A\u001C\u007F"_s;
    // The byte 1A is a character here and must not be used as the mark of an error: only the 82 in
    // the middle becomes U+FFFD.
    QTest::newRow("a real 1A byte stays apart from an invalid byte")
        << "\x1A\x82\x1A"_ba << u"\u001A\uFFFD\u001A"_s;
    QTest::newRow("the backslash and tilde bytes stay ASCII") << "\\~"_ba << u"\\~"_s;
    QTest::newRow("the Windows forms of the twins come back")
        << QByteArray::fromHex("816081618191") << u"\uFF5E\u2225\uFFE0"_s;
    QTest::newRow("extension characters decode") << QByteArray::fromHex("87408754FA40")
                                                 << u"\u2460\u2160\u2170"_s;
}

void TestCodepage::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(cp932::decode(bytes), text);
    // The overload with the flag must give the same text as the one without, and set the flag
    // exactly when that text holds a U+FFFD.
    bool replaced = false;
    QCOMPARE(cp932::decode(bytes, replaced), text);
    QCOMPARE(replaced, text.contains(QChar::ReplacementCharacter));
}

// Every character alone and after a text of whole ones: the flag is the
// text's own U+FFFD, whichever way it was decoded.
void TestCodepage::decodeTellsOfReplacement()
{
    // The head is two pairs followed by two single bytes, so it ends on a whole character and the
    // byte appended next starts a new one.
    const QByteArray head = cp932::encode(u"ネコ>ｱ"_s);
    for (int b = 0; b < 0x100; ++b) {
        // -1 stands for no second byte, which makes 257 inputs for each first byte: 65,792 in all.
        for (int t = -1; t < 0x100; ++t) {
            QByteArray bytes = head + char(b);
            if (t >= 0)
                bytes += char(t);
            bool replaced = false;
            const QString text = cp932::decode(bytes, replaced);
            if (text != cp932::decode(bytes) || replaced != text.contains(QChar::ReplacementCharacter))
                QFAIL(qPrintable(u"wrong for %1"_s.arg(QString::fromLatin1(bytes.toHex()))));
        }
    }
}

void TestCodepage::errorDoesNotCarryOver()
{
    // The codec is kept between calls; an error must not spoil the next text.
    QCOMPARE(cp932::encode(u"\u00E9"), "?"_ba);
    // The flag or substitute left by the refused character before must not show up here.
    QCOMPARE(cp932::encode(u"ok"), "ok"_ba);
    QCOMPARE(cp932::decode("\x82"), QString(QChar::ReplacementCharacter));
    // Had the lone 82 of the call before been kept, 82 82 would be read as a pair and A0 would be
    // left over.
    QCOMPARE(cp932::decode("\x82\xA0"), u"あ"_s);
}


void TestCodepage::encodesBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("back");

    QTest::newRow("a Japanese chat line comes back") << cp932::encode(u"ネコ>今日は３時から（笑）ｶﾅ!"_s) << true;
    QTest::newRow("nothing comes back as nothing") << QByteArray() << true;
    QTest::newRow("the controls the codec swaps come back") << QByteArray("\x1A\x1C\x7F") << true;
    // Two pairs decode to the same character, and encode() can write just one of them. The bytes
    // are valid and still do not come back.
    QTest::newRow("a second form of ≒ (NEC row 13) goes out as the first") << QByteArray("a\x87\x90") << false;
    QTest::newRow("a second form of ∵ (IBM rows) goes out as the first") << QByteArray("\xFA\x5B") << false;
    QTest::newRow("a lead byte at the end is invalid") << QByteArray("ab\x82") << false;
    QTest::newRow("an unassigned pair becomes ?") << QByteArray("\x85\x40") << false;
    // 82 decodes to U+FFFD and the space stays; U+FFFD is written as '?', so 82 20 comes back as
    // 3F 20.
    QTest::newRow("a lead byte before a byte that cannot trail it") << QByteArray("\x82 ") << false;
    QTest::newRow("the five bytes beyond the table come back")
        << QByteArray("\x80\xA0\xFD\xFE\xFF") << true;
}

void TestCodepage::encodesBack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, back);
    QCOMPARE(cp932::encodesBack(bytes), back);
    // Holds the row's own expectation against the definition, so a wrong row fails as well as a
    // wrong encodesBack().
    QCOMPARE(cp932::encode(cp932::decode(bytes)) == bytes, back);
}

// Every character alone: one byte, or any byte after a lead byte. The
// answer is exact, not merely safe.
void TestCodepage::encodesBackEveryCharacter()
{
    int back = 0;
    for (int b = 0; b < 0x100; ++b) {
        for (int t = -1; t < 0x100; ++t) {
            QByteArray bytes(1, char(b));
            if (t >= 0)
                bytes += char(t);
            const bool same = cp932::encode(cp932::decode(bytes)) == bytes;
            if (cp932::encodesBack(bytes) != same)
                QFAIL(qPrintable(u"wrong for %1"_s.arg(QString::fromLatin1(bytes.toHex()))));
            back += same;
        }
    }
    // Most of the code page comes back: the test looked at real characters.
    QVERIFY(back > 7000);
}

// Texts of many characters, valid and not, mixed.
void TestCodepage::encodesBackRandomBytes()
{
    QRandomGenerator random(20261220);
    const QByteArray line = cp932::encode(u"たろう>資料を共有フォルダに置きました。ABC ｱｲｳ"_s);
    int back = 0;
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes = line;
        // 0, 1 or 2 changes: about a third of the texts stay as they were. Two changes may hit the
        // same place, or write the byte already there.
        const int changes = int(random.bounded(3));
        for (int c = 0; c < changes; ++c)
            bytes[random.bounded(bytes.size())] = char(random.bounded(256));
        const bool same = cp932::encode(cp932::decode(bytes)) == bytes;
        QCOMPARE(cp932::encodesBack(bytes), same);
        back += same;
    }
    // Both answers must have occurred, or the comparison above would have tried one side alone.
    // Some 667 unchanged lines are expected, hence the lower bound of 500.
    QVERIFY(back > 500 && back < 2000);
}

// Texts of whole characters (every one the code page holds, the swapped
// controls aside) decode as the codec decodes them whole.
void TestCodepage::decodesAsTheCodec()
{
    if (!QStringDecoder("windows-31j").isValid())
        QSKIP("this Qt has no codec of its own for code page 932: the system converts");
    // A fresh codec each time: its error flag outlives resetState().
    const auto codec = [](const QByteArray &bytes) -> std::optional<QString> {
        // Stateless makes a lead byte at the end an error instead of something kept for a next
        // call, so hasError() sees it.
        QStringDecoder decoder("windows-31j", QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        return decoder.isValid() && !decoder.hasError() ? std::optional(text) : std::nullopt;
    };
    QList<QByteArray> whole;
    for (int b = 0; b < 0x100; ++b) {
        for (int t = -1; t < 0x100; ++t) {
            QByteArray bytes(1, char(b));
            if (t >= 0)
                bytes += char(t);
            if (b == 0x1A || b == 0x1C || b == 0x7F)
                continue;
            const std::optional<QString> alone = codec(bytes);
            // Size 1 leaves out two single bytes such as 41 42, which decode to "AB". Requiring
            // agreement on the lone character means that the random texts below test how
            // characters join, not how each one is mapped.
            if (alone && alone->size() == 1 && cp932::decode(bytes) == *alone)
                whole << bytes;
        }
    }
    QVERIFY(whole.size() > 7000);
    QRandomGenerator random(20261221);
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes;
        // Counting down to 0 inclusive gives 1 to 40 characters, so the text is never empty.
        for (int c = int(random.bounded(40)); c >= 0; --c)
            bytes += whole[random.bounded(whole.size())];
        const std::optional<QString> expected = codec(bytes);
        QVERIFY(expected);
        QCOMPARE(cp932::decode(bytes), *expected);
    }
}

// A text the quick table encodes gives the bytes the codec gives it whole:
// each text mixes characters of the whole basic plane, the table's and
// others, and one that only the codec writes sends the whole text to it.
void TestCodepage::encodesAsTheCodec()
{
    QRandomGenerator random(20270104);
    // Written by the codec alone: JIS twins, one it refuses, one it drops.
    const QList<char16_t> codecOnly = {u'\u00AC', u'\u301C', u'\u4E02', u'\u00AD'};
    for (int i = 0; i < 2000; ++i) {
        QString text;
        for (int c = int(random.bounded(40)); c >= 0; --c) {
            char16_t ch = char16_t(random.bounded(0x10000));
            // Surrogates are replaced because the characters are encoded one unit at a time below,
            // where half of a pair would mean something else. About half of the other units are
            // replaced too, which gives a good share of encodable text.
            if (QChar(ch).isSurrogate() || random.bounded(2))
                ch = char16_t(u'\u3041' + random.bounded(0x5F)); // hiragana, mostly
            text += QChar(ch);
        }
        QByteArray alone;
        for (const QChar ch : text)
            alone += cp932::encode(QStringView(&ch, 1));
        QCOMPARE(cp932::encode(text), alone);
        // The four characters take turns, 500 texts each.
        const QString withCodecOnly = text + QChar(codecOnly[i % codecOnly.size()]);
        // The bytes of the added last character are left out of the comparison: what counts is
        // that the way taken for the whole text does not change the bytes before it.
        QCOMPARE(cp932::encode(withCodecOnly).left(alone.size()), alone);
    }
}

// No QCoreApplication is made, so a test added here must not depend on one.
QTEST_APPLESS_MAIN(TestCodepage)
#include "tst_codepage.moc"

#include "platform/codepage.h"
#include "platform/codepage_rules.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <bitset>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace cp932 {
namespace {

constexpr char codecName[] = "windows-31j";

// hasError() stays set after resetState() in Qt 6.4, so the count of invalid
// characters is read and cleared here around each use.
//
// Debian's ICU table swaps the control codes 1A, 1C and 7F (an IBM habit);
// code page 932 on Windows keeps 00 to 7F as they are. Each codec finds out
// once whether its table does so.
class Encoder : public QStringEncoder
{
public:
    Encoder() : QStringEncoder(codecName, Flag::Stateless)
    {
        if (!isValid())
            qWarning("vorlet: this Qt has no code page 932 (%s); texts cannot be sent or saved",
                     codecName);
        swapsControls = QByteArray(encode(QStringView(u"\u001A"))) == "\x7F";
        takeError();
    }
    bool takeError()
    {
        const bool failed = state.invalidChars != 0;
        state.invalidChars = 0;
        return failed;
    }
    bool swapsControls = false;
};

class Decoder : public QStringDecoder
{
public:
    Decoder() : QStringDecoder(codecName, Flag::Stateless)
    {
        swapsControls = QString(decode(QByteArrayView("\x1A"))) == u"\u001C";
        takeError();
    }
    bool takeError()
    {
        const bool failed = state.invalidChars != 0;
        state.invalidChars = 0;
        return failed;
    }
    bool swapsControls = false;
};

// One codec per thread: they are used for every datagram and every record.
Encoder &encoder()
{
    thread_local Encoder e;
    return e;
}

Decoder &decoder()
{
    thread_local Decoder d;
    return d;
}

// The character to hand the codec so that the bytes come out as a Windows
// peer reads them; ICU would write the JIS twins as FC FC.
constexpr char16_t forEncoding(char16_t c, bool swapsControls)
{
    switch (c) {
    case 0x001A: return swapsControls ? 0x001C : c;
    case 0x001C: return swapsControls ? 0x007F : c;
    case 0x007F: return swapsControls ? 0x001A : c;
    // ICU writes this private-use character as the bytes of U+2116 (87 82);
    // Windows has no form for it.
    case 0xF86F: return u'?';
    default: return windowsForm(c);
    }
}

constexpr char16_t afterDecoding(char16_t c)
{
    switch (c) {
    case 0x001A: return 0x007F;
    case 0x001C: return 0x001A;
    case 0x007F: return 0x001C;
    default: return c;
    }
}

// Which code points of the basic plane the codec writes (ICU drops some, such
// as U+00AD, without reporting them), found once per thread, the first time a
// text holds one it refuses. No character beyond that plane is in code page 932.
const std::bitset<0x10000> &writable(Encoder &e)
{
    thread_local std::unique_ptr<std::bitset<0x10000>> table;
    if (!table) {
        table = std::make_unique<std::bitset<0x10000>>();
        char buffer[32];
        for (char32_t c = 0; c < 0x10000; ++c) {
            const QChar ch{char16_t(c)};
            if (ch.isSurrogate())
                continue;
            const char *end = e.appendToBuffer(buffer, QStringView(&ch, 1));
            table->set(c, !e.takeError() && end != buffer);
        }
    }
    return *table;
}

// Slow path: "?" for each code point the codec refuses, then one encode of
// each run between the characters beyond ICU's table, which go in as their
// bytes.
QByteArray encodeEach(Encoder &e, QStringView text)
{
    const std::bitset<0x10000> &ok = writable(e);
    QByteArray bytes;
    qsizetype runStart = 0;
    auto flushRun = [&](qsizetype runEnd) {
        if (runEnd > runStart) {
            bytes += e.encode(questionMarked(text.sliced(runStart, runEnd - runStart), ok));
            e.takeError();
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const std::optional<char> byte = beyondTableByte(text[i].unicode())) {
            flushRun(i);
            bytes += *byte;
            runStart = i + 1;
        }
    }
    flushRun(text.size());
    return bytes;
}

// Slow path: the bytes are split at what cannot be a character of code page
// 932 and at the bytes beyond ICU's table; the well-formed runs go to ICU
// (which gives U+FFFD for unassigned pairs), each malformed byte becomes
// U+FFFD and each byte beyond the table its character. ICU alone would give
// U+001A for a stray byte and drop a lead byte at the end.
QString decodeEach(Decoder &d, QByteArrayView bytes)
{
    QString out(d.requiredSpace(bytes.size()) + bytes.size(), Qt::Uninitialized);
    QChar *end = out.data();
    const auto *b = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype runStart = 0;
    auto flushRun = [&](qsizetype runEnd) {
        if (runEnd > runStart) {
            end = d.appendToBuffer(end, bytes.sliced(runStart, runEnd - runStart));
            d.takeError();
        }
    };
    for (qsizetype i = 0; i < n;) {
        if (const std::optional<char16_t> c = beyondTableCharacter(b[i])) {
            flushRun(i);
            *end++ = QChar(*c);
            runStart = ++i;
        } else if (isSingleByte(b[i])) {
            ++i;
        } else if (isLeadByte(b[i]) && i + 1 < n && isTrailByte(b[i + 1])) {
            i += 2;
        } else {
            flushRun(i);
            *end++ = QChar::ReplacementCharacter;
            runStart = ++i;
        }
    }
    flushRun(n);
    out.truncate(end - out.constData());
    return out;
}

void undoControlSwap(QString &text)
{
    const QChar *begin = text.constData();
    const QChar *end = begin + text.size();
    for (const QChar *p = begin; p != end; ++p) {
        if (afterDecoding(p->unicode()) != p->unicode()) {
            // Found one: detach once and fix the rest in place.
            QChar *data = text.data();
            for (qsizetype i = p - begin; i < text.size(); ++i)
                data[i] = QChar(afterDecoding(data[i].unicode()));
            return;
        }
    }
}

// Decodes with the codec, for any bytes.
QString decodeWhole(QByteArrayView bytes)
{
    Decoder &d = decoder();
    d.takeError();
    QString out = d.decode(bytes);
    if (d.takeError())
        out = decodeEach(d, bytes);
    if (d.swapsControls)
        undoControlSwap(out);
    return out;
}

// Encodes with the codec, for any text.
QByteArray encodeWhole(QStringView text)
{
    Encoder &e = encoder();

    QString mapped;
    const QStringView source =
        mappedText(text, mapped, [swaps = e.swapsControls](char16_t c) { return forEncoding(c, swaps); });

    e.takeError();
    QByteArray out = e.encode(source);
    if (e.takeError())
        out = encodeEach(e, source);
    return out;
}

using Characters = CharacterTable;

const Characters &characters()
{
    thread_local const Characters table(
        [](QByteArrayView bytes) -> std::optional<char16_t> {
            const QString text = decodeWhole(bytes);
            if (text.size() != 1 || text[0] == QChar::ReplacementCharacter)
                return std::nullopt;
            return text[0].unicode();
        },
        [](char16_t c) { return encodeWhole(QStringView(&c, 1)); });
    return table;
}

} // namespace

// The codec is stateless, so a text of characters the table knows is their
// bytes one after the other: a lookup each instead of a conversion call.
QByteArray encode(QStringView text)
{
    if (text.isEmpty())
        return {};
    if (std::optional<QByteArray> bytes = characters().encode(text))
        return *std::move(bytes);
    return encodeWhole(text);
}

namespace {

// One lookup per character; bytes that are not all whole characters go to
// the codec, through `whole`.
template <typename Whole>
QString decodeByTable(QByteArrayView bytes, Whole &&whole)
{
    if (bytes.isEmpty())
        return {};
    const Characters &table = characters();
    const auto *b = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    QString out(n, Qt::Uninitialized);
    QChar *end = out.data();
    for (qsizetype i = 0; i < n;) {
        const Characters::Step s = table.at(b, i, n);
        if (s.c == Characters::NotWhole)
            return whole(bytes);
        *end++ = QChar(s.c);
        i += s.size;
    }
    out.truncate(end - out.constData());
    return out;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    return decodeByTable(bytes, decodeWhole);
}

QString decode(QByteArrayView bytes, bool &replaced)
{
    replaced = false;
    return decodeByTable(bytes, [&replaced](QByteArrayView all) {
        QString text = decodeWhole(all);
        replaced = text.contains(QChar::ReplacementCharacter);
        return text;
    });
}

bool encodesBack(QByteArrayView bytes)
{
    return characters().encodesBack(bytes);
}

} // namespace cp932

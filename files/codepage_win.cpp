#include "files/codepage.h"
#include "files/codepage_rules.h"

#include <windows.h>

#include <array>
#include <bitset>
#include <memory>
#include <vector>

// Code page 932 through the system's own conversion, the one a Windows peer
// uses. Nothing is replaced silently: best-fit forms are refused and invalid
// bytes are reported, so that "?" and U+FFFD come from the rules here alone,
// the same as on Linux.
namespace cp932 {
namespace {

constexpr UINT codePage = 932;

// Whether the bytes are whole characters only. The system writes U+0080 and
// U+F8F0 to U+F8F3 as the single bytes 80, A0 and FD to FF, which start no
// character here (they decode to U+FFFD, as on Linux): those are refused.
bool allWhole(QByteArrayView bytes)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        if (isSingleByte(b[i]))
            ++i;
        else if (isLeadByte(b[i]) && i + 1 < n && isTrailByte(b[i + 1]))
            i += 2;
        else
            return false;
    }
    return true;
}

// The system's bytes for a text; whether it left any character out. A code
// unit of UTF-16 takes at most two bytes of code page 932.
QByteArray systemEncode(QStringView text, bool &lossy)
{
    QByteArray out(2 * text.size(), Qt::Uninitialized);
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS,
                                         reinterpret_cast<const wchar_t *>(text.utf16()), int(text.size()),
                                         out.data(), int(out.size()), "?", &usedDefault);
    out.truncate(size);
    lossy = usedDefault || size == 0 || !allWhole(out);
    return out;
}

// The one character that these bytes are, or none.
bool systemDecodeOne(const char *bytes, int size, char16_t &c)
{
    wchar_t out[4];
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, size, out, 4) != 1)
        return false;
    if (out[0] == 0xFFFD)
        return false;
    c = char16_t(out[0]);
    return true;
}

// Which code points of the basic plane the system writes, found once per
// thread, the first time a text holds one it refuses.
const std::bitset<0x10000> &writable()
{
    thread_local std::unique_ptr<std::bitset<0x10000>> table;
    if (!table) {
        table = std::make_unique<std::bitset<0x10000>>();
        for (char32_t c = 0; c < 0x10000; ++c) {
            const QChar ch{char16_t(c)};
            if (ch.isSurrogate())
                continue;
            bool lossy = false;
            const QByteArray bytes = systemEncode(QStringView(&ch, 1), lossy);
            table->set(c, !lossy && !bytes.isEmpty());
        }
    }
    return *table;
}

// Slow path: "?" for each code point the system refuses, then one encode.
QByteArray encodeEach(QStringView text)
{
    bool lossy = false;
    return systemEncode(questionMarked(text, writable()), lossy);
}

using Characters = CharacterTable;

const Characters &characters()
{
    thread_local std::unique_ptr<Characters> table;
    if (table)
        return *table;
    table = std::make_unique<Characters>();
    for (int b = 0; b < 0x100; ++b) {
        if (isSingleByte(uchar(b))) {
            const char one = char(b);
            char16_t c;
            if (systemDecodeOne(&one, 1, c)) {
                table->single[size_t(b)] = c;
                table->singleBack.set(size_t(b), encode(QStringView(&c, 1)) == QByteArrayView(&one, 1));
            }
        } else if (isLeadByte(uchar(b))) {
            for (int t = 0; t < 0x100; ++t) {
                if (!isTrailByte(uchar(t)))
                    continue;
                const char two[2] = {char(b), char(t)};
                const size_t at = size_t(b << 8 | t);
                char16_t c;
                if (systemDecodeOne(two, 2, c)) {
                    table->pair[at] = c;
                    table->pairBack.set(at, encode(QStringView(&c, 1)) == QByteArrayView(two, 2));
                }
            }
        }
    }
    return *table;
}

// The character at b[i] of n bytes and how many bytes it takes; NotWhole for a
// byte that starts no character (taking one byte) and for an unassigned pair
// (taking both).
struct Step
{
    char16_t c;
    int size;
    bool back;
};

Step at(const Characters &table, const uchar *b, qsizetype i, qsizetype n)
{
    if (isSingleByte(b[i]))
        return {table.single[b[i]], 1, table.singleBack[b[i]]};
    if (isLeadByte(b[i]) && i + 1 < n && isTrailByte(b[i + 1])) {
        const size_t p = size_t(b[i] << 8 | b[i + 1]);
        return {table.pair[p], 2, table.pairBack[p]};
    }
    return {Characters::NotWhole, 1, false};
}

QString decodeTelling(QByteArrayView bytes, bool &replaced)
{
    replaced = false;
    if (bytes.isEmpty())
        return {};
    const Characters &table = characters();
    const auto *b = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    QString out(n, Qt::Uninitialized);
    QChar *end = out.data();
    for (qsizetype i = 0; i < n;) {
        const Step s = at(table, b, i, n);
        if (s.c == Characters::NotWhole) {
            *end++ = QChar::ReplacementCharacter;
            replaced = true;
        } else {
            *end++ = QChar(s.c);
        }
        i += s.size;
    }
    out.truncate(end - out.constData());
    return out;
}

} // namespace

QByteArray encode(QStringView text)
{
    if (text.isEmpty())
        return {};
    QString mapped;
    QStringView source = text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (windowsForm(text[i].unicode()) != text[i].unicode()) {
            mapped = text.toString();
            QChar *data = mapped.data();
            for (qsizetype j = i; j < mapped.size(); ++j)
                data[j] = QChar(windowsForm(data[j].unicode()));
            source = mapped;
            break;
        }
    }
    bool lossy = false;
    QByteArray out = systemEncode(source, lossy);
    if (lossy)
        out = encodeEach(source);
    return out;
}

QString decode(QByteArrayView bytes)
{
    bool replaced;
    return decodeTelling(bytes, replaced);
}

QString decode(QByteArrayView bytes, bool &replaced)
{
    return decodeTelling(bytes, replaced);
}

bool encodesBack(QByteArrayView bytes)
{
    const Characters &table = characters();
    const auto *b = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const Step s = at(table, b, i, n);
        if (s.c == Characters::NotWhole || !s.back)
            return false;
        i += s.size;
    }
    return true;
}

} // namespace cp932

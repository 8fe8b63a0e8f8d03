#pragma once

// What both conversions of code page 932 share, so that the ICU one on Linux
// and the system's on Windows put the same bytes out and read them the same.

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <bitset>
#include <optional>
#include <utility>
#include <vector>

namespace cp932 {

// The character to encode in place of one a Linux input method types: the
// JIS twins of characters that code page 932 holds, written as the forms a
// Windows peer reads.
constexpr char16_t windowsForm(char16_t c)
{
    switch (c) {
    case 0x00A2: return 0xFFE0;
    case 0x00A3: return 0xFFE1;
    case 0x00A5: return u'\\';
    case 0x00AC: return 0xFFE2;
    case 0x2014: return 0x2015;
    case 0x2016: return 0x2225;
    case 0x203E: return u'~';
    case 0x2212: return 0xFF0D;
    case 0x301C: return 0xFF5E;
    default: return c;
    }
}

// How bytes split into characters: what cannot be a character decodes to
// U+FFFD one byte at a time, whatever a table makes of it.
constexpr bool isLeadByte(uchar b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

constexpr bool isTrailByte(uchar b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// 80, A0 and FD to FF are in no table of code page 932, yet Windows reads
// them (its best-fit table) as these characters and writes them back, so a
// Windows peer passes them through a room: both builds do the same.
struct BeyondTable
{
    uchar byte;
    char16_t c;
};
constexpr std::array<BeyondTable, 5> beyondTable{{
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}}};

// ASCII, the five above, and the half-width katakana.
constexpr bool isSingleByte(uchar b)
{
    return b <= 0x80 || (b >= 0xA0 && b <= 0xDF) || b >= 0xFD;
}

constexpr std::optional<char16_t> beyondTableCharacter(uchar b)
{
    for (const BeyondTable &entry : beyondTable) {
        if (entry.byte == b)
            return entry.c;
    }
    return std::nullopt;
}

constexpr std::optional<char> beyondTableByte(char16_t c)
{
    for (const BeyondTable &entry : beyondTable) {
        if (entry.c == c)
            return char(entry.byte);
    }
    return std::nullopt;
}

// The text with "?" for each code point a conversion refuses (`ok` says
// which it takes), a surrogate pair counting as one.
inline QString questionMarked(QStringView text, const std::bitset<0x10000> &ok)
{
    QString clean(text.size(), Qt::Uninitialized);
    QChar *out = clean.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        *out++ = !c.isSurrogate() && ok[c.unicode()] ? c : QChar(u'?');
    }
    clean.truncate(out - clean.constData());
    return clean;
}

// The text with each character c as map(c): the text itself, uncopied, when
// map changes none, else a copy in `storage`.
template <typename Map>
QStringView mappedText(QStringView text, QString &storage, Map map)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (map(text[i].unicode()) != text[i].unicode()) {
            storage = text.toString();
            QChar *data = storage.data();
            for (qsizetype j = i; j < storage.size(); ++j)
                data[j] = QChar(map(data[j].unicode()));
            return storage;
        }
    }
    return text;
}

// Each character of code page 932 alone, one byte or a lead and a trail
// byte: what it decodes to, and whether that encodes to the same bytes
// again, as a conversion tells once per thread. The conversions are
// stateless, so a text of whole characters decodes, and comes back, one
// character at a time: a lookup each instead of a conversion call.
struct CharacterTable
{
    // U+FFFF, which no byte decodes to: not one whole character.
    static constexpr char16_t NotWhole = 0xFFFF;

    std::array<char16_t, 0x100> single;
    std::vector<char16_t> pair; // lead byte << 8 | trail byte
    std::bitset<0x100> singleBack;
    std::bitset<0x10000> pairBack;
    // The other way: the bytes of each character that comes back as it went,
    // a byte or lead << 8 | trail; the rest go to the conversion.
    std::vector<quint16> bytesOf;
    std::bitset<0x10000> hasBytes;
    std::bitset<0x10000> twoBytes;

    // Learns every character from a conversion: decodeOne(bytes) gives the
    // one character the bytes are, or none; encodeOne(c) the bytes of c.
    template <typename DecodeOne, typename EncodeOne>
    CharacterTable(DecodeOne decodeOne, EncodeOne encodeOne) : pair(0x10000, NotWhole), bytesOf(0x10000)
    {
        single.fill(NotWhole);
        const auto learn = [&](QByteArrayView bytes, char16_t &decoded) {
            const std::optional<char16_t> c = decodeOne(bytes);
            if (!c)
                return false;
            decoded = *c;
            if (encodeOne(*c) != bytes)
                return false;
            bytesOf[*c] = bytes.size() == 1 ? quint16(uchar(bytes[0])) : quint16(uchar(bytes[0]) << 8 | uchar(bytes[1]));
            hasBytes.set(*c);
            twoBytes.set(*c, bytes.size() == 2);
            return true;
        };
        for (int b = 0; b < 0x100; ++b) {
            if (isSingleByte(uchar(b))) {
                const char one = char(b);
                singleBack.set(size_t(b), learn(QByteArrayView(&one, 1), single[size_t(b)]));
            } else if (isLeadByte(uchar(b))) {
                for (int t = 0; t < 0x100; ++t) {
                    if (!isTrailByte(uchar(t)))
                        continue;
                    const char two[2] = {char(b), char(t)};
                    const size_t at = size_t(b << 8 | t);
                    pairBack.set(at, learn(QByteArrayView(two, 2), pair[at]));
                }
            }
        }
    }

    // The character at b[i] of n bytes, how many bytes it takes, and whether
    // it encodes to them again; NotWhole for a byte that starts no character
    // (taking one byte) and for an unassigned pair (taking both).
    struct Step
    {
        char16_t c;
        int size;
        bool back;
    };
    Step at(const uchar *b, qsizetype i, qsizetype n) const
    {
        if (isSingleByte(b[i]))
            return {single[b[i]], 1, singleBack[b[i]]};
        if (isLeadByte(b[i]) && i + 1 < n && isTrailByte(b[i + 1])) {
            const size_t p = size_t(b[i] << 8 | b[i + 1]);
            return {pair[p], 2, pairBack[p]};
        }
        return {NotWhole, 1, false};
    }

    // The bytes of the text, a lookup per character; none when a character
    // is not in the table (beyond it, or one the conversion changes).
    std::optional<QByteArray> encode(QStringView text) const
    {
        QByteArray out(text.size() * 2, Qt::Uninitialized);
        char *end = out.data();
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            if (!hasBytes[c])
                return std::nullopt;
            if (twoBytes[c])
                *end++ = char(bytesOf[c] >> 8);
            *end++ = char(bytesOf[c]);
        }
        out.truncate(end - out.constData());
        return out;
    }

    // Whether the bytes are whole characters that encode to them again.
    bool encodesBack(QByteArrayView bytes) const
    {
        const auto *b = reinterpret_cast<const uchar *>(bytes.data());
        const qsizetype n = bytes.size();
        for (qsizetype i = 0; i < n;) {
            const Step s = at(b, i, n);
            if (s.c == NotWhole || !s.back)
                return false;
            i += s.size;
        }
        return true;
    }
};

} // namespace cp932

#pragma once

// What both conversions of code page 932 share, so that the ICU one on Linux
// and the system's on Windows put the same bytes out and read them the same.

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <bitset>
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

constexpr bool isSingleByte(uchar b)
{
    return b <= 0x7F || (b >= 0xA1 && b <= 0xDF);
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

    CharacterTable() : pair(0x10000, NotWhole) { single.fill(NotWhole); }

    // The character that starts at b[i] of n bytes, and how many bytes it
    // takes; 0 bytes when none does.
    std::pair<char16_t, int> at(const uchar *b, qsizetype i, qsizetype n) const
    {
        if (isSingleByte(b[i]))
            return {single[b[i]], 1};
        if (isLeadByte(b[i]) && i + 1 < n)
            return {pair[size_t(b[i] << 8 | b[i + 1])], 2};
        return {NotWhole, 0};
    }
};

} // namespace cp932

#pragma once

// What both conversions of code page 932 share, so that the ICU one on Linux
// and the system's on Windows put the same bytes out and read them the same.

#include <QtGlobal>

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

} // namespace cp932

#include "platform/codepage.h"
#include "platform/codepage_rules.h"

#include <windows.h>

#include <array>
#include <optional>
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

// Whether the bytes are whole characters only, as the rules here split them.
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

// The one character that these bytes are, or none. The bytes beyond the
// table come from the rule shared with Linux: Wine's strict reading refuses
// A0 and FD to FF, which its plain reading gives as U+F8F0 to U+F8F3.
std::optional<char16_t> systemDecodeOne(QByteArrayView bytes)
{
    if (bytes.size() == 1) {
        if (const std::optional<char16_t> c = beyondTableCharacter(uchar(bytes[0])))
            return c;
    }
    wchar_t out[4];
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), out, 4) != 1)
        return std::nullopt;
    if (out[0] == 0xFFFD)
        return std::nullopt;
    return char16_t(out[0]);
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
    thread_local const Characters table(systemDecodeOne, [](char16_t c) { return encode(QStringView(&c, 1)); });
    return table;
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
        const Characters::Step s = table.at(b, i, n);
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
    const QStringView source = mappedText(text, mapped, windowsForm);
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
    return characters().encodesBack(bytes);
}

} // namespace cp932

#pragma once

#include <QByteArray>
#include <QString>

// Code page 932 is the one text encoding of the wire and of every file.
namespace cp932 {

// Never fails: characters Linux input methods type as JIS twins are mapped to
// the forms a Windows peer expects; any other character code page 932 cannot
// hold becomes "?".
QByteArray encode(QStringView text);

// Never fails: invalid byte sequences decode to U+FFFD.
QString decode(QByteArrayView bytes);
// The same, and whether the text holds U+FFFD, without a second look at it:
// no whole character decodes to U+FFFD.
QString decode(QByteArrayView bytes, bool &replaced);

// Whether encode(decode(bytes)) gives these very bytes; one table lookup per
// character. Not so for invalid bytes, nor for the characters that code page
// 932 holds twice (the second form encodes as the first).
bool encodesBack(QByteArrayView bytes);

} // namespace cp932

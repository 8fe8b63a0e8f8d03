// Writes what this build's code page 932 makes of every one- and two-byte
// sequence and of every character of the basic plane, one line each, so that
// the Linux and the Windows builds can be compared with diff
// (scripts/codepage-compare).
#include "platform/codepage.h"

#include <QFile>

#include <cstdio>

namespace {

QByteArray units(const QString &text)
{
    QByteArray out;
    for (const QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper() + ' ';
    out.chop(1);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: cp932dump FILE\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fputs("cp932dump: cannot write the file\n", stderr);
        return 1;
    }
    QByteArray out;
    // Decode: the bytes, the characters, whether they encode back.
    const auto decodeLine = [&out](const QByteArray &bytes) {
        out += "D " + bytes.toHex().toUpper() + " : " + units(cp932::decode(bytes)) + " : "
            + (cp932::encodesBack(bytes) ? '1' : '0') + '\n';
    };
    for (int b = 0; b < 0x100; ++b) {
        decodeLine(QByteArray(1, char(b)));
        for (int t = 0; t < 0x100; ++t)
            decodeLine(QByteArray(1, char(b)) + char(t));
    }
    // Encode: the character, the bytes.
    for (int c = 0; c < 0x10000; ++c) {
        const QChar ch{char16_t(c)};
        out += "E " + QByteArray::number(c, 16).rightJustified(4, '0').toUpper() + " : "
            + cp932::encode(QStringView(&ch, 1)).toHex().toUpper() + '\n';
    }
    file.write(out);
    return file.error() == QFile::NoError ? 0 : 1;
}

// The field reader and the chat log restore over arbitrary bytes.

#include "files/chatlog.h"
#include "platform/codepage.h"
#include "files/records.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_fields: %s\n", what);
        std::abort();
    }
}

void readAllFields(const QByteArray &bytes)
{
    FieldReader reader;
    reader.openBytes(bytes);
    QString text;
    qint16 number = 0;
    qsizetype reads = 0;
    while (!reader.atEnd()) {
        // Every read moves on by at least one byte, or the restore would hang.
        check(++reads <= bytes.size(), "a read did not move on");
        if (reads % 2)
            reader.readText(text);
        else
            reader.readInt(number);
    }
    check(!reader.readText(text), "a read with nothing left succeeded");
}

// A read with a most gives each field's first characters, as read without
// one and cut after the fact.
void readWithMost(const QByteArray &bytes, qsizetype most)
{
    FieldReader whole;
    whole.openBytes(bytes);
    FieldReader cut;
    cut.setMostCharacters(most);
    cut.openBytes(bytes);
    qsizetype longer = 0;
    while (!whole.atEnd()) {
        QString all;
        QString first;
        const bool read = whole.readText(all);
        check(read == cut.readText(first), "a read with a most failed where one without it did not");
        if (!read)
            break;
        check(first == all.left(most), "a read with a most did not give the first characters");
        longer += all.size() > most;
    }
    check(cut.atEnd(), "a read with a most ended elsewhere");
    check(cut.longFields() == longer, "a read with a most counted another number of long fields");
}

QStringList restoreFrom(const QString &folder, bool *whole)
{
    const ChatLog::Restored restored = ChatLog(folder).restore();
    *whole = restored.whole;
    return restored.entries;
}

// What the restore gives, saved and restored again, comes back the same,
// unless an entry holds a double quote (stored as U+FF02) or a replaced byte
// (written as "?").
void restoreSaveRestore(const QByteArray &bytes)
{
    static QTemporaryDir dir;
    check(dir.isValid(), "no temporary folder");
    // The copies a save keeps of earlier inputs would pile up.
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(QDir(dir.path()).filePath(name));
    {
        QFile file(QDir(dir.path()).filePath(QStringLiteral("chatlog.txt")));
        check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
              "could not write the input");
    }
    bool whole = false;
    const QStringList first = restoreFrom(dir.path(), &whole);

    ChatLog log(dir.path());
    check(log.save(first.size(), [&](qsizetype i) { return first.at(first.size() - 1 - i); }).listAt == log.path(),
          "the save failed");
    const QStringList second = restoreFrom(dir.path(), &whole);
    for (const QString &entry : first) {
        if (entry.contains(u'"') || entry.contains(QChar::ReplacementCharacter))
            return;
    }
    check(whole, "a saved list did not restore whole");
    check(first == second, "a saved list came back changed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool silenced = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    Q_UNUSED(silenced);

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readAllFields(bytes);
    readWithMost(bytes, 3);
    // Only bytes that really come back may be passed on as they came.
    check(cp932::encodesBack(bytes) == (cp932::encode(cp932::decode(bytes)) == bytes),
          "encodesBack said otherwise than encoding the decoded text");
    restoreSaveRestore(bytes);
    return 0;
}

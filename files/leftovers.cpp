#include "files/leftovers.h"

#include "files/records.h"
#include "notices/notice.h"
#include "platform/folderfiles.h"

#include <QDateTime>
#include <QHashFunctions>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The entries of a leftover held, as hashes, while the other files are
// read; past that, it is kept without looking.
constexpr qsizetype MostValues = qsizetype(1) << 20;
constexpr size_t Seed = 0x766f726c6574u;

quint64 hashOf(QByteArrayView value)
{
    return quint64(qHash(value, Seed));
}

// Every entry of the file at `path`, or false when it cannot be read to its
// end as it was written (what it holds past that is in no other file, as
// far as anyone can tell).
bool valuesOf(const QString &path, std::vector<quint64> &values)
{
    FieldReader reader;
    if (!reader.open(path))
        return false;
    while (!reader.atEnd()) {
        QByteArrayView value;
        if (!reader.readRaw(value) || qsizetype(values.size()) >= MostValues)
            return false;
        values.push_back(hashOf(value));
    }
    return reader.cutFields() == 0 && reader.errorString().isEmpty();
}

// Whether every one of `sought` (sorted, no two alike) is in one of `others`.
bool allFoundIn(const ProgramFolder &folder, const QStringList &others, const std::vector<quint64> &sought)
{
    std::vector<bool> found(sought.size(), false);
    size_t left = sought.size();
    for (const QString &other : others) {
        FieldReader reader;
        if (!reader.open(folder.filePath(other)))
            continue;
        while (left > 0 && !reader.atEnd()) {
            QByteArrayView value;
            if (!reader.readRaw(value))
                break;
            const auto at = std::lower_bound(sought.begin(), sought.end(), hashOf(value));
            if (at != sought.end() && *at == hashOf(value) && !found[size_t(at - sought.begin())]) {
                found[size_t(at - sought.begin())] = true;
                --left;
            }
        }
        if (left == 0)
            return true;
    }
    return left == 0;
}

} // namespace

QString leftoverKeptName(const QString &name, const QDateTime &time)
{
    qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        dot = name.size();
    return name.left(dot) + u'-' + time.toString(u"yyyyMMdd-hhmmss") + name.mid(dot);
}

void clearLeftovers(const QString &folderPath)
{
    ProgramFolder folder(folderPath);
    if (!folder.isOpen())
        return;
    QStringList leftovers;
    QStringList others;
    for (const QString &name : folder.names()) {
        if (folder.entry(name).standing != Notice::Standing::File)
            continue;
        (ProgramFolder::isTemporary(name) ? leftovers : others) << name;
    }
    for (const QString &leftover : std::as_const(leftovers)) {
        QString becomes;
        ProgramFolder::isTemporary(leftover, &becomes);
        std::vector<quint64> values;
        bool found = valuesOf(folder.filePath(leftover), values);
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        found = found && allFoundIn(folder, others, values);
        if (found) {
            if (folder.remove(leftover))
                Notice::leftoverRemoved(folder.filePath(leftover)).log();
            continue;
        }
        const QString kept = folder.freshName(leftoverKeptName(becomes, folder.entry(leftover).modified));
        QString why;
        if (folder.rename(leftover, kept, &why)) {
            Notice::leftoverKept(folder.filePath(leftover), folder.filePath(kept)).log();
            others << kept;
        } else {
            Notice::fileNotWritten(folder.filePath(kept), why).log();
        }
    }
}

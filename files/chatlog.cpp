#include "files/chatlog.h"

#include "files/records.h"
#include "files/wholefile.h"
#include "notices/notice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

ChatLog::ChatLog(QString folder) : ChatLog(std::move(folder), Limits{}) {}

ChatLog::ChatLog(QString folder, Limits limits) : folder_(std::move(folder)), limits_(limits) {}

QString ChatLog::path() const
{
    return QDir(folder_).filePath(u"chatlog.txt"_s);
}

QString ChatLog::bakPath() const
{
    return QDir(folder_).filePath(u"chatlog.bak"_s);
}

QString ChatLog::exportName(QDate date)
{
    return date.toString(u"yyyyMMdd") + u".txt"_s;
}

QString ChatLog::asideName(const QDateTime &now)
{
    return u"chatlog-"_s + now.toString(u"yyyyMMdd-hhmmss") + u".txt"_s;
}

ChatLog::Restored ChatLog::restore()
{
    Restored restored;
    const QString file = path();
    FieldReader reader;
    if (!reader.open(file)) {
        // One that is there but could not be read would be lost at the next save.
        if (QFileInfo::exists(file)) {
            restored.whole = false;
            restored.whyNot = u"could not be read"_s;
            Notice::logUnreadable(file, bakPath()).log();
        }
        earlierFileAtRisk_ = !restored.whole;
        return restored;
    }

    // The newest entries that fit, as the list itself would keep them. Each
    // entry is moved, never copied: a copy costs a shared count taken and
    // dropped per entry, a cache miss each on a long file.
    QStringList &kept = restored.entries;
    qsizetype characters = 0;
    qsizetype lossy = 0;
    bool damaged = false;
    while (!reader.atEnd()) {
        QString entry;
        bool replaced = false;
        if (!reader.readText(entry, replaced)) {
            damaged = true;
            break;
        }
        ++restored.read;
        // Code page 932 has no replacement character: the bytes were not of it.
        if (replaced)
            ++lossy;
        characters += entry.size();
        kept.append(std::move(entry));
        // Dropping the first entry of a QList only moves its start.
        while (kept.size() > limits_.entries || (characters > limits_.characters && kept.size() > 1)) {
            characters -= kept.front().size();
            kept.removeFirst();
        }
    }
    reader.close();
    const qsizetype dropped = restored.read - restored.entries.size();

    QStringList why;
    const QString keptAs = bakPath();
    if (damaged) {
        why << u"a damaged record after %1 entries"_s.arg(restored.read);
        Notice::logDamaged(file, restored.read, keptAs).log();
    }
    if (lossy > 0) {
        why << u"%1 entries with bytes that are not code page 932"_s.arg(lossy);
        Notice::logLossy(file, lossy, keptAs).log();
    }
    if (dropped > 0) {
        why << u"more than the list holds"_s;
        Notice::logCut(file, restored.entries.size(), restored.read, keptAs).log();
    }
    restored.whole = why.isEmpty();
    restored.whyNot = why.join(u"; ");
    earlierFileAtRisk_ = !restored.whole;
    return restored;
}

ChatLog::Saved ChatLog::save(qsizetype count, const EntryAt &at, const QDateTime &now)
{
    Saved saved;
    // The list holds only part of the earlier file, so the file is kept aside
    // before the first save replaces it.
    if (!earlierFileAtRisk_ || copyEarlierFileAside()) {
        if (earlierFileAtRisk_)
            saved.earlierAt = bakPath();
        earlierFileAtRisk_ = false;
        if (writeList(path(), count, at)) {
            saved.listAt = path();
            return saved;
        }
    }
    // chatlog.txt may not be replaced, or could not be: the list goes beside it.
    const QString aside = freshAsidePath(now);
    if (writeList(aside, count, at)) {
        Notice::listSavedAside(aside, path()).log();
        saved.listAt = aside;
    } else {
        Notice::listLost(folder_).log();
    }
    return saved;
}

bool ChatLog::exportList(QDate date, qsizetype count, const EntryAt &at)
{
    if (!date.isValid()) {
        Notice::noExportDate().log();
        return false;
    }
    return writeList(QDir(folder_).filePath(exportName(date)), count, at);
}

// True when the earlier file is kept, or is gone and so cannot be lost.
bool ChatLog::copyEarlierFileAside()
{
    const QString from = path();
    const QString to = bakPath();
    if (!QFileInfo::exists(from))
        return true;
    QString reason;
    QFile source(from);
    if (source.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = source.readAll();
        if (source.error() != QFileDevice::NoError)
            reason = source.errorString();
        source.close();
        if (reason.isEmpty())
            writeWholeFile(to, bytes, InPlace::Allowed, &reason);
    } else {
        reason = source.errorString();
    }
    if (reason.isEmpty()) {
        Notice::logKeptAside(from, to).log();
        return true;
    }
    Notice::logNotKeptAside(from, to, reason).log();
    return false;
}

// A name no file has yet: two saves within a second get a number each.
QString ChatLog::freshAsidePath(const QDateTime &now) const
{
    const QDir folder(folder_);
    const QString name = asideName(now);
    QString candidate = folder.filePath(name);
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = folder.filePath(name.chopped(4) + u'-' + QString::number(n) + u".txt"_s);
    return candidate;
}

bool ChatLog::writeList(const QString &path, qsizetype count, const EntryAt &at)
{
    RecordWriter writer;
    if (writer.open(path)) {
        for (qsizetype i = count - 1; i >= 0; --i)
            writer.writeText(at(i));
    }
    if (writer.close())
        return true;
    Notice::fileNotWritten(path, writer.errorString()).log();
    return false;
}

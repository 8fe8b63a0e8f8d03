#include "files/chatlog.h"

#include "files/records.h"
#include "files/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

QByteArray native(const QString &path)
{
    return QDir::toNativeSeparators(path).toUtf8();
}

} // namespace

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
            qWarning("vorlet: could not read %s; it is kept as %s when the list is next saved",
                     native(file).constData(), native(bakPath()).constData());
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
    const QByteArray keptAs = native(bakPath());
    if (damaged) {
        why << u"a damaged record after %1 entries"_s.arg(restored.read);
        qWarning("vorlet: %s holds a damaged record after %lld entries and was read no further; "
                 "it is kept as %s when the list is next saved",
                 native(file).constData(), qlonglong(restored.read), keptAs.constData());
    }
    if (lossy > 0) {
        why << u"%1 entries with bytes that are not code page 932"_s.arg(lossy);
        qWarning("vorlet: %s holds %lld entries with bytes that are not code page 932, shown as U+FFFD; "
                 "it is kept as %s when the list is next saved",
                 native(file).constData(), qlonglong(lossy), keptAs.constData());
    }
    if (dropped > 0) {
        why << u"more than the list holds"_s;
        qWarning("vorlet: the list keeps the newest %lld of the %lld entries of %s; "
                 "the file is kept as %s when the list is next saved",
                 qlonglong(restored.entries.size()), qlonglong(restored.read), native(file).constData(),
                 keptAs.constData());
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
        qWarning("vorlet: the list was saved to %s; %s is left as it was", native(aside).constData(),
                 native(path()).constData());
        saved.listAt = aside;
    } else {
        qWarning("vorlet: the list of this run was lost: no file could be written in %s",
                 native(folder_).constData());
    }
    return saved;
}

bool ChatLog::exportList(QDate date, qsizetype count, const EntryAt &at)
{
    if (!date.isValid()) {
        qWarning("vorlet: no export of the list: the date is not valid");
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
        qWarning("vorlet: %s is not in the list whole; kept it as %s", native(from).constData(),
                 native(to).constData());
        return true;
    }
    qWarning("vorlet: %s is not in the list whole and could not be kept as %s: %s", native(from).constData(),
             native(to).constData(), qUtf8Printable(reason));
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
    qWarning("vorlet: could not write %s: %s", native(path).constData(), qUtf8Printable(writer.errorString()));
    return false;
}

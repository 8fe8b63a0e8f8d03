#include "files/chatlog.h"

#include "files/records.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

ChatLog::ChatLog(QString folder) : folder_(std::move(folder)) {}

QString ChatLog::path() const
{
    return QDir(folder_).filePath(u"chatlog.txt"_s);
}

QString ChatLog::exportName(QDate date)
{
    return date.toString(u"yyyyMMdd") + u".txt"_s;
}

bool ChatLog::restore(const std::function<void(const QString &)> &onEntry)
{
    const QString file = path();
    FieldReader reader;
    if (!reader.open(file)) {
        // One that is there but could not be read would be lost at the next save.
        restoreIncomplete_ = QFileInfo::exists(file);
        return false;
    }
    bool whole = true;
    QString entry;
    while (!reader.atEnd()) {
        if (!reader.readText(entry)) {
            whole = false;
            break;
        }
        onEntry(entry);
    }
    reader.close();
    restoreIncomplete_ = !whole;
    return whole;
}

bool ChatLog::save(qsizetype count, const EntryAt &at)
{
    // The list holds only what was read, so the unread rest of a damaged file
    // is kept aside before the first save replaces it.
    if (restoreIncomplete_ && !saved_)
        keepEarlierFile();
    if (!writeList(path(), count, at))
        return false;
    saved_ = true;
    return true;
}

bool ChatLog::exportList(QDate date, qsizetype count, const EntryAt &at)
{
    if (!date.isValid()) {
        qWarning("vorlet: no export of the list: the date is not valid");
        return false;
    }
    return writeList(QDir(folder_).filePath(exportName(date)), count, at);
}

void ChatLog::keepEarlierFile()
{
    const QString from = path();
    const QString to = QDir(folder_).filePath(u"chatlog.bak"_s);
    QString reason;
    QFile source(from);
    if (source.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = source.readAll();
        if (source.error() != QFileDevice::NoError)
            reason = source.errorString();
        source.close();
        if (reason.isEmpty()) {
            QSaveFile target(to);
            target.setDirectWriteFallback(true);
            if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size()
                || !target.commit())
                reason = target.errorString();
        }
    } else {
        reason = source.errorString();
    }
    if (reason.isEmpty())
        qWarning("vorlet: %s was not read to its end; kept it as %s",
                 qUtf8Printable(QDir::toNativeSeparators(from)),
                 qUtf8Printable(QDir::toNativeSeparators(to)));
    else
        qWarning("vorlet: %s was not read to its end and could not be kept as %s: %s",
                 qUtf8Printable(QDir::toNativeSeparators(from)),
                 qUtf8Printable(QDir::toNativeSeparators(to)), qUtf8Printable(reason));
}

bool ChatLog::writeList(const QString &path, qsizetype count, const EntryAt &at)
{
    RecordWriter writer;
    if (writer.open(path)) {
        for (qsizetype i = count - 1; i >= 0; --i) {
            if (!writer.writeText(at(i)))
                break;
        }
    }
    if (writer.close())
        return true;
    qWarning("vorlet: could not write %s: %s", qUtf8Printable(QDir::toNativeSeparators(path)),
             qUtf8Printable(writer.errorString()));
    return false;
}

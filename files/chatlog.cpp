#include "files/chatlog.h"

#include "files/records.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype CopyPiece = 4096;

} // namespace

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
        if (restoreIncomplete_)
            qWarning("vorlet: could not read %s; it is kept as %s when the list is next saved",
                     qUtf8Printable(QDir::toNativeSeparators(file)),
                     qUtf8Printable(QDir::toNativeSeparators(bakPath())));
        return false;
    }
    bool whole = true;
    qsizetype read = 0;
    QString entry;
    while (!reader.atEnd()) {
        if (!reader.readText(entry)) {
            whole = false;
            break;
        }
        ++read;
        onEntry(entry);
    }
    reader.close();
    restoreIncomplete_ = !whole;
    if (!whole)
        qWarning("vorlet: %s holds a damaged record after %lld entries and was read no further; "
                 "it is kept as %s when the list is next saved",
                 qUtf8Printable(QDir::toNativeSeparators(file)), qlonglong(read),
                 qUtf8Printable(QDir::toNativeSeparators(bakPath())));
    return whole;
}

void ChatLog::listDropped(qsizetype read, qsizetype kept)
{
    if (read <= kept)
        return;
    restoreIncomplete_ = true;
    qWarning("vorlet: the list keeps the newest %lld of the %lld entries of %s; "
             "the file is kept as %s when the list is next saved",
             qlonglong(kept), qlonglong(read), qUtf8Printable(QDir::toNativeSeparators(path())),
             qUtf8Printable(QDir::toNativeSeparators(bakPath())));
}

bool ChatLog::save(qsizetype count, const EntryAt &at)
{
    // The list holds only part of the earlier file (a damaged one read up to
    // the damage, or one longer than the list keeps), so the file is kept
    // aside before the first save replaces it.
    if (restoreIncomplete_ && !saved_ && !keepEarlierFile()) {
        qWarning("vorlet: the list was not saved, so that %s, which holds more, is not lost",
                 qUtf8Printable(QDir::toNativeSeparators(path())));
        return false;
    }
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

QString ChatLog::bakPath() const
{
    return QDir(folder_).filePath(u"chatlog.bak"_s);
}

// True when the earlier file is kept, or is gone and so cannot be lost.
bool ChatLog::keepEarlierFile()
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
        if (reason.isEmpty()) {
            QSaveFile target(to);
            target.setDirectWriteFallback(true);
            if (!target.open(QIODevice::WriteOnly))
                reason = target.errorString();
            // In pieces through the buffer: a disk that fills part-way gives
            // its reason only when the rest is written. The last flush is
            // checked here, as commit takes its failure for success.
            for (qsizetype at = 0; reason.isEmpty() && at < bytes.size(); at += CopyPiece) {
                if (target.write(bytes.constData() + at, qMin(CopyPiece, bytes.size() - at)) < 0) {
                    target.flush();
                    reason = target.errorString();
                }
            }
            if (reason.isEmpty() && !target.flush()) {
                target.flush();
                reason = target.errorString();
            }
            if (reason.isEmpty() && !target.commit())
                reason = target.errorString();
        }
    } else {
        reason = source.errorString();
    }
    if (reason.isEmpty()) {
        qWarning("vorlet: %s holds more than the list; kept it as %s",
                 qUtf8Printable(QDir::toNativeSeparators(from)),
                 qUtf8Printable(QDir::toNativeSeparators(to)));
        return true;
    }
    qWarning("vorlet: %s holds more than the list and could not be kept as %s: %s",
             qUtf8Printable(QDir::toNativeSeparators(from)),
             qUtf8Printable(QDir::toNativeSeparators(to)), qUtf8Printable(reason));
    return false;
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

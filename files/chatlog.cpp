#include "files/chatlog.h"

#include "platform/codepage.h"
#include "files/records.h"
#include "files/wholefile.h"
#include "notices/logreasons.h"
#include "notices/notice.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The values of chatlog.txt that the check of chatlog.bak holds in memory
// (8 MiB); past that, chatlog.bak counts as holding entries found nowhere
// else. A file the list wrote has at most 32,767.
constexpr qsizetype MostValues = qsizetype(1) << 20;
constexpr size_t Seed = 0x766f726c6574u;

quint64 hashOf(QByteArrayView value)
{
    return quint64(qHash(value, Seed));
}

// The list's records, oldest first, and their values.
struct Listed
{
    QByteArray bytes;
    ChatLog::Values values;
};

Listed records(qsizetype count, const ChatLog::EntryAt &at, bool withValues)
{
    Listed out;
    for (qsizetype i = count - 1; i >= 0; --i) {
        const QByteArray value = cp932::encode(ChatLog::stored(at(i)));
        if (withValues)
            out.values.add(value);
        appendTextRecord(out.bytes, value);
    }
    out.values.seal();
    return out;
}

// Whether every entry of the file at `path` is in one of `in`, read in
// bounded memory; `why` says what is not. A file that cannot be read to its
// end as it was written holds, as far as anyone can tell, what no other does.
bool everyEntryIn(const QString &path, std::initializer_list<const ChatLog::Values *> in, QString &why)
{
    FieldReader reader;
    if (!reader.open(path)) {
        why = logreason::unreadable(reader.errorString());
        return false;
    }
    qsizetype read = 0;
    qsizetype missing = 0;
    while (!reader.atEnd()) {
        QByteArrayView value;
        if (!reader.readRaw(value)) {
            why = logreason::damagedAfter(read);
            return false;
        }
        ++read;
        if (std::none_of(in.begin(), in.end(), [&](const ChatLog::Values *v) { return v->has(value); }))
            ++missing;
    }
    QStringList whys;
    if (missing > 0)
        whys << logreason::foundInNoOtherFile(missing);
    if (reader.cutFields() > 0)
        whys << logreason::quoteCuts(reader.cutFields());
    why = logreason::joined(whys);
    return whys.isEmpty();
}

// Copies a regular file in pieces; false with the reason. `beforeCommit`
// runs once the copy is complete, just before it replaces `to`; false from
// it leaves `to` as it was.
bool copyFile(const QString &from, const QString &to, InPlace inPlace, QString &reason,
              const std::function<bool()> &beforeCommit = {})
{
    if (!QFileInfo(from).isFile()) {
        reason = logreason::sourceNotRegular();
        return false;
    }
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        reason = source.errorString();
        return false;
    }
    WholeFile target(to, inPlace);
    if (!target.open()) {
        reason = target.errorString();
        return false;
    }
    QByteArray piece(FilePiece, Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(piece.data(), FilePiece);
        if (got < 0) {
            reason = source.errorString();
            target.cancel();
            return false;
        }
        if (got == 0)
            break;
        if (!target.write(QByteArrayView(piece.constData(), got))) {
            reason = target.errorString();
            return false;
        }
    }
    if (beforeCommit && !beforeCommit()) {
        target.cancel();
        reason = logreason::bakNotMovedAside();
        return false;
    }
    if (target.commit())
        return true;
    reason = target.errorString();
    return false;
}

} // namespace

void ChatLog::Values::add(QByteArrayView value)
{
    hashes_.push_back(hashOf(value));
}

void ChatLog::Values::seal()
{
    std::sort(hashes_.begin(), hashes_.end());
    hashes_.erase(std::unique(hashes_.begin(), hashes_.end()), hashes_.end());
}

bool ChatLog::Values::has(QByteArrayView value) const
{
    return std::binary_search(hashes_.begin(), hashes_.end(), hashOf(value));
}

// What the save found in the earlier chatlog.txt.
struct ChatLog::Earlier
{
    bool atRisk = false; // it holds entries the list does not, or may
    QString why;
    Values values;        // its values, for the check of chatlog.bak
    bool allValues = true; // values holds every one
};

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

QString ChatLog::movedBakName(const QDateTime &now)
{
    return u"chatlog-"_s + now.toString(u"yyyyMMdd-hhmmss") + u".bak"_s;
}

QString ChatLog::stored(const QString &text)
{
    if (!text.contains(u'"'))
        return text;
    QString out = text;
    out.replace(u'"', u'\uFF02');
    return out;
}

ChatLog::Restored ChatLog::restore()
{
    Restored restored;
    const QString file = path();
    FieldReader reader;
    if (!reader.open(file)) {
        // One that is there but could not be read would be lost at the next save.
        if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
            restored.whole = false;
            restored.whyNot = logreason::unreadable(reader.errorString());
            Notice::logUnreadable(file, reader.errorString(), bakPath()).log();
            // What cannot be read cannot be copied either.
            restored.earlier = newFileAllowed() ? Notice::EarlierLog::LeftAlone : Notice::EarlierLog::NothingSaved;
        }
        restored.listElsewhere = newerListElsewhere();
        return restored;
    }

    // The newest entries that fit, as the list itself would keep them, taken
    // while the file is read: never more of it in memory than that. Each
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
    const qsizetype cut = reader.cutFields();
    reader.close();
    const qsizetype dropped = restored.read - restored.entries.size();

    QStringList why;
    const QString keptAs = bakPath();
    const bool whole = !damaged && cut == 0 && lossy == 0 && dropped == 0;
    // What the save will do with the file, said alike in the window and here.
    const Notice::EarlierLog earlier = whole || bakCanBeMade() ? Notice::EarlierLog::KeptAsBak
        : newFileAllowed()                                     ? Notice::EarlierLog::LeftAlone
                                                               : Notice::EarlierLog::NothingSaved;
    if (damaged) {
        why << logreason::damagedAfter(restored.read);
        Notice::logDamaged(file, restored.read, keptAs, earlier).log();
    }
    if (cut > 0) {
        why << logreason::quoteCuts(cut);
        Notice::logQuoteCut(file, cut, keptAs, earlier).log();
    }
    if (lossy > 0) {
        why << logreason::notCodePage932(lossy);
        Notice::logLossy(file, lossy, keptAs, earlier).log();
    }
    if (dropped > 0) {
        why << logreason::moreThanTheListHolds();
        Notice::logCut(file, restored.entries.size(), restored.read, keptAs, earlier).log();
    }
    restored.whole = whole;
    restored.whyNot = logreason::joined(why);
    if (!restored.whole)
        restored.earlier = earlier;
    restored.listElsewhere = newerListElsewhere();
    return restored;
}

ChatLog::Saved ChatLog::save(qsizetype count, const EntryAt &at, const QDateTime &now)
{
    Saved saved;
    // The new file is begun first; it replaces chatlog.txt only at the end.
    WholeFile target(path(), InPlace::Allowed);
    target.open();
    const Listed list = records(count, at, true);
    // Whatever the list no longer holds of the earlier file, for whatever
    // reason, is kept before the file is replaced.
    const Earlier earlier = lookAtEarlierFile(list.values);
    if (!earlier.atRisk || keepEarlierFile(earlier, list.values, now, saved)) {
        if (target.commit(list.bytes)) {
            saved.listAt = path();
            return saved;
        }
        Notice::fileNotWritten(path(), target.errorString()).log();
    }
    target.cancel();
    // chatlog.txt may not be replaced, or could not be: the list goes beside it.
    const QString aside = freshPath(asideName(now));
    if (writeBytes(aside, list.bytes)) {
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
    return writeBytes(QDir(folder_).filePath(exportName(date)), records(count, at, false).bytes);
}

ChatLog::Earlier ChatLog::lookAtEarlierFile(const Values &listed) const
{
    Earlier earlier;
    const QString file = path();
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink())
        return earlier;
    FieldReader reader;
    if (!reader.open(file)) {
        earlier.atRisk = true;
        earlier.why = logreason::unreadable(reader.errorString());
        return earlier;
    }
    qsizetype read = 0;
    qsizetype missing = 0;
    bool damaged = false;
    while (!reader.atEnd()) {
        QByteArrayView value;
        if (!reader.readRaw(value)) {
            damaged = true;
            break;
        }
        ++read;
        if (!listed.has(value))
            ++missing;
        if (read <= MostValues)
            earlier.values.add(value);
    }
    earlier.allValues = read <= MostValues;
    earlier.values.seal();
    QStringList why;
    if (damaged)
        why << logreason::damagedAfter(read);
    if (reader.cutFields() > 0)
        why << logreason::quoteCuts(reader.cutFields());
    if (missing > 0)
        why << logreason::notInTheList(missing, read);
    earlier.atRisk = !why.isEmpty();
    earlier.why = logreason::joined(why);
    return earlier;
}

// True when the earlier file is kept, or is gone and so cannot be lost.
bool ChatLog::keepEarlierFile(const Earlier &earlier, const Values &listed, const QDateTime &now, Saved &saved)
{
    const QString from = path();
    if (!QFileInfo::exists(from) && !QFileInfo(from).isSymLink())
        return true;
    QString to = bakPath();
    const QFileInfo bak(to);
    QString reason;
    QString moved; // where chatlog.bak goes first, when it holds what no other file does
    QString why;
    if (bak.exists() && !bak.isFile()) {
        reason = logreason::bakNotRegular();
    } else if (bak.exists()) {
        const Values none;
        if (!everyEntryIn(to, {&listed, earlier.allValues ? &earlier.values : &none}, why))
            moved = freshPath(movedBakName(now));
    }
    bool stuck = false;
    // Moved only once its replacement is complete: a copy that fails moves nothing.
    const auto moveBak = [&] {
        if (moved.isEmpty())
            return true;
        if (QFile::rename(to, moved)) {
            Notice::bakMovedAside(to, why, moved).log();
            saved.movedAt = moved;
            return true;
        }
        stuck = true;
        return false;
    };
    bool kept = false;
    if (reason.isEmpty()) {
        // Never in place over a chatlog.bak that is still to be moved.
        kept = copyFile(from, to, moved.isEmpty() ? InPlace::Allowed : InPlace::Refused, reason, moveBak);
        if (!kept && stuck) {
            // chatlog.bak stays as it is; the earlier file goes beside it.
            to = moved;
            reason.clear();
            kept = copyFile(from, to, InPlace::Refused, reason);
        }
    }
    if (kept) {
        Notice::logKeptAside(from, earlier.why, to).log();
        saved.earlierAt = to;
        return true;
    }
    Notice::logNotKeptAside(from, earlier.why, to, reason).log();
    return false;
}

bool ChatLog::newFileAllowed() const
{
    return QFileInfo(folder_).isWritable();
}

// As the save would make it: a new file, or over a chatlog.bak in place.
bool ChatLog::bakCanBeMade() const
{
    const QFileInfo bak(bakPath());
    if (bak.exists() || bak.isSymLink())
        return bak.isFile() && (newFileAllowed() || bak.isWritable());
    return newFileAllowed();
}

// The newest list a save put beside chatlog.txt, while it is newer than
// chatlog.txt: what the folder's own times say is all there is to remember.
QString ChatLog::newerListElsewhere() const
{
    static const QRegularExpression asideNames(u"^chatlog-\\d{8}-\\d{6}(-\\d+)?\\.txt$"_s);
    // Run at every start: one pass over the names, without the wildcard
    // that a name filter compiles each time, and a look at the matches only.
    QFileInfo newest;
    QDirIterator names(folder_, QDir::Files);
    while (names.hasNext()) {
        names.next();
        if (!names.fileName().startsWith(u"chatlog-") || !asideNames.match(names.fileName()).hasMatch())
            continue;
        const QFileInfo info = names.fileInfo();
        if (!newest.exists() || info.lastModified() > newest.lastModified())
            newest = info;
    }
    if (!newest.exists())
        return QString();
    const QFileInfo log(path());
    if (log.exists() && log.lastModified() >= newest.lastModified())
        return QString();
    return newest.filePath();
}

// A name no file has yet: two saves within a second get a number each.
QString ChatLog::freshPath(const QString &name) const
{
    const QDir folder(folder_);
    const qsizetype dot = name.lastIndexOf(u'.');
    QString candidate = folder.filePath(name);
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = folder.filePath(name.left(dot) + u'-' + QString::number(n) + name.mid(dot));
    return candidate;
}

bool ChatLog::writeBytes(const QString &path, QByteArrayView bytes)
{
    QString reason;
    if (writeWholeFile(path, bytes, InPlace::Allowed, &reason))
        return true;
    Notice::fileNotWritten(path, reason).log();
    return false;
}

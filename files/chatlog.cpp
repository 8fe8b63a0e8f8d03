#include "files/chatlog.h"

#include "platform/codepage.h"
#include "files/records.h"
#include "files/wholefile.h"
#include "notices/logreasons.h"
#include "notices/notice.h"
#include "platform/folderfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The values of a file that a check holds in memory (8 MiB); past that, the
// check of chatlog.bak counts it as holding entries found nowhere else, and
// entries may be added to chatlog.bak that it holds already. A file the
// list wrote has at most 32,767.
constexpr qsizetype MostValues = qsizetype(1) << 20;

// A value as the records store it: a double quote, which only a field
// without quotes of a file written by other means can hold, as U+FF02.
QByteArray storedValue(QByteArrayView raw)
{
    QByteArray value = raw.toByteArray();
    value.replace('"', QByteArrayView("\xFA\x57"));
    return value;
}

// The value of the field the reader just gave, by its text as stored.
quint64 valueOf(const FieldReader &reader, QByteArrayView raw)
{
    return raw.contains('"') ? ValueHash::of(storedValue(raw)) : reader.rawHash();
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

// A look through a file for the save, in bounded memory: whether it reads
// whole (to its end, each record as the list's writer writes it: nothing
// damaged, cut or foreign to code page 932), and how many of its entries are
// in none of `in`; `why` says what is not whole and what is missing.
struct Look
{
    bool opened = false;
    bool whole = false;
    qsizetype read = 0;
    qsizetype missing = 0;
    QString notWhole; // why it does not read whole
    QString why;      // that, and what is missing
};

Look lookThrough(const QString &path, qsizetype most, std::initializer_list<const ChatLog::Values *> in,
                 const std::function<void(quint64)> &each = {})
{
    Look look;
    FieldReader reader;
    reader.setMostCharacters(most);
    if (!reader.open(path)) {
        look.why = look.notWhole = logreason::unreadable(reader.errorString());
        return look;
    }
    look.opened = true;
    qsizetype foreign = 0;
    bool damaged = false;
    while (!reader.atEnd()) {
        QByteArrayView raw;
        if (!reader.readRaw(raw)) {
            damaged = true;
            break;
        }
        ++look.read;
        // Bytes the list would not write back as they are: not code page
        // 932, or a character it holds twice.
        if (!cp932::encodesBack(raw))
            ++foreign;
        const quint64 value = valueOf(reader, raw);
        if (std::none_of(in.begin(), in.end(), [&](const ChatLog::Values *v) { return v->has(value); }))
            ++look.missing;
        if (each)
            each(value);
    }
    QStringList whys;
    if (damaged)
        whys << logreason::damagedAfter(look.read);
    if (reader.cutFields() > 0)
        whys << logreason::quoteCuts(reader.cutFields());
    if (reader.longFields() > 0)
        whys << logreason::longCuts(reader.longFields());
    if (foreign > 0)
        whys << logreason::notCodePage932(foreign);
    look.whole = whys.isEmpty();
    look.notWhole = logreason::joined(whys);
    if (look.missing > 0)
        whys << logreason::foundInNoOtherFileOf(look.missing, look.read);
    look.why = logreason::joined(whys);
    return look;
}

// Whether every entry of the file at `path` is in one of `in`, read in
// bounded memory; `why` says what is not. A file that cannot be read to its
// end as it was written holds, as far as anyone can tell, what no other does.
bool everyEntryIn(const QString &path, qsizetype most, std::initializer_list<const ChatLog::Values *> in,
                  QString &why)
{
    const Look look = lookThrough(path, most, in);
    why = look.why;
    return look.opened && look.whole && look.missing == 0;
}

// Copies a regular file in pieces, never through a link, then `more` after
// it; false with the reason. `beforeCommit` runs once the copy is complete, just before it
// replaces `to`; false from it leaves `to` as it was.
bool copyFile(const QString &from, const QString &to, InPlace inPlace, QByteArrayView more, QString &reason,
              const std::function<bool()> &beforeCommit = {})
{
    const QFileInfo place(from);
    const std::unique_ptr<QFile> opened = ProgramFolder(place.path()).openToRead(place.fileName(), &reason);
    if (!opened)
        return false;
    QFile &source = *opened;
    WholeFile target(to, inPlace);
    if (!target.open() || !target.reserve(source.size())) {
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
    if (!more.isEmpty() && !target.write(more)) {
        reason = target.errorString();
        return false;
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

// Records added to the end of chatlog.bak, gathered a piece at a time: in
// place to one that reads whole, or as a new file that takes the place of
// one that moves aside. Nothing is touched until the first piece is full or
// the adding completes; none added, nothing changes.
class Adding
{
public:
    Adding(QString path, bool fresh) : path_(std::move(path)), fresh_(fresh) {}

    bool add(QByteArrayView value)
    {
        appendTextRecord(pending_, value);
        ++added_;
        return pending_.size() < FilePiece || flush();
    }
    qsizetype added() const { return added_; }
    // `beforeCommit` moves the earlier file aside, for a fresh one.
    bool commit(const std::function<bool()> &beforeCommit)
    {
        if (added_ == 0)
            return true;
        if (!flush())
            return false;
        if (fresh_) {
            if (!beforeCommit()) {
                whole_->cancel();
                reason_ = logreason::earlierNotMovedAside();
                return false;
            }
            if (whole_->commit())
                return true;
            reason_ = whole_->errorString();
            return false;
        }
        if (inPlace_->commit())
            return true;
        reason_ = inPlace_->errorString();
        return false;
    }
    QString reason() const { return reason_; }

private:
    bool flush()
    {
        if (failed_)
            return false;
        if (!whole_ && !inPlace_) {
            bool opened;
            if (fresh_) {
                whole_.emplace(path_, InPlace::Refused);
                opened = whole_->open();
                reason_ = whole_->errorString();
            } else {
                inPlace_.emplace(path_);
                opened = inPlace_->open();
                reason_ = inPlace_->errorString();
            }
            if (!opened) {
                failed_ = true;
                return false;
            }
        }
        const bool written = fresh_ ? whole_->write(pending_) : inPlace_->write(pending_);
        pending_.clear();
        if (!written) {
            reason_ = fresh_ ? whole_->errorString() : inPlace_->errorString();
            failed_ = true;
        }
        return written;
    }

    QString path_;
    bool fresh_;
    std::optional<WholeFile> whole_;
    std::optional<AddingFile> inPlace_;
    QByteArray pending_;
    qsizetype added_ = 0;
    bool failed_ = false;
    QString reason_;
};

// What a chunk of LeftEntries gathers before the next begins.
constexpr qsizetype ChunkBytes = qsizetype(1) << 20;

} // namespace

bool LeftEntries::left(const QString &entry)
{
    if (restored_ > 0) {
        --restored_;
        return false;
    }
    const QByteArray value = cp932::encode(ChatLog::stored(entry));
    const quint32 length = quint32(value.size());
    if (chunks_.empty()
        || (chunks_.back().entries > 0 && chunks_.back().bytes.size() + 4 + value.size() > ChunkBytes)) {
        chunks_.emplace_back();
        chunks_.back().bytes.reserve(qMax(ChunkBytes, 4 + value.size()));
    }
    Chunk &chunk = chunks_.back();
    chunk.bytes.append(reinterpret_cast<const char *>(&length), sizeof length);
    chunk.bytes.append(value);
    ++chunk.entries;
    const qsizetype record = value.size() + 4; // the quotes, CR and LF
    chunk.records += record;
    records_ += record;
    // The oldest go a chunk at a time; the newest stay next to the list.
    const bool noneLost = notKept_ == 0;
    while (records_ > MostBytes && chunks_.size() > 1) {
        records_ -= chunks_.front().records;
        notKept_ += chunks_.front().entries;
        chunks_.pop_front();
    }
    return noneLost && notKept_ > 0;
}

void LeftEntries::forEach(const std::function<void(QByteArrayView value)> &take) const
{
    for (const Chunk &chunk : chunks_) {
        const char *at = chunk.bytes.constData();
        const char *end = at + chunk.bytes.size();
        while (at < end) {
            quint32 length = 0;
            std::memcpy(&length, at, sizeof length);
            at += sizeof length;
            take(QByteArrayView(at, qsizetype(length)));
            at += length;
        }
    }
}

void LeftEntries::clear()
{
    chunks_.clear();
    records_ = 0;
    notKept_ = 0;
}

void ChatLog::Values::add(QByteArrayView value)
{
    add(ValueHash::of(value));
}

void ChatLog::Values::seal()
{
    std::sort(hashes_.begin(), hashes_.end());
    hashes_.erase(std::unique(hashes_.begin(), hashes_.end()), hashes_.end());
}

bool ChatLog::Values::has(quint64 hash) const
{
    return std::binary_search(hashes_.begin(), hashes_.end(), hash);
}

bool ChatLog::Values::has(QByteArrayView value) const
{
    return has(ValueHash::of(value));
}

// What the save found in the earlier chatlog.txt.
struct ChatLog::Earlier
{
    bool present = false;  // something stands at its name
    bool whole = true;     // it reads whole; one that cannot be read does not
    qsizetype missing = 0; // its entries that are not in the list
    QString why;
    Values values;         // its values, for the check of chatlog.bak
    bool allValues = true; // values holds every one
};

// What the save found in chatlog.bak, before adding to it.
struct ChatLog::Bak
{
    enum State {
        None,     // nothing there: a new one is made
        Whole,    // reads whole and may be written: added to in place
        SetAside, // moves aside first (a link, damaged, cut, foreign bytes, read-only); a new one is made
        Blocked,  // a folder or another kind of file: nothing can be added
    };
    State state = None;
    QString why;  // why it moves aside or is blocked
    Values values; // its newest entries, which count as kept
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
    if (ProgramFolder(folder_).entry(u"chatlog.txt"_s).standing == Notice::Standing::Link) {
        // Read, it could show another file's lines; written, it would replace them.
        restored.whole = false;
        restored.whyNot = logreason::isALink();
        restored.standing = Notice::Standing::Link;
        restored.earlier = newFileAllowed() ? Notice::EarlierLog::LeftAlone : Notice::EarlierLog::NothingSaved;
        Notice::logIsLink(file, restored.earlier).log();
        restored.listElsewhere = newerListElsewhere();
        return restored;
    }
    FieldReader reader;
    reader.setMostCharacters(limits_.characters);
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
    // A field that runs on past a piece pushes out what it will push out
    // before its text is taken: the kept entries and it stay within the
    // budget together.
    const FieldReader::Fitting makeRoom = [&](qsizetype coming) {
        while (!kept.isEmpty() && characters + coming > limits_.characters) {
            characters -= kept.front().size();
            kept.removeFirst();
        }
    };
    while (!reader.atEnd()) {
        QString entry;
        bool replaced = false;
        if (!reader.readText(entry, replaced, makeRoom)) {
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
    const qsizetype longs = reader.longFields();
    reader.close();
    const qsizetype dropped = restored.read - restored.entries.size();

    QStringList why;
    const QString keptAs = bakPath();
    const bool readWhole = !damaged && cut == 0 && lossy == 0 && longs == 0;
    // What the save will do with the file, said alike in the window and here.
    using Earlier = Notice::EarlierLog;
    const Earlier earlier = readWhole ? (bakCanTakeEntries() ? Earlier::AddedToBak
                                         : newFileAllowed()  ? Earlier::LeftAlone
                                                             : Earlier::NothingSaved)
        : bakCanBeMade()                ? Earlier::KeptAsBak
        : newFileAllowed()              ? Earlier::LeftAlone
                                        : Earlier::NothingSaved;
    if (damaged) {
        why << logreason::damagedAfter(restored.read);
        Notice::logDamaged(file, restored.read, keptAs, earlier).log();
    }
    if (cut > 0) {
        why << logreason::quoteCuts(cut);
        Notice::logQuoteCut(file, cut, keptAs, earlier).log();
    }
    if (longs > 0) {
        why << logreason::longCuts(longs);
        Notice::logLong(file, longs, limits_.characters, keptAs, earlier).log();
    }
    if (lossy > 0) {
        why << logreason::notCodePage932(lossy);
        Notice::logLossy(file, lossy, keptAs, earlier).log();
    }
    if (dropped > 0) {
        why << logreason::moreThanTheListHolds();
        Notice::logCut(file, restored.entries.size(), restored.read, keptAs, earlier).log();
    }
    restored.whole = readWhole && dropped == 0;
    restored.whyNot = logreason::joined(why);
    if (!restored.whole)
        restored.earlier = earlier;
    restored.listElsewhere = newerListElsewhere();
    left_.restored(restored.entries.size());
    return restored;
}

ChatLog::Saved ChatLog::save(qsizetype count, const EntryAt &at, const QDateTime &now)
{
    Saved saved;
    if (ProgramFolder(folder_).entry(u"chatlog.txt"_s).standing == Notice::Standing::Link) {
        const QString aside = freshPath(asideName(now));
        if (writeBytes(aside, records(count, at, false).bytes)) {
            Notice::listSavedBesideLink(aside, path()).log();
            saved.listAt = aside;
        } else {
            Notice::listLost(folder_).log();
        }
        return saved;
    }
    // The new file is begun first; it replaces chatlog.txt only at the end.
    WholeFile target(path(), InPlace::Allowed);
    target.open();
    const Listed list = records(count, at, true);
    if (left_.notKept() > 0)
        Notice::runLinesLost(left_.notKept()).log();
    // Whatever the list no longer holds, of the earlier file or of this run,
    // for whatever reason, is kept before the file is replaced.
    const Earlier earlier = lookAtEarlierFile(list.values);
    bool kept = true;
    if (earlier.present && !earlier.whole)
        kept = keepEarlierFile(earlier, list.values, now, saved);
    else if (earlier.missing > 0 || !left_.isEmpty())
        kept = addToBak(earlier, list.values, now, saved);
    if (kept) {
        left_.clear();
        if (target.commit(list.bytes)) {
            saved.listAt = path();
            return saved;
        }
        Notice::fileNotWritten(path(), target.errorString()).log();
    }
    target.cancel();
    // chatlog.txt may not be replaced, or could not be: the list goes beside
    // it, after this run's entries that left it when they are in no file yet.
    const QString aside = freshPath(asideName(now));
    if (writeBytes(aside, left_.isEmpty() ? list.bytes : leftRecords({&list.values}) + list.bytes)) {
        left_.clear();
        Notice::listSavedAside(aside, path()).log();
        saved.listAt = aside;
    } else {
        Notice::listLost(folder_).log();
    }
    return saved;
}

bool ChatLog::exportList(QDate date, qsizetype count, const EntryAt &at, Notice *told)
{
    if (!date.isValid()) {
        Notice::noExportDate().log();
        return false;
    }
    const QString wanted = exportName(date);
    const ProgramFolder place(folder_);
    const Notice::Standing standing = place.entry(wanted).standing;
    const auto writable = [](Notice::Standing s) {
        return s == Notice::Standing::Nothing || s == Notice::Standing::File;
    };
    // Past a name that may not be written through, the first that may: a
    // second press the same day writes that one again.
    QString name = wanted;
    for (int n = 2; !writable(place.entry(name).standing); ++n)
        name = wanted.chopped(4) + u'-' + QString::number(n) + u".txt"_s;
    const QString target = QDir(folder_).filePath(name);
    if (!writeBytes(target, records(count, at, false).bytes))
        return false;
    if (name != wanted) {
        const Notice elsewhere = Notice::exportElsewhere(QDir(folder_).filePath(wanted), standing, target);
        elsewhere.log();
        if (told)
            *told = elsewhere;
    }
    return true;
}

ChatLog::Earlier ChatLog::lookAtEarlierFile(const Values &listed) const
{
    Earlier earlier;
    const QString file = path();
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink())
        return earlier;
    earlier.present = true;
    qsizetype read = 0;
    const Look look = lookThrough(file, limits_.characters, {&listed}, [&](quint64 value) {
        if (++read <= MostValues)
            earlier.values.add(value);
    });
    earlier.allValues = read <= MostValues;
    earlier.values.seal();
    earlier.whole = look.opened && look.whole;
    earlier.missing = look.missing;
    earlier.why = look.why;
    return earlier;
}

ChatLog::Bak ChatLog::lookAtBak() const
{
    Bak bak;
    const QString file = bakPath();
    const QFileInfo info(file);
    if (info.isSymLink()) {
        // Moved aside as the link it is; nothing is read through it.
        bak.state = Bak::SetAside;
        bak.why = logreason::bakIsALink();
        return bak;
    }
    if (!info.exists())
        return bak;
    if (!info.isFile()) {
        bak.state = Bak::Blocked;
        bak.why = logreason::bakNotRegular();
        return bak;
    }
    // The newest of its values, should it hold more than are kept in memory.
    std::vector<quint64> newest;
    qsizetype read = 0;
    const Look look = lookThrough(file, limits_.characters, {}, [&](quint64 value) {
        if (newest.size() < size_t(MostValues))
            newest.push_back(value);
        else
            newest[size_t(read % MostValues)] = value;
        ++read;
    });
    for (const quint64 value : newest)
        bak.values.add(value);
    bak.values.seal();
    if (!look.opened || !look.whole) {
        bak.state = Bak::SetAside;
        bak.why = look.notWhole;
    } else if (!info.isWritable()) {
        bak.state = Bak::SetAside;
        bak.why = logreason::bakNotWritable();
    } else {
        bak.state = Bak::Whole;
    }
    return bak;
}

// The entries that would be lost go to the end of chatlog.bak, oldest first:
// those of the earlier file the list no longer holds, then this run's that
// left the list; each unless its text is in the list or in chatlog.bak.
// True when they are there, or there are none.
bool ChatLog::addToBak(const Earlier &earlier, const Values &listed, const QDateTime &now, Saved &saved)
{
    const QString to = bakPath();
    const Bak bak = lookAtBak();
    if (bak.state == Bak::Blocked) {
        Notice::entriesNotAdded(to, path(), bak.why).log();
        return false;
    }
    const QString moved = bak.state == Bak::SetAside ? freshPath(movedBakName(now)) : QString();
    Adding adding(to, bak.state != Bak::Whole);
    const auto elsewhere = [&](quint64 value) { return listed.has(value) || bak.values.has(value); };
    QString reason;
    qsizetype read = 0;
    qsizetype fromLog = 0;
    if (earlier.missing > 0) {
        FieldReader reader;
        reader.setMostCharacters(limits_.characters);
        if (!reader.open(path()))
            reason = logreason::notReadAgain(reader.errorString());
        while (reason.isEmpty() && !reader.atEnd()) {
            QByteArrayView raw;
            if (!reader.readRaw(raw)) {
                reason = logreason::changedWhileRead() + logreason::damagedAfter(read);
                break;
            }
            ++read;
            if (elsewhere(valueOf(reader, raw)))
                continue;
            ++fromLog;
            const QByteArray stored = raw.contains('"') ? storedValue(raw) : QByteArray();
            if (!adding.add(stored.isNull() ? raw : QByteArrayView(stored)))
                reason = adding.reason();
        }
    }
    qsizetype fromRun = 0;
    left_.forEach([&](QByteArrayView value) {
        if (!reason.isEmpty() || elsewhere(ValueHash::of(value)))
            return;
        ++fromRun;
        if (!adding.add(value))
            reason = adding.reason();
    });
    // Moved only once what takes its place is complete.
    const auto moveBak = [&] {
        if (moved.isEmpty())
            return true;
        if (!QFile::rename(to, moved))
            return false;
        Notice::bakSetAside(to, bak.why, moved).log();
        saved.movedAt = moved;
        return true;
    };
    if (reason.isEmpty() && !adding.commit(moveBak))
        reason = adding.reason();
    if (!reason.isEmpty()) {
        Notice::entriesNotAdded(to, path(), reason).log();
        return false;
    }
    if (adding.added() > 0) {
        Notice::entriesAdded(to, fromLog, fromRun).log();
        saved.addedTo = to;
        saved.added = adding.added();
    }
    return true;
}

QByteArray ChatLog::leftRecords(std::initializer_list<const Values *> in, qsizetype *count) const
{
    QByteArray out;
    qsizetype records = 0;
    left_.forEach([&](QByteArrayView value) {
        const quint64 hash = ValueHash::of(value);
        if (std::none_of(in.begin(), in.end(), [&](const Values *v) { return v->has(hash); })) {
            appendTextRecord(out, value);
            ++records;
        }
    });
    if (count)
        *count = records;
    return out;
}

// True when the earlier file is kept byte for byte (with this run's entries
// that left the list after it), or is gone and so cannot be lost.
bool ChatLog::keepEarlierFile(const Earlier &earlier, const Values &listed, const QDateTime &now, Saved &saved)
{
    const QString from = path();
    if (!QFileInfo::exists(from) && !QFileInfo(from).isSymLink())
        return true;
    const Values none;
    const Values &inCopy = earlier.allValues ? earlier.values : none;
    qsizetype fromRun = 0;
    const QByteArray left = leftRecords({&listed, &inCopy}, &fromRun);
    QString to = bakPath();
    const QFileInfo bak(to);
    QString reason;
    QString moved; // where chatlog.bak goes first, when it holds what no other file does
    QString why;
    ProgramFolder place(folder_);
    const QString bakName = bak.fileName();
    if (place.entry(bakName).standing == Notice::Standing::Link) {
        // A link moves as a link, losing nothing, before the copy: never
        // through it, and never by a copy of what it points to.
        const QString linkTo = freshPath(movedBakName(now));
        if (place.rename(bakName, QFileInfo(linkTo).fileName(), &reason)) {
            Notice::bakLinkMovedAside(to, linkTo).log();
            saved.movedAt = linkTo;
        } else {
            reason = logreason::bakLinkNotMovedAside(reason);
        }
    } else if (bak.exists() && !bak.isFile()) {
        reason = logreason::bakNotRegular();
    } else if (bak.exists()) {
        if (!everyEntryIn(to, limits_.characters, {&listed, &inCopy}, why))
            moved = freshPath(movedBakName(now));
    }
    bool stuck = false;
    // Moved only once its replacement is complete: a copy that fails moves nothing.
    const auto moveBak = [&] {
        if (moved.isEmpty())
            return true;
        if (place.rename(bakName, QFileInfo(moved).fileName())) {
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
        kept = copyFile(from, to, moved.isEmpty() ? InPlace::Allowed : InPlace::Refused, left, reason, moveBak);
        if (!kept && stuck) {
            // chatlog.bak stays as it is; the earlier file goes beside it.
            to = moved;
            reason.clear();
            kept = copyFile(from, to, InPlace::Refused, left, reason);
        }
    }
    if (kept) {
        Notice::logKeptAside(from, earlier.why, to).log();
        saved.earlierAt = to;
        if (fromRun > 0) {
            Notice::entriesAdded(to, 0, fromRun).log();
            saved.addedTo = to;
            saved.added = fromRun;
        }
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
    // A link is moved aside, and a new file made.
    if (bak.isSymLink())
        return newFileAllowed();
    if (bak.exists())
        return bak.isFile() && (newFileAllowed() || bak.isWritable());
    return newFileAllowed();
}

// As the save would add to it: in place, or as a new one (the earlier moved
// aside). Whether chatlog.bak reads whole is found only then.
bool ChatLog::bakCanTakeEntries() const
{
    const QFileInfo bak(bakPath());
    if (bak.isSymLink() || !bak.exists())
        return newFileAllowed();
    return bak.isFile() && (bak.isWritable() || newFileAllowed());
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

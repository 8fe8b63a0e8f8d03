#include "files/journal.h"

#include "files/records.h"
#include "notices/notice.h"
#include "platform/appendfile.h"
#include "platform/codepage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// What of chatlog.txt's end the first record hashes.
constexpr qint64 StampedTail = 4096;
// What waits while the writes fail, before the list stands for it instead.
constexpr qsizetype MostPending = qsizetype(1) << 20;
// Entries of chatlog.txt and chatlog.bak looked up by the check of a journal
// of another chatlog.txt; past that, it is kept.
constexpr qsizetype MostValues = qsizetype(1) << 20;

const QByteArray HeaderWord = "journal"_ba;
const QByteArray ClearedRecord = "cleared\r\n"_ba;
const QByteArray TemporaryHead = ".chatlog.journal.vorlet-"_ba;

// The size of chatlog.txt and a hash of its end: "-1" for something that
// is not a regular file, "0" with the empty hash where there is none.
QByteArray stampOf(const QString &path)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    qint64 size = 0;
    if (const std::unique_ptr<QFile> file = AppendFile::openToRead(path)) {
        size = file->size();
        const qint64 from = qMax<qint64>(0, size - StampedTail);
        if (file->seek(from))
            hash.addData(file->read(size - from));
    } else if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        size = -1;
    }
    return QByteArray::number(size) + ',' + hash.result().toHex();
}

// The journal's records one at a time, in pieces as they are needed.
class RecordStream
{
public:
    enum Kind { Entry, Control, End, Torn };

    explicit RecordStream(std::unique_ptr<QFile> file) : file_(std::move(file)) {}

    // An entry's text bytes, or a control record's line, in `out`. A record
    // cut short (a kill during its write) ends the stream as Torn.
    Kind next(QByteArray &out)
    {
        for (;;) {
            if (pos_ > 0 && pos_ >= data_.size() / 2) {
                data_.remove(0, pos_);
                scanned_ -= pos_;
                pos_ = 0;
            }
            if (pos_ >= data_.size() && !more())
                return End;
            const bool quoted = data_.at(pos_) == '"';
            const qsizetype from = qMax(scanned_, pos_ + (quoted ? 1 : 0));
            const qsizetype end = quoted ? data_.indexOf('"', from) : data_.indexOf("\r\n", from);
            if (end < 0 || (quoted && end + 2 >= data_.size())) {
                scanned_ = end < 0 ? qMax(pos_, data_.size() - 1) : pos_;
                if (!more())
                    return Torn;
                continue;
            }
            scanned_ = 0;
            if (!quoted) {
                out = data_.mid(pos_, end - pos_);
                pos_ = end + 2;
                return Control;
            }
            if (data_.at(end + 1) != '\r' || data_.at(end + 2) != '\n')
                return Torn;
            out = data_.mid(pos_ + 1, end - pos_ - 1);
            pos_ = end + 3;
            return Entry;
        }
    }

private:
    bool more()
    {
        if (!file_)
            return false;
        const QByteArray piece = file_->read(FilePiece);
        if (piece.isEmpty()) {
            file_.reset();
            return false;
        }
        data_ += piece;
        return true;
    }

    std::unique_ptr<QFile> file_;
    QByteArray data_;
    qsizetype pos_ = 0;
    qsizetype scanned_ = 0; // where the search for the record's end goes on
};

// The values of a file of records, for the look-up of a journal's entries;
// false when the file held more than can be looked up.
bool addValues(const QString &path, ChatLog::Values &values, qsizetype &count)
{
    FieldReader reader;
    if (!reader.open(path))
        return true;
    while (!reader.atEnd()) {
        QByteArrayView value;
        if (!reader.readRaw(value))
            break;
        if (++count > MostValues)
            return false;
        values.add(value);
    }
    return true;
}

} // namespace

// Syncs the journal's file at most once a second after a write asks for it;
// it touches the file and nothing else.
class ChatJournal::Syncer
{
public:
    Syncer() : thread_([this] { run(); }) {}

    ~Syncer()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void setFile(std::shared_ptr<AppendFile> file)
    {
        const std::lock_guard lock(mutex_);
        file_ = std::move(file);
    }

    void poke()
    {
        {
            const std::lock_guard lock(mutex_);
            dirty_ = true;
        }
        wake_.notify_one();
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return dirty_ || stop_; });
            if (stop_)
                return;
            dirty_ = false;
            std::shared_ptr<AppendFile> file = file_;
            lock.unlock();
            if (file)
                file->sync();
            file.reset();
            lock.lock();
            if (wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; }))
                return;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<AppendFile> file_;
    bool dirty_ = false;
    bool stop_ = false;
    std::thread thread_; // last: it starts once the rest is made
};

QString ChatJournal::fileName()
{
    return u"chatlog.journal"_s;
}

qint64 ChatJournal::snapshotPastFor(ChatLog::Limits limits)
{
    // The list's bytes: two of code page 932 at most for each character.
    const qint64 listBytes = qMin<qint64>(limits.characters, qint64(1) << 40) * 2;
    return 2 * listBytes + (qint64(64) << 20);
}

ChatJournal::ChatJournal(QString folder, ChatLog::Limits limits)
    : ChatJournal(std::move(folder), snapshotPastFor(limits))
{
}

ChatJournal::ChatJournal(QString folder, qint64 snapshotPast)
    : folder_(std::move(folder)), snapshotPast_(snapshotPast)
{
}

ChatJournal::~ChatJournal()
{
    // Left as it stands: a run that ends without its close leaves it for the next.
    syncer_.reset();
}

QString ChatJournal::path() const
{
    return QDir(folder_).filePath(fileName());
}

QString ChatJournal::logPath() const
{
    return QDir(folder_).filePath(u"chatlog.txt"_s);
}

QByteArray ChatJournal::header() const
{
    return HeaderWord + ',' + stamp_ + "\r\n";
}

std::optional<ChatJournal::Recovered> ChatJournal::recover(const std::function<void(QString)> &entry,
                                                           const std::function<void()> &cleared,
                                                           const QDateTime &now)
{
    // A snapshot cut short by a kill: the journal it was to replace is whole.
    QDirIterator names(folder_, QDir::Files | QDir::Hidden | QDir::System);
    while (names.hasNext()) {
        names.next();
        if (names.fileName().toUtf8().startsWith(TemporaryHead))
            AppendFile::remove(names.filePath());
    }

    std::unique_ptr<QFile> file = AppendFile::openToRead(path());
    if (!file)
        return std::nullopt;
    QByteArray record;
    {
        RecordStream records(std::move(file));
        const bool extends = records.next(record) == RecordStream::Control
            && record == HeaderWord + ',' + stampOf(logPath());
        if (extends) {
            Recovered recovered;
            for (;;) {
                const RecordStream::Kind kind = records.next(record);
                if (kind == RecordStream::Entry) {
                    ++recovered.entries;
                    entry(cp932::decode(record));
                } else if (kind == RecordStream::Control && record + "\r\n" == ClearedRecord) {
                    cleared();
                } else {
                    break;
                }
            }
            return recovered;
        }
    }

    // Of another chatlog.txt: a kill after the save that replaced it, or
    // chatlog.txt put back by hand. Whatever of it no other file holds stays.
    ChatLog::Values values;
    qsizetype count = 0;
    bool lookedUp = addValues(logPath(), values, count)
        && addValues(QDir(folder_).filePath(u"chatlog.bak"_s), values, count);
    values.seal();
    if (lookedUp) {
        // Closed before the name is removed or moved: Windows keeps an open file's name.
        RecordStream all(AppendFile::openToRead(path()));
        for (RecordStream::Kind kind; lookedUp && (kind = all.next(record)) != RecordStream::End;) {
            if (kind == RecordStream::Torn)
                break;
            if (kind == RecordStream::Entry && !values.has(record))
                lookedUp = false;
        }
    }
    if (lookedUp) {
        AppendFile::remove(path());
        return std::nullopt;
    }
    const QString stem = u"chatlog-"_s + now.toString(u"yyyyMMdd-hhmmss");
    QString aside = QDir(folder_).filePath(stem + u".journal"_s);
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = QDir(folder_).filePath(stem + u'-' + QString::number(n) + u".journal"_s);
    if (QFile::rename(path(), aside))
        Notice::journalKeptAside(path(), aside).log();
    return std::nullopt;
}

void ChatJournal::removeOld()
{
    AppendFile::remove(path());
}

void ChatJournal::ensureSyncer()
{
    if (!syncer_)
        syncer_ = std::make_unique<Syncer>();
    syncer_->setFile(file_);
}

bool ChatJournal::begin()
{
    ended_ = false;
    stamp_ = stampOf(logPath());
    auto file = std::make_shared<AppendFile>();
    if (std::unique_ptr<QFile> found = AppendFile::openToRead(path())) {
        // One that a start could not replace (its entries could not be
        // saved) goes on where it ended.
        RecordStream records(std::move(found));
        QByteArray first;
        if (records.next(first) != RecordStream::Control || first + "\r\n" != header()) {
            error_ = u"an earlier chatlog.journal stands there"_s;
            return false;
        }
        if (!file->openExisting(path())) {
            error_ = file->errorString();
            return false;
        }
    } else if (!file->create(path()) || !file->append(header())) {
        error_ = file->errorString();
        if (file->isOpen()) {
            file->close();
            AppendFile::remove(path());
        }
        return false;
    }
    file_ = std::move(file);
    ensureSyncer();
    syncer_->poke();
    return true;
}

void ChatJournal::add(const QString &entry)
{
    if (ended_ || snapshotDue_)
        return;
    appendTextRecord(pending_, cp932::encode(ChatLog::stored(entry)));
}

void ChatJournal::addCleared()
{
    if (ended_ || snapshotDue_)
        return;
    pending_ += ClearedRecord;
}

ChatJournal::Outcome ChatJournal::write(qsizetype count, const ChatLog::EntryAt &at)
{
    if (ended_ || (pending_.isEmpty() && !snapshotDue_))
        return Outcome::Nothing;
    if (!file_ && !begin()) {
        if (pending_.size() > MostPending) {
            pending_.clear();
            snapshotDue_ = true;
        }
        return Outcome::Failed;
    }
    const bool snapshotNow = snapshotDue_ || file_->size() + pending_.size() > snapshotPast_;
    if (snapshotNow) {
        if (snapshot(count, at))
            return Outcome::Written;
    } else if (file_->append(pending_)) {
        pending_.clear();
        syncer_->poke();
        return Outcome::Written;
    } else {
        error_ = file_->errorString();
    }
    if (pending_.size() > MostPending) {
        pending_.clear();
        snapshotDue_ = true;
    }
    return Outcome::Failed;
}

// The list in place of the journal: written beside it, on the disk, and then
// under its name, so that a kill at any step leaves one or the other whole.
bool ChatJournal::snapshot(qsizetype count, const ChatLog::EntryAt &at)
{
    QByteArray tail;
    for (int i = 0; i < 6; ++i)
        tail += char('a' + QRandomGenerator::global()->bounded(26));
    const QString temporary = QDir(folder_).filePath(QString::fromUtf8(TemporaryHead + tail));
    auto next = std::make_shared<AppendFile>();
    if (!next->create(temporary)) {
        error_ = next->errorString();
        return false;
    }
    const auto failed = [&] {
        error_ = next->errorString();
        next->close();
        AppendFile::remove(temporary);
        return false;
    };
    QByteArray bytes = header() + ClearedRecord;
    for (qsizetype i = count - 1; i >= 0; --i) {
        appendTextRecord(bytes, cp932::encode(ChatLog::stored(at(i))));
        if (bytes.size() >= FilePiece) {
            if (!next->append(bytes))
                return failed();
            bytes.clear();
        }
    }
    if (!next->append(bytes) || !next->sync())
        return failed();
    // Neither file open while the name moves: Windows would refuse it.
    next->close();
    if (file_)
        file_->close();
    QString why;
    const bool replaced = AppendFile::replace(temporary, path(), &why);
    if (!replaced)
        AppendFile::remove(temporary);
    auto now = std::make_shared<AppendFile>();
    if (!now->openExisting(path())) {
        error_ = replaced ? now->errorString() : why;
        file_.reset();
        return false;
    }
    file_ = std::move(now);
    ensureSyncer();
    if (!replaced) {
        error_ = why;
        return false;
    }
    pending_.clear();
    snapshotDue_ = false;
    return true;
}

void ChatJournal::end(bool remove)
{
    if (ended_)
        return;
    ended_ = true;
    syncer_.reset();
    // Only a journal of this run's own: whatever else stands at the name stays.
    remove = remove && file_;
    if (file_ && !remove) {
        if (!pending_.isEmpty())
            file_->append(pending_);
        file_->sync();
    }
    file_.reset();
    if (remove)
        AppendFile::remove(path());
    pending_.clear();
}

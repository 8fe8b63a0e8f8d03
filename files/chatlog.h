#pragma once

#include "notices/notice.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <limits>
#include <vector>

// This run's own entries that left the list before the save (pushed out by
// the cap or the budget, or cleared with F1 or F11), oldest first, as the
// records store them, for the save to keep in chatlog.bak. Up to MostBytes
// of records; past that the oldest go, and are counted.
class LeftEntries
{
public:
    static constexpr qsizetype MostBytes = qsizetype(64) << 20;

    // The list begins with `entries` of chatlog.txt: the first that many to
    // leave it are that file's, which the save keeps from the file itself.
    void restored(qsizetype entries) { restored_ = entries; }
    // The list holds `entries` now (its top was taken off): fewer of that
    // file's are left in it.
    void listHolds(qsizetype entries) { restored_ = qMin(restored_, entries); }
    // An entry left the list, the oldest first; true the first time one of
    // this run's is not kept for want of room.
    bool left(const QString &entry);

    bool isEmpty() const { return chunks_.empty(); }
    // Of this run's entries, those let go for want of room.
    qsizetype notKept() const { return notKept_; }
    // Each kept entry's value, oldest first, as code page 932 bytes.
    void forEach(const std::function<void(QByteArrayView value)> &take) const;
    // They are in a file now.
    void clear();

private:
    // Entries as a 32-bit length and the value's bytes, a chunk at a time:
    // a flood of short lines costs their bytes, not an allocation each.
    struct Chunk
    {
        QByteArray bytes;
        qsizetype entries = 0;
        qsizetype records = 0; // the bytes of their records
    };
    std::deque<Chunk> chunks_;
    qsizetype records_ = 0;
    qsizetype restored_ = 0;
    qsizetype notKept_ = 0;
};

// The message list kept between runs in chatlog.txt, and its dated exports.
// Entries are handed newest first (index 0) and stored oldest first.
//
// No entry that was in chatlog.txt leaves every file. A save that would drop
// entries of an earlier file that reads whole (the list had no room for
// them, or they were cleared) first adds those found in no other file to the
// end of chatlog.bak, oldest first, with this run's own entries that left
// the list: chatlog.bak followed by chatlog.txt is the whole history. An
// earlier file that does not read whole (damaged, cut or not code page 932)
// is kept as chatlog.bak byte for byte instead. When neither can be done the
// list goes to a new file beside it. A chatlog.bak that does not read whole,
// or that is to be replaced while it holds entries found in no other file,
// moves to a name of its own first: at most one new file a save, and none
// when no entry would be lost. Entries count as found elsewhere by their text.
//
// The records escape nothing, so a double quote inside a text is stored as
// the full-width quotation mark U+FF02 (FA 57 in code page 932); the list
// keeps the text as it came.
class ChatLog
{
public:
    using EntryAt = std::function<QString(qsizetype index)>;

    // What the list can hold: the newest entries that fit in both.
    struct Limits
    {
        qsizetype entries = std::numeric_limits<qsizetype>::max();
        qsizetype characters = std::numeric_limits<qsizetype>::max();
    };

    struct Restored
    {
        QStringList entries; // oldest first: the newest of the file that fit the limits
        qsizetype read = 0;  // entries read from the file, kept or not
        bool whole = true;   // the entries are the whole file, as it was written
        QString whyNot;      // what is missing or changed, when not whole
        // What the save will do with chatlog.txt, when not whole.
        Notice::EarlierLog earlier = Notice::EarlierLog::KeptAsBak;
        // A list an earlier save had to put beside chatlog.txt, newer than it.
        QString listElsewhere;
        // What stands at chatlog.txt when it was not read for that: a link.
        Notice::Standing standing = Notice::Standing::File;
    };

    // Where a save put the list.
    struct Saved
    {
        QString listAt;    // the file that holds this run's list; empty when none could be written
        QString earlierAt; // where this save kept the earlier file whole, when it had to
        QString movedAt;   // where the earlier chatlog.bak went, when it could not stay as it was
        QString addedTo;   // the file the entries that would be lost were added to
        qsizetype added = 0;
    };

    // Without limits, the whole file is restored.
    explicit ChatLog(QString folder);
    ChatLog(QString folder, Limits limits);

    // Reads chatlog.txt up to its end or its first damaged record, in
    // bounded memory: the newest entries that fit the limits, whatever the
    // size of the file.
    Restored restore();
    // `now` names the file written when chatlog.txt may not be replaced.
    Saved save(qsizetype count, const EntryAt &at, const QDateTime &now = QDateTime::currentDateTime());
    // `told`, when the export went to a name other than its own.
    bool exportList(QDate date, qsizetype count, const EntryAt &at, Notice *told = nullptr);
    // This run's entries that left the list, for the save.
    LeftEntries &leftEntries() { return left_; }

    static QString exportName(QDate date);
    // The file a save writes when chatlog.txt may not be replaced.
    static QString asideName(const QDateTime &now);
    // The name chatlog.bak moves to when it holds entries found nowhere else.
    static QString movedBakName(const QDateTime &now);
    // A text as the records store it.
    static QString stored(const QString &text);
    QString path() const;
    QString bakPath() const;

    // Record values, each by a 64-bit hash (ValueHash), for the checks of
    // what a file holds that no other has.
    class Values
    {
    public:
        void add(quint64 hash) { hashes_.push_back(hash); }
        void add(QByteArrayView value);
        void seal();
        bool has(quint64 hash) const;
        bool has(QByteArrayView value) const;

    private:
        std::vector<quint64> hashes_;
    };

private:
    struct Earlier;
    struct Bak;
    Earlier lookAtEarlierFile(const Values &listed) const;
    Bak lookAtBak() const;
    bool keepEarlierFile(const Earlier &earlier, const Values &listed, const QDateTime &now, Saved &saved);
    bool addToBak(const Earlier &earlier, const Values &listed, const QDateTime &now, Saved &saved);
    // The records of this run's entries that left the list whose text is in
    // none of `in`; `count` says how many.
    QByteArray leftRecords(std::initializer_list<const Values *> in, qsizetype *count = nullptr) const;
    bool newFileAllowed() const;
    bool bakCanBeMade() const;
    bool bakCanTakeEntries() const;
    QString newerListElsewhere() const;
    QString freshPath(const QString &name) const;
    bool writeBytes(const QString &path, QByteArrayView bytes);

    QString folder_;
    Limits limits_;
    LeftEntries left_;
};

#pragma once

#include "notices/notice.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <vector>

// The message list kept between runs in chatlog.txt, and its dated exports.
// Entries are handed newest first (index 0) and stored oldest first.
//
// No entry that was in chatlog.txt leaves every file: a save that would drop
// entries of the earlier file (the list had no room for them, dropped or
// cleared them, or the file was damaged or not read as written) keeps that
// file as chatlog.bak first, and when that copy cannot be made the list goes
// to a new file beside it instead. A chatlog.bak that holds entries found in
// no other file moves to a name of its own before it is replaced: at most
// one new file a save, and none when no entry would be lost.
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
    };

    // Where a save put the list.
    struct Saved
    {
        QString listAt;    // the file that holds this run's list; empty when none could be written
        QString earlierAt; // where this save kept the earlier file, when it had to
        QString movedAt;   // where the earlier chatlog.bak went, when it held entries found nowhere else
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
    bool exportList(QDate date, qsizetype count, const EntryAt &at);

    static QString exportName(QDate date);
    // The file a save writes when chatlog.txt may not be replaced.
    static QString asideName(const QDateTime &now);
    // The name chatlog.bak moves to when it holds entries found nowhere else.
    static QString movedBakName(const QDateTime &now);
    // A text as the records store it.
    static QString stored(const QString &text);
    QString path() const;
    QString bakPath() const;

    // Record values, each by a 64-bit hash, for the checks of what a file
    // holds that no other has.
    class Values
    {
    public:
        void add(QByteArrayView value);
        void seal();
        bool has(QByteArrayView value) const;

    private:
        std::vector<quint64> hashes_;
    };

private:
    struct Earlier;
    Earlier lookAtEarlierFile(const Values &listed) const;
    bool keepEarlierFile(const Earlier &earlier, const Values &listed, const QDateTime &now, Saved &saved);
    bool newFileAllowed() const;
    bool bakCanBeMade() const;
    QString newerListElsewhere() const;
    QString freshPath(const QString &name) const;
    bool writeBytes(const QString &path, QByteArrayView bytes);

    QString folder_;
    Limits limits_;
};

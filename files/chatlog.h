#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>

// The message list kept between runs in chatlog.txt, and its dated exports.
// Entries are handed newest first (index 0) and stored oldest first.
//
// The earlier chatlog.txt is never lost: when the list does not hold it
// whole and faithfully, the first save keeps it as chatlog.bak before
// replacing it, and when that copy cannot be made the list goes to a new
// file beside it instead.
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
    };

    // Where a save put the list.
    struct Saved
    {
        QString listAt;    // the file that holds this run's list; empty when none could be written
        QString earlierAt; // chatlog.bak, when this save kept the earlier file there
    };

    // Without limits, the whole file is restored.
    explicit ChatLog(QString folder);
    ChatLog(QString folder, Limits limits);

    // Reads chatlog.txt up to its end or its first damaged record. A file
    // that is not whole is kept aside at the first save.
    Restored restore();
    // `now` names the file written when chatlog.txt may not be replaced.
    Saved save(qsizetype count, const EntryAt &at, const QDateTime &now = QDateTime::currentDateTime());
    bool exportList(QDate date, qsizetype count, const EntryAt &at);

    static QString exportName(QDate date);
    // The file a save writes when chatlog.txt may not be replaced.
    static QString asideName(const QDateTime &now);
    QString path() const;
    QString bakPath() const;

private:
    bool copyEarlierFileAside();
    QString freshAsidePath(const QDateTime &now) const;
    bool writeList(const QString &path, qsizetype count, const EntryAt &at);

    QString folder_;
    Limits limits_;
    // chatlog.txt holds what the list does not, and is not kept aside yet.
    bool earlierFileAtRisk_ = false;
};

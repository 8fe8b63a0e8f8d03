#pragma once

#include "files/chatlog.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppendFile;

// Every entry that joins the list is on the disk within a second, however
// the program ends: chatlog.journal beside chatlog.txt holds them, oldest
// first, in the records of chatlog.txt (code page 932), after a first record
// that names the chatlog.txt it extends:
//
//   journal,<bytes of chatlog.txt>,<SHA-1 of its last 4096 bytes, hex> CR LF
//   cleared CR LF   the list was emptied here (F1, F11)
//   "text" CR LF    an entry, as chatlog.txt stores it
//
// An entry is always quoted, so neither of the others can be one. The
// records of a turn of the event loop go in one write; a thread of the
// journal's own syncs the file, at most once a second, and touches nothing
// else, so that a slow disk never holds up the room. A journal that has
// grown past twice the list's bytes and 64 MiB more is rewritten as a
// snapshot of the list (cleared, then the list), so that no flood fills the
// disk through it. A clean close saves chatlog.txt and then removes the
// journal; the next start replays a journal that extends chatlog.txt as it
// stands, and only such a one: one left by a kill just after a save names
// the earlier chatlog.txt.
class ChatJournal
{
public:
    static QString fileName();
    // The size past which the journal is rewritten, for a list of `limits`.
    static qint64 snapshotPastFor(ChatLog::Limits limits);

    ChatJournal(QString folder, ChatLog::Limits limits);
    ChatJournal(QString folder, qint64 snapshotPast);
    ~ChatJournal();
    ChatJournal(const ChatJournal &) = delete;
    ChatJournal &operator=(const ChatJournal &) = delete;

    QString path() const;

    struct Recovered
    {
        qsizetype entries = 0; // the entries it held, kept by the list or not
    };
    // The journal an earlier run left. When it extends chatlog.txt as it
    // stands, its records are handed over oldest first: each entry to
    // `entry`, each clearing to `cleared`; it stays until removeOld(). One of
    // another chatlog.txt is removed once chatlog.txt or chatlog.bak hold each
    // of its entries, and kept under a name of its own otherwise.
    std::optional<Recovered> recover(const std::function<void(QString)> &entry,
                                     const std::function<void()> &cleared, const QDateTime &now);
    // Once the replayed entries are saved in chatlog.txt.
    void removeOld();

    // The journal of this run: the one at the name when it extends
    // chatlog.txt as it stands, else a new one. What joins before it can be
    // made waits, and is written once it can.
    bool begin();
    void add(const QString &entry);
    void addCleared();

    enum class Outcome { Nothing, Written, Failed };
    // What waits, in one write; the list (`count` entries, `at` newest
    // first) is asked for when a snapshot replaces the journal.
    Outcome write(qsizetype count, const ChatLog::EntryAt &at);
    // Why the last write or begin() failed.
    QString errorString() const { return error_; }

    // The run's end: the sync thread stops, and with `remove` the journal
    // goes (its entries are saved in chatlog.txt); else it is synced and stays.
    void end(bool remove);

private:
    class Syncer;
    QString logPath() const;
    QByteArray header() const;
    bool snapshot(qsizetype count, const ChatLog::EntryAt &at);
    void ensureSyncer();

    QString folder_;
    qint64 snapshotPast_;
    QByteArray stamp_; // of chatlog.txt, as begin() found it
    std::shared_ptr<AppendFile> file_;
    std::unique_ptr<Syncer> syncer_;
    QByteArray pending_;
    bool snapshotDue_ = false; // what waits was too much to hold: the list stands for it
    bool ended_ = false;
    QString error_;
};

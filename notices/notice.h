#pragma once

#include <QMetaType>
#include <QString>

class QDebug;

// Something the program tells its user, as a value. Its words are made in
// one place (notice.cpp, with the chat log's reasons in logreasons.cpp): in
// the interface's Japanese for the window, in English for standard error.
// Some are told in one of the two alone.
class Notice
{
public:
    enum class Kind {
        None, // nothing to tell
        PortNotOpened,
        NeverHeard,
        FellSilent,
        ServerClosed,
        ServerNotFound,
        StrangerIgnored,
        LogNotWhole,
        ListElsewhere,
        LogUnreadable,
        LogDamaged,
        LogLossy,
        LogCut,
        LogQuoteCut,
        LogKeptAside,
        LogNotKeptAside,
        BakMovedAside,
        ListSavedAside,
        ListLost,
        NoExportDate,
        FileNotWritten,
        LineTooLong,
        LineNotSentByClient,
        LineNotSentByServer,
        SettingsNotSaved,
        ChooseID,
        AddressMissing,
        NameMissing,
        MisreadName,
        ServerShutDown,
        UsageError,
        FolderNotMade,
        FolderInUse,
        FolderNotLocked,
        LowPortNeedsRight,
        LogLong,
        BakSetAside,
        EntriesAdded,
        EntriesNotAdded,
        RunLinesNotKept,
        RunLinesLost,
        LogIsLink,
        ListBesideLink,
        BakLinkMovedAside,
        ExportElsewhere,
        SettingsNotKept,
        FolderUsedByOlder,
        FolderUsedOnHost,
        LockNotOpened,
        LockSetAside,
        LockInTheWay,
        LeftoverRemoved,
        LeftoverKept,
        JournalRecovered,
        JournalNotWritten,
        JournalKeptAside,
    };
    // What stands at a name in the program folder: the name itself, a link
    // as a link.
    enum class Standing { Nothing, File, Link, Folder, Fifo, Device, Other };
    // Why a port could not be taken.
    enum class PortReason { NotAPort, NoRightsBelow1024, NoRights, InUse, Other };

    // The port, and the system's words when the reason is another.
    static Notice portNotOpened(int port, PortReason reason, const QString &detail);
    // A client hears nothing of its server: the server's address and the
    // port sent to, the group's server and client ports as ranges, the
    // seconds waited.
    static Notice neverHeard(const QString &server, int port, const QString &serverPorts,
                             const QString &clientPorts, int seconds);
    static Notice fellSilent(const QString &server, int port, const QString &serverPorts,
                             const QString &clientPorts, int seconds);
    // The server said it went down, and has been silent since for `seconds`.
    static Notice serverClosed(const QString &server, int port, int seconds);
    static Notice serverNotFound(const QString &server, int port);
    static Notice strangerIgnored(const QString &address, int port);
    // What the save at the end does with a chatlog.txt the list holds only part of.
    enum class EarlierLog {
        KeptAsBak,    // kept as chatlog.bak, then replaced
        LeftAlone,    // left as it is; the list goes to a new file beside it
        NothingSaved, // left as it is; no new file can be made, so the list is not saved
        AddedToBak,   // it reads whole: what the list lacks of it is added to chatlog.bak
    };
    // The list holds only part of chatlog.txt; or none of it, when what
    // stands there is not a regular file.
    static Notice logNotWhole(EarlierLog earlier = EarlierLog::KeptAsBak, Standing standing = Standing::File);
    // chatlog.txt is a link: not read, left as it is.
    static Notice logIsLink(const QString &file, EarlierLog earlier);
    // The list went to `aside`, beside the link `file`.
    static Notice listSavedBesideLink(const QString &aside, const QString &file);
    // The link chatlog.bak (`bak`) was moved, as a link, to `movedTo`.
    static Notice bakLinkMovedAside(const QString &bak, const QString &movedTo);
    // The export's own name (`wanted`) holds what may not be written
    // through, so the list went to `at`.
    static Notice exportElsewhere(const QString &wanted, Standing standing, const QString &at);
    // iplist.txt (`file`) is a link: read, never written.
    static Notice settingsNotKept(const QString &file);
    // An earlier run's list is in `file`, not in chatlog.txt.
    static Notice listElsewhere(const QString &file);
    // About chatlog.txt (`file`) and where it is kept (`keptAs`); `why` says
    // what the list lacks of it, `reason` why a file could not be read or kept.
    static Notice logUnreadable(const QString &file, const QString &reason, const QString &keptAs);
    // What the save will do with the file is `earlier`.
    static Notice logDamaged(const QString &file, qint64 read, const QString &keptAs,
                             EarlierLog earlier = EarlierLog::KeptAsBak);
    static Notice logLossy(const QString &file, qint64 lossy, const QString &keptAs,
                           EarlierLog earlier = EarlierLog::KeptAsBak);
    static Notice logCut(const QString &file, qint64 kept, qint64 read, const QString &keptAs,
                         EarlierLog earlier = EarlierLog::KeptAsBak);
    static Notice logQuoteCut(const QString &file, qint64 cut, const QString &keptAs,
                              EarlierLog earlier = EarlierLog::KeptAsBak);
    // Entries longer than the list holds, cut to their first `most` characters.
    static Notice logLong(const QString &file, qint64 entries, qint64 most, const QString &keptAs,
                          EarlierLog earlier = EarlierLog::KeptAsBak);
    static Notice logKeptAside(const QString &file, const QString &why, const QString &keptAs);
    static Notice logNotKeptAside(const QString &file, const QString &why, const QString &keptAs,
                                  const QString &reason);
    // chatlog.txt's backup (`bak`) holds entries found in no other file.
    static Notice bakMovedAside(const QString &bak, const QString &why, const QString &movedTo);
    // chatlog.bak (`bak`) does not read whole, for `why`: entries are not added after it.
    static Notice bakSetAside(const QString &bak, const QString &why, const QString &movedTo);
    // Entries found in no other file were added to `bak`: `fromLog` of
    // chatlog.txt that the list no longer holds, `fromRun` of this run's
    // lines that left the list.
    static Notice entriesAdded(const QString &bak, qint64 fromLog, qint64 fromRun);
    // They could not be, for `reason`; chatlog.txt (`file`) stays as it was.
    static Notice entriesNotAdded(const QString &bak, const QString &file, const QString &reason);
    // This run's lines that left the list passed what is kept of them: from
    // now on its oldest go. Told once a run.
    static Notice runLinesNotKept();
    // At the save: how many of this run's oldest lines were not kept.
    static Notice runLinesLost(qint64 lines);
    static Notice listSavedAside(const QString &aside, const QString &file);
    static Notice listLost(const QString &folder);
    static Notice noExportDate();
    static Notice fileNotWritten(const QString &file, const QString &reason);
    // The own line did not leave: its datagram's size and how far past the
    // largest it is; or the client's socket, or every socket of the server,
    // failed to send it.
    static Notice lineTooLong(qint64 bytes, qint64 over);
    static Notice lineNotSentByClient();
    static Notice lineNotSentByServer();
    static Notice settingsNotSaved(const QString &file, const QString &reason);
    static Notice chooseID();
    // Enter in the setup dialog with the address or the name left empty.
    static Notice addressMissing();
    static Notice nameMissing();
    static Notice misreadName();
    // A client's server sent "shutDOwn": the room ends.
    static Notice serverShutDown();
    // A command line the program does not understand, as the parser says.
    static Notice usageError(const QString &text);
    static Notice folderNotMade(const QString &folder);
    // Another copy of the program runs with this folder, holding `lock`:
    // process `pid` of `user`, as far as the lock tells (0 and empty when
    // not). `example` is a command that starts one with a folder of its own.
    static Notice folderInUse(const QString &folder, const QString &lock, qint64 pid, const QString &user,
                              const QString &example);
    // No lock could be made in the folder, for `reason`.
    static Notice folderNotLocked(const QString &folder, const QString &reason);
    // A port the chosen group gives this participant needs a right the
    // program lacks here: the port, the first port anyone may open, the first
    // group whose ports all are such (-1: none), and the program to give the
    // right to.
    static Notice lowPortNeedsRight(int port, int firstOrdinary, int firstFreeGroup, const QString &program);

    // The program's name as a window shows it, for a box of no window of its own.
    static QString programTitle();

    // The lock of an older version, whose process `pid` still runs here.
    static Notice folderUsedByOlder(const QString &folder, const QString &lock, qint64 pid, const QString &example);
    // The lock names another machine, `host` (a shared folder).
    static Notice folderUsedOnHost(const QString &folder, const QString &lock, const QString &host,
                                   const QString &example);
    // A lock of the user `owner` that this user may not open.
    static Notice lockNotOpened(const QString &folder, const QString &lock, const QString &owner,
                                const QString &example);
    // What stood at the lock's name, not a regular file, went to `to`.
    static Notice lockSetAside(const QString &lock, Standing standing, const QString &to);
    // ... or could not be moved, for `reason`: the run goes on without a lock.
    static Notice lockInTheWay(const QString &folder, const QString &lock, Standing standing, const QString &reason);
    // A temporary file left by a write that never ended: removed, its
    // entries all being in other files, or kept as `keptAs`.
    static Notice leftoverRemoved(const QString &temporary);
    static Notice leftoverKept(const QString &temporary, const QString &keptAs);
    // What stands at a name, in the English words and in the window's.
    static QString standingInWords(Standing standing);
    static QString standingInWindowWords(Standing standing);

    // A run that did not end by its close left `entries` lines in the
    // journal, now back in the list and saved in chatlog.txt.
    static Notice journalRecovered(qint64 entries);
    // The journal (`file`) cannot be written, for `reason`: until it can,
    // the lines that join the list are in no file before the close.
    static Notice journalNotWritten(const QString &file, const QString &reason);
    // A journal of another chatlog.txt holds entries found in no other file.
    static Notice journalKeptAside(const QString &file, const QString &keptAs);

    Notice() = default;

    Kind kind() const { return kind_; }

    // For the window; empty for one told on standard error alone.
    QString windowText() const;
    // For standard error; empty for one shown in the window alone.
    QString logText() const;
    // Writes the English text as a warning, where there is one.
    void log() const;

    friend bool operator==(const Notice &, const Notice &) = default;

private:
    explicit Notice(Kind kind) : kind_(kind) {}
    // A chatlog.txt notice: the file, where it is kept and what the next save does.
    Notice(Kind kind, const QString &file, const QString &keptAs, EarlierLog earlier = EarlierLog::KeptAsBak)
        : kind_(kind), earlier_(earlier), file_(file), keptAs_(keptAs)
    {
    }
    // A notice of a server's silence, with all that it names.
    static Notice ofSilence(Kind kind, const QString &server, int port, const QString &serverPorts,
                            const QString &clientPorts, int seconds);

    // The words of a server's silence, its address, port, ranges and seconds filled in.
    QString silence(const QString &pattern) const;
    // What the next save does with chatlog.txt, in the English words.
    QString fateOfLog(const QString &subject) const;

    // Each kind fills the fields its words take and leaves the others empty.
    Kind kind_ = Kind::None;
    PortReason portReason_ = PortReason::Other;
    EarlierLog earlier_ = EarlierLog::KeptAsBak;
    Standing standing_ = Standing::File; // what stands at the name told of
    int port_ = 0;
    int seconds_ = 0;      // of a server's silence
    int group_ = -1;       // the first port group of ordinary ports, if any
    int firstOrdinary_ = 0; // the first port an ordinary program may open
    qint64 entries_ = 0;   // of chatlog.txt: read before the damage, lossy, kept or cut
    qint64 outOf_ = 0;     // the entries read, of which entries_ were kept
    qint64 bytes_ = 0;     // of the own line's datagram
    qint64 over_ = 0;      // bytes past the largest datagram
    qint64 characters_ = 0; // the most an entry of the list keeps
    qint64 runLines_ = 0;  // this run's lines that left the list
    QString address_;      // of a server, or of a stranger's datagram
    QString serverPorts_;  // the group's ports as ranges, as a firewall takes them
    QString clientPorts_;
    QString file_;         // the file or folder told of
    QString keptAs_;       // where that file is or would be kept, or chatlog.bak moved to
    QString listAt_;       // where the list went instead of chatlog.txt
    QString why_;          // what the list lacks of the file
    QString reason_;       // the system's (or the parser's) words for a failure
    QString lock_;         // the folder's lock file
    QString who_;          // the user or host named by a lock
    QString example_;      // a command that starts a second copy rightly
    qint64 pid_ = 0;       // the process named by a lock
};

QDebug operator<<(QDebug debug, const Notice &notice);

Q_DECLARE_METATYPE(Notice)

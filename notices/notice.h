#pragma once

#include <QMetaType>
#include <QString>

#include <utility>

class QDebug;

// Something the program tells its user, as a value. Its words are made in
// one place (notice.cpp): in the interface's Japanese for the window, in
// English for standard error. Some are told in one of the two alone.
class Notice
{
public:
    enum class Kind {
        None, // nothing to tell
        PortNotOpened,
        NeverHeard,
        FellSilent,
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
        MisreadName,
        UsageError,
        FolderNotMade,
        FolderInUse,
        FolderNotLocked,
    };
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
    static Notice serverNotFound(const QString &server, int port);
    static Notice strangerIgnored(const QString &address, int port);
    // What the save at the end does with a chatlog.txt the list holds only part of.
    enum class EarlierLog {
        KeptAsBak,    // kept as chatlog.bak, then replaced
        LeftAlone,    // left as it is; the list goes to a new file beside it
        NothingSaved, // left as it is; no new file can be made, so the list is not saved
    };
    // The list holds only part of chatlog.txt.
    static Notice logNotWhole(EarlierLog earlier = EarlierLog::KeptAsBak);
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
    static Notice logKeptAside(const QString &file, const QString &why, const QString &keptAs);
    static Notice logNotKeptAside(const QString &file, const QString &why, const QString &keptAs,
                                  const QString &reason);
    // chatlog.txt's backup (`bak`) holds entries found in no other file.
    static Notice bakMovedAside(const QString &bak, const QString &why, const QString &movedTo);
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
    static Notice misreadName();
    // A command line the program does not understand, as the parser says.
    static Notice usageError(const QString &text);
    static Notice folderNotMade(const QString &folder);
    // Another copy of the program runs with this folder.
    static Notice folderInUse(const QString &folder);
    // No lock could be made in the folder, for `reason`.
    static Notice folderNotLocked(const QString &folder, const QString &reason);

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
    // What each kind's words take: up to four texts (an address, a file,
    // the system's words), two numbers and the reason of a port.
    explicit Notice(Kind kind, QString a = {}, QString b = {}, QString c = {}, qint64 number = 0, qint64 other = 0,
                    PortReason reason = PortReason::Other, QString d = {})
        : kind_(kind), reason_(reason), number_(number), other_(other), a_(std::move(a)), b_(std::move(b)),
          c_(std::move(c)), d_(std::move(d))
    {
    }

    // The words of a server's silence, its address, port, ranges and seconds filled in.
    QString silence(const QString &pattern) const;
    Notice &withEarlier(EarlierLog earlier)
    {
        earlier_ = earlier;
        return *this;
    }
    // What the next save does with chatlog.txt, in the English words.
    QString fateOfLog(const QString &subject) const;

    Kind kind_ = Kind::None;
    PortReason reason_ = PortReason::Other;
    EarlierLog earlier_ = EarlierLog::KeptAsBak;
    qint64 number_ = 0;
    qint64 other_ = 0;
    QString a_;
    QString b_;
    QString c_;
    QString d_;
};

QDebug operator<<(QDebug debug, const Notice &notice);

Q_DECLARE_METATYPE(Notice)

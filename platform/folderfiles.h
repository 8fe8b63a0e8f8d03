#pragma once

#include "notices/notice.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFile;

// Where a folder lets no temporary file be made, a file can still be
// rewritten where it stands; whether that may happen is the writer's choice.
enum class InPlace { Refused, Allowed };

// The program folder, held open: links on the way to it are followed once,
// when it is opened (the folder itself may be a link), and never a name
// inside it. What the program writes there is made or replaced as a regular
// file of the folder itself (folderfiles_*.cpp, one picked by the build).
class ProgramFolder
{
public:
    using Standing = Notice::Standing;
    // What stands at a name: the name itself, a link as a link.
    struct Entry
    {
        Standing standing = Standing::Nothing;
        qint64 size = 0;
        qint64 links = 0; // the names of a regular file
        QDateTime modified;
        QString owner; // the owner's user name, where the system tells
    };

    explicit ProgramFolder(const QString &path);
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder &) = delete;
    ProgramFolder &operator=(const ProgramFolder &) = delete;

    bool isOpen() const;
    // Why it could not be opened.
    QString errorString() const { return error_; }
    QString filePath(const QString &name) const;

    Entry entry(const QString &name) const;
    // Whether this user may make a new file here.
    bool takesNewFiles() const;
    // Every name in the folder, whatever stands there.
    QStringList names() const;
    // `name` while nothing stands there, else the first of "stem-2.ext",
    // "stem-3.ext" and on that is free.
    QString freshName(const QString &name) const;

    // Moves what stands at `from` (a link as a link) to `to`, never over
    // anything; the new name is on the disk when it returns.
    bool rename(const QString &from, const QString &to, QString *error = nullptr);
    // Removes the name, a regular file's or a link's, never a folder's.
    bool remove(const QString &name, QString *error = nullptr);
    // A regular file of the folder, open for reading; null with the reason
    // for anything else.
    std::unique_ptr<QFile> openToRead(const QString &name, QString *error = nullptr) const;

    // The program's own temporaries are ".<name>.vorlet-XXXXXX"; `name` is
    // the file the temporary was to become.
    static bool isTemporary(const QString &temporary, QString *name = nullptr);
    static QString temporaryName(const QString &name);

    struct Native; // the system's handle of the folder
    Native &native() const { return *native_; }

private:
    std::unique_ptr<Native> native_;
    QString path_;
    QString error_;
};

// Writes one regular file of the folder whole: into a temporary of the
// program's own that takes the name at commit(), so that the earlier file
// stays as it was on any failure. Where the folder takes no new file and
// InPlace allows it, over the file itself once the room for its new length
// is reserved: a file that cannot have it is left exactly as it was. Never
// over anything but a regular file, never through a link, and never in
// place over a file of more than one name (a hard link).
class FolderFileWriter
{
public:
    FolderFileWriter(ProgramFolder &folder, QString name, InPlace inPlace);
    ~FolderFileWriter();
    FolderFileWriter(const FolderFileWriter &) = delete;
    FolderFileWriter &operator=(const FolderFileWriter &) = delete;

    // Makes the temporary, or finds that the file may be written in place.
    bool open();
    // The whole new length, where it is known before the writes: in place,
    // the room is reserved here, else at the first write for its bytes.
    bool reserve(qint64 bytes);
    bool write(QByteArrayView bytes);
    // Puts the file in place, on the disk when it returns; false with the
    // reason when any step failed.
    bool commit();
    // Leaves the earlier file as it was (unless written in place in part),
    // and no temporary behind.
    void cancel();

    bool inPlace() const;
    QString errorString() const { return error_; }

    struct Native;

private:
    bool fail(const QString &why);

    ProgramFolder &folder_;
    QString name_;
    InPlace allowed_;
    std::unique_ptr<Native> native_;
    qint64 reserved_ = 0;
    qint64 written_ = 0;
    qint64 wanted_ = 0;
    bool failed_ = false;
    QString error_;
};

// Adds the bytes at the end of a regular file of the folder of one name,
// made when missing, never through a link; the room is reserved first, and
// the bytes are on the disk when it returns.
bool appendToFile(ProgramFolder &folder, const QString &name, QByteArrayView bytes, QString *error = nullptr);

// A kernel lock on a regular file of the folder, held while it lives and
// let go by the system however the process ends. What the file holds is
// only words for a message; the lock itself is the system's.
class FolderLockFile
{
public:
    enum class Outcome {
        Held,          // this process holds it, and the file holds `text`
        HeldElsewhere, // another process holds it
        Refused,       // nobody holds it, but what it held is to be honoured
        NotMade,       // none there, and none can be made (or the system keeps no locks here)
        NotOpened,     // a file this user may not open
        InTheWay,      // something that is not a regular file stands there and cannot be set aside
    };
    struct Result
    {
        Outcome outcome = Outcome::NotMade;
        QByteArray found;        // what the file held (at most MostRead bytes)
        Notice::Standing standing = Notice::Standing::Nothing; // what stood there, when not a regular file
        QString setAsideAs;      // where it went
        QString owner;           // of a file not opened
        QString error;           // the system's words
    };
    static constexpr qint64 MostRead = 4096;

    // Never waits and never reads more than MostRead. Whatever is not a
    // regular file is set aside as `asideName` (or a numbered one beside
    // it) and replaced. `mayTake` sees what the file held once the lock is
    // this process's, and says whether this copy may run.
    static std::unique_ptr<FolderLockFile> take(ProgramFolder &folder, const QString &name, const QString &asideName,
                                                QByteArrayView text,
                                                const std::function<bool(QByteArrayView)> &mayTake, Result &result);
    ~FolderLockFile();
    FolderLockFile(const FolderLockFile &) = delete;
    FolderLockFile &operator=(const FolderLockFile &) = delete;

    struct Native;

private:
    explicit FolderLockFile(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native_;
};

// Whether the process `pid` runs on this machine, under the program name
// `program` where the system tells a process's name without its executable.
bool processRuns(qint64 pid, const QString &program);
// The user this process runs as.
QString currentUserName();

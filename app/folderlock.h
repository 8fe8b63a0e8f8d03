#pragma once

#include "notices/notice.h"
#include "platform/folderfiles.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The program folder held by one copy of the program at a time, so that two
// copies never save their files over each other's: a kernel lock on
// vorlet.lock, held while the copy runs and let go by the system however it
// ends. The words in the file only tell a second copy who holds it.
struct FolderLock
{
    enum class State {
        Held,        // this copy has the folder
        HeldByOther, // another copy has it, or may have: this one must end
        NotMade,     // no lock can be had here: the run goes on without it
    };
    State state = State::NotMade;
    std::unique_ptr<FolderLockFile> lock; // while held
    Notice notice;                        // what to tell: why not held, or what was set aside
};

// The lock file's name in the program folder, and the name that whatever
// stood there, not a regular file, moves to.
inline constexpr char16_t FolderLockName[] = u"vorlet.lock";
inline constexpr char16_t FolderLockAsideName[] = u"vorlet-aside.lock";

// The words of a lock: the lines an older version's lock file has (process
// id, program, host, machine, boot), so that an older version honours this
// one, then the user, which older versions never wrote.
struct LockWords
{
    qint64 pid = 0;
    QString program;
    QString host;
    QByteArray machine;
    QByteArray boot;
    QString user;
    bool older = false; // written by an older version, which held no kernel lock the program can rely on

    static LockWords ofThisProcess();
    QByteArray text() const;
    // Nothing (pid 0) for what no lock ever held: empty, garbage, a cut file.
    static LockWords read(QByteArrayView text);
};

// Needs the application object: its name goes into the lock.
FolderLock lockFolder(const QString &folder);

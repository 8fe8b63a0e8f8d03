#pragma once

#include "notices/notice.h"

#include <QLockFile>
#include <QString>

#include <memory>

// The program folder held by one copy of the program at a time, so that two
// copies never save their files over each other's. The lock of a copy that
// ended without letting go is taken over.
struct FolderLock
{
    enum class State {
        Held,        // this copy has the folder
        HeldByOther, // another copy that runs has it: this one must end
        NotMade,     // the folder allows no new file: the run goes on without the lock
    };
    State state = State::NotMade;
    std::unique_ptr<QLockFile> lock; // while held
    Notice notice;                   // what to tell, when not held
};

// The lock file's name in the program folder.
inline constexpr char16_t FolderLockName[] = u"vorlet.lock";

// Needs the application object: its name goes into the lock, so that a
// process that took the number of a crashed copy does not hold the folder.
FolderLock lockFolder(const QString &folder);

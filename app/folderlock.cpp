/*
 * Makes one attempt at a lock file in the folder and returns either the held lock, which is let go
 * when the returned value is destroyed, or a notice saying why there is none.
 */
#include "app/folderlock.h"

#include <QDir>

FolderLock lockFolder(const QString &folder)
{
    FolderLock result;
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(QString::fromUtf16(FolderLockName)));
    // Stale only when its copy no longer runs: a copy runs for hours without
    // touching its lock.
    lock->setStaleLockTime(0);
    // A timeout of 0 tries once without waiting, so a second copy learns at once.
    if (lock->tryLock(0)) {
        result.state = FolderLock::State::Held;
        result.lock = std::move(lock);
        return result;
    }
    // Another process holds the lock; any other error falls through to NotMade.
    if (lock->error() == QLockFile::LockFailedError) {
        result.state = FolderLock::State::HeldByOther;
        result.notice = Notice::folderInUse(folder);
        return result;
    }
    result.state = FolderLock::State::NotMade;
    result.notice = Notice::folderNotLocked(folder, lock->error() == QLockFile::PermissionError
                                                        ? QStringLiteral("permission denied")
                                                        : QStringLiteral("the lock file could not be made"));
    return result;
}

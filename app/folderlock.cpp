/*
 * Takes the program folder for this copy, or works out the notice that says why it could not.
 * lockFolder gives FolderLockFile::take the words of this process and a callback that judges the
 * words already in the file, then turns the outcome into one of the three states. LockWords::text
 * and LockWords::read share one order of lines, so a change to either has to be made in both.
 */
#include "app/folderlock.h"

#include "platform/programplace.h"

#include <QCoreApplication>
#include <QSysInfo>

using namespace Qt::StringLiterals;

LockWords LockWords::ofThisProcess()
{
    LockWords words;
    words.pid = QCoreApplication::applicationPid();
    words.program = QCoreApplication::applicationName();
    words.host = QSysInfo::machineHostName();
    words.machine = QSysInfo::machineUniqueId();
    words.boot = QSysInfo::bootUniqueId();
    words.user = currentUserName();
    return words;
}

// The last newline counts: six ended lines split into seven parts, the last one empty, and read()
// takes fewer than seven for an older version's.
QByteArray LockWords::text() const
{
    return QByteArray::number(pid) + '\n' + program.toUtf8() + '\n' + host.toUtf8() + '\n' + machine + '\n' + boot
        + '\n' + user.toUtf8() + '\n';
}

LockWords LockWords::read(QByteArrayView text)
{
    LockWords words;
    const QList<QByteArray> lines = QByteArray(text.data(), text.size()).split('\n');
    if (lines.size() < 3)
        return words;
    bool number = false;
    // "12x", "0" and "-5" all end here with the default words, whose pid of 0 lockFolder takes as
    // nobody's lock.
    const qint64 pid = lines[0].toLongLong(&number);
    if (!number || pid <= 0)
        return words;
    words.pid = pid;
    words.program = QString::fromUtf8(lines[1]);
    words.host = QString::fromUtf8(lines[2]);
    // Unlike the indexing above, value() gives an empty array for a line that is not there, so a
    // file of only three lines reads with no machine, boot or user.
    words.machine = lines.value(3);
    words.boot = lines.value(4);
    words.user = QString::fromUtf8(lines.value(5));
    // Ours ends its sixth line, the user's; an older one has at most five.
    words.older = lines.size() < 7;
    return words;
}

FolderLock lockFolder(const QString &folder)
{
    FolderLock result;
    ProgramFolder place(folder);
    const QString name = QString::fromUtf16(FolderLockName);
    const QString path = place.filePath(name);
    const LockWords self = LockWords::ofThisProcess();
    const QString example = secondFolderExample();

    LockWords honoured;
    // Decides from the words alone whether the lock may be taken; on a refusal they stay in
    // `honoured` for the notice below.
    const auto mayTake = [&](QByteArrayView found) {
        const LockWords words = LockWords::read(found);
        if (words.pid <= 0)
            return true;
        // A shared folder: whether that copy still runs, no lock here can tell.
        if (!words.host.isEmpty() && words.host != self.host) {
            honoured = words;
            return false;
        }
        // An older version's copy held no lock this one sees: its process is asked.
        if (words.older && words.pid != self.pid && (words.boot.isEmpty() || words.boot == self.boot)
            && processRuns(words.pid, words.program)) {
            // The boot must match, or be unknown, before the process is asked: after a restart the
            // same pid may belong to something else.
            honoured = words;
            return false;
        }
        // What is left is this host's: words of this version, or of an older copy that no longer
        // runs, do not block by themselves.
        return true;
    };
    FolderLockFile::Result found;
    result.lock = FolderLockFile::take(place, name, QString::fromUtf16(FolderLockAsideName), self.text(), mayTake,
                                       found);
    const QString asideAs = found.setAsideAs.isEmpty() ? QString() : place.filePath(found.setAsideAs);
    switch (found.outcome) {
    case FolderLockFile::Outcome::Held:
        result.state = FolderLock::State::Held;
        // A folder that is held can still carry a notice, when something had to be moved out of
        // the lock's place.
        if (!asideAs.isEmpty())
            result.notice = Notice::lockSetAside(path, found.standing, asideAs);
        break;
    case FolderLockFile::Outcome::HeldElsewhere: {
        const LockWords holder = LockWords::read(found.found);
        result.state = FolderLock::State::HeldByOther;
        result.notice = Notice::folderInUse(folder, path, holder.pid, holder.user, example);
        break;
    }
    case FolderLockFile::Outcome::Refused:
        result.state = FolderLock::State::HeldByOther;
        result.notice = honoured.host != self.host ? Notice::folderUsedOnHost(folder, path, honoured.host, example)
                                                   : Notice::folderUsedByOlder(folder, path, honoured.pid, example);
        break;
    case FolderLockFile::Outcome::NotOpened:
        // Not being able to look counts as held, so main() ends rather than risk two copies saving
        // here.
        result.state = FolderLock::State::HeldByOther;
        result.notice = Notice::lockNotOpened(folder, path, found.owner, example);
        break;
    case FolderLockFile::Outcome::InTheWay:
        result.state = FolderLock::State::NotMade;
        result.notice = Notice::lockInTheWay(folder, path, found.standing, found.error);
        break;
    case FolderLockFile::Outcome::NotMade:
        // main() goes on in this state, but leaves the leftovers of killed writes alone.
        result.state = FolderLock::State::NotMade;
        result.notice = Notice::folderNotLocked(folder, found.error.isEmpty() ? u"the lock file could not be made"_s
                                                                              : found.error);
        break;
    }
    return result;
}

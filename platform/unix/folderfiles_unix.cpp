/*
 * Reads, replaces, appends to and locks files in one folder, reached through a descriptor opened
 * once, so the names go on meaning that folder even if its path is moved. ProgramFolder owns the
 * descriptor; the writer borrows it and must not outlive the folder. A writer goes through open,
 * write and commit: it fills a nameless or temporary file and then puts it at the name, or writes
 * the earlier file itself where the folder takes no new one. Other processes may change the folder
 * between two calls, so names are looked at without following links and existing files are checked
 * again once open.
 */
#include "platform/folderfiles.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Standing = Notice::Standing;

struct ProgramFolder::Native
{
    int fd = -1;
};

// One way of writing is in use at a time: a file with no name, one under a temporary name, or the
// earlier file in place. Only what `temporary` names is ever unlinked by cancel().
struct FolderFileWriter::Native
{
    int fd = -1;
    QByteArray temporary; // the temporary's name while it has one
    bool anonymous = false; // a file of no name yet (O_TMPFILE)
    bool inPlace = false;
    // The length to go back to if reserving room has grown the file; set only when writing in
    // place.
    qint64 earlierSize = 0;
};

struct FolderLockFile::Native
{
    int fd = -1;
};

namespace {

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// For calls that return -1 and set errno. One that returns its error number, as posix_fallocate
// does, must not go through here.
int retried(auto call)
{
    int result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

// Wants the mode from a look that follows no link; otherwise Link can never come out.
Standing standingOf(mode_t mode)
{
    if (S_ISREG(mode))
        return Standing::File;
    if (S_ISLNK(mode))
        return Standing::Link;
    if (S_ISDIR(mode))
        return Standing::Folder;
    if (S_ISFIFO(mode))
        return Standing::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return Standing::Device;
    return Standing::Other;
}

// The number stands in where the user has no entry, or one too long for the buffer.
QString userOf(uid_t uid)
{
    passwd entry{};
    passwd *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// Writes all of the bytes at `offset`; false with errno set when the system
// took fewer (a full disk, a file size limit).
bool writeAllAt(int fd, const char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A count of zero sets no errno, yet callers put errno into words, so it is given one
            // here.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        // The system may take only part: of 10 bytes for offset 100, 4 taken leaves 6 for offset
        // 104.
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

// At most `most` bytes from the start, never waiting.
QByteArray readStart(int fd, qint64 most)
{
    // A failed read ends the loop as the end of the file does, so the result is whatever was got
    // until then, possibly nothing.
    QByteArray out(most, Qt::Uninitialized);
    qint64 got = 0;
    while (got < most) {
        const ssize_t n = pread(fd, out.data() + got, size_t(most - got), off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    out.truncate(got);
    return out;
}

// Room for `bytes` from the start of the file, its length unchanged where
// the file system can; where it can only grow the file, grown and cut back
// to `earlierSize` on failure. A length the file may not have (the file
// size limit) is refused before anything is asked of the disk.
int reserveRoom(int fd, qint64 bytes, qint64 earlierSize)
{
    // Nothing to reserve, and fallocate refuses a length of 0.
    if (bytes <= 0)
        return 0;
    rlimit limit{};
    // Writing past this limit raises SIGXFSZ, which by default ends the process instead of just
    // returning an error.
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && rlim_t(bytes) > limit.rlim_cur)
        return EFBIG;
#ifdef FALLOC_FL_KEEP_SIZE
    if (retried([&] { return fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes)); }) == 0)
        return 0;
    // These two errors say that the call is not to be had here, so the other way is tried.
    // Anything else, such as a full disk, is the answer itself.
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
#endif
    // Returns its error instead of setting errno. It lengthens a file shorter than `bytes`, so a
    // failure midway can leave the file longer than before.
    const int error = posix_fallocate(fd, 0, off_t(bytes));
    if (error == 0)
        return 0;
    struct stat now{};
    if (fstat(fd, &now) == 0 && now.st_size != earlierSize)
        retried([&] { return ftruncate(fd, off_t(earlierSize)); });
    return error;
}

// A link of the nameless file `fd` at `name` in `folder`; never over a name.
bool linkNameless(int fd, int folder, const QByteArray &name)
{
#ifdef AT_EMPTY_PATH
    // The empty path means the descriptor itself. The system may ask a privilege for this, which
    // the way through /proc below does not need.
    if (linkat(fd, "", folder, name.constData(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno == EEXIST)
        return false;
#endif
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    // The entry in /proc is a link to the open file; without AT_SYMLINK_FOLLOW the call would aim
    // at that link instead.
    return linkat(AT_FDCWD, self, folder, name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

// Returns 0 or the error number, never -1. With renameat2, refusing a taken name and renaming are
// one step; EINVAL or ENOSYS means the file system or kernel lacks it, and then a look goes before
// a plain rename.
int renameNoReplace(int folder, const char *from, const char *to)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    struct stat there{};
    if (fstatat(folder, to, &there, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

// A name made, moved or removed is a change to the folder, which syncing the file does not cover.
// The result is ignored, as the change itself has already been made.
void syncFolder(int folder)
{
    fsync(folder);
}

} // namespace

ProgramFolder::ProgramFolder(const QString &path) : native_(std::make_unique<Native>()), path_(path)
{
    // Without O_DIRECTORY a plain file would open here too, and only the later calls relative to
    // it would fail.
    native_->fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (native_->fd < 0)
        error_ = u"the folder %1 could not be opened: %2"_s.arg(path, systemWords(errno));
}

ProgramFolder::~ProgramFolder()
{
    if (native_->fd >= 0)
        ::close(native_->fd);
}

bool ProgramFolder::isOpen() const
{
    return native_->fd >= 0;
}

QString ProgramFolder::filePath(const QString &name) const
{
    return path_.endsWith(u'/') ? path_ + name : path_ + u'/' + name;
}

// A default Entry answers both for a closed folder and for a look that failed for whatever reason.
// A link is described as itself, not as what it leads to.
ProgramFolder::Entry ProgramFolder::entry(const QString &name) const
{
    Entry out;
    struct stat st{};
    if (!isOpen() || fstatat(native_->fd, encoded(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return out;
    out.standing = standingOf(st.st_mode);
    out.size = st.st_size;
    out.links = qint64(st.st_nlink);
    // Nanoseconds are cut, not rounded, to milliseconds: 345678901 gives 345.
    out.modified = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).addMSecs(st.st_mtim.tv_nsec / 1000000);
    out.owner = userOf(st.st_uid);
    return out;
}

bool ProgramFolder::takesNewFiles() const
{
    // Making a file needs the right to write and to search the folder. AT_EACCESS asks for the
    // effective user, for whom the files would be made, where the plain check would take the real
    // one.
    return isOpen() && faccessat(native_->fd, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

QStringList ProgramFolder::names() const
{
    QStringList out;
    if (!isOpen())
        return out;
    // A descriptor of its own: the folder's stays where it is.
    const int fd = openat(native_->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return out;
    // On success the stream owns `fd` and closedir closes it; only after a failure is it still to
    // be closed by hand.
    DIR *dir = fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return out;
    }
    while (const dirent *item = readdir(dir)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
            continue;
        out << QFile::decodeName(item->d_name);
    }
    closedir(dir);
    // readdir promises no order.
    out.sort();
    return out;
}

bool ProgramFolder::rename(const QString &from, const QString &to, QString *error)
{
    const int failed = isOpen() ? renameNoReplace(native_->fd, encoded(from).constData(), encoded(to).constData())
                                : EBADF;
    if (failed != 0) {
        if (error)
            *error = systemWords(failed);
        return false;
    }
    syncFolder(native_->fd);
    return true;
}

// Takes away the name itself, so a link goes and its target stays. Without AT_REMOVEDIR a folder
// is refused.
bool ProgramFolder::remove(const QString &name, QString *error)
{
    if (!isOpen() || unlinkat(native_->fd, encoded(name).constData(), 0) != 0) {
        if (error)
            *error = systemWords(isOpen() ? errno : EBADF);
        return false;
    }
    syncFolder(native_->fd);
    return true;
}

std::unique_ptr<QFile> ProgramFolder::openToRead(const QString &name, QString *error) const
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!isOpen())
        return fail(error_);
    const Entry found = entry(name);
    if (found.standing == Standing::Nothing)
        return fail(systemWords(ENOENT));
    // Not even opened when it is not a file: a FIFO would wait, a device might act.
    if (found.standing != Standing::File)
        return fail(u"it is %1"_s.arg(Notice::standingInWords(found.standing)));
    // The name may stand for something else since the look: O_NOFOLLOW refuses a link, O_NONBLOCK
    // keeps a FIFO from waiting, and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = openat(native_->fd, encoded(name).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(systemWords(errno));
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(u"it is not a regular file"_s);
    }
    // O_NONBLOCK was wanted for the open alone.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    // Once this succeeds the QFile closes the descriptor; until then it is closed here.
    if (!file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file->errorString());
    }
    return file;
}

FolderFileWriter::FolderFileWriter(ProgramFolder &folder, QString name, InPlace inPlace)
    : folder_(folder), name_(std::move(name)), allowed_(inPlace)
{
}

// A writer dropped before commit() leaves no temporary behind; bytes already written in place
// stay.
FolderFileWriter::~FolderFileWriter()
{
    cancel();
}

bool FolderFileWriter::inPlace() const
{
    return native_ && native_->inPlace;
}

bool FolderFileWriter::open()
{
    // A second open() starts afresh: the temporary and the descriptor of the last attempt go
    // first.
    cancel();
    native_ = std::make_unique<Native>();
    failed_ = false;
    error_.clear();
    reserved_ = written_ = wanted_ = 0;
    if (!folder_.isOpen())
        return fail(folder_.errorString());
    const int dir = folder_.native().fd;
    const QByteArray name = encoded(name_);
    struct stat earlier{};
    const bool replacing = fstatat(dir, name.constData(), &earlier, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing && !S_ISREG(earlier.st_mode))
        return fail(u"it is %1, which the program neither replaces nor writes through"_s.arg(
            Notice::standingInWords(standingOf(earlier.st_mode))));
    // The permission bits with the set-id and sticky ones. The temporary is made with 0666 less
    // the umask, and that is what a new file keeps; `mode` is set only on a replacement.
    const mode_t mode = replacing ? (earlier.st_mode & 07777) : 0666;

    int fd = -1;
    int why = 0;
#ifdef O_TMPFILE
    // A file of no name until it is whole: a kill while it is written leaves nothing.
    if (faccessat(AT_FDCWD, "/proc/self/fd", X_OK, 0) == 0) {
        // Tried only with /proc within reach, since linkNameless() may need it to name the file at
        // commit.
        fd = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        why = errno;
        native_->anonymous = fd >= 0;
    }
#endif
    // These three errors say that the folder takes no new file, so a named one would fail as well.
    // Any other, or no attempt at all, leaves a named temporary worth trying.
    if (fd < 0 && why != EACCES && why != EPERM && why != EROFS) {
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            native_->temporary = encoded(ProgramFolder::temporaryName(name_));
            // O_EXCL makes a new file or fails, so an existing one is never written over; EEXIST
            // asks for another name, up to 100 times.
            fd = openat(dir, native_->temporary.constData(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666);
            why = errno;
            if (fd < 0 && why != EEXIST)
                break;
        }
        if (fd < 0)
            native_->temporary.clear();
    }
    if (fd >= 0) {
        native_->fd = fd;
        // As the earlier file was, where the system lets this user say so.
        if (replacing)
            fchmod(fd, mode);
        return true;
    }
    // Writing in place is the last resort: the caller allows it, there is a file to write, and the
    // folder refused a new one for want of rights. A full disk, for one, ends here with the
    // earlier file untouched.
    if (allowed_ == InPlace::Refused || !replacing || (why != EACCES && why != EPERM && why != EROFS))
        return fail(u"no new file can be made in the folder: %1"_s.arg(systemWords(why)));

    // The bytes would change under the other names too, where a replacement leaves those as they
    // were.
    if (earlier.st_nlink > 1)
        return fail(u"no new file can be made in the folder, and the file has %1 names (hard links): one of "
                    u"more than one name is never written in place"_s.arg(qulonglong(earlier.st_nlink)));
    // Opened without O_TRUNC, so the earlier bytes stay until there is room for the new ones.
    fd = openat(dir, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(systemWords(errno));
    struct stat opened{};
    // Inode and device together identify a file; if either differs from the look above, the name
    // has passed to another one.
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != earlier.st_ino
        || opened.st_dev != earlier.st_dev || opened.st_nlink > 1) {
        ::close(fd);
        return fail(u"the file changed while it was opened"_s);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    native_->fd = fd;
    native_->inPlace = true;
    // Taken from the open file, as the length may have changed since the look by name.
    native_->earlierSize = opened.st_size;
    return true;
}

// Only writing in place needs room beforehand: a replacement that runs out of disk leaves the
// earlier file whole. Called with the full length before the first write, it settles the matter
// while the file is still untouched.
bool FolderFileWriter::reserve(qint64 bytes)
{
    if (failed_ || !native_ || native_->fd < 0)
        return fail(u"the file was not opened"_s);
    if (!native_->inPlace || bytes <= reserved_)
        return true;
    const int error = reserveRoom(native_->fd, bytes, native_->earlierSize);
    // With the descriptor given up, later writes and the commit are refused until open() is called
    // again.
    if (error != 0) {
        ::close(std::exchange(native_->fd, -1));
        return fail(u"there is no room for its new length, %1 bytes (%2); it is left exactly as it was"_s.arg(
            QString::number(bytes), systemWords(error)));
    }
    reserved_ = bytes;
    return true;
}

bool FolderFileWriter::write(QByteArrayView bytes)
{
    if (failed_ || !native_ || native_->fd < 0)
        return fail(error_.isEmpty() ? u"the file was not opened"_s : error_);
    // Asks for the total, not the piece: after 100 bytes, 20 more ask for 120. Where reserve() has
    // already covered that, nothing happens.
    if (native_->inPlace && !reserve(written_ + bytes.size()))
        return false;
    // `wanted_` grows before the attempt and `written_` only after a whole piece: if 50 bytes fail
    // after 100, the message says 100 of 150.
    wanted_ += bytes.size();
    if (writeAllAt(native_->fd, bytes.data(), bytes.size(), written_)) {
        written_ += bytes.size();
        return true;
    }
    // Kept now, because close() may change errno.
    const int error = errno;
    if (native_->inPlace) {
        ::close(std::exchange(native_->fd, -1));
        return fail(u"written in place only in part, %1 of %2 bytes, the earlier bytes after them: %3"_s.arg(
            QString::number(written_), QString::number(wanted_), systemWords(error)));
    }
    return fail(systemWords(error));
}

bool FolderFileWriter::commit()
{
    if (failed_ || !native_ || native_->fd < 0)
        return fail(error_.isEmpty() ? u"the file was not opened"_s : error_);
    const int fd = native_->fd;
    const int dir = folder_.native().fd;
    if (native_->inPlace) {
        // Cut to length only once everything is written, and on the disk before and after.
        const bool done = fdatasync(fd) == 0 && retried([&] { return ftruncate(fd, off_t(written_)); }) == 0
            && fsync(fd) == 0;
        // Means something only when a step failed; && stops at the first failure, so errno is that
        // step's.
        const int error = errno;
        ::close(std::exchange(native_->fd, -1));
        native_.reset();
        if (!done)
            return fail(u"written in place, but not completed: %1"_s.arg(systemWords(error)));
        return true;
    }
    // The bytes go to the disk before the name points at them; otherwise a crash could leave the
    // name on a file without its contents.
    if (fsync(fd) != 0)
        return fail(systemWords(errno));

    const QByteArray name = encoded(name_);
    bool placed = false;
    // Each turn looks again, because the name may appear or go between the look and the step that
    // relies on it.
    for (int attempt = 0; attempt < 3 && !placed; ++attempt) {
        struct stat there{};
        const bool taken = fstatat(dir, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        if (taken && !S_ISREG(there.st_mode))
            return fail(u"it became %1 meanwhile, which the program neither replaces nor writes through"_s.arg(
                Notice::standingInWords(standingOf(there.st_mode))));
        if (native_->anonymous && !taken) {
            placed = linkNameless(fd, dir, name);
            // EEXIST means the name was taken since the look; the next turn finds it there and
            // goes by way of a rename.
            if (!placed && errno != EEXIST)
                return fail(systemWords(errno));
            continue;
        }
        if (native_->anonymous) {
            // A name of its own first: a file replaces another only by a rename.
            for (int n = 0; n < 100 && native_->temporary.isEmpty(); ++n) {
                const QByteArray temporary = encoded(ProgramFolder::temporaryName(name_));
                if (linkNameless(fd, dir, temporary))
                    native_->temporary = temporary;
                else if (errno != EEXIST)
                    return fail(systemWords(errno));
            }
            if (native_->temporary.isEmpty())
                return fail(systemWords(EEXIST));
            // From here it is an ordinary temporary: further turns rename it, and cancel() unlinks
            // it if none succeeds.
            native_->anonymous = false;
        }
        const char *from = native_->temporary.constData();
        // A name seen taken by a regular file is replaced. One seen free is not, so that whatever
        // has just come there is looked at on the next turn first.
        const int error = taken ? (renameat(dir, from, dir, name.constData()) == 0 ? 0 : errno)
                                : renameNoReplace(dir, from, name.constData());
        if (error != 0 && error != EEXIST)
            return fail(systemWords(error));
        if (error == 0) {
            // The rename has used this name up; cancel() must not unlink it any more.
            native_->temporary.clear();
            placed = true;
        }
    }
    if (!placed)
        return fail(u"the name was taken each time it was free"_s);
    // Brings the new name to the disk, as the fsync above did the bytes.
    syncFolder(dir);
    ::close(std::exchange(native_->fd, -1));
    native_.reset();
    return true;
}

void FolderFileWriter::cancel()
{
    // Nothing is left to undo after a commit that succeeded, so the destructor can call this
    // whatever came before. A nameless file needs no unlink, since closing it is enough.
    if (!native_)
        return;
    if (!native_->temporary.isEmpty() && folder_.isOpen())
        unlinkat(folder_.native().fd, native_->temporary.constData(), 0);
    if (native_->fd >= 0)
        ::close(native_->fd);
    native_.reset();
}

// Finds room for the whole new length before writing a byte, then writes from the length the open
// file has: 300 bytes and 20 more reserve 320 and are written from offset 300.
bool appendToFile(ProgramFolder &folder, const QString &name, QByteArrayView bytes, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!folder.isOpen())
        return fail(folder.errorString());
    const int dir = folder.native().fd;
    const QByteArray encodedName = encoded(name);
    struct stat earlier{};
    const bool existed = fstatat(dir, encodedName.constData(), &earlier, AT_SYMLINK_NOFOLLOW) == 0;
    if (existed && !S_ISREG(earlier.st_mode))
        return fail(u"it is %1, which the program does not write through"_s.arg(
            Notice::standingInWords(standingOf(earlier.st_mode))));
    // Without O_EXCL an existing file is opened rather than refused, and a missing one starts
    // empty.
    const int fd = openat(dir, encodedName.constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(systemWords(errno));
    struct stat st{};
    bool ok = fstat(fd, &st) == 0;
    QString why = systemWords(errno);
    // Asked of the open file, since the name may have changed after the look. With a second hard
    // link the append would show under another name too.
    if (ok && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) {
        ok = false;
        why = u"it is not a regular file of one name"_s;
    }
    if (ok) {
        const int reserved = reserveRoom(fd, st.st_size + bytes.size(), st.st_size);
        if (reserved != 0) {
            ok = false;
            why = u"there is no room for %1 more bytes (%2); it is left as it was"_s.arg(
                QString::number(bytes.size()), systemWords(reserved));
        }
    }
    if (ok && !(writeAllAt(fd, bytes.data(), bytes.size(), st.st_size) && fdatasync(fd) == 0)) {
        ok = false;
        why = systemWords(errno);
    }
    ::close(fd);
    // Only a file made here has added an entry to the folder.
    if (ok && !existed)
        syncFolder(dir);
    return ok || fail(why);
}

FolderLockFile::FolderLockFile(std::unique_ptr<Native> native) : native_(std::move(native)) {}

// Closing gives up the lock. The file stays, and its words are what the next take() hands to
// `mayTake`.
FolderLockFile::~FolderLockFile()
{
    if (native_ && native_->fd >= 0)
        ::close(native_->fd);
}

// The lock is the flock on the open file, not the file's being there, so one left by a process
// that ended can be taken again. A turn looks at the name, opens or makes the file, checks that it
// is the same one, locks it, checks the name once more, asks `mayTake` and writes `text`. A null
// return leaves the reason in `result`.
std::unique_ptr<FolderLockFile> FolderLockFile::take(ProgramFolder &folder, const QString &name,
                                                     const QString &asideName, QByteArrayView text,
                                                     const std::function<bool(QByteArrayView)> &mayTake,
                                                     Result &result)
{
    result = Result{};
    if (!folder.isOpen()) {
        result.error = folder.errorString();
        return nullptr;
    }
    const int dir = folder.native().fd;
    const QByteArray encodedName = encoded(name);
    // Each turn begins again when the name changed under it; a few are plenty.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat st{};
        int fd = -1;
        bool readOnly = false;
        if (fstatat(dir, encodedName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Of two copies that both saw no file, O_EXCL lets one make it; the other goes round
            // and opens it.
            fd = openat(dir, encodedName.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0) {
                result.outcome = Outcome::NotMade;
                result.error = systemWords(errno);
                return nullptr;
            }
            syncFolder(dir);
            // The file just made goes through the same comparison below, which needs its inode and
            // device.
            fstat(fd, &st);
        } else if (!S_ISREG(st.st_mode)) {
            // Never opened: a FIFO would wait, a device might act, a link leads elsewhere.
            result.standing = standingOf(st.st_mode);
            const QString aside = folder.freshName(asideName);
            const QByteArray encodedAside = encoded(aside);
            // Tells whether `at` still names the very thing the look found.
            const auto same = [&](const char *at) {
                struct stat there{};
                return fstatat(dir, at, &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_ino == st.st_ino
                    && there.st_dev == st.st_dev;
            };
            QString why;
            if (!folder.rename(name, aside, &why)) {
                // Another copy may have set it aside first.
                if (!same(encodedName.constData()))
                    continue;
                result.outcome = Outcome::InTheWay;
                result.error = why;
                return nullptr;
            }
            if (!same(encodedAside.constData())) {
                // What moved is another copy's new lock, made since the look: it goes back.
                folder.rename(aside, name);
                continue;
            }
            // The name is free now, so the next turn makes the lock there; `result` keeps what
            // stood in the way and where it went.
            result.setAsideAs = aside;
            continue;
        } else {
            fd = openat(dir, encodedName.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
                // The lock needs no right to write; its words do.
                fd = openat(dir, encodedName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
                readOnly = fd >= 0;
                if (fd < 0 && (errno == EACCES || errno == EPERM)) {
                    result.outcome = Outcome::NotOpened;
                    result.owner = userOf(st.st_uid);
                    result.error = systemWords(errno);
                    return nullptr;
                }
            }
            // Other failures, such as the file having gone since the look, are worth another turn.
            if (fd < 0)
                continue;
        }
        struct stat opened{};
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino
            || opened.st_dev != st.st_dev) {
            ::close(fd);
            continue;
        }
        // LOCK_NB gives the answer at once instead of waiting for the holder to finish.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK || error == EINTR) {
                result.outcome = Outcome::HeldElsewhere;
                // flock does not stop others from reading. The words may be empty if the holder
                // has not written them yet.
                result.found = readStart(fd, MostRead);
            } else {
                result.outcome = Outcome::NotMade;
                result.error = u"the system keeps no locks here: %1"_s.arg(systemWords(error));
            }
            ::close(fd);
            return nullptr;
        }
        // The file may have been replaced since it was opened: the lock is
        // worth something only on the one the name stands for now.
        struct stat now{};
        if (fstatat(dir, encodedName.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != opened.st_ino
            || now.st_dev != opened.st_dev) {
            ::close(fd);
            continue;
        }
        result.found = readStart(fd, MostRead);
        // Asked only under the lock, so no other copy that takes it this way can change the words
        // meanwhile.
        if (!mayTake(result.found)) {
            result.outcome = Outcome::Refused;
            ::close(fd);
            return nullptr;
        }
        if (readOnly) {
            // Another user's lock no copy holds: a file of this user's own in its place.
            const QString aside = folder.freshName(asideName);
            // If the folder refuses the move, the lock on the other user's file serves all the
            // same, with its words left as they are.
            if (folder.rename(name, aside)) {
                result.setAsideAs = aside;
                result.standing = Standing::File;
                ::close(fd);
                continue;
            }
        } else {
            // Emptied first, or a longer earlier text would leave its tail after the new one.
            retried([&] { return ftruncate(fd, 0); });
            writeAllAt(fd, text.data(), text.size(), 0);
        }
        result.outcome = Outcome::Held;
        auto native = std::make_unique<Native>();
        // The descriptor stays open, and the lock with it, for as long as the object lives.
        native->fd = fd;
        return std::unique_ptr<FolderLockFile>(new FolderLockFile(std::move(native)));
    }
    result.outcome = Outcome::NotMade;
    result.error = u"the lock file kept changing while it was taken"_s;
    return nullptr;
}

// A number may have passed to another program, so the name is compared as well. Where the name
// cannot be read, a live process counts as running.
bool processRuns(qint64 pid, const QString &program)
{
    // To kill(), 0 and negative numbers mean groups of processes; a number that changes when
    // narrowed to pid_t would ask about some other process.
    if (pid <= 0 || pid != qint64(pid_t(pid)))
        return false;
    // Signal 0 delivers nothing and only asks. EPERM means the process exists but is not this
    // user's to signal.
    if (kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    // The name the process goes by, which anyone may read; its executable
    // may be closed to its own user.
    QFile comm(u"/proc/%1/comm"_s.arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return true;
    const QByteArray name = comm.read(64).trimmed();
    // Linux keeps 15 bytes of the name, so a `program` of 20 bytes is compared by its first 15.
    return name.isEmpty() || name == encoded(program).left(15);
}

QString currentUserName()
{
    return userOf(geteuid());
}

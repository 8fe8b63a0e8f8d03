/*
 * Appends bytes to one file through a bare descriptor. create() and openExisting() close what was
 * open, then set the descriptor and size_, the length that append() moves on and cuts back to;
 * sync() puts the appended bytes on the disk. Reading, replacing and removing go by path and need
 * no open file.
 */
#include "platform/appendfile.h"

#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// O_NONBLOCK: a FIFO at the name fails at once instead of waiting for a reader.
constexpr int Flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

// A file of the journal's kind: regular, and of one name.
QString whyNotPlain(const struct stat &st)
{
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("not a regular file");
    if (st.st_nlink > 1)
        return QStringLiteral("the file has more than one name (a hard link)");
    return QString();
}

// Puts the folder's entries on the disk, which syncing a file alone does not promise for its name.
// The callers ignore the result, so a folder that cannot be synced fails none of them.
bool syncFolderOf(const QString &path)
{
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool synced = ::fsync(folder) == 0;
    ::close(folder);
    return synced;
}

} // namespace

struct AppendFile::Native
{
    std::atomic<int> fd{-1}; // sync() reads it on another thread
};

AppendFile::AppendFile() : native_(std::make_unique<Native>()) {}

AppendFile::~AppendFile()
{
    close();
}

bool AppendFile::create(const QString &path)
{
    close();
    // O_EXCL makes this fail when anything already stands at the name, a link included.
    const int fd = ::open(QFile::encodeName(path).constData(), Flags | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        error_ = systemError(errno);
        return false;
    }
    native_->fd = fd;
    size_ = 0;
    // Its name is on the disk, so that a journal synced later is found.
    syncFolderOf(path);
    return true;
}

bool AppendFile::openExisting(const QString &path)
{
    close();
    const int fd = ::open(QFile::encodeName(path).constData(), Flags);
    if (fd < 0) {
        error_ = errno == ELOOP ? QStringLiteral("a link") : systemError(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(error_ = whyNotPlain(st)).isEmpty()) {
        if (error_.isEmpty())
            error_ = systemError(errno);
        ::close(fd);
        return false;
    }
    native_->fd = fd;
    size_ = st.st_size;
    return true;
}

bool AppendFile::isOpen() const
{
    return native_->fd >= 0;
}

bool AppendFile::append(QByteArrayView bytes)
{
    if (native_->fd < 0) {
        error_ = QStringLiteral("not open");
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(native_->fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so it is reported as a full disk. size_ is
            // still the length before this call: with size_ 100 and 30 of 50 bytes written, the
            // file is cut back to 100, or size_ becomes 130 when the cut fails.
            error_ = systemError(n < 0 ? errno : ENOSPC);
            // Never half a record: what went in is cut back.
            if (done > 0 && ::ftruncate(native_->fd, size_) != 0)
                size_ += done;
            return false;
        }
        done += n;
    }
    size_ += done;
    return true;
}

bool AppendFile::sync()
{
    const int fd = native_->fd;
    // fdatasync also writes the new length, without which the appended bytes could not be read
    // back.
    return fd >= 0 && ::fdatasync(fd) == 0;
}

void AppendFile::close()
{
    // Taken out in one step, so a second close() finds -1 and closes nothing.
    const int fd = native_->fd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
    size_ = 0;
}

std::unique_ptr<QFile> AppendFile::openToRead(const QString &path, QString *error)
{
    // With O_NONBLOCK a FIFO opens at once instead of waiting for a writer, and the check for a
    // regular file then turns it away.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (error)
            *error = errno == ELOOP ? QStringLiteral("a link") : systemError(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = QStringLiteral("not a regular file");
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    // Once open succeeds the QFile closes the descriptor; when it fails, that is still to be done
    // here.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (error)
            *error = file->errorString();
        ::close(fd);
        return nullptr;
    }
    return file;
}

bool AppendFile::replace(const QString &from, const QString &to, QString *error)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        if (error)
            *error = systemError(errno);
        return false;
    }
    // Only the folder of `to` is synced, which covers both names when they share it.
    syncFolderOf(to);
    return true;
}

bool AppendFile::remove(const QString &path)
{
    // A name that is already gone counts as removed.
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT) {
        syncFolderOf(path);
        return true;
    }
    return false;
}

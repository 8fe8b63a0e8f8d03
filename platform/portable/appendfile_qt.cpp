/*
 * Keeps one file open for appending and its length in size_. create() or openExisting() opens it,
 * closing the former file first; append() adds bytes and moves size_ along, and close() sets it
 * back to 0. They change the file under one mutex, which sync() takes too. Opening and appending
 * leave the reason for a failure in error_, while openToRead() and replace() work on paths alone
 * and report through a pointer that may be null.
 */
#include "platform/appendfile.h"

#include <QFileInfo>

#include <filesystem>
#include <mutex>
#include <system_error>

// Qt alone: the checks before each open stand in for the system's refusal to
// follow a link, and a sync hands the bytes to the system without waiting
// for the disk.
struct AppendFile::Native
{
    QFile file;
    std::mutex mutex; // sync() comes from another thread
};

namespace {

// An empty result means no objection, and a missing path gets one too: openToRead() tests for
// existence itself, and openExisting() leaves that to ExistingOnly.
QString whyNotPlain(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isShortcut())
        return QStringLiteral("a link");
    if (info.exists() && !info.isFile())
        return QStringLiteral("not a regular file");
    return QString();
}

} // namespace

AppendFile::AppendFile() : native_(std::make_unique<Native>()) {}

AppendFile::~AppendFile()
{
    close();
}

bool AppendFile::create(const QString &path)
{
    close();
    const QFileInfo info(path);
    // exists() follows a link and is false where its target is gone, hence the second test.
    if (info.exists() || info.isSymLink()) {
        error_ = QStringLiteral("something stands at the name");
        return false;
    }
    // Locked only after close() has returned: it takes the same mutex, which is not recursive, and
    // would deadlock.
    const std::lock_guard lock(native_->mutex);
    native_->file.setFileName(path);
    if (!native_->file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        error_ = native_->file.errorString();
        return false;
    }
    size_ = 0;
    return true;
}

bool AppendFile::openExisting(const QString &path)
{
    close();
    error_ = whyNotPlain(path);
    if (!error_.isEmpty())
        return false;
    const std::lock_guard lock(native_->mutex);
    native_->file.setFileName(path);
    if (!native_->file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly
                            | QIODevice::Unbuffered)) {
        error_ = native_->file.errorString();
        return false;
    }
    size_ = native_->file.size();
    return true;
}

bool AppendFile::isOpen() const
{
    return native_->file.isOpen();
}

bool AppendFile::append(QByteArrayView bytes)
{
    const std::lock_guard lock(native_->mutex);
    QFile &file = native_->file;
    if (!file.isOpen()) {
        error_ = QStringLiteral("not open");
        return false;
    }
    const qint64 n = file.write(bytes.data(), bytes.size());
    if (n == bytes.size()) {
        size_ += n;
        return true;
    }
    error_ = file.errorString();
    // Cuts a partial write off again. With size_ at 100 and 10 of 40 bytes written, the file goes
    // back to 100; if the cut fails, size_ becomes 110 to count the bytes left there.
    if (n > 0 && !file.resize(size_))
        size_ += n;
    return false;
}

bool AppendFile::sync()
{
    const std::lock_guard lock(native_->mutex);
    return native_->file.isOpen() && native_->file.flush();
}

void AppendFile::close()
{
    const std::lock_guard lock(native_->mutex);
    native_->file.close();
    size_ = 0;
}

std::unique_ptr<QFile> AppendFile::openToRead(const QString &path, QString *error)
{
    const QFileInfo info(path);
    QString why = whyNotPlain(path);
    if (why.isEmpty() && !info.exists())
        why = QStringLiteral("no such file");
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return nullptr;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        if (error)
            *error = file->errorString();
        return nullptr;
    }
    return file;
}

bool AppendFile::replace(const QString &from, const QString &to, QString *error)
{
    const QString why = whyNotPlain(to);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    std::error_code code;
    std::filesystem::rename(from.toStdWString(), to.toStdWString(), code);
    if (code) {
        if (error)
            *error = QString::fromLocal8Bit(code.message());
        return false;
    }
    return true;
}

bool AppendFile::remove(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    // A link to a directory passes, as only the link itself is removed.
    if (info.isDir() && !info.isSymLink())
        return false;
    return QFile::remove(path);
}

#include "files/wholefile.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A short write gives no reason; the attempt to write the rest does (a disk
// that fills part-way, a file size limit).
qint64 writeAll(QFileDevice &file, QByteArrayView bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

WholeFile::WholeFile(QString path, InPlace inPlace) : path_(std::move(path)), allowed_(inPlace) {}

WholeFile::~WholeFile()
{
    cancel();
}

bool WholeFile::open()
{
    cancel();
    error_.clear();
    inPlace_ = false;
    file_ = std::make_unique<QSaveFile>(path_);
    // The fallback is ours, below: QSaveFile's own would write in place from
    // the first byte, and cancelWriting() could not take that back.
    file_->setDirectWriteFallback(false);
    if (file_->open(QIODevice::WriteOnly))
        return true;
    error_ = file_->errorString();
    file_.reset();
    const QFileInfo target(path_);
    if (allowed_ == InPlace::Allowed && !QFileInfo(target.absolutePath()).isWritable() && target.isFile()
        && target.isWritable()) {
        inPlace_ = true;
        error_.clear();
        return true;
    }
    return false;
}

bool WholeFile::commit(QByteArrayView bytes)
{
    if (inPlace_)
        return commitInPlace(bytes);
    if (!file_) {
        if (error_.isEmpty())
            error_ = QStringLiteral("the file was not opened");
        return false;
    }
    // QSaveFile's commit takes a failed last flush for success and puts the
    // cut file in place: the flush is checked here first.
    bool written = writeAll(*file_, bytes) == bytes.size();
    if (written && !file_->flush()) {
        file_->flush(); // the attempt to write the rest gives the reason
        written = false;
    }
    if (!written) {
        error_ = file_->errorString();
        cancel();
        return false;
    }
    const bool committed = file_->commit();
    if (!committed)
        error_ = file_->errorString();
    file_.reset();
    return committed;
}

bool WholeFile::commitInPlace(QByteArrayView bytes)
{
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error_ = file.errorString();
        return false;
    }
    const qint64 done = writeAll(file, bytes);
    if (done == bytes.size() && file.flush())
        return true;
    error_ = QStringLiteral("written in place and cut short after %1 of %2 bytes: %3")
                 .arg(done)
                 .arg(bytes.size())
                 .arg(file.errorString());
    return false;
}

void WholeFile::cancel()
{
    if (!file_)
        return;
    file_->cancelWriting();
    file_->commit(); // removes the temporary file
    file_.reset();
}

bool writeWholeFile(const QString &path, QByteArrayView bytes, InPlace inPlace, QString *error)
{
    WholeFile file(path, inPlace);
    const bool ok = file.open() && file.commit(bytes);
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

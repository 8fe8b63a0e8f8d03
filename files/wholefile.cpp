#include "files/wholefile.h"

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
    inPlace_.reset();
    error_.clear();
    failed_ = false;
    written_ = 0;
    wanted_ = 0;
    file_ = std::make_unique<QSaveFile>(path_);
    // The fallback is ours, below: QSaveFile's own would empty the file
    // first, and cancelWriting() could not take that back.
    file_->setDirectWriteFallback(false);
    if (file_->open(QIODevice::WriteOnly))
        return true;
    error_ = file_->errorString();
    file_.reset();
    const QFileInfo target(path_);
    if (allowed_ == InPlace::Allowed && !QFileInfo(target.absolutePath()).isWritable() && target.isFile()
        && target.isWritable()) {
        // Read and write: write alone would empty it at open.
        auto file = std::make_unique<QFile>(path_);
        if (!file->open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
            error_ = file->errorString();
            return false;
        }
        inPlace_ = std::move(file);
        error_.clear();
        return true;
    }
    return false;
}

bool WholeFile::write(QByteArrayView bytes)
{
    if (failed_)
        return false;
    wanted_ += bytes.size();
    if (inPlace_) {
        written_ += writeAll(*inPlace_, bytes);
        return written_ == wanted_ || failInPlace(inPlace_->errorString());
    }
    if (!file_) {
        if (error_.isEmpty())
            error_ = QStringLiteral("the file was not opened");
        failed_ = true;
        return false;
    }
    if (writeAll(*file_, bytes) == bytes.size())
        return true;
    error_ = file_->errorString();
    failed_ = true;
    cancel();
    return false;
}

bool WholeFile::commit()
{
    if (failed_)
        return false;
    if (inPlace_) {
        // Cut to length only once everything is written.
        const bool cut = inPlace_->resize(written_);
        const QString why = inPlace_->errorString();
        inPlace_.reset();
        return cut || failInPlace(why);
    }
    if (!file_) {
        if (error_.isEmpty())
            error_ = QStringLiteral("the file was not opened");
        return false;
    }
    // QSaveFile's commit takes a failed last flush for success and puts the
    // cut file in place: the flush is checked here first.
    if (!file_->flush()) {
        file_->flush(); // the attempt to write the rest gives the reason
        error_ = file_->errorString();
        failed_ = true;
        cancel();
        return false;
    }
    const bool committed = file_->commit();
    if (!committed)
        error_ = file_->errorString();
    file_.reset();
    return committed;
}

bool WholeFile::failInPlace(const QString &why)
{
    error_ = QStringLiteral("written in place only in part, %1 of %2 bytes, the earlier bytes after them: %3")
                 .arg(written_)
                 .arg(wanted_)
                 .arg(why);
    failed_ = true;
    inPlace_.reset();
    return false;
}

void WholeFile::cancel()
{
    inPlace_.reset();
    if (!file_)
        return;
    file_->cancelWriting();
    file_->commit(); // removes the temporary file
    file_.reset();
}

AddingFile::AddingFile(QString path) : path_(std::move(path)) {}

AddingFile::~AddingFile()
{
    cancel();
}

bool AddingFile::open()
{
    cancel();
    error_.clear();
    const QFileInfo info(path_);
    if (info.isSymLink() || !info.isFile())
        return fail(QStringLiteral("not a regular file"));
    // Unbuffered: a write that fails has reached the file as far as it
    // could, and the cut back needs no flush that could fail again.
    auto file = std::make_unique<QFile>(path_);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        return fail(file->errorString());
    before_ = file->size();
    file_ = std::move(file);
    return true;
}

bool AddingFile::write(QByteArrayView bytes)
{
    if (!file_)
        return false;
    if (writeAll(*file_, bytes) == bytes.size())
        return true;
    return fail(file_->errorString());
}

bool AddingFile::commit()
{
    if (!file_)
        return false;
    file_.reset();
    return true;
}

bool AddingFile::fail(const QString &why)
{
    error_ = why;
    cancel();
    return false;
}

void AddingFile::cancel()
{
    if (!file_)
        return;
    // What was added goes again; what was there stays.
    file_->resize(before_);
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

/*
 * Writes files in two ways: WholeFile replaces one in full through a FolderFileWriter, and
 * AddingFile appends to one in place and can undo that. Both go through open(), write() and
 * commit(), and file_ doubles as their state: it is set only while a write is under way, and
 * without it the later steps return false. A failing step drops file_, so commit() cannot complete
 * a broken write, and the destructors cancel what was not committed.
 */
#include "files/wholefile.h"

#include <QFileInfo>

WholeFile::WholeFile(QString path, InPlace inPlace) : path_(std::move(path)), allowed_(inPlace) {}

WholeFile::~WholeFile()
{
    cancel();
}

// Copies the reason before file_ goes, since it may come from there. The constant false lets a
// step end in "|| failed(...)", which runs only when that step failed.
bool WholeFile::failed(const QString &why)
{
    error_ = why;
    file_.reset();
    return false;
}

bool WholeFile::open()
{
    // Ends a write still under way before folder_ is replaced, because file_ was built on the old
    // folder.
    cancel();
    error_.clear();
    const QFileInfo target(path_);
    folder_ = std::make_unique<ProgramFolder>(target.path());
    file_ = std::make_unique<FolderFileWriter>(*folder_, target.fileName(), allowed_);
    return file_->open() || failed(file_->errorString());
}

bool WholeFile::reserve(qint64 bytes)
{
    if (!file_)
        return false;
    return file_->reserve(bytes) || failed(file_->errorString());
}

bool WholeFile::write(QByteArrayView bytes)
{
    if (!file_) {
        // After a failed step error_ already holds the first reason, which is kept.
        if (error_.isEmpty())
            error_ = QStringLiteral("the file was not opened");
        return false;
    }
    return file_->write(bytes) || failed(file_->errorString());
}

bool WholeFile::commit()
{
    if (!file_) {
        if (error_.isEmpty())
            error_ = QStringLiteral("the file was not opened");
        return false;
    }
    const bool committed = file_->commit();
    if (!committed)
        error_ = file_->errorString();
    file_.reset();
    return committed;
}

void WholeFile::cancel()
{
    if (file_)
        file_->cancel();
    file_.reset();
}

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
    // isFile() follows a link to its target, so links are asked about separately.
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
    // Dropping file_ closes the file and leaves cancel() nothing to cut back, so the added bytes
    // stay.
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

#pragma once

#include "platform/folderfiles.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

// Writes one file of the program folder whole, by its path, as
// FolderFileWriter does: through a temporary of the program's own that
// replaces it at commit(), so that the earlier file stays as it was on any
// failure; where the folder takes no temporary and InPlace allows it, over
// the file where it stands, once the room for its new length is reserved
// (a file that cannot have it is left as it was, and errorString() says
// so). Never through a link, never over what is not a regular file.
class WholeFile
{
public:
    WholeFile(QString path, InPlace inPlace);
    ~WholeFile();
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;

    // Makes the temporary file, or finds that the file may be written in place.
    bool open();
    // The whole new length, where it is known before the writes (in place,
    // the room for it is reserved at once).
    bool reserve(qint64 bytes);
    // Adds bytes: to the temporary file, or over the file itself in place.
    bool write(QByteArrayView bytes);
    // Completes the file; false with the reason when any step failed.
    bool commit();
    bool commit(QByteArrayView bytes) { return write(bytes) && commit(); }
    // Leaves the earlier file as it was (unless written in place), and no
    // temporary file behind.
    void cancel();

    QString errorString() const { return error_; }

private:
    bool failed(const QString &why);

    QString path_;
    InPlace allowed_;
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<FolderFileWriter> file_;
    QString error_;
};

// Adds bytes at the end of a regular file that is there, in place, so that
// nothing before them is written again: a file that only grows (chatlog.bak)
// costs what is added, not its size. Any failure, and cancel(), cut the file
// back to the length open() found.
class AddingFile
{
public:
    explicit AddingFile(QString path);
    ~AddingFile();
    AddingFile(const AddingFile &) = delete;
    AddingFile &operator=(const AddingFile &) = delete;

    bool open();
    bool write(QByteArrayView bytes);
    bool commit();
    void cancel();

    QString errorString() const { return error_; }

private:
    bool fail(const QString &why);

    QString path_;
    std::unique_ptr<QFile> file_;
    qint64 before_ = 0;
    QString error_;
};

// open() and commit() in one; the reason of a failure goes to error.
bool writeWholeFile(const QString &path, QByteArrayView bytes, InPlace inPlace, QString *error = nullptr);

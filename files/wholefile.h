#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <memory>

// Where a folder lets no temporary file be made, a file can still be
// rewritten where it stands; whether that may happen is the writer's choice.
enum class InPlace { Refused, Allowed };

// Writes one file whole: through a temporary file that replaces it at
// commit(), so that the earlier file stays as it was on any failure. The
// in-place fallback writes over the file from its start, never emptying it
// first, and cuts it to the new length at commit(): a failure or a kill
// part-way leaves the new bytes in front of the rest of the earlier ones,
// and errorString() says so.
class WholeFile
{
public:
    WholeFile(QString path, InPlace inPlace);
    ~WholeFile();
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;

    // Makes the temporary file, or finds that the file may be written in place.
    bool open();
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
    bool failInPlace(const QString &why);

    QString path_;
    InPlace allowed_;
    std::unique_ptr<QSaveFile> file_;
    std::unique_ptr<QFile> inPlace_;
    qint64 written_ = 0;
    qint64 wanted_ = 0;
    bool failed_ = false;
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

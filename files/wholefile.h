#pragma once

#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

#include <memory>

// Where a folder lets no temporary file be made, a file can still be
// rewritten where it stands; whether that may happen is the writer's choice.
enum class InPlace { Refused, Allowed };

// Writes one file whole: through a temporary file that replaces it at
// commit(), so that the earlier file stays as it was on any failure. The
// in-place fallback truncates the file and writes it in one go at commit();
// a failure then leaves it cut short, and errorString() says so.
class WholeFile
{
public:
    WholeFile(QString path, InPlace inPlace);
    ~WholeFile();
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;

    // Makes the temporary file, or finds that the file may be written in place.
    bool open();
    // Writes the bytes and completes the file; false with the reason when
    // any step failed. Nothing is written before this call.
    bool commit(QByteArrayView bytes);
    // Leaves the earlier file as it was, and no temporary file behind.
    void cancel();

    QString errorString() const { return error_; }

private:
    bool commitInPlace(QByteArrayView bytes);

    QString path_;
    InPlace allowed_;
    std::unique_ptr<QSaveFile> file_;
    bool inPlace_ = false;
    QString error_;
};

// open() and commit() in one; the reason of a failure goes to error.
bool writeWholeFile(const QString &path, QByteArrayView bytes, InPlace inPlace, QString *error = nullptr);

#pragma once

#include <QByteArray>
#include <QString>

class QFile;

#include "files/wholefile.h"

#include <memory>
#include <optional>

// What a file of records is read in, or copied in, at a time.
inline constexpr qsizetype FilePiece = qsizetype(1) << 20;

// Adds one text record, its bytes already in code page 932: "bytes" CR LF.
// The bytes escape nothing: a double quote in them ends the field early.
void appendTextRecord(QByteArray &records, QByteArrayView bytes);

// Writes records: a text as "text" CR LF, an integer as its digits CR LF.
// The records are gathered in memory and written at close() in one go,
// through WholeFile: the file replaces the earlier one whole, or not at all
// (in place, where allowed and needed: see WholeFile).
class RecordWriter
{
public:
    bool open(const QString &path, InPlace inPlace = InPlace::Allowed);
    bool writeText(QStringView text);
    bool writeInt(qint16 value);
    // Writes the file and releases it; false when any step failed, in which
    // case the earlier file is left as it was (unless written in place).
    bool close();
    QString errorString() const { return error_; }

private:
    std::optional<WholeFile> file_;
    QByteArray content_;
    bool failed_ = false;
    QString error_;
};

// Reads fields back one at a time (comma or line end ends a field; a field
// that begins with a double quote runs to the next double quote). A file is
// read in pieces as the fields need them, so a large file costs the piece
// and the longest field, not its size.
class FieldReader
{
public:
    FieldReader();
    ~FieldReader();
    FieldReader(const FieldReader &) = delete;
    FieldReader &operator=(const FieldReader &) = delete;

    // Regular files only: a FIFO or a device would block the read or never end.
    bool open(const QString &path);
    void openBytes(QByteArray bytes);
    bool atEnd();
    bool readText(QString &out);
    // Also tells whether the text holds U+FFFD (see cp932::decode).
    bool readText(QString &out, bool &replaced);
    // The field's bytes as they stand in the file, valid until the next read.
    bool readRaw(QByteArrayView &raw);
    // Leaves out unchanged on failure, but still moves past the field.
    bool readInt(qint16 &out);
    void close();

    // Quoted fields so far with characters between the closing quote and the
    // end of the field: those characters were skipped, so the value is not
    // all the file held there.
    qsizetype cutFields() const { return cutFields_; }
    // Why open() failed, or why the file could not be read to its end.
    QString errorString() const { return error_; }

private:
    bool nextField(QByteArrayView &raw);
    // Reads on from the file; false when there is no more.
    bool more();

    std::unique_ptr<QFile> file_;
    QByteArray data_;
    qsizetype pos_ = 0;
    bool open_ = false;
    bool drained_ = true; // nothing more to come from the file
    qsizetype left_ = 0;  // of the file as open() found it, not yet read
    bool small_ = false;  // smaller than a piece when opened, and not grown since
    qsizetype cutFields_ = 0;
    QString error_;
};

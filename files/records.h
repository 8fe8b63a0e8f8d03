#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <memory>

// Writes records: a text as "text" CR LF, an integer as its digits CR LF.
// The file replaces the earlier one whole at close(), or not at all.
class RecordWriter
{
public:
    RecordWriter() = default;
    ~RecordWriter();
    RecordWriter(const RecordWriter &) = delete;
    RecordWriter &operator=(const RecordWriter &) = delete;

    bool open(const QString &path);
    bool writeText(QStringView text);
    bool writeInt(qint16 value);
    // Completes the file and releases it; false when any step failed, in
    // which case the earlier file is left as it was.
    bool close();
    QString errorString() const { return error_; }

private:
    bool write(QByteArrayView bytes);
    void takeError();

    std::unique_ptr<QSaveFile> file_;
    QByteArray record_; // reused, so a record costs one write
    bool failed_ = false;
    QString error_;
};

// Reads fields back one at a time (comma or line end ends a field; a field
// that begins with a double quote runs to the next double quote).
class FieldReader
{
public:
    bool open(const QString &path);
    void openBytes(QByteArray bytes);
    bool atEnd() const;
    bool readText(QString &out);
    // Leaves out unchanged on failure, but still moves past the field.
    bool readInt(qint16 &out);
    void close();

private:
    bool nextField(QByteArrayView &raw);

    QByteArray data_;
    qsizetype pos_ = 0;
    bool open_ = false;
};

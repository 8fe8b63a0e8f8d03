#pragma once

#include <QByteArray>
#include <QString>

#include "files/wholefile.h"

#include <optional>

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
// that begins with a double quote runs to the next double quote).
class FieldReader
{
public:
    bool open(const QString &path);
    void openBytes(QByteArray bytes);
    bool atEnd() const;
    bool readText(QString &out);
    // Also tells whether the text holds U+FFFD (see cp932::decode).
    bool readText(QString &out, bool &replaced);
    // Leaves out unchanged on failure, but still moves past the field.
    bool readInt(qint16 &out);
    void close();

private:
    bool nextField(QByteArrayView &raw);

    QByteArray data_;
    qsizetype pos_ = 0;
    bool open_ = false;
};

#pragma once

#include <QByteArray>
#include <QString>

class QFile;

#include "files/wholefile.h"

#include <functional>
#include <limits>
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

// A 64-bit hash of a value's bytes, the same whether they come in one piece
// or in many. Seeded afresh in each process: the hashes are never stored,
// and a stranger who sends lines cannot aim two texts at one hash.
class ValueHash
{
public:
    void add(QByteArrayView bytes);
    quint64 value() const;
    static quint64 of(QByteArrayView bytes);

private:
    void round(quint64 word);

    quint64 state_ = seed();
    quint64 tail_ = 0; // the bytes after the last whole word
    int tailBytes_ = 0;
    quint64 length_ = 0;

    static quint64 seed();
};

// Reads fields back one at a time (comma or line end ends a field; a field
// that begins with a double quote runs to the next double quote). A file is
// read in pieces as the fields need them, so a large file costs the piece
// and the longest field, not its size; a field longer than the most a value
// may hold costs a piece and that most.
class FieldReader
{
public:
    // Told of a text field that runs on past a piece, once its end is found
    // and before its text is taken, how many characters the read gives: a
    // caller that keeps what came before can let go first of what they push
    // out. Such a field is scanned to its end holding none of it, then its
    // first characters are read again from the file.
    using Fitting = std::function<void(qsizetype characters)>;

    FieldReader();
    ~FieldReader();
    FieldReader(const FieldReader &) = delete;
    FieldReader &operator=(const FieldReader &) = delete;

    // The most characters of a field a read gives; a longer field is cut
    // there as it is read, on a character boundary, and the rest of it is
    // skipped (and counted in longFields()). No limit unless set.
    void setMostCharacters(qsizetype characters) { most_ = characters; }

    // Regular files only: a FIFO or a device would block the read or never end.
    bool open(const QString &path);
    void openBytes(QByteArray bytes);
    bool atEnd();
    bool readText(QString &out);
    // Also tells whether the text holds U+FFFD (see cp932::decode).
    bool readText(QString &out, bool &replaced, const Fitting &fitting = {});
    // The field's bytes as they stand in the file (of a long field, those
    // up to the cut), valid until the next read.
    bool readRaw(QByteArrayView &raw);
    // Of the field readRaw() last gave: a hash of all its bytes, the
    // skipped ones of a long field too.
    quint64 rawHash() const { return rawHash_; }
    // Leaves out unchanged on failure, but still moves past the field.
    bool readInt(qint16 &out);
    void close();

    // Quoted fields so far with characters between the closing quote and the
    // end of the field: those characters were skipped, so the value is not
    // all the file held there.
    qsizetype cutFields() const { return cutFields_; }
    // Fields so far longer than the most characters a read gives.
    qsizetype longFields() const { return longFields_; }
    // Why open() failed, or why the file could not be read to its end.
    QString errorString() const { return error_; }

private:
    // What a read does with the bytes of the field's value.
    struct Taking
    {
        QString *text = nullptr; // as text, or else as raw bytes
        bool *replaced = nullptr;
        const Fitting *fitting = nullptr;
    };
    bool nextField(Taking &taking, QByteArrayView *raw);
    // Takes data_[from, to) of the value; the bytes it leaves for the next
    // piece (the lead byte of a character cut in two), when not the last.
    qsizetype takePiece(Taking &taking, qsizetype from, qsizetype to, bool last);
    // Moves data_ on to `from`, every offset into it with it.
    void dropBefore(qsizetype from, std::initializer_list<qsizetype *> offsets);
    // The first `characters` of the value that starts at `at` in the file.
    bool textAt(qint64 at, qsizetype characters, QString &out, bool &replaced);
    // Reads on from the file; false when there is no more.
    bool more();

    std::unique_ptr<QFile> file_;
    QString path_;
    QByteArray data_;
    qint64 base_ = 0; // where data_ begins in the file
    qsizetype pos_ = 0;
    bool open_ = false;
    bool drained_ = true; // nothing more to come from the file
    qsizetype left_ = 0;  // of the file as open() found it, not yet read
    bool small_ = false;  // smaller than a piece when opened, and not grown since
    qsizetype cutFields_ = 0;
    qsizetype longFields_ = 0;
    qsizetype most_ = std::numeric_limits<qsizetype>::max();
    QString error_;

    // The field being read, once it has run past a piece.
    bool streamed_ = false;  // some of its value has been taken already
    qsizetype characters_ = 0; // of its value taken so far, while counted
    bool full_ = false;      // it has reached most_ characters
    bool long_ = false;      // it has bytes past them
    qint64 valueAt_ = 0;     // where its value begins in the file
    bool reread_ = true;     // its text, when read again, came back
    QByteArray held_;        // the raw value taken so far
    qsizetype kept_ = 0;     // of a value taken whole, the bytes up to the cut
    ValueHash hash_;
    quint64 rawHash_ = 0;
};

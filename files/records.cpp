#include "files/records.h"

#include "platform/codepage.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

constexpr char quote = '"';
constexpr char comma = ',';
constexpr char cr = '\r';
constexpr char lf = '\n';

bool isLineEnd(char c)
{
    return c == cr || c == lf;
}

} // namespace

void appendTextRecord(QByteArray &records, QByteArrayView bytes)
{
    records += quote;
    records += bytes;
    records += quote;
    records += cr;
    records += lf;
}

bool RecordWriter::open(const QString &path, InPlace inPlace)
{
    content_.clear();
    failed_ = false;
    error_.clear();
    file_.emplace(path, inPlace);
    if (file_->open())
        return true;
    failed_ = true;
    error_ = file_->errorString();
    file_.reset();
    return false;
}

bool RecordWriter::writeText(QStringView text)
{
    if (!file_ || failed_)
        return false;
    appendTextRecord(content_, cp932::encode(text));
    return true;
}

bool RecordWriter::writeInt(qint16 value)
{
    if (!file_ || failed_)
        return false;
    content_ += QByteArray::number(value);
    content_ += "\r\n";
    return true;
}

bool RecordWriter::close()
{
    if (file_ && !failed_ && !file_->commit(content_)) {
        failed_ = true;
        error_ = file_->errorString();
    }
    file_.reset();
    content_.clear();
    return !failed_;
}

FieldReader::FieldReader() = default;
FieldReader::~FieldReader() = default;

bool FieldReader::open(const QString &path)
{
    close();
    // One look at the file; whether it is there at all is asked only of
    // what is not a regular file.
    const QFileInfo info(path);
    if (!info.isFile()) {
        error_ = info.exists() ? QStringLiteral("not a regular file") : QStringLiteral("no such file");
        return false;
    }
    // Unbuffered: every read goes into data_ itself, the last one too.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        error_ = file->errorString();
        return false;
    }
    file_ = std::move(file);
    left_ = info.size();
    small_ = left_ < FilePiece;
    // Room for a small file and the byte that finds its end.
    data_.reserve(small_ ? left_ + 1 : FilePiece);
    open_ = true;
    drained_ = false;
    return true;
}

void FieldReader::openBytes(QByteArray bytes)
{
    close();
    data_ = std::move(bytes);
    open_ = true;
}

bool FieldReader::atEnd()
{
    if (!open_)
        return true;
    return pos_ >= data_.size() && !more();
}

bool FieldReader::more()
{
    if (drained_)
        return false;
    // A file smaller than a piece in one read of what is left of it and a
    // byte more, so that its buffer is its size and the read that finds its
    // end fits in it too; a larger one, or one that has grown since open(),
    // a piece at a time. At least as much as is in hand unread: a field that
    // runs on through many pieces is then scanned a few times over, not once
    // per piece.
    const qsizetype want = qMax(small_ ? left_ + 1 : FilePiece, data_.size() - pos_);
    const qsizetype had = data_.size();
    data_.resize(had + want);
    const qint64 got = file_->read(data_.data() + had, want);
    data_.resize(had + qMax<qint64>(got, 0));
    if (got > 0) {
        small_ = small_ && got <= left_;
        left_ -= got;
        return true;
    }
    if (got < 0)
        error_ = file_->errorString();
    drained_ = true;
    file_.reset();
    return false;
}

bool FieldReader::readText(QString &out)
{
    bool replaced = false;
    return readText(out, replaced);
}

bool FieldReader::readRaw(QByteArrayView &raw)
{
    return nextField(raw);
}

bool FieldReader::readText(QString &out, bool &replaced)
{
    QByteArrayView raw;
    if (!nextField(raw))
        return false;
    out = cp932::decode(raw, replaced);
    return true;
}

bool FieldReader::readInt(qint16 &out)
{
    QByteArrayView raw;
    if (!nextField(raw))
        return false;
    // Spaces around the number are taken (those in front are skipped as for
    // any field); a plus sign, a fraction or an empty field are not.
    while (raw.startsWith(' '))
        raw = raw.sliced(1);
    while (raw.endsWith(' '))
        raw.chop(1);
    const bool negative = raw.startsWith('-');
    if (negative)
        raw = raw.sliced(1);
    if (raw.isEmpty())
        return false;
    int value = 0;
    for (const char c : raw) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        if (value > 32768)
            return false;
    }
    if (negative)
        value = -value;
    if (value > 32767)
        return false;
    out = qint16(value);
    return true;
}

void FieldReader::close()
{
    file_.reset();
    data_ = QByteArray();
    pos_ = 0;
    open_ = false;
    drained_ = true;
    left_ = 0;
    small_ = false;
    cutFields_ = 0;
    error_.clear();
}

// Works on the bytes: the quote, comma, CR and LF are never the second byte
// of a double-byte character. Offsets only: more() may move the bytes.
bool FieldReader::nextField(QByteArrayView &raw)
{
    if (!open_)
        return false;
    if (file_ && pos_ >= FilePiece) {
        data_.remove(0, pos_);
        pos_ = 0;
    }
    // The first byte at or after `from` that `stops` holds, reading on as
    // needed; the end of the bytes when none.
    const auto find = [this](qsizetype from, auto stops) {
        for (;;) {
            while (from < data_.size() && !stops(data_.at(from)))
                ++from;
            if (from < data_.size() || !more())
                return from;
        }
    };
    const auto endsField = [](char c) { return c == comma || isLineEnd(c); };
    // A read that failed part-way must not pass off what it has as a field.
    const auto broken = [this] { return !error_.isEmpty(); };

    const qsizetype p = find(pos_, [](char c) { return c != ' '; });
    if (p >= data_.size()) {
        pos_ = data_.size();
        return false;
    }

    qsizetype start;
    qsizetype end;
    qsizetype stop; // the comma or line end that ends the field, or the end
    if (data_.at(p) == quote) {
        start = p + 1;
        qsizetype close = start;
        for (;;) {
            const void *at = std::memchr(data_.constData() + close, quote, size_t(data_.size() - close));
            if (at) {
                close = static_cast<const char *>(at) - data_.constData();
                break;
            }
            close = data_.size();
            if (!more())
                break;
        }
        if (close >= data_.size()) {
            // A damaged record: nothing after it can be trusted.
            pos_ = data_.size();
            return false;
        }
        end = close;
        stop = find(close + 1, endsField);
        if (stop > close + 1)
            ++cutFields_;
    } else {
        start = p;
        stop = find(p, endsField);
        end = stop;
    }
    if (stop >= data_.size() && broken()) {
        pos_ = data_.size();
        return false;
    }

    if (stop < data_.size()) {
        if (data_.at(stop) == cr && (stop + 1 < data_.size() || more()) && data_.at(stop + 1) == lf)
            ++stop;
        ++stop;
    }
    raw = QByteArrayView(data_.constData() + start, end - start);
    pos_ = stop;
    return true;
}

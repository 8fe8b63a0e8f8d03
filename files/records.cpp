#include "files/records.h"

#include "files/codepage.h"

#include <QFile>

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
    content_ += quote;
    content_ += cp932::encode(text);
    content_ += "\"\r\n";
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

bool FieldReader::open(const QString &path)
{
    close();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The whole file at once: it is released before the first read.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    openBytes(std::move(bytes));
    return true;
}

void FieldReader::openBytes(QByteArray bytes)
{
    data_ = std::move(bytes);
    pos_ = 0;
    open_ = true;
}

bool FieldReader::atEnd() const
{
    return !open_ || pos_ >= data_.size();
}

bool FieldReader::readText(QString &out)
{
    bool replaced = false;
    return readText(out, replaced);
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
    data_.clear();
    pos_ = 0;
    open_ = false;
}

// Works on the bytes: the quote, comma, CR and LF are never the second byte
// of a double-byte character.
bool FieldReader::nextField(QByteArrayView &raw)
{
    const char *data = data_.constData();
    const qsizetype size = data_.size();
    qsizetype p = pos_;
    while (p < size && data[p] == ' ')
        ++p;
    if (!open_ || p >= size) {
        pos_ = size;
        return false;
    }

    qsizetype stop; // the comma or line end that ends the field, or size
    if (data[p] == quote) {
        const qsizetype start = p + 1;
        const char *close = static_cast<const char *>(
            std::memchr(data + start, quote, size_t(size - start)));
        if (!close) {
            // A damaged record: nothing after it can be trusted.
            pos_ = size;
            return false;
        }
        const qsizetype closeAt = close - data;
        raw = QByteArrayView(data + start, closeAt - start);
        stop = closeAt + 1;
        while (stop < size && data[stop] != comma && !isLineEnd(data[stop]))
            ++stop;
    } else {
        stop = p;
        while (stop < size && data[stop] != comma && !isLineEnd(data[stop]))
            ++stop;
        raw = QByteArrayView(data + p, stop - p);
    }

    if (stop < size) {
        if (data[stop] == cr && stop + 1 < size && data[stop + 1] == lf)
            ++stop;
        ++stop;
    }
    pos_ = stop;
    return true;
}

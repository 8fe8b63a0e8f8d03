#include "files/records.h"

#include "platform/codepage.h"
#include "platform/codepage_rules.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

#include <cstring>

namespace {

constexpr char quote = '"';
constexpr char comma = ',';
constexpr char cr = '\r';
constexpr char lf = '\n';
// What a reader takes again of a long field's first characters: each such
// piece is decoded on its own, so this is what the text costs beyond itself.
constexpr qsizetype TextPiece = qsizetype(256) << 10;

bool isLineEnd(char c)
{
    return c == cr || c == lf;
}

bool endsField(char c)
{
    return c == comma || isLineEnd(c);
}

// Where b[0, n) holds `most` characters, or all there are, as the
// conversion splits them: a lead and a trail byte are one character, any
// other byte is one. A lead byte at the very end waits for the next piece
// unless this is the last. Adds the characters to `count`.
qsizetype characterEnd(const uchar *b, qsizetype n, qsizetype most, qsizetype &count, bool last)
{
    qsizetype i = 0;
    qsizetype characters = 0;
    while (i < n && characters < most) {
        if (cp932::isLeadByte(b[i])) {
            if (i + 1 < n)
                i += cp932::isTrailByte(b[i + 1]) ? 2 : 1;
            else if (last)
                ++i;
            else
                break;
        } else {
            ++i;
        }
        ++characters;
    }
    count += characters;
    return i;
}

constexpr quint64 Prime1 = 0x9E3779B185EBCA87ull;
constexpr quint64 Prime2 = 0xC2B2AE3D27D4EB4Full;
constexpr quint64 Prime3 = 0x165667B19E3779F9ull;

quint64 rotateLeft(quint64 x, int bits)
{
    return (x << bits) | (x >> (64 - bits));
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

quint64 ValueHash::seed()
{
    static const quint64 seed = QRandomGenerator::system()->generate64();
    return seed;
}

void ValueHash::round(quint64 word)
{
    state_ = rotateLeft(state_ + word * Prime2, 31) * Prime1;
}

void ValueHash::add(QByteArrayView bytes)
{
    const char *b = bytes.data();
    const qsizetype n = bytes.size();
    length_ += quint64(n);
    qsizetype i = 0;
    while (tailBytes_ > 0 && tailBytes_ < 8 && i < n)
        tail_ |= quint64(uchar(b[i++])) << (8 * tailBytes_++);
    if (tailBytes_ == 8) {
        round(tail_);
        tail_ = 0;
        tailBytes_ = 0;
    }
    for (; i + 8 <= n; i += 8)
        round(qFromLittleEndian<quint64>(b + i));
    for (; i < n; ++i)
        tail_ |= quint64(uchar(b[i])) << (8 * tailBytes_++);
}

quint64 ValueHash::value() const
{
    quint64 h = state_ ^ (length_ * Prime3);
    h = rotateLeft(h + tail_ * Prime2, 31) * Prime1;
    h ^= h >> 33;
    h *= Prime2;
    h ^= h >> 29;
    h *= Prime3;
    h ^= h >> 32;
    return h;
}

quint64 ValueHash::of(QByteArrayView bytes)
{
    ValueHash hash;
    hash.add(bytes);
    return hash.value();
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
    path_ = path;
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
    Taking raws;
    return nextField(raws, &raw);
}

bool FieldReader::readText(QString &out, bool &replaced, const Fitting &fitting)
{
    // Left as it was when the read fails, also part-way through a long field.
    QString text;
    bool wasReplaced = false;
    Taking texts{&text, &wasReplaced, fitting ? &fitting : nullptr};
    if (!nextField(texts, nullptr))
        return false;
    out = std::move(text);
    replaced = wasReplaced;
    return true;
}

bool FieldReader::readInt(qint16 &out)
{
    QByteArrayView raw;
    if (!readRaw(raw))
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
    path_.clear();
    base_ = 0;
    data_ = QByteArray();
    pos_ = 0;
    open_ = false;
    drained_ = true;
    left_ = 0;
    small_ = false;
    cutFields_ = 0;
    longFields_ = 0;
    held_ = QByteArray();
    error_.clear();
}

void FieldReader::dropBefore(qsizetype from, std::initializer_list<qsizetype *> offsets)
{
    data_.remove(0, from);
    base_ += from;
    for (qsizetype *offset : offsets)
        *offset -= from;
    pos_ = qMax<qsizetype>(0, pos_ - from);
}

qsizetype FieldReader::takePiece(Taking &taking, qsizetype from, qsizetype to, bool last)
{
    const QByteArrayView bytes(data_.constData() + from, to - from);
    // Of a field that stands whole in hand, with no more bytes than it may
    // have characters, nothing needs counting: the common case.
    const bool whole = last && !streamed_;
    qsizetype use = bytes.size(); // bytes of the value kept
    qsizetype taken = bytes.size();
    if (full_) {
        use = 0;
    } else if (!whole || bytes.size() > most_) {
        use = characterEnd(reinterpret_cast<const uchar *>(bytes.data()), bytes.size(), most_ - characters_,
                           characters_, last);
        full_ = characters_ >= most_;
        if (!full_ && !last)
            taken = use;
    }
    if (use < bytes.size() && full_)
        long_ = true;
    const QByteArrayView value = bytes.first(use);
    if (taking.text) {
        if (whole) {
            *taking.text = cp932::decode(value, *taking.replaced);
        } else if (last) {
            if (taking.fitting)
                (*taking.fitting)(characters_);
            reread_ = textAt(valueAt_, characters_, *taking.text, *taking.replaced);
        }
    } else {
        hash_.add(bytes.first(taken));
        if (whole)
            kept_ = use;
        else
            held_.append(value);
    }
    if (!last)
        streamed_ = true;
    return taken;
}

bool FieldReader::textAt(qint64 at, qsizetype characters, QString &out, bool &replaced)
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !file.seek(at)) {
        error_ = file.errorString();
        return false;
    }
    out = QString();
    out.reserve(characters);
    replaced = false;
    QByteArray piece;
    qsizetype counted = 0;
    while (counted < characters) {
        const qsizetype had = piece.size();
        piece.resize(had + TextPiece);
        const qint64 got = file.read(piece.data() + had, TextPiece);
        piece.resize(had + qMax<qint64>(got, 0));
        const bool last = got <= 0;
        if (last && piece.isEmpty())
            break;
        const qsizetype use = characterEnd(reinterpret_cast<const uchar *>(piece.constData()), piece.size(),
                                           characters - counted, counted, last);
        bool pieceReplaced = false;
        out += cp932::decode(QByteArrayView(piece.constData(), use), pieceReplaced);
        replaced = replaced || pieceReplaced;
        piece.remove(0, use);
        if (last)
            break;
    }
    if (counted == characters)
        return true;
    error_ = QStringLiteral("the file changed while it was read");
    return false;
}

// Works on the bytes: the quote, comma, CR and LF are never the second byte
// of a double-byte character. Offsets only: more() may move the bytes. A
// value, or what is skipped, that runs on past a piece is taken or dropped
// as it is read, so that the bytes in hand stay within about two pieces.
bool FieldReader::nextField(Taking &taking, QByteArrayView *raw)
{
    if (!open_)
        return false;
    streamed_ = false;
    characters_ = 0;
    full_ = false;
    long_ = false;
    reread_ = true;
    held_.clear();
    hash_ = ValueHash();
    if (file_ && pos_ >= FilePiece)
        dropBefore(pos_, {});
    // A read that failed part-way must not pass off what it has as a field.
    const auto broken = [this] { return !error_.isEmpty(); };

    qsizetype p = pos_;
    for (;;) {
        while (p < data_.size() && data_.at(p) == ' ')
            ++p;
        if (p < data_.size())
            break;
        if (file_)
            dropBefore(p, {&p});
        if (!more()) {
            pos_ = data_.size();
            return false;
        }
    }

    qsizetype start;
    qsizetype end;
    qsizetype stop; // the comma or line end that ends the field, or the end
    bool aside = false; // the raw value was moved to held_ before the rest was dropped
    if (data_.at(p) == quote) {
        start = p + 1;
        valueAt_ = base_ + start;
        qsizetype close = start;
        for (;;) {
            const void *at = std::memchr(data_.constData() + close, quote, size_t(data_.size() - close));
            if (at) {
                close = static_cast<const char *>(at) - data_.constData();
                break;
            }
            close = data_.size();
            if (file_ && close - start >= FilePiece) {
                const qsizetype taken = takePiece(taking, start, close, false);
                dropBefore(start + taken, {&close});
                start = 0;
            }
            if (!more())
                break;
        }
        if (close >= data_.size()) {
            // A damaged record: nothing after it can be trusted.
            pos_ = data_.size();
            return false;
        }
        end = close;
        takePiece(taking, start, end, true);
        // What stands between the closing quote and the end of the field is
        // skipped, and dropped as it is read when it runs on.
        qsizetype skipFrom = close + 1;
        stop = skipFrom;
        bool skipped = false;
        for (;;) {
            while (stop < data_.size() && !endsField(data_.at(stop)))
                ++stop;
            if (stop < data_.size())
                break;
            if (file_ && stop - skipFrom >= FilePiece) {
                if (raw && !aside && !streamed_) {
                    held_ = QByteArray(data_.constData() + start, kept_);
                    aside = true;
                }
                dropBefore(stop, {&stop, &skipFrom});
                skipped = true;
            }
            if (!more())
                break;
        }
        if (skipped || stop > skipFrom)
            ++cutFields_;
    } else {
        start = p;
        valueAt_ = base_ + start;
        stop = p;
        for (;;) {
            while (stop < data_.size() && !endsField(data_.at(stop)))
                ++stop;
            if (stop < data_.size())
                break;
            if (file_ && stop - start >= FilePiece) {
                const qsizetype taken = takePiece(taking, start, stop, false);
                dropBefore(start + taken, {&stop});
                start = 0;
            }
            if (!more())
                break;
        }
        end = stop;
        takePiece(taking, start, end, true);
    }
    if ((stop >= data_.size() && broken()) || !reread_) {
        pos_ = data_.size();
        return false;
    }

    if (stop < data_.size()) {
        if (data_.at(stop) == cr && (stop + 1 < data_.size() || more()) && data_.at(stop + 1) == lf)
            ++stop;
        ++stop;
    }
    if (raw) {
        *raw = streamed_ || aside ? QByteArrayView(held_) : QByteArrayView(data_.constData() + start, kept_);
        rawHash_ = hash_.value();
    }
    if (long_)
        ++longFields_;
    pos_ = stop;
    return true;
}

#include "session/rewind_codec.h"

#include <QSysInfo>
#include <QtEndian>

#include <zlib.h>

#include <bit>
#include <cstring>

namespace {

constexpr char kNoChange = 0x00;
constexpr char kDeltaForm = 0x01;
constexpr qsizetype kRecordHeader = 8;
constexpr qsizetype kRunSeparator = 8;
constexpr qsizetype kScratchKeepLimit = 8 * 1024 * 1024;

quint64 loadWord(const char* at)
{
    quint64 word;
    std::memcpy(&word, at, 8);
    return word;
}

// Offset of the first differing byte within two 8-byte words that differ.
qsizetype firstDifference(quint64 x, quint64 y)
{
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        return std::countr_zero(x ^ y) / 8;
    else
        return std::countl_zero(x ^ y) / 8;
}

// Number of equal bytes of a and b from pos, compared 8 bytes at a time.
qsizetype equalRun(const char* a, const char* b, qsizetype pos, qsizetype end)
{
    const qsizetype start = pos;
    while (end - pos >= 8) {
        const quint64 x = loadWord(a + pos);
        const quint64 y = loadWord(b + pos);
        if (x != y)
            return pos - start + firstDifference(x, y);
        pos += 8;
    }
    while (pos < end && a[pos] == b[pos])
        ++pos;
    return pos - start;
}

// End of the run that starts at a differing byte: the first position from
// which at least 8 consecutive bytes are equal, or the end of the data. No
// such position lies before or at a differing byte within the next 8.
qsizetype runEnd(const char* a, const char* b, qsizetype pos, qsizetype end)
{
    while (end - pos >= kRunSeparator) {
        const quint64 x = loadWord(a + pos);
        const quint64 y = loadWord(b + pos);
        if (x == y)
            return pos;
        pos += firstDifference(x, y) + 1;
    }
    return end;
}

// zlib's compressor at level 1, set up once: compress2 would allocate and
// free its whole state for every capture. Its output is compress2's.
class Deflater {
public:
    Deflater() = default;
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    ~Deflater()
    {
        if (m_ready)
            ::deflateEnd(&m_stream);
    }

    // produced: the room at out on entry, the compressed length on return.
    bool compress(Bytef* out, uLongf& produced, const Bytef* data, uLong size)
    {
        const int setUp = m_ready ? ::deflateReset(&m_stream) : ::deflateInit(&m_stream, 1);
        if (setUp != Z_OK)
            return false;
        m_ready = true;
        m_stream.next_in = const_cast<Bytef*>(data);
        m_stream.avail_in = uInt(size);
        m_stream.next_out = out;
        m_stream.avail_out = uInt(produced);
        const int status = ::deflate(&m_stream, Z_FINISH);
        produced = uLongf(m_stream.total_out);
        return status == Z_STREAM_END;
    }

private:
    z_stream m_stream {};
    bool m_ready = false;
};

// Working buffers of the encoder, kept per thread so that steady captures
// allocate only their results; let go of when one grew unusually large.
struct EncoderScratch {
    QByteArray stream;
    QByteArray packed;
    Deflater deflater;

    void release()
    {
        if (stream.capacity() > kScratchKeepLimit)
            stream = QByteArray();
        if (packed.capacity() > kScratchKeepLimit)
            packed = QByteArray();
    }
};

thread_local EncoderScratch t_scratch;

// What qCompress at level 1 gives (a big-endian 32-bit size, then zlib's
// compress2 output), after `prefix` bytes of form, in the thread's packing
// buffer until the next call; empty on failure.
QByteArrayView compressLevel1(const char* data, qsizetype size, QByteArrayView prefix = {})
{
    uLongf produced = size == 0 ? 0 : ::compressBound(uLong(size));
    const qsizetype head = prefix.size() + 4;
    QByteArray& packed = t_scratch.packed;
    packed.resize(head + qsizetype(produced));
    char* out = packed.data();
    if (!prefix.isEmpty())
        std::memcpy(out, prefix.data(), size_t(prefix.size()));
    qToBigEndian(quint32(size), out + prefix.size());
    if (size == 0)
        return QByteArrayView(out, head);
    if (!t_scratch.deflater.compress(reinterpret_cast<Bytef*>(out + head), produced,
                                     reinterpret_cast<const Bytef*>(data), uLong(size)))
        return {};
    return QByteArrayView(out, head + qsizetype(produced));
}

QByteArray copiedBytes(QByteArrayView bytes)
{
    return bytes.toByteArray();
}

// The blob keeps what store makes of the encoded bytes; nothing of a failed
// encoding.
RewindBlob storedBlob(QByteArrayView bytes, qint64 fullLength, bool delta, const RewindBlobStore& store)
{
    RewindBlob blob;
    blob.fullLength = fullLength;
    blob.delta = delta;
    if (!bytes.isEmpty())
        blob.data = store ? store(bytes) : copiedBytes(bytes);
    t_scratch.release();
    return blob;
}

RewindBlob fullForm(const QByteArray& target, const RewindBlobStore& store)
{
    return storedBlob(compressLevel1(target.constData(), target.size()), target.size(), false, store);
}

QByteArray applyRecords(const QByteArray& stream, const QByteArray& reference)
{
    QByteArray result = reference;
    char* out = result.data();
    const char* in = stream.constData();
    const qsizetype size = stream.size();
    const qsizetype limit = reference.size();
    qsizetype read = 0;
    qsizetype position = 0;
    while (read < size) {
        if (size - read < kRecordHeader)
            return {};
        const quint32 skip = qFromLittleEndian<quint32>(in + read);
        const quint32 length = qFromLittleEndian<quint32>(in + read + 4);
        read += kRecordHeader;
        if (length == 0 || qint64(position) + skip + length > limit || size - read < qsizetype(length))
            return {};
        position += skip;
        std::memcpy(out + position, in + read, length);
        position += length;
        read += length;
    }
    return result;
}

} // namespace

RewindBlob rewindCompress(const QByteArray& target, const QByteArray& reference, const RewindBlobStore& store)
{
    if (target.size() != reference.size())
        return fullForm(target, store);

    const qsizetype end = target.size();
    const char* t = target.constData();
    const char* r = reference.constData();
    // A stream that reaches the target's length is given up, so the
    // target's length always holds it.
    QByteArray& stream = t_scratch.stream;
    stream.resize(end);
    char* out = stream.data();
    qsizetype written = 0;
    qsizetype pos = 0;
    while (pos < end) {
        const qsizetype skip = equalRun(t, r, pos, end);
        pos += skip;
        if (pos == end)
            break;
        const qsizetype stop = runEnd(t, r, pos, end);
        const qsizetype length = stop - pos;
        if (written + kRecordHeader + length >= end)
            return fullForm(target, store);
        qToLittleEndian(quint32(skip), out + written);
        qToLittleEndian(quint32(length), out + written + 4);
        std::memcpy(out + written + kRecordHeader, t + pos, size_t(length));
        written += kRecordHeader + length;
        pos = stop;
    }
    const QByteArrayView bytes =
        written == 0 ? QByteArrayView(&kNoChange, 1) : compressLevel1(out, written, QByteArrayView(&kDeltaForm, 1));
    return storedBlob(bytes, target.size(), true, store);
}

QByteArray rewindApplyDelta(const RewindBlob& blob, const QByteArray& reference)
{
    if (blob.fullLength <= 0 || blob.fullLength > kRewindBlobLimit || blob.data.isEmpty())
        return {};
    if (!blob.delta) {
        if (blob.data.size() < 4 || qFromBigEndian<quint32>(blob.data.constData()) != blob.fullLength)
            return {};
        return rewindInflate(blob.data, blob.fullLength);
    }
    if (blob.fullLength != reference.size())
        return {};
    if (blob.data.size() == 1 && blob.data.at(0) == kNoChange)
        return reference;
    if (blob.data.size() <= 5 || blob.data.at(0) != kDeltaForm)
        return {};
    const QByteArray compressed = blob.data.mid(1);
    const quint32 streamLength = qFromBigEndian<quint32>(compressed.constData());
    if (streamLength == 0 || streamLength > blob.fullLength)
        return {};
    const QByteArray stream = rewindInflate(compressed, blob.fullLength);
    if (stream.size() != qsizetype(streamLength))
        return {};
    return applyRecords(stream, reference);
}

QByteArray rewindInflate(const QByteArray& stream, qint64 limit)
{
    if (stream.size() < 5 || limit <= 0)
        return {};
    const quint32 expected = qFromBigEndian<quint32>(stream.constData());
    if (expected == 0 || expected > limit)
        return {};
    QByteArray out(qsizetype(expected), Qt::Uninitialized);
    uLongf produced = expected;
    const int status = ::uncompress(reinterpret_cast<Bytef*>(out.data()), &produced,
        reinterpret_cast<const Bytef*>(stream.constData() + 4), uLong(stream.size() - 4));
    if (status != Z_OK || produced != expected)
        return {};
    return out;
}

void squeezeIfSlack(QByteArray& array)
{
    if (array.capacity() == 0)
        return;
    const qsizetype spare = array.capacity() - array.size();
    if (spare >= 256 && spare >= array.size() / 8)
        array.squeeze();
}

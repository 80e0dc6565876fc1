#include "session/rewind_codec.h"

#include <QtEndian>

#include <zlib.h>

#include <cstring>

namespace {

constexpr char kNoChange = 0x00;
constexpr char kDeltaForm = 0x01;
constexpr qsizetype kRecordHeader = 8;
constexpr qsizetype kRunSeparator = 8;

// Number of equal bytes of a and b from pos, compared 8 bytes at a time.
qsizetype equalRun(const char* a, const char* b, qsizetype pos, qsizetype end)
{
    const qsizetype start = pos;
    while (end - pos >= 8) {
        quint64 x;
        quint64 y;
        std::memcpy(&x, a + pos, 8);
        std::memcpy(&y, b + pos, 8);
        if (x != y)
            break;
        pos += 8;
    }
    while (pos < end && a[pos] == b[pos])
        ++pos;
    return pos - start;
}

// End of the run that starts at a differing byte: the first position from
// which at least 8 consecutive bytes are equal, or the end of the data.
qsizetype runEnd(const char* a, const char* b, qsizetype pos, qsizetype end)
{
    while (pos < end) {
        if (a[pos] != b[pos]) {
            ++pos;
            continue;
        }
        qsizetype equal = pos;
        while (equal < end && equal - pos < kRunSeparator && a[equal] == b[equal])
            ++equal;
        if (equal - pos >= kRunSeparator)
            return pos;
        pos = equal;
    }
    return end;
}

void appendU32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

RewindBlob fullForm(const QByteArray& target)
{
    RewindBlob blob;
    blob.fullLength = target.size();
    blob.data = qCompress(target, 1);
    squeezeIfSlack(blob.data);
    return blob;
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

RewindBlob rewindCompress(const QByteArray& target, const QByteArray& reference)
{
    if (target.size() != reference.size())
        return fullForm(target);

    RewindBlob blob;
    blob.fullLength = target.size();
    blob.delta = true;
    const qsizetype end = target.size();
    const char* t = target.constData();
    const char* r = reference.constData();
    QByteArray stream;
    qsizetype pos = 0;
    while (pos < end) {
        const qsizetype skip = equalRun(t, r, pos, end);
        pos += skip;
        if (pos == end)
            break;
        const qsizetype stop = runEnd(t, r, pos, end);
        const qsizetype length = stop - pos;
        if (stream.size() + kRecordHeader + length >= end)
            return fullForm(target);
        appendU32(stream, quint32(skip));
        appendU32(stream, quint32(length));
        stream.append(t + pos, length);
        pos = stop;
    }
    if (stream.isEmpty()) {
        blob.data = QByteArray(1, kNoChange);
    } else {
        blob.data = QByteArray(1, kDeltaForm) + qCompress(stream, 1);
        squeezeIfSlack(blob.data);
    }
    return blob;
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

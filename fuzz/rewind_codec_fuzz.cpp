// Feeds arbitrary bytes to the rewind codec's decoders. The first byte picks
// what the rest is:
//  0: a blob (form flag, full length, reference length, reference, data);
//  1: a delta record stream, compressed and applied to a reference;
//  2: a size-prefixed zlib stream with a limit;
//  3: a target and reference that must survive compress and decode.
// Decoders may refuse anything, but must never read or write out of
// bounds, and a decoded array always has the blob's full length.
#include "session/rewind_codec.h"

#include <QtEndian>

#include <cstdint>
#include <cstdlib>

namespace {

// Sizes the harness lets through, so that every run stays fast.
constexpr quint32 kLengthMask = 0xFFFFF;

class Input {
public:
    Input(const uint8_t* data, size_t size)
        : m_data(reinterpret_cast<const char*>(data))
        , m_size(qsizetype(size))
    {
    }

    quint8 byte() { return m_at < m_size ? quint8(m_data[m_at++]) : 0; }

    quint32 u32()
    {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | byte();
        return value;
    }

    QByteArray take(qsizetype count)
    {
        count = qMin(count, m_size - m_at);
        const QByteArray bytes(m_data + m_at, count);
        m_at += count;
        return bytes;
    }

    QByteArray rest() { return take(m_size - m_at); }

private:
    const char* m_data;
    qsizetype m_size;
    qsizetype m_at = 0;
};

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkDecoded(const RewindBlob& blob, const QByteArray& reference)
{
    const QByteArray decoded = rewindApplyDelta(blob, reference);
    require(decoded.isEmpty() || decoded.size() == blob.fullLength);
}

void fuzzBlob(Input& input)
{
    const quint8 flags = input.byte();
    RewindBlob blob;
    blob.delta = (flags & 1) != 0;
    const quint32 length = input.u32();
    // Now and then a length beyond what the harness otherwise allows.
    blob.fullLength = (flags & 2) ? qint64(qint32(length)) : qint64(length & kLengthMask);
    const QByteArray reference = input.take(qsizetype(input.u32() & 0xFFFF));
    blob.data = input.rest();
    checkDecoded(blob, reference);
}

void fuzzRecords(Input& input)
{
    const QByteArray reference = input.take(qsizetype(input.u32() & 0xFFFF));
    const QByteArray stream = input.rest();
    RewindBlob blob {QByteArray(1, '\x01') + qCompress(stream, 1), reference.size(), true};
    checkDecoded(blob, reference);
}

void fuzzInflate(Input& input)
{
    const qint64 limit = qint64(input.u32() & kLengthMask);
    const QByteArray inflated = rewindInflate(input.rest(), limit);
    require(inflated.size() <= limit);
}

void fuzzRoundTrip(Input& input)
{
    const QByteArray target = input.take(qsizetype(input.u32() & 0xFFFF));
    const QByteArray reference = input.rest();
    if (target.isEmpty())
        return;
    const RewindBlob blob = rewindCompress(target, reference);
    require(rewindApplyDelta(blob, reference) == target);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input(data, size);
    switch (input.byte() % 4) {
    case 0:
        fuzzBlob(input);
        break;
    case 1:
        fuzzRecords(input);
        break;
    case 2:
        fuzzInflate(input);
        break;
    default:
        fuzzRoundTrip(input);
        break;
    }
    return 0;
}

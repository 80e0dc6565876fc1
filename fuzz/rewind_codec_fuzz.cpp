// Feeds arbitrary bytes to the rewind codec's decoders. The first byte picks
// what the rest is:
//  0: a blob (form flag, full length, reference length, reference, data);
//  1: a delta record stream, compressed and applied to a reference;
//  2: a size-prefixed zlib stream with a limit;
//  3: a target and reference that must survive compress and decode.
// Decoders may refuse anything, but must never read or write out of
// bounds, and a decoded array always has the blob's full length.
#include "fuzz_input.h"
#include "session/rewind_codec.h"

#include <cstdint>

namespace {

// Sizes the harness lets through, so that every run stays fast.
constexpr quint32 kLengthMask = 0xFFFFF;

void checkDecoded(const RewindBlob& blob, const QByteArray& reference)
{
    const QByteArray decoded = rewindApplyDelta(blob, reference);
    require(decoded.isEmpty() || decoded.size() == blob.fullLength);
}

void fuzzBlob(FuzzInput& input)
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

void fuzzRecords(FuzzInput& input)
{
    const QByteArray reference = input.take(qsizetype(input.u32() & 0xFFFF));
    const QByteArray stream = input.rest();
    RewindBlob blob {QByteArray(1, '\x01') + qCompress(stream, 1), reference.size(), true};
    checkDecoded(blob, reference);
}

void fuzzInflate(FuzzInput& input)
{
    const qint64 limit = qint64(input.u32() & kLengthMask);
    const QByteArray inflated = rewindInflate(input.rest(), limit);
    require(inflated.size() <= limit);
}

void fuzzRoundTrip(FuzzInput& input)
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
    FuzzInput input(data, size);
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

/*
 * Checks the codec that stores one rewind state as a change against a reference state, and pins
 * down its byte format. A blob holds either the whole target compressed, or a form byte followed
 * by a compressed stream of records, each giving a skip, a length and the changed bytes. The tests
 * compress and decode round trips, rebuild expected streams by a slower second route, and feed
 * broken blobs that have to decode to an empty array.
 */
#include "session/rewind_codec.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Neighbouring bytes always differ, and the i / 256 term shifts each block of 256 bytes, so a run
// copied to the wrong offset shows up in the comparison.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// The decoded delta stream of a delta-form blob.
QByteArray deltaStream(const RewindBlob& blob)
{
    // The first byte is the form byte and not part of the compressed data. The full length is a
    // sufficient limit because the delta form is only chosen when its stream is shorter than the
    // target.
    return rewindInflate(blob.data.mid(1), blob.fullLength);
}

// Builds one record: the skip in bytes 0 to 3 and the length in bytes 4 to 7, both little-endian,
// then the run. The length is not checked against the run, which lets the malformed cases claim
// more bytes than they carry.
QByteArray record(quint32 skip, quint32 length, const QByteArray& run)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(skip, bytes.data());
    qToLittleEndian(length, bytes.data() + 4);
    return bytes + run;
}

RewindBlob deltaBlob(const QByteArray& stream, qint64 fullLength)
{
    return RewindBlob {QByteArray(1, '\x01') + qCompress(stream, 1), fullLength, true};
}

TEST(RewindCodec, IdenticalStatesGiveTheNoChangeByteAndShareTheReference)
{
    const QByteArray state = pattern(4096);
    const RewindBlob blob = rewindCompress(state, state);
    EXPECT_TRUE(blob.delta);
    EXPECT_EQ(blob.data, QByteArray(1, '\0'));
    const QByteArray decoded = rewindApplyDelta(blob, state);
    EXPECT_EQ(decoded, state);
    // Equal pointers show that decoding handed back the shared reference and copied nothing. Both
    // sides use constData(), since data() would detach a shared array and make the pointers
    // differ.
    EXPECT_EQ(decoded.constData(), state.constData());
}

TEST(RewindCodec, DifferentLengthsGiveTheFullFormDecodableWithoutReference)
{
    const QByteArray target = pattern(1000);
    const RewindBlob blob = rewindCompress(target, pattern(999));
    EXPECT_FALSE(blob.delta);
    EXPECT_EQ(blob.fullLength, 1000);
    EXPECT_EQ(rewindApplyDelta(blob, QByteArray()), target);
}

TEST(RewindCodec, EightEqualBytesSeparateRuns)
{
    struct Case {
        int gap;
        int records;
    };
    for (const Case c : {Case {7, 1}, Case {8, 2}}) {
        const QByteArray reference = pattern(4096);
        QByteArray target = reference;
        // Inverting the bits guarantees a byte unlike the reference, whatever the pattern holds
        // there.
        target[100] = char(~target[100]);
        target[101 + c.gap] = char(~target[101 + c.gap]);
        const RewindBlob blob = rewindCompress(target, reference);
        ASSERT_TRUE(blob.delta);
        const QByteArray stream = deltaStream(blob);
        // With a gap of 7 the changes sit at 100 and 108, and one record carries the 9 bytes from
        // 100 to 108, 17 with its header. With a gap of 8 the second change is at 109, and two
        // records of 8 + 1 bytes make 18.
        const qsizetype expectedSize = c.records == 1 ? 8 + c.gap + 2 : 2 * (8 + 1);
        EXPECT_EQ(stream.size(), expectedSize) << "gap " << c.gap;
        EXPECT_EQ(qFromLittleEndian<quint32>(stream.constData()), 100u);
        EXPECT_EQ(rewindApplyDelta(blob, reference), target);
    }
}

// Other readers of these blobs expect exactly what qCompress at level 1
// writes.
TEST(RewindCodec, CompressedFormsAreQCompressLevelOne)
{
    const QByteArray reference = pattern(4096);
    QByteArray target = reference;
    target[10] = char(~target[10]);
    const RewindBlob delta = rewindCompress(target, reference);
    ASSERT_TRUE(delta.delta);
    EXPECT_EQ(delta.data, QByteArray(1, '\x01') + qCompress(record(10, 1, target.mid(10, 1)), 1));
    // The blob must not hold spare capacity, since the history's accounting counts capacity and
    // not size.
    EXPECT_EQ(delta.data.capacity(), delta.data.size());
    const RewindBlob full = rewindCompress(target, pattern(100));
    EXPECT_EQ(full.data, qCompress(target, 1));
    EXPECT_EQ(rewindCompress(QByteArray(), pattern(3)).data, qCompress(QByteArray(), 1));
}

// The delta stream as the format describes it, one byte at a time.
QByteArray referenceStream(const QByteArray& target, const QByteArray& reference)
{
    QByteArray stream;
    const qsizetype end = target.size();
    qsizetype pos = 0;
    // Counts the equal bytes from a position up to the end of the target. It expects a reference
    // at least as long as the target.
    const auto equalFrom = [&](qsizetype at) {
        qsizetype count = 0;
        while (at + count < end && target[at + count] == reference[at + count])
            ++count;
        return count;
    };
    while (pos < end) {
        // The skip counts from the end of the previous run, not from the start of the state.
        const qsizetype skip = equalFrom(pos);
        pos += skip;
        if (pos == end)
            break;
        qsizetype stop = pos + 1;
        // A run ends only where 8 equal bytes follow. Fewer than 8 equal bytes before the end of
        // the state therefore stay in the last run: with a size of 20 and a change at 15, the run
        // is 15 to 19.
        while (stop < end && equalFrom(stop) < 8)
            ++stop;
        stream += record(quint32(skip), quint32(stop - pos), target.mid(pos, stop - pos));
        pos = stop;
    }
    return stream;
}

TEST(RewindCodec, DeltaStreamsMatchTheByteWiseRules)
{
    // A fixed seed gives the same 300 rounds on each run, so the round number in a failure is
    // enough to reproduce it.
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 300; ++round) {
        const qsizetype size = 1 + qsizetype(next() % 700);
        const QByteArray reference = pattern(size);
        QByteArray target = reference;
        const int changes = 1 + int(next() % 12);
        for (int change = 0; change < changes; ++change) {
            const qsizetype at = qsizetype(next() % quint32(size));
            const qsizetype length = 1 + qsizetype(next() % 12);
            for (qsizetype i = at; i < qMin(size, at + length); ++i) {
                // Some bytes of a changed stretch stay equal by chance.
                if (next() % 4 != 0)
                    target[i] = char(~target[i]);
            }
        }
        const RewindBlob blob = rewindCompress(target, reference);
        ASSERT_EQ(rewindApplyDelta(blob, reference), target) << round;
        const QByteArray expected = referenceStream(target, reference);
        // No difference may remain: the bytes of a stretch can all be skipped, or overlapping
        // stretches can invert a byte twice and restore it.
        if (expected.isEmpty()) {
            EXPECT_EQ(blob.data, QByteArray(1, '\0')) << round;
        } else if (blob.delta) {
            EXPECT_EQ(deltaStream(blob), expected) << round;
            EXPECT_LT(expected.size(), target.size()) << round;
        } else {
            // Given up once the stream would reach the target's length.
            EXPECT_GE(expected.size(), target.size()) << round;
        }
    }
}

TEST(RewindCodec, ChangesAtBothEndsRoundTrip)
{
    const QByteArray reference = pattern(64);
    QByteArray target = reference;
    target[0] = char(~target[0]);
    // Bytes 61 and 62 are equal but too few to split the run, so the second record skips 59 bytes
    // from position 1 and carries the 4 bytes from 60 to 63, ending exactly at the end of the
    // state.
    target[60] = char(~target[60]);
    target[63] = char(~target[63]);
    const RewindBlob blob = rewindCompress(target, reference);
    ASSERT_TRUE(blob.delta);
    EXPECT_EQ(rewindApplyDelta(blob, reference), target);
}

TEST(RewindCodec, NearTotalChangeFallsBackToTheFullForm)
{
    const QByteArray reference = pattern(4096);
    QByteArray target = reference;
    // Single equal bytes never end a run, so the stream would be one record of 8 + 4096 bytes,
    // longer than the state itself.
    for (qsizetype i = 0; i < target.size(); i += 2)
        target[i] = char(~target[i]);
    const RewindBlob blob = rewindCompress(target, reference);
    EXPECT_FALSE(blob.delta);
    EXPECT_EQ(rewindApplyDelta(blob, reference), target);
}

TEST(RewindCodec, MalformedBlobsDecodeToEmpty)
{
    const QByteArray reference = pattern(256);
    struct Case {
        const char* name;
        RewindBlob blob;
    };
    QByteArray wrongSize = qCompress(reference, 1);
    // qCompress puts the uncompressed size in front as 4 big-endian bytes. Writing 255 there
    // contradicts the blob's full length of 256.
    qToBigEndian(quint32(255), wrongSize.data());
    const Case cases[] = {
        {"zero full length", {qCompress(reference, 1), 0, false}},
        {"above 64 MiB", {qCompress(reference, 1), kRewindBlobLimit + 1, false}},
        {"empty data", {QByteArray(), 256, true}},
        {"full form of another size", {wrongSize, 256, false}},
        {"delta against another length", {QByteArray(1, '\0'), 255, true}},
        {"record of length 0", deltaBlob(record(0, 0, {}), 256)},
        {"record past the reference", deltaBlob(record(250, 8, QByteArray(8, 'x')), 256)},
        {"truncated record header", deltaBlob(QByteArray(5, '\0'), 256)},
        {"record shorter than its length", deltaBlob(record(0, 4, "ab"), 256)},
        {"unknown form byte", {QByteArray(1, '\x02') + qCompress(record(0, 1, "a"), 1), 256, true}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(rewindApplyDelta(c.blob, reference).isEmpty()) << c.name;
}

TEST(RewindCodec, InflateChecksItsSizePrefix)
{
    const QByteArray payload = pattern(300);
    const QByteArray stream = qCompress(payload, 1);
    EXPECT_EQ(rewindInflate(stream, 300), payload);
    // The second argument is the largest size accepted: 299 refuses a stream that announces 300.
    EXPECT_TRUE(rewindInflate(stream, 299).isEmpty());
    EXPECT_TRUE(rewindInflate(stream, 0).isEmpty());
    EXPECT_TRUE(rewindInflate(stream.left(4), 300).isEmpty());
    QByteArray zero = stream;
    qToBigEndian(quint32(0), zero.data());
    EXPECT_TRUE(rewindInflate(zero, 300).isEmpty());
    QByteArray longer = stream;
    // The limit of 1000 allows 301 bytes, but the data yields only 300, so the prefix itself must
    // be found wrong.
    qToBigEndian(quint32(301), longer.data());
    EXPECT_TRUE(rewindInflate(longer, 1000).isEmpty());
}

TEST(RewindCodec, SqueezeOnlyWithRealSlack)
{
    // 100 unused bytes out of 1000 are left alone, while 3096 out of 4096 below are given back.
    QByteArray small;
    small.reserve(1000);
    small.append(QByteArray(900, 'a'));
    squeezeIfSlack(small);
    EXPECT_GE(small.capacity(), 1000);

    QByteArray slack;
    slack.reserve(4096);
    slack.append(QByteArray(1000, 'a'));
    squeezeIfSlack(slack);
    EXPECT_EQ(slack.capacity(), 1000);
}

} // namespace

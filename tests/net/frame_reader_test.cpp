// The frame reader against hostile byte streams: lengths, kinds, limits,
// split frames and the per-second windows.
#include "net/transport_frame.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace {

using vimo::net::encodeFrame;
using vimo::net::FrameReader;
using vimo::net::InboundFrame;

QByteArray header(quint32 length, quint8 kind)
{
    QByteArray bytes(5, '\0');
    qToBigEndian(length, bytes.data());
    bytes[4] = char(kind);
    return bytes;
}

struct Outcome {
    FrameReader::Step step;
    QString reason;
    InboundFrame frame;
};

Outcome readOne(FrameReader& reader, const QByteArray& bytes, bool authenticated = true, qint64 now = 0)
{
    Outcome outcome {FrameReader::Step::NeedMore, {}, {}};
    EXPECT_TRUE(reader.append(bytes));
    outcome.step = reader.next(authenticated, now, outcome.frame, outcome.reason);
    return outcome;
}

TEST(FrameReader, RefusesLengthsAndKindsOutsideTheirLimits)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool authenticated;
    };
    const Case refused[] = {
        {"length 0", header(0, 0), true},
        {"length 2097154", header(2097154, 18), true},
        {"control payload 16385", header(16386, 0), true},
        {"reserved payload 4097", header(4098, 16), true},
        {"kind 1", header(1, 1), true},
        {"kind 15", header(1, 15), true},
        {"kind 24", header(1, 24), true},
        {"kind 255", header(1, 255), true},
        {"command request one byte over", header(2097154, 18), true},
        {"binary before the handshake", header(1, 23), false},
    };
    for (const Case& item : refused) {
        FrameReader reader(0);
        const Outcome outcome = readOne(reader, item.bytes, item.authenticated);
        EXPECT_EQ(outcome.step, FrameReader::Step::Failed) << item.name;
        EXPECT_EQ(outcome.reason, QStringLiteral("Invalid frame length")) << item.name;
    }
}

TEST(FrameReader, TakesFramesAtTheirLimits)
{
    const std::pair<quint8, int> limits[] = {{0, 16384}, {16, 4096}, {17, 65536}, {18, 2097152}, {19, 262143},
                                             {20, 262143}, {21, 16384}, {22, 262143}, {23, 16384}};
    for (const auto& [kind, size] : limits) {
        FrameReader reader(0);
        const QByteArray payload(size, char(kind));
        const Outcome outcome = readOne(reader, encodeFrame(kind, payload));
        ASSERT_EQ(outcome.step, FrameReader::Step::Frame) << int(kind);
        EXPECT_EQ(outcome.frame.kind, kind);
        EXPECT_EQ(outcome.frame.payload, payload);
        EXPECT_EQ(reader.held(), 0);
    }
}

TEST(FrameReader, WaitsForSplitFramesWhateverTheSplit)
{
    const QByteArray payload(2097152, 'x');
    const QByteArray frame = encodeFrame(18, payload);
    for (const qsizetype first : {1, 2, 3, 4, 5, 70000}) {
        FrameReader reader(0);
        InboundFrame out;
        QString reason;
        ASSERT_TRUE(reader.append(frame.left(first)));
        EXPECT_EQ(reader.next(true, 0, out, reason), FrameReader::Step::NeedMore) << first;
        for (qsizetype at = first; at < frame.size(); at += 65536) {
            ASSERT_TRUE(reader.append(frame.mid(at, 65536)));
            if (at + 65536 < frame.size()) {
                EXPECT_EQ(reader.next(true, 0, out, reason), FrameReader::Step::NeedMore);
            }
        }
        ASSERT_EQ(reader.next(true, 0, out, reason), FrameReader::Step::Frame) << first;
        EXPECT_EQ(out.payload, payload);
    }
}

TEST(FrameReader, CountsEveryWindowLimit)
{
    struct Case {
        const char* name;
        quint8 kind;
        int payload;
        int allowed;
    };
    const Case cases[] = {
        {"command requests", 18, 0, 60},
        {"reserved frames", 16, 0, 240},
        {"frames of any kind", 23, 0, 4096},
    };
    for (const Case& item : cases) {
        FrameReader reader(0);
        const QByteArray frame = encodeFrame(item.kind, QByteArray(item.payload, 'p'));
        InboundFrame out;
        QString reason;
        for (int k = 0; k < item.allowed; ++k) {
            ASSERT_TRUE(reader.append(frame));
            ASSERT_EQ(reader.next(true, 500, out, reason), FrameReader::Step::Frame) << item.name << k;
        }
        ASSERT_TRUE(reader.append(frame));
        EXPECT_EQ(reader.next(true, 999, out, reason), FrameReader::Step::Failed) << item.name;
        EXPECT_EQ(reason, QStringLiteral("Incoming rate limit exceeded"));
    }
}

TEST(FrameReader, CountsBytesWithTheirLengthFields)
{
    // 64 media chunks of 262143 bytes are 16777152 bytes; a window of 128 MiB
    // takes 511 of them and refuses the 512th.
    FrameReader reader(0);
    const QByteArray frame = encodeFrame(22, QByteArray(262143, 'm'));
    InboundFrame out;
    QString reason;
    const int fitting = int(134217728 / frame.size());
    for (int k = 0; k < fitting; ++k) {
        ASSERT_TRUE(reader.append(frame));
        ASSERT_EQ(reader.next(true, 10, out, reason), FrameReader::Step::Frame) << k;
    }
    ASSERT_TRUE(reader.append(frame));
    EXPECT_EQ(reader.next(true, 10, out, reason), FrameReader::Step::Failed);
}

TEST(FrameReader, OpensANewWindowAfterASecond)
{
    FrameReader reader(0);
    const QByteArray frame = encodeFrame(23, QByteArray(1024, 's'));
    InboundFrame out;
    QString reason;
    // 5000 frames of 1 KiB: 2500 in the first window, 2500 in the next.
    for (int k = 0; k < 5000; ++k) {
        ASSERT_TRUE(reader.append(frame));
        ASSERT_EQ(reader.next(true, k < 2500 ? 999 : 1000, out, reason), FrameReader::Step::Frame) << k;
    }
    // The window started at 0 and restarted at 1000; 61 commands at 1999 fail.
    const QByteArray command = encodeFrame(18, {});
    for (int k = 0; k < 60; ++k) {
        ASSERT_TRUE(reader.append(command));
        ASSERT_EQ(reader.next(true, 1999, out, reason), FrameReader::Step::Frame);
    }
    ASSERT_TRUE(reader.append(command));
    EXPECT_EQ(reader.next(true, 1999, out, reason), FrameReader::Step::Failed);
}

TEST(FrameReader, ReadsManyFramesFromOneChunkAndKnowsWhatIsComplete)
{
    FrameReader reader(0);
    QByteArray chunk;
    for (int k = 0; k < 40; ++k)
        chunk += encodeFrame(23, QByteArray::number(k));
    chunk += encodeFrame(23, "tail").left(6);
    ASSERT_TRUE(reader.append(chunk));
    InboundFrame out;
    QString reason;
    for (int k = 0; k < 40; ++k) {
        EXPECT_TRUE(reader.holdsCompleteFrame());
        ASSERT_EQ(reader.next(true, 0, out, reason), FrameReader::Step::Frame);
        EXPECT_EQ(out.payload, QByteArray::number(k));
    }
    EXPECT_FALSE(reader.holdsCompleteFrame());
    EXPECT_EQ(reader.next(true, 0, out, reason), FrameReader::Step::NeedMore);
    EXPECT_EQ(reader.held(), 6);
}

TEST(FrameReader, RefusesBytesBeyondItsBuffer)
{
    FrameReader reader(0);
    EXPECT_TRUE(reader.append(QByteArray(FrameReader::kBufferLimit, '\0').left(FrameReader::kBufferLimit - 1)));
    EXPECT_EQ(reader.room(), 1);
    EXPECT_FALSE(reader.append("ab"));
}

TEST(FrameEncoding, WritesTheLengthKindAndPayload)
{
    EXPECT_EQ(encodeFrame(0, "{}"), QByteArray("\0\0\0\3\0{}", 7));
    EXPECT_EQ(encodeFrame(23, {}), QByteArray("\0\0\0\1\27", 5));
    EXPECT_EQ(vimo::net::kindPayloadLimit(0), 0);
    EXPECT_EQ(vimo::net::kindPayloadLimit(24), 0);
}

} // namespace

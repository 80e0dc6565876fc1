/*
 * Checks the frame codec and the stream header against bytes worked out by hand and against seeded
 * random frames. encode() sizes the output buffer, runs the encoder and hands back just the bytes
 * written, which the tests compare or pass to qoi2DecodeFrame(). A frame coded with a previous
 * frame has to be decoded with the same pixels as reference, so the round trip feeds its decoded
 * key frame into the delta step.
 */
#include "media/qon_video.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A null previous gives a key frame. The check is an EXPECT because ASSERT needs a function that
// returns void.
Bytes encode(const Bytes& pixels, uint32_t width, uint32_t height, int channels = 3, const Bytes* previous = nullptr)
{
    const Qoi2Descriptor d {width, height, uint8_t(channels), 0};
    Bytes out(size_t(qoi2MaxEncodedSize(d)));
    size_t length = 0;
    EXPECT_TRUE(qoi2EncodeFrame(pixels.data(), channels, d, previous ? previous->data() : nullptr, out.data(),
                                out.size(), &length));
    out.resize(length);
    return out;
}

Bytes repeated(uint8_t r, uint8_t g, uint8_t b, size_t count)
{
    Bytes pixels;
    for (size_t i = 0; i < count; ++i)
        pixels.insert(pixels.end(), {r, g, b});
    return pixels;
}

// The first pixel is a literal, so n equal pixels leave a run of n - 1. One repeat is 0xC0 and 32
// repeats are 0xDF, still one byte, while 1000 repeats take three.
TEST(QoiFrameCodec, EncodesPixelsRunsAndLiteralGroupsAsTheCodesSay)
{
    EXPECT_EQ(encode({10, 20, 30}, 1, 1), (Bytes {0xFC, 10, 20, 30}));
    EXPECT_EQ(encode(repeated(10, 20, 30, 2), 2, 1), (Bytes {0xFC, 10, 20, 30, 0xC0}));
    EXPECT_EQ(encode(repeated(10, 20, 30, 1001), 1001, 1), (Bytes {0xFC, 10, 20, 30, 0xFB, 0xE0, 0xC7}));
    EXPECT_EQ(encode(repeated(10, 20, 30, 33), 33, 1), (Bytes {0xFC, 10, 20, 30, 0xDF}));

    // Four unlike pixels share one 0xFF code: 1 + 4 * 3 = 13 bytes. The fifth starts a new literal
    // at index 13 and ends the frame at 17.
    const Bytes five {100, 0, 0, 0, 100, 0, 0, 0, 100, 200, 50, 0, 0, 200, 50};
    const Bytes coded = encode(five, 5, 1);
    ASSERT_EQ(coded.size(), 17u);
    EXPECT_EQ(coded[0], 0xFF);
    EXPECT_EQ(coded[13], 0xFC);
}

TEST(QoiFrameCodec, RefusesALeftoverByteAndARunPastTheEnd)
{
    const Qoi2Descriptor d {2, 1, 3, 0};
    Bytes out(6);
    const Bytes good {0xFC, 1, 2, 3, 0xC0};
    EXPECT_TRUE(qoi2DecodeFrame(good.data(), good.size(), &d, nullptr, out.data(), 3));
    // In order: a byte after the last pixel, a run of two where one pixel is left, a literal cut
    // short, and nine data bytes, which is three pixels for a frame of two.
    for (const Bytes& bad : {Bytes {0xFC, 1, 2, 3, 0xC0, 0x00}, Bytes {0xFC, 1, 2, 3, 0xC1}, Bytes {0xFC, 1, 2},
                             Bytes {0xFD, 1, 2, 3, 4, 5, 6, 7, 8, 9}}) {
        EXPECT_FALSE(qoi2DecodeFrame(bad.data(), bad.size(), &d, nullptr, out.data(), 3)) << bad.size();
    }
}

TEST(QoiFrameCodec, RandomKeyAndDeltaFramesRoundTrip)
{
    std::mt19937 random(7);
    for (const int channels : {3, 4}) {
        const uint32_t width = 37, height = 11;
        const size_t bytes = size_t(width) * height * channels;
        Bytes first(bytes), second(bytes);
        for (size_t i = 0; i < bytes; ++i) {
            // Smooth areas and noise, so that every code kind occurs.
            first[i] = uint8_t(i % 97 < 40 ? i / 50 : random());
            // Changes at most one byte in five, by 0 to 2, so the delta frame has long unchanged
            // stretches.
            second[i] = uint8_t(first[i] + (i % 5 == 0 ? random() % 3 : 0));
        }
        const Qoi2Descriptor d {width, height, uint8_t(channels), 1};
        Bytes decoded(bytes), delta(bytes);
        const Bytes key = encode(first, width, height, channels);
        // The last argument is 0 here and the channel count below. Both must give the layout of
        // the source pixels.
        ASSERT_TRUE(qoi2DecodeFrame(key.data(), key.size(), &d, nullptr, decoded.data(), 0));
        EXPECT_EQ(decoded, first);
        const Bytes change = encode(second, width, height, channels, &first);
        ASSERT_TRUE(qoi2DecodeFrame(change.data(), change.size(), &d, decoded.data(), delta.data(), channels));
        EXPECT_EQ(delta, second) << channels;
    }
}

TEST(QonStreamHeader, RoundTripsAndRefusesInvalidFields)
{
    QonHeader header;
    header.frame = Qoi2Descriptor {720, 480, 3, 1};
    header.value16 = 2;
    header.frameCount = 600;
    header.value32 = 0xABCDEF;
    uint8_t bytes[kQonHeaderSize];
    ASSERT_TRUE(qonEncodeHeader(header, bytes));
    QonHeader decoded;
    ASSERT_TRUE(qonDecodeHeader(bytes, sizeof bytes, &decoded));
    EXPECT_EQ(decoded.frame.width, 720u);
    EXPECT_EQ(decoded.frameCount, 600u);
    EXPECT_EQ(decoded.value32, 0xABCDEFu);
    EXPECT_FALSE(qonDecodeHeader(bytes, sizeof bytes - 1, &decoded));
    // The same buffer was accepted above, so this one byte causes the refusal.
    bytes[12] = 5;
    EXPECT_FALSE(qonDecodeHeader(bytes, sizeof bytes, &decoded));

    uint64_t offset = 0;
    uint16_t flags = 0;
    // The offset needs 37 bits, so an entry that kept 32 would lose its top.
    qonUnpackIndexEntry(qonPackIndexEntry(0x123456789A, kQonDeltaFlag), &offset, &flags);
    EXPECT_EQ(offset, 0x123456789Au);
    EXPECT_EQ(flags, kQonDeltaFlag);
}

} // namespace

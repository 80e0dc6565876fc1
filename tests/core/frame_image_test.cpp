// Frame conversion, the reused frame images, native-size keys, header checksum layouts and sized blobs.
#include "core/abi/vcore_abi.h"
#include "core/frame_image.h"
#include "core/frame_image_pool.h"
#include "core/header_checksum.h"
#include "core/sized_blob.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Every 16-bit value once, as a 256 x 256 frame.
std::vector<uint16_t> allSixteenBitValues()
{
    // As 256 pixels a row, the value at (x, y) is y * 256 + x, so a failing row number is the high
    // byte of the failing pixels.
    std::vector<uint16_t> values(65536);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = uint16_t(i);
    return values;
}

TEST(FrameConversion, SixteenBitFormatsWidenExactlyAsQtDoes)
{
    const std::vector<uint16_t> values = allSixteenBitValues();
    const struct {
        unsigned format;
        QImage::Format qtFormat;
    } cases[] = {{VCORE_PIXEL_FORMAT_RGB565, QImage::Format_RGB16},
                 {VCORE_PIXEL_FORMAT_0RGB1555, QImage::Format_RGB555}};
    for (const auto& c : cases) {
        // The pitch is in bytes: 256 pixels of 2 bytes make 512.
        const QImage converted = convertCoreFrame(values.data(), 256, 256, 512, c.format);
        // This QImage is a view on the vector's memory and copies nothing, so values must outlive
        // it. Qt's own conversion of the view then serves as the reference.
        const QImage viewed(reinterpret_cast<const uchar*>(values.data()), 256, 256, 512, c.qtFormat);
        const QImage expected = viewed.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(converted.format(), QImage::Format_RGB32);
        for (int y = 0; y < 256; ++y) {
            // Comparing raw rows includes the fourth byte of each pixel, which a comparison of
            // colours would miss.
            ASSERT_EQ(std::memcmp(converted.constScanLine(y), expected.constScanLine(y), 256 * 4), 0)
                << "format " << c.format << " row " << y;
        }
    }
    const uint16_t white = 0xFFFF;
    const auto rawPixel = [](const QImage& image) { return *reinterpret_cast<const uint32_t*>(image.constBits()); };
    EXPECT_EQ(rawPixel(convertCoreFrame(&white, 1, 1, 2, VCORE_PIXEL_FORMAT_RGB565)), 0xFFFFFFFFu);
    EXPECT_EQ(rawPixel(convertCoreFrame(&white, 1, 1, 2, VCORE_PIXEL_FORMAT_0RGB1555)), 0xFFFFFFFFu)
        << "the unused top bit is ignored";
}

// The source starts one byte into the buffer and has 5 bytes of padding per row, a pitch of 33 for
// 28 bytes of pixels. Code that assumes alignment or tightly packed rows fails here; the 0xEE
// filling shows up if padding is read as pixels.
TEST(FrameConversion, XrgbPixelsGetAnOpaqueTopByteFromAnUnalignedPaddedSource)
{
    const unsigned width = 7, height = 3, pitch = 7 * 4 + 5;
    std::vector<unsigned char> bytes(1 + size_t(pitch) * height, 0xEE);
    unsigned char* data = bytes.data() + 1;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // The top byte carries x + y as junk that has to be replaced. For x = 2, y = 1 the
            // pixel is 0x03505011 and must come out as 0xFF505011. memcpy is used since the
            // address may not be aligned for a uint32_t.
            const uint32_t pixel = uint32_t(x * 40) << 16 | uint32_t(y * 80) << 8 | 0x11u | uint32_t(x + y) << 24;
            std::memcpy(data + size_t(y) * pitch + 4 * x, &pixel, 4);
        }
    }
    const QImage image = convertCoreFrame(data, width, height, pitch, VCORE_PIXEL_FORMAT_XRGB8888);
    ASSERT_EQ(image.size(), QSize(7, 3));
    for (unsigned y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(int(y)));
        for (unsigned x = 0; x < width; ++x) // QImage::pixel would force the alpha itself
            EXPECT_EQ(row[x], 0xFF000000u | (x * 40) << 16 | (y * 80) << 8 | 0x11u);
    }
}

// Draws a frame of one colour into the pool's next image and hands it out.
QImage drawnFrame(FrameImagePool& pool, QSize size, QRgb colour, QSize nativeSize = QSize())
{
    QImage* const image = pool.writable(size, QImage::Format_RGB32, nativeSize);
    if (!image)
        return QImage();
    image->fill(colour);
    // The copy shares its pixel buffer with the pool's image through QImage's reference count, so
    // holding it is what marks the frame as in use. It also lets constBits() tell whether two
    // frames share a buffer.
    return *image;
}

TEST(FrameImagePool, HeldFramesAreNeverDrawnOverAndFreedOnesAreReused)
{
    FrameImagePool pool;
    const QSize size(16, 8);
    std::vector<QImage> held;
    std::vector<const uchar*> buffers;
    // More frames held than the pool has images: each new frame is a fresh
    // image and every held one keeps its colour.
    for (int i = 0; i < FrameImagePool::kSlots + 2; ++i) {
        held.push_back(drawnFrame(pool, size, qRgb(i, 0, 0)));
        ASSERT_FALSE(held.back().isNull());
        // Kept as bare addresses, for comparison only: they stay in the list after the frames are
        // dropped and must not be read through.
        buffers.push_back(held.back().constBits());
    }
    for (int i = 0; i < int(held.size()); ++i) {
        EXPECT_EQ(held[size_t(i)].pixel(3, 3), qRgb(i, 0, 0)) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(held[size_t(i)].constBits(), held[size_t(j)].constBits()) << i << " " << j;
    }

    // Once dropped by its readers, an image of the pool serves again; one
    // still held does not.
    const QImage kept = held.back();
    // Drops the frames except the last, whose buffer kept still shares.
    held.clear();
    const QImage next = drawnFrame(pool, size, qRgb(0, 0, 255));
    EXPECT_NE(next.constBits(), kept.constBits());
    // kept is the last frame drawn, so its red value is the frame count minus one. held is empty
    // by now, so the count comes from buffers.
    EXPECT_EQ(kept.pixel(0, 0), qRgb(int(buffers.size()) - 1, 0, 0));
    const QImage after = drawnFrame(pool, size, qRgb(0, 255, 0));
    EXPECT_NE(after.constBits(), next.constBits());
    EXPECT_EQ(next.pixel(0, 0), qRgb(0, 0, 255));
    const uchar* const reused = after.constBits();
    // Each frame is dropped at the end of its round, so the pool can go on serving freed images
    // while kept must never be handed out.
    for (int round = 0; round < 8; ++round) {
        const QImage frame = drawnFrame(pool, size, qRgb(round, round, round));
        EXPECT_NE(frame.constBits(), kept.constBits());
    }
    EXPECT_NE(std::find(buffers.begin(), buffers.end(), reused), buffers.end()) << "a freed image was reused";

    // Another size or format is never served by an image of the old one.
    QImage* const grey = pool.writable(QSize(16, 8), QImage::Format_Grayscale8);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->format(), QImage::Format_Grayscale8);
    EXPECT_EQ(drawnFrame(pool, QSize(8, 4), qRgb(1, 2, 3)).size(), QSize(8, 4));
}

TEST(FrameImagePool, NativeSizeKeysFollowEachFrame)
{
    FrameImagePool pool;
    const QSize size(640, 224);
    // The order matters: frames are dropped after each round, so an image may return with the keys
    // of an earlier frame. QSize() is invalid and must clear them, after which the reader falls
    // back to 640 x 224. Without clearing, the third round would still report 312 x 224.
    for (const QSize native : {QSize(320, 224), QSize(312, 224), QSize(), QSize(320, 224), QSize()}) {
        const QImage frame = drawnFrame(pool, size, qRgb(9, 9, 9), native);
        EXPECT_EQ(readImageNativeSize(frame), native.isValid() ? native : size) << native.width();
        EXPECT_EQ(frame.text(nativeWidthTextKey()).isEmpty(), !native.isValid()) << native.width();
    }
}

TEST(FrameNativeSize, KeysOutsideOneTo4096GiveTheImageSize)
{
    QImage image(640, 224, QImage::Format_RGB32);
    EXPECT_EQ(readImageNativeSize(image), QSize(640, 224));
    setImageNativeSize(image, QSize(320, 224));
    EXPECT_EQ(image.text(nativeWidthTextKey()), QStringLiteral("320"));
    EXPECT_EQ(readImageNativeSize(image), QSize(320, 224));

    const struct {
        const char* width;
        const char* height;
    } rejected[] = {{"0", "224"}, {"5000", "224"}, {"320", "4097"}, {"32x", "224"}, {"", "224"}, {"-320", "224"}};
    for (const auto& r : rejected) {
        image.setText(nativeWidthTextKey(), QString::fromLatin1(r.width));
        image.setText(nativeHeightTextKey(), QString::fromLatin1(r.height));
        EXPECT_EQ(readImageNativeSize(image), QSize(640, 224)) << r.width << "x" << r.height;
    }

    QImage fresh(8, 8, QImage::Format_RGB32);
    // The setter applies the same range and ignores the whole size, so no width key appears even
    // though the height of 8 is valid.
    setImageNativeSize(fresh, QSize(0, 8));
    setImageNativeSize(fresh, QSize(4097, 8));
    EXPECT_TRUE(fresh.text(nativeWidthTextKey()).isEmpty());
    // A null image takes no keys and must not turn into a real one.
    QImage null;
    setImageNativeSize(null, QSize(8, 8));
    EXPECT_TRUE(null.isNull());
}

// The system name at 0x100 settles the plain and byte-swapped layouts. In the swapped form the
// bytes of each 16-bit word change places, so "SEGA" reads "ESAG". The interleaved case is all
// zeros and goes by size alone: a 0x200-byte header plus one block of 0x4000. The header without a
// block is unknown, and so is a swapped image of odd length, which cannot be split into words.
TEST(HeaderLayouts, RecognisedByTheirSystemNameOrSize)
{
    QByteArray plain(0x400, '\0');
    plain.replace(0x100, 16, "SEGA MEGA DRIVE ");
    QByteArray swapped(0x400, '\0');
    swapped.replace(0x100, 16, "ESAGM GE ARDVI E");
    QByteArray swappedGenesis(0x400, '\0');
    swappedGenesis.replace(0x100, 12, "ESAGG NESESI");
    QByteArray swappedOdd = swapped + QByteArray(1, '\0');
    const struct {
        const char* name;
        QByteArray image;
        HeaderLayout layout;
    } cases[] = {
        {"plain", plain, HeaderLayout::Plain},
        {"byte-swapped", swapped, HeaderLayout::ByteSwapped},
        {"byte-swapped genesis", swappedGenesis, HeaderLayout::ByteSwapped},
        {"byte-swapped odd size", swappedOdd, HeaderLayout::Unknown},
        {"smd one block", QByteArray(0x200 + 0x4000, '\0'), HeaderLayout::Interleaved},
        {"smd header only", QByteArray(0x200, '\0'), HeaderLayout::Unknown},
        {"odd size", QByteArray(0x4001, '\0'), HeaderLayout::Unknown},
        {"plain too short", QByteArray("0123"), HeaderLayout::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detectHeaderLayout(c.image), c.layout) << c.name;

    quint16 sum = 0;
    // Two bytes short of 0x200, so the checksum is refused although the name is present.
    QByteArray shortImage(0x1FE, '\0');
    shortImage.replace(0x100, 4, "SEGA");
    EXPECT_FALSE(contentChecksum(shortImage, &sum));
    QByteArray words = plain;
    // Fills the first and last words after the header, so both ends of the range count. Read as
    // big-endian, 0x1234 + 0xFFFF = 0x11233, which keeps 0x1233 in 16 bits. The name at 0x100 is
    // not zero, so including the header would change the result.
    words[0x200] = char(0x12);
    words[0x201] = char(0x34);
    words[0x3FE] = char(0xFF);
    words[0x3FF] = char(0xFF);
    ASSERT_TRUE(contentChecksum(words, &sum));
    EXPECT_EQ(sum, quint16(0x1233)) << "16-bit sum that wraps";
}

// Builds a 4-byte big-endian size followed by a zlib stream. The declared size is independent of
// the payload, so a test can make the two disagree.
QByteArray sizedBlob(quint32 declared, const QByteArray& payload)
{
    const QByteArray stream = qCompress(payload).mid(4); // zlib stream without Qt's own size
    QByteArray blob(4, '\0');
    qToBigEndian(declared, blob.data());
    return blob + stream;
}

TEST(SizedBlob, InflatesOnlyTheDeclaredSizeFrom128Bytes)
{
    const QByteArray payload(128, 'v');
    EXPECT_EQ(inflateSizedBlob(sizedBlob(128, payload)), payload);
    // The size is truthful here, but 127 is below the smallest accepted one, 128. Failures are
    // reported as an empty array.
    EXPECT_TRUE(inflateSizedBlob(sizedBlob(127, payload.left(127))).isEmpty());
    // Declares one byte more than the stream yields.
    EXPECT_TRUE(inflateSizedBlob(sizedBlob(129, payload)).isEmpty());
    // Cuts the blob down to its size field, with no stream behind it.
    EXPECT_TRUE(inflateSizedBlob(sizedBlob(128, payload).left(4)).isEmpty());
    // 134217729 is 128 MiB plus one byte.
    EXPECT_TRUE(inflateSizedBlob(sizedBlob(134217729, payload)).isEmpty());
    QByteArray broken = sizedBlob(128, payload);
    // Bytes 0 to 3 are the size and 4 to 5 the zlib header, so byte 6 is the first of the
    // compressed data. Flipping bits there damages the stream while the declared size stays right.
    broken[6] = char(broken[6] ^ 0x55);
    EXPECT_TRUE(inflateSizedBlob(broken).isEmpty());
}

} // namespace

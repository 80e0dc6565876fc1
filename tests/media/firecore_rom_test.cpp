/*
 * Checks how isFirecoreRom recognises an image by suffix, size, header bytes, boot code or SHA-256
 * digest. The helpers build zero-filled images that hold just the bytes under test, so a changed
 * result can be traced to them. A bin image can match by header, by code blocks or by a digest
 * table, and isFirecoreRomAmong takes that table as an argument, so the digest path can run on
 * rows made here.
 */
#include "media/firecore_rom.h"

#include "qt_printers.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cstring>

namespace {

QByteArray imageWithHeader(const QByteArray& header, qsizetype size = 1024)
{
    QByteArray image(size, '\0');
    image.replace(0x100, header.size(), header);
    return image;
}

QByteArray fvringImage()
{
    QByteArray image = imageWithHeader("SEGA GENESIS (C) 2004 FVRING    ", 16384);
    // The explicit length keeps the zero byte; without it the array would end after two bytes.
    const QByteArray lea("\x41\xF9\x00\xFF", 4);
    image.replace(0x33B2, 4, lea);
    image.replace(0x33D0, 4, lea);
    // Both code blocks carry the same two bytes here; the break test below changes one copy at a
    // time.
    image.replace(0x33B6, 2, QByteArray("\x12\x34", 2));
    image.replace(0x33D4, 2, QByteArray("\x12\x34", 2));
    image.replace(0x33B8, 24,
                  QByteArray("\x10\x10\x00\x00\xFF\x80\x10\x80\x02\x40\x98\xFF\x00\x40\x98\x00\x33\xC0\x00\xC0\x00\x04\x4E\x75",
                             24));
    image.replace(0x33D6, 24,
                  QByteArray("\x10\x10\x02\x00\x00\x7F\x10\x80\x02\x40\x98\x7F\x00\x40\x98\x00\x33\xC0\x00\xC0\x00\x04\x4E\x75",
                             24));
    return image;
}

TEST(IsFirecoreRom, SuffixDecidesFirst)
{
    EXPECT_TRUE(isFirecoreRom("atf", {}, {}));
    EXPECT_TRUE(isFirecoreRom("atf", QByteArray(1024, 'x'), {}));
    EXPECT_FALSE(isFirecoreRom("md", imageWithHeader("DMC RedKid      "), {}));
    EXPECT_FALSE(isFirecoreRom("md", fvringImage(), {}));
    // The header at 0x100 survives the cut, so size alone rejects this image: 511 bytes fail where
    // 512 pass in the next test.
    EXPECT_FALSE(isFirecoreRom("bin", imageWithHeader("DMC RedKid      ").left(511), {}));
}

TEST(IsFirecoreRom, MarkerHeadersInBinImages)
{
    EXPECT_TRUE(isFirecoreRom("bin", imageWithHeader("DMC RedKid      "), {}));
    EXPECT_TRUE(isFirecoreRom("bin", imageWithHeader("DMC  EMDGAME (C)", 512), {}));
    EXPECT_FALSE(isFirecoreRom("bin", imageWithHeader("DMC RedKid     X"), {}));
    EXPECT_FALSE(isFirecoreRom("bin", imageWithHeader("SEGA MEGA DRIVE "), {}));
}

TEST(IsFirecoreRom, FvringBootCode)
{
    EXPECT_TRUE(isFirecoreRom("bin", fvringImage(), {}));
    // The last block is 24 bytes from 0x33D6 to 0x33ED, so 0x33EE = 13294 bytes is the shortest
    // image that holds it.
    EXPECT_TRUE(isFirecoreRom("bin", fvringImage().left(13294), {}));
    EXPECT_FALSE(isFirecoreRom("bin", fvringImage().left(13293), {}));
    // First or last bytes of the parts that fvringImage fills in, starting with the last header
    // byte at 0x11F.
    const qsizetype breaks[] = {0x100 + 31, 0x33B2, 0x33D3, 0x33B6, 0x33D5, 0x33B8, 0x33CF, 0x33D6, 0x33ED};
    for (qsizetype offset : breaks) {
        QByteArray image = fvringImage();
        image[offset] = char(image[offset] ^ 0x01);
        EXPECT_FALSE(isFirecoreRom("bin", image, {})) << std::hex << offset;
    }
}

TEST(IsFirecoreRom, KnownDigestsThroughAnotherTable)
{
    const QByteArray image(4096, 'k');
    const QByteArray digest = QCryptographicHash::hash(image, QCryptographicHash::Sha256);
    const QByteArray hex = digest.toHex();
    // The first row pairs the right digest with the wrong size, so a match needs both. The rows
    // point into hex, which must outlive them.
    const FirecoreImageDigest rows[] = {{2048, hex.constData()}, {4096, hex.constData()}};
    EXPECT_TRUE(isFirecoreRomAmong("bin", image, digest, rows));
    EXPECT_TRUE(isFirecoreRomAmong("bin", image, {}, rows)); // computed when not given
    EXPECT_FALSE(isFirecoreRomAmong("bin", image, QByteArray(32, '\0'), rows)); // the given digest is used
    EXPECT_FALSE(isFirecoreRomAmong("bin", image + 'x', {}, rows));
    EXPECT_FALSE(isFirecoreRomAmong("bin", image, digest, std::span(rows, 1)));
    EXPECT_FALSE(isFirecoreRomAmong("gen", image, digest, rows));
    EXPECT_FALSE(isFirecoreRom("bin", image, digest));
}

TEST(IsFirecoreRom, BuiltInTable)
{
    const auto table = firecoreRomDigests();
    // Stops on a wrong count, since index 37 below needs 38 rows.
    ASSERT_EQ(table.size(), 38u);
    for (const FirecoreImageDigest& row : table) {
        ASSERT_EQ(std::strlen(row.sha256Hex), 64u);
        EXPECT_EQ(QByteArray(row.sha256Hex), QByteArray(row.sha256Hex).toLower());
    }
    EXPECT_EQ(table[0].size, 65536);
    EXPECT_EQ(table[28].size, 1208218);
    EXPECT_STREQ(table[37].sha256Hex, "fdd9bd4d43944c8063b24a1a64eea5962f15d01ae9f469b25bf4c6b59254b02c");
}

} // namespace

/*
 * Checks how a cartridge image is recognised as 32X or Pico from its suffix, its size and its
 * bytes. The helpers build small plain images with a pattern at a known offset, then rearrange
 * them into the byte-swapped and SMD layouts, so one pattern is tried in each layout. The Pico
 * tests go from the system name to the suffix and then to a table matched by size and SHA-256,
 * whose rows supply the low bits of the profile.
 */
#include "media/cartridge_recognition.h"

#include "qt_printers.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The fill is 0xFF, so a blank image holds none of the patterns and a match can come only from
// what place() writes.
QByteArray blankImage(qsizetype size)
{
    return QByteArray(size, '\xFF');
}

// Writes bytes at logical offsets of a plain image.
void place(QByteArray* image, qsizetype offset, const QByteArray& bytes)
{
    image->replace(offset, bytes.size(), bytes);
}

QByteArray byteSwapped(const QByteArray& plain)
{
    QByteArray swapped = plain;
    // The bound leaves the last byte of an odd-sized image where it is.
    for (qsizetype k = 0; k + 1 < plain.size(); k += 2)
        std::swap(swapped[k], swapped[k + 1]);
    return swapped;
}

// The SMD file of a plain image: a 512-byte header, then per 16 KiB the odd
// bytes followed by the even bytes.
QByteArray smdInterleaved(const QByteArray& plain)
{
    QByteArray smd(512, '\0');
    // The plain size must be a multiple of 16384, because the inner loop reads whole blocks. In
    // the first block plain offset 0x100 is even and lands at 512 + 8192 + 0x80 in the file, while
    // 0x101 lands at 512 + 0x80.
    for (qsizetype block = 0; block < plain.size(); block += 16384) {
        QByteArray odd;
        QByteArray even;
        for (qsizetype k = 0; k < 16384; k += 2) {
            even += plain[block + k];
            odd += plain[block + k + 1];
        }
        smd += odd + even;
    }
    return smd;
}

QByteArray plainWith32xName()
{
    QByteArray image = blankImage(32768);
    place(&image, 0x100, "SEGA 32X");
    return image;
}

QByteArray plainWith32xBootCode()
{
    QByteArray image = blankImage(32768);
    // The length is given because the bytes begin with NUL, which would end a C string at once.
    place(&image, 4, QByteArray("\x00\x00\x03\xF0", 4));
    place(&image, 0x40C, QByteArray("\x0C\xAD\x4D\x41\x52\x53\x30\xEC", 8));
    return image;
}

TEST(Is32xRom, PatternsInEachLayout)
{
    for (const QByteArray& plain : {plainWith32xName(), plainWith32xBootCode()}) {
        EXPECT_TRUE(is32xRom(plain, RomLayout::Plain));
        EXPECT_FALSE(is32xRom(plain, RomLayout::ByteSwapped));
        EXPECT_TRUE(is32xRom(byteSwapped(plain), RomLayout::ByteSwapped));
        EXPECT_FALSE(is32xRom(byteSwapped(plain), RomLayout::Plain));
        EXPECT_TRUE(is32xRom(smdInterleaved(plain), RomLayout::SmdInterleaved));
        EXPECT_FALSE(is32xRom(smdInterleaved(plain), RomLayout::Plain));
    }
    EXPECT_FALSE(is32xRom(blankImage(32768), RomLayout::Plain));

    // Half a pattern is not enough, and a pattern cut off by the image end fails.
    QByteArray resetOnly = blankImage(32768);
    place(&resetOnly, 4, QByteArray("\x00\x00\x03\xF0", 4));
    EXPECT_FALSE(is32xRom(resetOnly, RomLayout::Plain));
    // The name fills 0x100 to 0x107, so 0x107 bytes keep seven of its eight characters.
    EXPECT_FALSE(is32xRom(plainWith32xName().left(0x107), RomLayout::Plain));
    // 8704 is 512 + 8192, where the even bytes begin. The cut falls right before the even half of
    // the name, so only its odd characters are left.
    EXPECT_FALSE(is32xRom(smdInterleaved(plainWith32xName()).left(8704 + 0x80), RomLayout::SmdInterleaved));
    EXPECT_FALSE(is32xRom({}, RomLayout::SmdInterleaved));
}

TEST(Is32xCartridge, SuffixOrPatternWithTheSmdSizeHint)
{
    EXPECT_TRUE(is32xCartridge("32x", blankImage(1024)));
    EXPECT_TRUE(is32xCartridge("bin", plainWith32xName()));
    EXPECT_TRUE(is32xCartridge("bin", byteSwapped(plainWith32xName())));
    const QByteArray smd = smdInterleaved(plainWith32xName());
    ASSERT_TRUE(hasSmdLayoutHint(smd.size()));
    EXPECT_TRUE(is32xCartridge("smd", smd));
    // The same bytes with one more byte are no SMD file.
    EXPECT_FALSE(is32xCartridge("smd", smd + 'x'));
    EXPECT_FALSE(is32xCartridge("md", blankImage(32768)));

    // The smallest size with the hint is one header and one block, 512 + 16384 = 16896. One byte
    // less fails, and so does a size that is not a whole number of blocks after the header.
    EXPECT_FALSE(hasSmdLayoutHint(16895));
    EXPECT_TRUE(hasSmdLayoutHint(512 + 16384));
    EXPECT_FALSE(hasSmdLayoutHint(512 + 16384 + 2));
    EXPECT_TRUE(hasSmdLayoutHint(512 + 4 * 16384));
}

QByteArray imageWithSystemName(const char* name, qsizetype size = 1024)
{
    QByteArray image = blankImage(size);
    // Exactly 16 bytes are copied, so a NUL inside a name reaches the image as part of the field.
    place(&image, 0x100, QByteArray(name, 16));
    return image;
}

TEST(PicoCartridgeProfile, SystemNameHoldsPicoAsAWord)
{
    const std::pair<const char*, bool> cases[] = {
        {"SEGA PICO       ", true},
        {"PICO            ", true},
        {"PICO\0           ", true},
        {"SEGA PICO\0      ", true},
        {"XXXXXXXXXXX PICO", true}, // the word ends the field
        {"IMA IKUNOJYUKU  ", true},
        {"SEGA PICOX      ", false},
        {"SEGAPICO        ", false},
        {"XXXXXXXXXXXXPICO", false},
        {"PICOPICO        ", false},
        {"SEGA MEGA DRIVE ", false},
        {"IMA IKUNOJYUKU\0 ", false},
    };
    for (const auto& [name, pico] : cases)
        EXPECT_EQ(picoCartridgeProfile("md", imageWithSystemName(name)), pico ? kPicoGameProfile : 0u) << name;
    // The name is not looked at in an image under 512 bytes.
    EXPECT_EQ(picoCartridgeProfile("md", imageWithSystemName("SEGA PICO       ").left(511)), 0u);
}

TEST(PicoCartridgeProfile, PcoSuffixMakesAPicoGame)
{
    EXPECT_EQ(picoCartridgeProfile("pco", blankImage(16)), kPicoGameProfile);
    EXPECT_EQ(picoCartridgeProfile("bin", blankImage(1024)), 0u);
}

QByteArray digestFrom512(const QByteArray& image)
{
    return QCryptographicHash::hash(image.mid(512), QCryptographicHash::Sha256).toHex();
}

TEST(PicoCartridgeProfile, KnownCartridgeGivesItsProfile)
{
    QByteArray image = blankImage(2097152);
    image[0] = 'h'; // the header is outside the digest
    const QByteArray digest = digestFrom512(image);
    QByteArray other = image;
    other[600] = 'o';
    const QByteArray otherDigest = digestFrom512(other);
    // The rows borrow the digests' characters, so both digest arrays must outlive the table. Two
    // rows match the first image in size and digest, which shows that the earlier one wins: 4, not
    // 7.
    const KnownPicoCartridge rows[] = {
        {"wrong size", 1048576, digest.constData(), 1, false, 0, false, false},
        {"accessory 4", 2097152, digest.constData(), 4, false, 0, false, false},
        {"later match", 2097152, digest.constData(), 7, true, 2, true, true},
        {"all fields", 2097152, otherDigest.constData(), 12, true, 2, true, true},
    };
    EXPECT_EQ(picoCartridgeProfileAmong("md", image, rows), 0x80000004u);
    // The low byte 0x0C is the row's 12, and 0x1D00 comes from the four fields after it.
    EXPECT_EQ(picoCartridgeProfileAmong("bin", other, rows), 0x80001D0Cu);
    // Byte 1 lies in the undigested first 512 bytes, so the row still matches. Byte 700 lies
    // beyond them and breaks the match, after which only the pco suffix still makes the image a
    // Pico game.
    image[1] = 'x';
    EXPECT_EQ(picoCartridgeProfileAmong("md", image, rows), kPicoGameProfile | 4u);
    image[700] = 'x';
    EXPECT_EQ(picoCartridgeProfileAmong("md", image, rows), 0u);
    EXPECT_EQ(picoCartridgeProfileAmong("pco", image, rows), kPicoGameProfile);
}

TEST(PicoCartridgeProfile, BuiltInTableProfiles)
{
    const auto table = knownPicoCartridges();
    ASSERT_EQ(table.size(), 38u);
    for (const KnownPicoCartridge& row : table) {
        EXPECT_EQ(std::strlen(row.sha256Hex), 64u) << row.title;
        EXPECT_TRUE(row.size == 524288 || row.size == 1048576 || row.size == 2097152) << row.title;
    }
    // Row numbers count from 1, hence the row - 1 below. They depend on the order of the table, so
    // moving a row breaks these checks.
    const std::pair<int, quint32> spotChecks[] = {
        {1, 0x80000000u},  {4, 0x80000800u},  {5, 0x80000200u},  {6, 0x80000500u},
        {7, 0x80000100u},  {13, 0x80000004u}, {20, 0x80001000u}, {38, 0x8000000Cu},
    };
    for (const auto& [row, profile] : spotChecks)
        EXPECT_EQ(table[size_t(row - 1)].profile(), profile) << row;
}

} // namespace

// The named state fields, colour expansion of every family, memory links and
// domain comparison of the VDP decoders.
#include "vdp_snapshot_builder.h"

#include "debug/ui/vdp_colors.h"
#include "debug/ui/vdp_links.h"
#include "debug/ui/vdp_tiles.h"

#include <gtest/gtest.h>

namespace {

// Each expected value equals a recognisable input, so a failure shows which field was read. The
// fallback is -1, which no field added here holds.
TEST(VdpEntries, KeysMatchWholeFieldsAndTheFirstEntryWins)
{
    // The name field is 48 bytes wide. A 48 character name fills it with no terminator, so a
    // lookup that relied on finding a zero byte would run into what follows.
    const QByteArray name48(48, 'n');
    VdpSnapshotBuilder builder(VdpKind::Mode5);
    builder.field("VDP", "Sprite table", 0x1000)
        .field("VDP", "Sprite table", 0x2000)
        .field("VDP X", "Plane A table", 0x3000)
        .field("VDP", name48, 48)
        .field("VDP", "", 7)
        .field(QByteArray(32, 'g'), "Mode", 32);
    const DebugInspectionSnapshot snapshot = builder.build();

    EXPECT_EQ(vdpEntryValue(snapshot, "Sprite table", -1), 0x1000) << "first in table order";
    EXPECT_EQ(vdpEntryValue(snapshot, "Sprite tabl", -1), -1);
    EXPECT_EQ(vdpEntryValue(snapshot, "Plane A table", -1), -1) << "group must match whole";
    EXPECT_EQ(vdpEntryValue(snapshot, name48, -1), 48) << "a full field without terminator";
    EXPECT_EQ(vdpEntryValue(snapshot, name48 + "n", -1), -1) << "49 characters";
    EXPECT_EQ(vdpEntryValue(snapshot, "", -1), 7);
    EXPECT_EQ(vdpEntryValue(snapshot, QByteArrayView(), -1), 7) << "an absent key matches the empty field";
    // The group field is 32 bytes wide and follows the same rule as names: 32 characters match
    // whole, and a 33 character key must not match its first 32.
    EXPECT_EQ(entryValue(snapshot, QByteArray(32, 'g'), "Mode", -1), 32);
    EXPECT_EQ(entryValue(snapshot, QByteArray(33, 'g'), "Mode", -1), -1);
}

// The record is edited directly through builder.info after the fields are added, because field()
// would keep fieldCount in step with them.
TEST(VdpEntries, OnlyTheCountedFieldsOfAValidRecordAreRead)
{
    VdpSnapshotBuilder builder(VdpKind::Mode5);
    builder.field("VDP", "Height", 0xFFFFFFFF00000005ull).field("VDP", "Mode", 3);
    builder.info.fieldCount = 1;
    EXPECT_EQ(vdpEntryValue(builder.build(), "Height", -1), 5) << "low 32 bits";
    EXPECT_EQ(vdpEntryValue(builder.build(), "Mode", -1), -1) << "past the field count";

    // Index 383 is the last of the 384 fields. Filling it lets the oversized count below prove two
    // things: reading goes right up to the end of the array, and it stops there.
    std::strcpy(builder.info.fields[383].device, "VDP");
    std::strcpy(builder.info.fields[383].name, "Last");
    builder.info.fields[383].value = 383;
    builder.info.fieldCount = 0xFFFFFFFF;
    EXPECT_EQ(vdpEntryValue(builder.build(), "Last", -1), 383) << "a count beyond 384 reads 384 fields";

    // Height is still in the record with its value 5, so getting -1 shows that a version other
    // than 1 makes the lookup give up before it reads any field.
    builder.info.version = 2;
    EXPECT_EQ(vdpEntryValue(builder.build(), "Height", -1), -1);
    // A different fallback, -9, shows that the caller's own value comes back and not a fixed -1.
    // The view must also cope with a missing record.
    DebugInspectionSnapshot withoutRecord;
    withoutRecord.info.reset();
    EXPECT_EQ(vdpEntryValue(withoutRecord, "Height", -9), -9);
    EXPECT_TRUE(VdpView::fromSnapshot(withoutRecord).vram.isEmpty());
}

TEST(VdpColours, Mode5WordsExpandToEightLevels)
{
    // Three bits per channel, with red lowest: 0x0007 is full red, 0x0038 full green and 0x01C0
    // full blue. A level expands as level * 255 / 7 rounded down, so 3 gives 109, or 0x6D.
    const QByteArray cram = beWords({0x01FF, 0x0007, 0x0038, 0x01C0, 0x0003, 0x0E00});
    EXPECT_EQ(mode5Colour(cram, 0), 0xFFFFFFFFu);
    EXPECT_EQ(mode5Colour(cram, 1), 0xFFFF0000u);
    EXPECT_EQ(mode5Colour(cram, 2), 0xFF00FF00u);
    EXPECT_EQ(mode5Colour(cram, 3), 0xFF0000FFu);
    EXPECT_EQ(mode5Colour(cram, 4), 0xFF6D0000u) << "level 3 is 109";
    EXPECT_EQ(mode5Colour(cram, 5), 0xFF000000u) << "bits above 8 are not colour";
    EXPECT_EQ(mode5Colour(cram, 6), 0xFF000000u) << "beyond the CRAM";
    EXPECT_EQ(mode5Colour(cram.left(13), 6), 0xFF000000u) << "half a word";
}

// The two formats are told apart by length alone: 64 bytes hold 32 two-byte entries, 32 bytes hold
// 32 one-byte entries. Both must therefore report 32 entries.
TEST(VdpColours, Mode4CramLengthChoosesGameGearOrMasterSystem)
{
    QByteArray gameGear(64, 0);
    gameGear[62] = char(0x5F); // entry 31: ----BBBB GGGGRRRR little-endian
    gameGear[63] = char(0x0A);
    QByteArray masterSystem(32, 0);
    masterSystem[31] = char(0x39); // --BBGGRR
    for (const QByteArray& cram : {gameGear, masterSystem}) {
        VdpSnapshotBuilder builder(VdpKind::Mode4);
        const DebugInspectionSnapshot snapshot = builder.domain(VdpDomain::Cram, cram).build();
        EXPECT_EQ(paletteEntryCount(VdpView::fromSnapshot(snapshot), false), 32u);
    }
    // Four-bit levels are multiplied by 17. The bytes 0x5F and 0x0A give red 15, green 5 and blue
    // 10, hence FF, 55 and AA.
    EXPECT_EQ(mode4Colour(gameGear, 31), 0xFFFF55AAu);
    EXPECT_EQ(mode4Colour(gameGear, 32), 0xFF000000u);
    // Two-bit levels are multiplied by 85. 0x39 is blue 3, green 2 and red 1, hence 55, AA and FF
    // in red, green, blue order.
    EXPECT_EQ(mode4Colour(masterSystem, 31), 0xFF55AAFFu);
    EXPECT_EQ(mode4Colour(masterSystem, 32), 0xFF000000u);
    EXPECT_EQ(mode4Colour(masterSystem.left(31), 31), 0xFF000000u);
}

TEST(VdpColours, FirecoreTmsAndExpandedColours)
{
    // Six bytes make one whole four-byte entry and half of a second, so entry 1 has its green and
    // red but no blue.
    const QByteArray cram("\x11\x22\x33\x44\x55\x66", 6);
    EXPECT_EQ(firecoreColour(cram, 0), 0xFF221144u) << "green, red, unused, blue";
    EXPECT_EQ(firecoreColour(cram, 1), 0xFF665500u) << "blue beyond the CRAM is 0";
    EXPECT_EQ(tmsPalette(1), 0xFF000000u);
    // The index wraps at 16, so 18 gives the same colour as 2.
    EXPECT_EQ(tmsPalette(2 + 16), 0xFF21C842u);
    EXPECT_EQ(tmsPalette(15), 0xFFFFFFFFu);
    EXPECT_EQ(expandRgb(0x7FFF, 5), 0xFFFFFFFFu);
    EXPECT_EQ(expandRgb(0x801F, 5), 0xFFFF0000u) << "bit 15 is not colour";
    // 0x0210 holds 16 in both the red and the green five bits. 16 * 255 / 31 is 131.6, which
    // rounds down to 131, or 0x83.
    EXPECT_EQ(expandRgb(0x0210, 5), 0xFF838300u) << "level 16 of 31 is 131";
    // With 0 bits per channel the highest level is 0 too, so there is no scale to expand by and
    // the result is black.
    EXPECT_EQ(expandRgb(0x0FFF, 0), 0xFF000000u);
}

// Luma has 5 bits and each chroma 6. Scaled to 8 bits, luma 2 becomes 16, which is studio black,
// and chroma 32 becomes 128, which is neutral. Luma 31 becomes 248, above studio white at 235, so
// it clamps to 255.
TEST(VdpColours, YuvUsesStudioRangeAndClamps)
{
    EXPECT_EQ(yuvToRgb(2, 32, 32), 0xFF000000u);
    EXPECT_EQ(yuvToRgb(31, 32, 32), 0xFFFFFFFFu);
    // Scaled up this is Y 128, U 160, V 80. Red is about 130 - 77 = 54, green 130 - 13 + 39 = 157
    // and blue 130 + 65 = 195.
    EXPECT_EQ(yuvToRgb(16, 40, 20), 0xFF369DC3u);
    EXPECT_EQ(yuvToRgb(0, 0, 0), 0xFF008700u) << "negative channels clamp to 0";
}

TEST(VdpColours, PaletteFollowsTheFamily)
{
    // One CRAM pattern serves every row, so the decoder's choice of format alone decides the
    // result. With R24 bit 7 set, Firecore uses four-byte entries and 256 bytes make 64; with it
    // clear, the same bytes make 128 Mode 5 words.
    struct Case {
        quint32 kind, flags;
        quint8 r24;
        qsizetype cramBytes;
        quint32 entries;
        QRgb entry1;
    } const cases[] = {
        {VdpKind::Tms, 0, 0, 16, 16, 0xFF000000},
        {VdpKind::Mode5, 0, 0, 128, 64, 0xFF000024},
        {VdpKind::Mode5, VdpHardware::HasFirecore, 0x80, 256, 64, 0xFF010203},
        {VdpKind::Mode5, VdpHardware::HasFirecore, 0x00, 256, 128, 0xFF000024},
        {VdpKind::Mode4, 0, 0, 64, 32, 0xFF000000},
        {VdpKind::Mode4, 0, 0, 48, 48, 0xFF000000},
    };
    for (const Case& c : cases) {
        QByteArray cram(c.cramBytes, 0);
        cram[4] = 0x02; // firecore entry 1: green, red, -, blue
        cram[5] = 0x01;
        cram[7] = 0x03;
        cram[3] = 0x40; // Mode 5 entry 1: word 0x0040, blue level 1
        VdpSnapshotBuilder builder(c.kind, c.flags);
        // 510 bytes are 255 two-byte entries. The odd count shows that the 32X answer follows the
        // data and is not a fixed 256, whatever the main video kind is.
        const DebugInspectionSnapshot snapshot =
            builder.reg(24, c.r24).domain(VdpDomain::Cram, cram).domain(VdpDomain::Palette32x, QByteArray(510, 0)).build();
        const VdpView view = VdpView::fromSnapshot(snapshot);
        EXPECT_EQ(paletteEntryCount(view, false), c.entries) << c.kind << " " << c.cramBytes;
        EXPECT_EQ(paletteEntryCount(view, true), 255u);
        // Mode 4 rows check only the entry count here; its colours have a test of their own above.
        if (c.kind != VdpKind::Mode4) {
            EXPECT_EQ(paletteColor(view, 1), c.entry1) << c.kind << " " << c.cramBytes;
        }
    }
}

TEST(VdpLinks, AnchorsNameDomainAndOffset)
{
    // The target holds the domain and the offset in decimal, while the visible text shows the
    // offset in hex with at least four digits. The label is escaped, since it goes into markup.
    EXPECT_EQ(memoryLink(4, 19968, "VRAM"), QStringLiteral("<a href=\"4/19968\">VRAM 0x4E00</a>"));
    EXPECT_EQ(memoryLink(14, 0x12345, "A<B&"), QStringLiteral("<a href=\"14/74565\">A&lt;B&amp; 0x12345</a>"));
    EXPECT_EQ(memoryLink(5, 0, "CRAM"), QStringLiteral("<a href=\"5/0\">CRAM 0x0000</a>"));

    // A palette has 16 entries, or 64 for Firecore, times the entry size. Palette 3 is at 3 * 64 *
    // 4 = 768 for Firecore, 3 * 16 * 2 = 96 for Mode 5 and 3 * 16 = 48 for one-byte Mode 4. TMS
    // colours are fixed, so its link stays at 0.
    struct Case {
        quint32 kind, flags;
        quint8 r24;
        qsizetype cramBytes;
        quint32 offset; // of palette 3
    } const cases[] = {
        {VdpKind::Tms, 0, 0, 16, 0},
        {VdpKind::Mode5, VdpHardware::HasFirecore, 0x80, 2048, 768},
        {VdpKind::Mode5, 0, 0, 128, 96},
        {VdpKind::Mode4, 0, 0, 64, 96},
        {VdpKind::Mode4, 0, 0, 32, 48},
    };
    for (const Case& c : cases) {
        VdpSnapshotBuilder builder(c.kind, c.flags);
        const DebugInspectionSnapshot snapshot = builder.reg(24, c.r24).domain(VdpDomain::Cram, QByteArray(c.cramBytes, 0)).build();
        EXPECT_EQ(cramLink(VdpView::fromSnapshot(snapshot), 3), memoryLink(5, c.offset, "CRAM")) << c.kind;
    }

    TileEntry entry;
    EXPECT_EQ(tileFlagsText(entry), QString());
    // Priority is set first but listed last: the text order is fixed as H, V, P.
    entry.priority = 1;
    EXPECT_EQ(tileFlagsText(entry), QStringLiteral("P"));
    entry.hflip = 1;
    EXPECT_EQ(tileFlagsText(entry), QStringLiteral("H P"));
    entry.vflip = 1;
    EXPECT_EQ(tileFlagsText(entry), QStringLiteral("H V P"));
}

TEST(VdpSnapshots, DomainsCompareByBytesAndAbsentIsEmpty)
{
    // A domain captured with no bytes and one never captured must compare as equal, or a view
    // would count as changed with nothing to show.
    VdpSnapshotBuilder builder(VdpKind::Mode5);
    const DebugInspectionSnapshot empty = builder.domain(VdpDomain::Vram, QByteArray()).build();
    const DebugInspectionSnapshot absent = VdpSnapshotBuilder(VdpKind::Mode5).build();
    const DebugInspectionSnapshot some = VdpSnapshotBuilder(VdpKind::Mode5).domain(VdpDomain::Vram, "ab").build();
    const DebugInspectionSnapshot other = VdpSnapshotBuilder(VdpKind::Mode5).domain(VdpDomain::Vram, "ac").build();
    const DebugInspectionSnapshot longer = VdpSnapshotBuilder(VdpKind::Mode5).domain(VdpDomain::Vram, "abc").build();
    EXPECT_TRUE(domainUnchanged(empty, absent, VdpDomain::Vram));
    EXPECT_TRUE(domainUnchanged(some, some, VdpDomain::Vram));
    EXPECT_FALSE(domainUnchanged(some, other, VdpDomain::Vram));
    // "ab" is a prefix of "abc", so the lengths have to be compared as well as the shared bytes.
    EXPECT_FALSE(domainUnchanged(some, longer, VdpDomain::Vram));
    EXPECT_FALSE(domainUnchanged(absent, some, VdpDomain::Vram));
}

} // namespace

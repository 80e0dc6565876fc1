// The three sprite-table walks and the sprite pictures.
#include "vdp_snapshot_builder.h"

#include "debug/ui/vdp_colors.h"
#include "debug/ui/vdp_sprites.h"

#include <gtest/gtest.h>

namespace {

// Reduces a decoded list to its sprite numbers in walk order, so order and length are compared at
// once.
QList<quint32> indices(const QList<TileEntry>& sprites)
{
    QList<quint32> list;
    for (const TileEntry& sprite : sprites)
        list.append(sprite.index);
    return list;
}

// A Mode 5 sprite table at 0xF800 (R5 0x7C) whose sprite n links to links[n].
DebugInspectionSnapshot mode5Table(std::initializer_list<quint8> links, quint8 r12 = 0)
{
    QByteArray vram(0x10000, 0);
    quint32 n = 0;
    // Entries are eight bytes long and byte 3 holds the link. Sprites without a given link keep 0,
    // which ends the walk.
    for (quint8 link : links)
        vram[0xF800 + 8 * n++ + 3] = char(link);
    // No "Sprite table" field is added, so the table address has to come from R5: 0x7C << 9 is
    // 0xF800.
    return VdpSnapshotBuilder(VdpKind::Mode5).reg(5, 0x7C).reg(12, r12).domain(VdpDomain::Vram, vram).build();
}

TEST(VdpSprites, Mode5LinksEndAtZeroTheLimitOrASpriteSeenBefore)
{
    // R12 decides the limit: 64 sprites with 0 and 80 with 0x81. A link equal to the limit is
    // already outside. In the third row sprite 0 links to 2, 2 links to 1 and 1 links to 0, so the
    // list is in link order and not in table order.
    struct Case {
        const char* what;
        std::initializer_list<quint8> links;
        quint8 r12;
        QList<quint32> listed;
    } const cases[] = {
        {"a cycle back to 1", {1, 2, 3, 1}, 0, {0, 1, 2, 3}},
        {"sprite 0 to itself", {0}, 0, {0}},
        {"a link to 0 ends", {2, 0, 1}, 0, {0, 2, 1}},
        {"64 is past the H32 limit", {64}, 0, {0}},
        {"64 is inside H40", {64}, 0x81, {0, 64}},
        {"80 is past the H40 limit", {80}, 0x81, {0}},
    };
    for (const Case& c : cases) {
        const DebugInspectionSnapshot snapshot = mode5Table(c.links, c.r12);
        EXPECT_EQ(indices(decodeSprites(VdpView::fromSnapshot(snapshot))), c.listed) << c.what;
    }
}

TEST(VdpSprites, Mode5EntriesDecodeTheirFourWords)
{
    VdpSnapshotBuilder builder(VdpKind::Mode5, VdpHardware::HasFirecore);
    // Sprite 0 at the entry's table 0x1000: y 0x0A0, 3 x 2 cells, link 0,
    // priority, palette 2, vflip, tile 0x123, x 0x090.
    builder.field("VDP", "Sprite table", 0x1000).reg(24, 0x08);
    // Size byte 0x09 holds the width less one in bits 2-3 and the height less one in bits 0-1,
    // hence 3 x 2. 0xD123 is priority 1, palette 2, vflip 1, hflip 0 and tile 0x123.
    builder.domainAt(VdpDomain::Vram, 0x10000, 0x1000, {0x00, 0xA0, 0x09, 0x00, 0xD1, 0x23, 0x00, 0x90});
    DebugInspectionSnapshot snapshot = builder.build();
    QList<TileEntry> sprites = decodeSprites(VdpView::fromSnapshot(snapshot));
    ASSERT_EQ(sprites.size(), 1);
    TileEntry sprite = sprites.first();
    EXPECT_EQ(sprite.entryAddress, 0x1000u);
    EXPECT_EQ(sprite.y, 0xA0 - 128);
    EXPECT_EQ(sprite.x, 0x90 - 128);
    EXPECT_EQ(sprite.widthCells, 3u);
    EXPECT_EQ(sprite.heightCells, 2u);
    EXPECT_EQ(sprite.tile, 0x123);
    EXPECT_EQ(sprite.palette, 2u) << "R24 bit 3 counts only with 6 bpp tiles";
    EXPECT_TRUE(sprite.priority && sprite.vflip && !sprite.hflip);
    EXPECT_EQ(sprite.zoom, 1);
    EXPECT_EQ(sprite.patternAddress, 0x123u << 5);

    // R24 bit 7 now turns on 6 bpp tiles, so bit 3 adds 4 to palette 2. A tile grows from 32 to 48
    // bytes, as 64 pixels of 6 bits need. R12 0x06 moves the y origin from 128 to 256.
    builder.reg(24, 0x88).reg(12, 0x06);
    snapshot = builder.build();
    sprite = decodeSprites(VdpView::fromSnapshot(snapshot)).first();
    EXPECT_EQ(sprite.palette, 6u) << "the upper bank";
    EXPECT_EQ(sprite.patternAddress, 0x123u * 48);
    EXPECT_EQ(sprite.y, 0xA0 - 256) << "interlace mode 2 counts ten bits";
}

TEST(VdpSprites, TmsTablesEndAtD0AndWrapTheirY)
{
    // The y bytes run from 0x10 to 0x2F and never reach 0xD0, so the walk has to stop by itself
    // after 32 entries.
    QByteArray vram(0x4000, 0);
    for (int i = 0; i < 32; ++i)
        vram[0x3B00 + 4 * i] = char(0x10 + i);
    VdpSnapshotBuilder builder(VdpKind::Tms);
    // R5 0x76 << 7 puts the table at 0x3B00, and R6 0x03 << 11 puts the patterns at 0x1800.
    builder.reg(5, 0x76).reg(6, 0x03).domain(VdpDomain::Vram, vram);
    EXPECT_EQ(decodeSprites(VdpView::fromSnapshot(builder.build())).size(), 32) << "no terminator";

    // Y 0xD1 is 209, and 209 + 1 - 256 gives -46. In 0x85 the top bit is the early clock, which
    // moves the sprite 32 pixels left, and the low four bits are colour 5. Sprite 3's 0xD0 ends
    // the list and is not itself listed, which leaves three.
    builder.domainAt(VdpDomain::Vram, 0x4000, 0x3B00 + 4 * 2, {0xD1, 0xF0, 0x41, 0x85});
    builder.domainAt(VdpDomain::Vram, 0x4000, 0x3B00 + 4 * 3, {0xD0});
    builder.reg(1, 0x03); // 16 x 16 sprites, magnified
    DebugInspectionSnapshot snapshot = builder.build();
    QList<TileEntry> sprites = decodeSprites(VdpView::fromSnapshot(snapshot));
    ASSERT_EQ(sprites.size(), 3);
    const TileEntry& sprite = sprites.at(2);
    EXPECT_EQ(sprite.y, -46);
    EXPECT_EQ(sprite.x, 0xF0 - 32) << "early clock";
    EXPECT_EQ(sprite.tile, 0x40) << "16 x 16 sprites use tiles in fours";
    EXPECT_EQ(sprite.palette, 5u);
    EXPECT_EQ(sprite.widthCells, 2u);
    EXPECT_EQ(sprite.heightCells, 2u);
    EXPECT_EQ(sprite.zoom, 2);
    EXPECT_EQ(sprite.entryAddress, 0x3B08u);
    EXPECT_EQ(sprite.patternAddress, 0x1800u + 0x40 * 8);

    // R1 still asks for magnified sprites, so the hardware flag alone brings the zoom back to 1.
    builder.info.systemValues[0] = VdpHardware::SpriteZoomOff;
    snapshot = builder.build();
    EXPECT_EQ(decodeSprites(VdpView::fromSnapshot(snapshot)).first().zoom, 1);
    builder.reg(1, 0x10);
    snapshot = builder.build();
    EXPECT_TRUE(decodeSprites(VdpView::fromSnapshot(snapshot)).isEmpty()) << "Text mode has no sprites";
    // The table at 0x3B00 lies wholly beyond these 16 bytes. Had the address wrapped into them,
    // the first y would be 0xD0 and the list empty.
    const DebugInspectionSnapshot shortVram = VdpSnapshotBuilder(VdpKind::Tms).reg(5, 0x76).domain(VdpDomain::Vram, QByteArray(16, char(0xD0))).build();
    EXPECT_EQ(decodeSprites(VdpView::fromSnapshot(shortVram)).size(), 32) << "bytes beyond VRAM read 0, not 0xD0";
}

TEST(VdpSprites, Mode4TerminatorCountsOnlyUpTo192Lines)
{
    // R5 0xFF puts the table at 0x3F00, where the y values are single bytes in a row. Sprite 5's
    // 0xD0 leaves sprites 0 to 4 at 192 lines but is an ordinary y at 224, where all 64 are
    // listed.
    QByteArray vram(0x4000, 0);
    vram[0x3F00 + 5] = char(0xD0);
    for (quint32 lines : {192u, 224u}) {
        VdpSnapshotBuilder builder(VdpKind::Mode4);
        const DebugInspectionSnapshot snapshot = builder.reg(5, 0xFF).active(256, lines).domain(VdpDomain::Vram, vram).build();
        EXPECT_EQ(decodeSprites(VdpView::fromSnapshot(snapshot)).size(), lines == 192 ? 5 : 64) << lines;
    }

    VdpSnapshotBuilder builder(VdpKind::Mode4);
    builder.reg(0, 0x08).reg(1, 0x02).reg(5, 0xFF).reg(6, 0x04).active(256, 192);
    builder.domainAt(VdpDomain::Vram, 0x4000, 0x3F00, {0xD1, 0xC0});
    // Pairs of x and tile start 0x80 bytes after the y values: sprite 0 has x 0x20 and tile 0x35,
    // sprite 1 has x 0x30 and tile 0x36.
    builder.domainAt(VdpDomain::Vram, 0x4000, 0x3F80, {0x20, 0x35, 0x30, 0x36});
    const DebugInspectionSnapshot snapshot = builder.build();
    const QList<TileEntry> sprites = decodeSprites(VdpView::fromSnapshot(snapshot));
    ASSERT_GE(sprites.size(), 2);
    // The y wraps only above 192 + 16 = 208. 0xD1 + 1 is 210 and becomes -46, while 0xC0 + 1 is
    // 193 and stays.
    EXPECT_EQ(sprites.at(0).y, 0xD1 + 1 - 256) << "past lines + 16";
    EXPECT_EQ(sprites.at(1).y, 0xC0 + 1) << "not past lines + 16";
    EXPECT_EQ(sprites.at(0).x, 0x20 - 8) << "R0 bit 3 shifts left";
    EXPECT_EQ(sprites.at(0).tile, 0x134) << "even tiles when tall, R6 bit 2 adds 0x100";
    EXPECT_EQ(sprites.at(1).tile, 0x136);
    EXPECT_EQ(sprites.at(0).heightCells, 2u);
    EXPECT_EQ(sprites.at(0).palette, 1u);
    EXPECT_EQ(sprites.at(0).patternAddress, 0x134u * 32);
    // Sprite 1's address is that of its y byte, one after sprite 0's, and not that of its x and
    // tile pair.
    EXPECT_EQ(sprites.at(1).entryAddress, 0x3F01u);
}

TEST(VdpSprites, Mode5PicturesRunDownColumnsAndKeepValueZeroTransparent)
{
    // A 2 x 2 sprite of tiles 4-7: tile 4 + n holds value n + 1 in every
    // pixel except value 0 in its first pixel.
    QByteArray vram(0x10000, 0);
    for (int n = 0; n < 4; ++n) {
        for (int i = 0; i < 32; ++i)
            vram[(4 + n) * 32 + i] = char((n + 1) * 0x11);
        // The high half of a byte is the left pixel, so n + 1 alone clears the first pixel and
        // keeps the second.
        vram[(4 + n) * 32] = char(n + 1);
    }
    QByteArray cram;
    // Steps of 7 give 64 different colours, since the largest, 441, still fits in nine bits.
    for (quint16 entry = 0; entry < 64; ++entry)
        cram += beWords({quint16(entry * 7)});
    VdpSnapshotBuilder builder(VdpKind::Mode5);
    const DebugInspectionSnapshot snapshot = builder.domain(VdpDomain::Vram, vram).domain(VdpDomain::Cram, cram).build();
    const VdpView view = VdpView::fromSnapshot(snapshot);
    // The entry is filled in by hand, so this test depends on the drawing alone and not on the
    // table walk.
    TileEntry sprite;
    sprite.tile = 4;
    sprite.patternAddress = 4 * 32;
    sprite.palette = 1;
    sprite.widthCells = 2;
    sprite.heightCells = 2;
    sprite.hflip = 1;
    const QImage image = renderSprite(view, sprite);
    ASSERT_EQ(image.size(), QSize(16, 16));
    ASSERT_EQ(image.format(), QImage::Format_ARGB32);
    // Palette 1 begins at CRAM entry 16.
    const auto colourOf = [&](int value) { return mode5Colour(cram, 16 + value); };
    // Mirrored: the right half shows tiles 4 (top) and 5 (bottom).
    EXPECT_EQ(image.pixel(15, 0), 0x00000000u) << "tile 4's first pixel, value 0";
    EXPECT_EQ(image.pixel(14, 0), colourOf(1));
    EXPECT_EQ(image.pixel(15, 8), 0x00000000u);
    EXPECT_EQ(image.pixel(12, 9), colourOf(2));
    // Tiles run down each column, so 6 and 7 form the second column, which mirroring moves to the
    // left. The flip also applies within a tile: its first pixel lands at x 7 and its last at x 0.
    EXPECT_EQ(image.pixel(0, 0), colourOf(3)) << "tile 6 on the left";
    EXPECT_EQ(image.pixel(7, 0), 0x00000000u);
    EXPECT_EQ(image.pixel(3, 15), colourOf(4));
}

TEST(VdpSprites, TmsPicturesShowTheSpriteColourOnly)
{
    QByteArray vram(0x4000, 0);
    // Tile 2 starts at byte 16 of the patterns, and 0x81 sets just the first and last pixel of its
    // top row.
    vram[0x1800 + 8 * 2] = char(0x81);
    VdpSnapshotBuilder builder(VdpKind::Tms);
    const DebugInspectionSnapshot snapshot = builder.domain(VdpDomain::Vram, vram).build();
    const VdpView view = VdpView::fromSnapshot(snapshot);
    TileEntry sprite;
    sprite.patternAddress = 0x1800 + 16;
    sprite.palette = 9;
    sprite.widthCells = 1;
    sprite.heightCells = 1;
    QImage image = renderSprite(view, sprite);
    ASSERT_EQ(image.size(), QSize(8, 8));
    EXPECT_EQ(image.pixel(0, 0), tmsPalette(9));
    EXPECT_EQ(image.pixel(7, 0), tmsPalette(9));
    EXPECT_EQ(image.pixel(1, 0), 0x00000000u);
    // The pattern bit is still set at this pixel, so it is the colour number that makes it
    // transparent.
    sprite.palette = 0;
    image = renderSprite(view, sprite);
    EXPECT_EQ(image.pixel(0, 0), 0x00000000u) << "colour 0 is transparent";
}

} // namespace

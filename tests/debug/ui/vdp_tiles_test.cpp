// Tile patterns of every format against golden tiles, with flips; pattern
// addressing; name-table geometry and cells.
#include "vdp_snapshot_builder.h"

#include "debug/ui/vdp_colors.h"
#include "debug/ui/vdp_name_table.h"
#include "debug/ui/vdp_tiles.h"

#include <gtest/gtest.h>

namespace {

// The golden 4-bit tile: pixel values by line and column.
constexpr quint8 kGolden4[8][8] = {
    {0, 5, 10, 15, 4, 9, 14, 3},
    {3, 9, 15, 5, 11, 1, 7, 13},
    {6, 13, 4, 11, 2, 9, 0, 7},
    {9, 1, 9, 1, 9, 1, 9, 1},
    {12, 5, 14, 7, 0, 9, 2, 11},
    {15, 9, 3, 13, 7, 1, 11, 5},
    {2, 13, 8, 3, 14, 9, 4, 15},
    {5, 1, 13, 9, 5, 1, 13, 9},
};
// The golden 6-bit tile.
constexpr quint8 kGolden6[8][8] = {
    {0, 7, 14, 21, 28, 35, 42, 49},
    {9, 17, 25, 33, 41, 49, 57, 1},
    {18, 27, 36, 45, 54, 63, 8, 17},
    {27, 37, 47, 57, 3, 13, 23, 33},
    {36, 47, 58, 5, 16, 27, 38, 49},
    {45, 57, 5, 17, 29, 41, 53, 1},
    {54, 3, 16, 29, 42, 55, 4, 17},
    {63, 13, 27, 41, 55, 5, 19, 33},
};
// The golden TMS tile (pattern 80 41 22 14 08 FF 00 F0, colour 0x70 over
// backdrop 4): colour indices.
constexpr quint8 kGoldenTms[8][8] = {
    {7, 4, 4, 4, 4, 4, 4, 4},
    {4, 7, 4, 4, 4, 4, 4, 7},
    {4, 4, 7, 4, 4, 4, 7, 4},
    {4, 4, 4, 7, 4, 7, 4, 4},
    {4, 4, 4, 4, 7, 4, 4, 4},
    {7, 7, 7, 7, 7, 7, 7, 7},
    {4, 4, 4, 4, 4, 4, 4, 4},
    {7, 7, 7, 7, 4, 4, 4, 4},
};

// The golden tiles as each format stores them.
constexpr quint8 kPacked4[32] = {
    0x05, 0xAF, 0x49, 0xE3, 0x39, 0xF5, 0xB1, 0x7D, 0x6D, 0x4B, 0x29, 0x07, 0x91, 0x91, 0x91, 0x91,
    0xC5, 0xE7, 0x09, 0x2B, 0xF9, 0x3D, 0x71, 0xB5, 0x2D, 0x83, 0xE9, 0x4F, 0x51, 0xD9, 0x51, 0xD9,
};
constexpr quint8 kPlanar4[32] = {
    0x55, 0x33, 0x5A, 0x36, 0xFF, 0xAA, 0x33, 0x69, 0x55, 0x99, 0xE1, 0x54, 0xFF, 0x00, 0x00, 0xAA,
    0x55, 0x33, 0xF0, 0xA5, 0xFF, 0xAA, 0x99, 0xD2, 0x55, 0x99, 0x4B, 0x6D, 0xFF, 0x00, 0xAA, 0x33,
};
constexpr quint8 kStream6[48] = {
    0xE1, 0xC0, 0xDC, 0x54, 0xC6, 0xA8, 0x94, 0x49, 0x69, 0x85, 0x07, 0x9C, 0x46, 0xD2, 0xF6, 0xB6,
    0x44, 0x8F, 0xF9, 0x5B, 0x43, 0xE6, 0x85, 0x73, 0xAB, 0xE4, 0xD0, 0x17, 0xC6, 0x66, 0x5E, 0x6D,
    0x5D, 0x44, 0x07, 0x5A, 0x00, 0xF6, 0xEA, 0x75, 0x44, 0x4D, 0xB3, 0x7F, 0x77, 0xA5, 0x85, 0x31,
};
constexpr quint8 kTmsPattern[8] = {0x80, 0x41, 0x22, 0x14, 0x08, 0xFF, 0x00, 0xF0};

// Returns zeroed memory with the bytes copied in at the offset. The copy is unchecked, so offset +
// count must not exceed size. The tile tests pass the size of one tile as the offset, which puts
// the golden tile at number 1 and leaves tile 0 blank; a decoder that ignored the tile number
// would fail.
QByteArray bytesAt(qsizetype size, qsizetype offset, const quint8* bytes, qsizetype count)
{
    QByteArray memory(size, 0);
    std::memcpy(memory.data() + offset, bytes, size_t(count));
    return memory;
}

// A CRAM whose every entry has its own colour.
QByteArray distinctMode5Cram()
{
    QByteArray cram;
    // Entry 63 gives 441, still below 512, so the modulo folds no two entries onto one 9-bit
    // value.
    for (quint16 entry = 0; entry < 64; ++entry)
        cram += beWords({quint16(entry * 7 % 512)});
    return cram;
}

// Four bytes an entry, 2048 in all, with the entry number in the first two, low byte first. Entry
// 320, where palette 5 starts, is 40 01 00 5A; the second byte keeps it apart from entry 64.
QByteArray distinctFirecoreCram()
{
    QByteArray cram;
    for (int entry = 0; entry < 512; ++entry) {
        cram += char(entry);
        cram += char(entry >> 8);
        cram += char(0);
        cram += char(0x5A);
    }
    return cram;
}

// Draws the view's tile 1 with the flips at (3, 2) of a larger canvas and
// compares with the expected colour of each source pixel; the canvas around
// the tile stays black.
template <typename Colour>
void expectTile(const VdpView& view, quint32 palette, const quint8 (&golden)[8][8], Colour colourOf)
{
    // Bit 0 of the counter is the horizontal flip and bit 1 the vertical one, so the four rounds
    // cover each combination.
    for (int flips = 0; flips < 4; ++flips) {
        TileEntry entry;
        entry.tile = 1;
        entry.palette = palette;
        entry.hflip = flips & 1;
        entry.vflip = flips >> 1;
        // The tile leaves a margin on each side of the canvas, so a pixel drawn outside its cell
        // is caught.
        QImage image = canvas(16, 12);
        drawTile(image, view, entry, 3, 2, 0);
        // The width comes from the view because text-mode tiles have six columns; the golden
        // tile's last two columns are then unused.
        const int width = view.tileWidth();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int line = y - 2;
                const int column = x - 3;
                QRgb expected = 0xFF000000;
                if (line >= 0 && line < 8 && column >= 0 && column < width) {
                    // A flip mirrors the source, not the position on the canvas. With hflip,
                    // column 0 shows golden column 7, or column 5 when the tile is six wide.
                    const int sourceLine = entry.vflip ? 7 - line : line;
                    const int sourceColumn = entry.hflip ? width - 1 - column : column;
                    expected = colourOf(golden[sourceLine][sourceColumn]);
                }
                // ASSERT leaves this helper at the first wrong pixel, which avoids a failure
                // message for each of the 192 pixels.
                ASSERT_EQ(image.pixel(x, y), expected) << "flips " << flips << " at " << x << "," << y;
            }
        }
    }
}

TEST(VdpTiles, Mode5PackedTilesMatchTheGoldenTile)
{
    const QByteArray cram = distinctMode5Cram();
    VdpSnapshotBuilder builder(VdpKind::Mode5);
    const DebugInspectionSnapshot snapshot =
        builder.domain(VdpDomain::Vram, bytesAt(0x10000, 32, kPacked4, 32)).domain(VdpDomain::Cram, cram).build();
    const VdpView view = VdpView::fromSnapshot(snapshot);
    // Palette 2 starts at entry 2 * 16 = 32. Pixel value 0 is expected in entry 32's colour, not
    // left as background. Since the expectation uses mode5Colour itself, this test checks pixel
    // order and palette choice, not the colour conversion.
    expectTile(view, 2, kGolden4, [&](quint8 value) { return mode5Colour(cram, 32 + value); });
}

TEST(VdpTiles, Mode4PlanarTilesMatchTheGoldenTile)
{
    QByteArray cram(32, 0);
    // The values run 1, 3, 5 up to 63: all distinct and none zero, so a wrong entry cannot pass
    // for the right one or for the black canvas.
    for (int entry = 0; entry < 32; ++entry)
        cram[entry] = char(entry * 2 + 1);
    VdpSnapshotBuilder builder(VdpKind::Mode4);
    const DebugInspectionSnapshot snapshot =
        builder.domain(VdpDomain::Vram, bytesAt(0x4000, 32, kPlanar4, 32)).domain(VdpDomain::Cram, cram).build();
    // Palette 1 is the upper half of the 32 entries, hence 16 + value.
    expectTile(VdpView::fromSnapshot(snapshot), 1, kGolden4, [&](quint8 value) { return mode4Colour(cram, 16 + value); });
}

TEST(VdpTiles, TmsTilesTakeTheColourTableAndTheBackdrop)
{
    // Graphics I: patterns at 0, colours at R3 * 64 = 0x2000, backdrop 4.
    QByteArray vram = bytesAt(0x4000, 8, kTmsPattern, 8);
    // One colour byte serves eight patterns in Graphics I, so tile 1 uses the first. Its high
    // nibble 7 colours the set bits; its low nibble 0 is transparent and shows the backdrop from
    // the low nibble of R7.
    vram[0x2000] = char(0x70);
    VdpSnapshotBuilder builder(VdpKind::Tms);
    const DebugInspectionSnapshot snapshot = builder.reg(3, 0x80).reg(7, 0x14).domain(VdpDomain::Vram, vram).build();
    // Name-table cells carry no flips in TMS modes, but drawTile is still expected to honour those
    // in the entry.
    expectTile(VdpView::fromSnapshot(snapshot), 0, kGoldenTms, [](quint8 index) { return tmsPalette(index); });
}

TEST(VdpTiles, TmsTextTilesAreSixColumnsOfTheHighBits)
{
    // Text mode: the colour is R7, foreground 7 on background 4.
    const QByteArray vram = bytesAt(0x4000, 8, kTmsPattern, 8);
    VdpSnapshotBuilder builder(VdpKind::Tms);
    const DebugInspectionSnapshot snapshot = builder.reg(1, 0x10).reg(7, 0x74).domain(VdpDomain::Vram, vram).build();
    const VdpView view = VdpView::fromSnapshot(snapshot);
    // expectTile takes its width from the view, so a wrong size would move the expectation along
    // with the drawing. Assert it first.
    ASSERT_EQ(view.tileSize(), QSize(6, 8));
    expectTile(view, 0, kGoldenTms, [](quint8 index) { return tmsPalette(index); });
}

TEST(VdpTiles, TmsMulticolourBlocksTakeNibblesOfOneByte)
{
    // Pattern table at R4 << 11 = 0x0800; cell row 1 reads bytes 2 and 3 of the tile.
    QByteArray vram(0x4000, 0);
    vram[0x0800 + 8 + 2] = char(0x9C); // lines 0-3: left 9, right 12
    vram[0x0800 + 8 + 3] = char(0x05); // lines 4-7: left 0 (backdrop), right 5
    VdpSnapshotBuilder builder(VdpKind::Tms);
    // R1 0x08 selects multicolour, and the low nibble of R7 makes 14 the backdrop.
    const DebugInspectionSnapshot snapshot =
        builder.reg(1, 0x08).reg(4, 0x01).reg(7, 0x0E).domain(VdpDomain::Vram, vram).build();
    QImage image = canvas(8, 8);
    TileEntry entry;
    entry.tile = 1;
    // The last argument is the cell row. Row 1 picks the second pair of the tile's eight bytes,
    // each byte colouring two 4 x 4 blocks.
    drawTile(image, VdpView::fromSnapshot(snapshot), entry, 0, 0, 1);
    EXPECT_EQ(image.pixel(0, 0), tmsPalette(9));
    EXPECT_EQ(image.pixel(7, 3), tmsPalette(12));
    // The left nibble of 0x05 is 0, so the backdrop 14 shows through.
    EXPECT_EQ(image.pixel(3, 4), tmsPalette(14));
    EXPECT_EQ(image.pixel(4, 7), tmsPalette(5));
}

TEST(VdpTiles, Firecore6bppTilesMatchTheGoldenTile)
{
    const QByteArray cram = distinctFirecoreCram();
    VdpSnapshotBuilder builder(VdpKind::Mode5, VdpHardware::HasFirecore);
    // R24 bit 7 switches the Firecore hardware to 6 bpp. Tiles then take 48 bytes, so tile 1
    // starts at 48.
    const DebugInspectionSnapshot snapshot = builder.reg(24, 0x80)
                                                 .domain(VdpDomain::Vram, bytesAt(0x20000, 48, kStream6, 48))
                                                 .domain(VdpDomain::Cram, cram)
                                                 .build();
    const VdpView view = VdpView::fromSnapshot(snapshot);
    ASSERT_TRUE(view.firecore6bpp());
    EXPECT_EQ(view.vramMask(), 0x1FFFFu);
    // The division alone would give 2730 tiles, so it is the cap that decides here.
    EXPECT_EQ(tileCount(view), 2048) << "0x20000 / 48 bytes, at most 2048";
    // Palettes hold 64 entries in this format: palette 5 covers 320 to 383, past the reach of a
    // one-byte index.
    expectTile(view, 5, kGolden6, [&](quint8 value) { return firecoreColour(cram, 5 * 64 + value); });
}

TEST(VdpTiles, PatternAddressesOfEveryFormat)
{
    // Tile numbers are chosen to hit the limits: at 6 bpp 0xAAB * 48 = 0x20010 wraps to 0x10, and
    // Mode 4 drops the tenth bit of 0x3FF. In Graphics II, row 16 lies in the third section of
    // eight rows, so the address is 0x2000 + 2 * 0x800 + 0x10 * 8 = 0x3080. Without R4 that is
    // masked to 0x1080, and under strict masks to 0x80.
    struct Case {
        const char* what;
        quint32 kind, flags;
        std::initializer_list<std::pair<int, quint8>> registers;
        qint32 tile;
        int row;
        quint32 address;
    } const cases[] = {
        {"Mode 5", VdpKind::Mode5, 0, {}, 0x7FF, 0, 0xFFE0},
        {"Mode 5 interlace", VdpKind::Mode5, 0, {{12, 6}}, 0x7FF, 0, 0x3FF * 64},
        {"6 bpp", VdpKind::Mode5, VdpHardware::HasFirecore, {{24, 0x80}}, 0xAAB, 0, (0xAAB * 48) & 0x1FFFF},
        {"Mode 4", VdpKind::Mode4, 0, {}, 0x3FF, 0, 0x1FF * 32},
        {"Graphics I", VdpKind::Tms, 0, {{4, 0x07}}, 0x10, 16, 0x3800 + 0x80},
        {"Graphics II section 2", VdpKind::Tms, 0, {{0, 2}, {4, 0x07}}, 0x10, 16, 0x3080},
        {"Graphics II, R4 masks", VdpKind::Tms, 0, {{0, 2}}, 0x10, 16, 0x3080 & 0x1FFF},
        {"Graphics II, strict masks", VdpKind::Tms, VdpHardware::StrictTmsMasks, {{0, 2}}, 0x10, 16, 0x3080 & 0x7FF},
    };
    for (const Case& c : cases) {
        VdpSnapshotBuilder builder(c.kind, c.flags);
        for (const auto& [index, value] : c.registers)
            builder.reg(index, value);
        const DebugInspectionSnapshot snapshot = builder.build();
        // EXPECT with the case's name lets the remaining cases run after a failure.
        EXPECT_EQ(tilePatternAddress(VdpView::fromSnapshot(snapshot), c.tile, c.row), c.address) << c.what;
    }
}

TEST(VdpTiles, SheetsNeedTheirMemoriesAndAViewableMode)
{
    // Viewability and tile count are checked apart, since a sheet may have a count and still not
    // be viewable, as Mode 5 without CRAM does. Short VRAM counts whole tiles only: 100 / 32 = 3.
    // TMS needs no CRAM, and its text and multicolour bits set together (R1 0x18) make an invalid
    // mode.
    struct Case {
        const char* what;
        quint32 kind, flags;
        std::initializer_list<std::pair<int, quint8>> registers;
        qsizetype vram, cram;
        bool viewable;
        int count;
    } const cases[] = {
        {"Mode 5", VdpKind::Mode5, 0, {}, 0x10000, 128, true, 2048},
        {"Mode 5 interlace", VdpKind::Mode5, 0, {{12, 6}}, 0x10000, 128, true, 1024},
        {"Mode 5 without CRAM", VdpKind::Mode5, 0, {}, 0x10000, 0, false, 2048},
        {"6 bpp interlace", VdpKind::Mode5, VdpHardware::HasFirecore, {{24, 0x80}, {12, 6}}, 0x20000, 2048, false, 2048},
        {"Mode 4", VdpKind::Mode4, 0, {}, 0x4000, 32, true, 512},
        {"Mode 4 short", VdpKind::Mode4, 0, {}, 100, 32, true, 3},
        {"Mode 4 without VRAM", VdpKind::Mode4, 0, {}, 0, 32, false, 0},
        {"TMS Text + Graphics II", VdpKind::Tms, 0, {{0, 2}, {1, 0x10}}, 0x4000, 0, true, 256},
        {"TMS invalid", VdpKind::Tms, 0, {{1, 0x18}}, 0x4000, 0, false, 256},
        {"Firecore bitmap", VdpKind::FirecoreBitmap, 0, {}, 0x10000, 128, false, 512},
    };
    for (const Case& c : cases) {
        VdpSnapshotBuilder builder(c.kind, c.flags);
        for (const auto& [index, value] : c.registers)
            builder.reg(index, value);
        // A size of 0 passes an empty array, which must count as a missing memory.
        const DebugInspectionSnapshot snapshot =
            builder.domain(VdpDomain::Vram, QByteArray(c.vram, 0)).domain(VdpDomain::Cram, QByteArray(c.cram, 0)).build();
        const VdpView view = VdpView::fromSnapshot(snapshot);
        EXPECT_EQ(tilesViewable(view), c.viewable) << c.what;
        EXPECT_EQ(tileCount(view), c.count) << c.what;
    }
}

TEST(VdpNameTables, Mode5PlanesFollowTheirRegistersAndEntries)
{
    VdpSnapshotBuilder builder(VdpKind::Mode5, VdpHardware::HasFirecore);
    // R2 gives 0x30 << 10 = 0xC000, R3 0x2C << 10 = 0xB000 and R4 7 << 13 = 0xE000. R16 0x31 holds
    // width setting 1 (64 cells) and height setting 3 (128 cells).
    builder.reg(2, 0x30).reg(3, 0x2C).reg(4, 0x07).reg(16, 0x31).reg(24, 0x80 | 0x02 | 0x04);
    DebugInspectionSnapshot snapshot = builder.build();
    VdpView view = VdpView::fromSnapshot(snapshot);
    const PlaneGeometry a = planeGeometry(view, 0);
    EXPECT_EQ(a.base, 0xC000u);
    EXPECT_EQ(a.widthCells, 64u);
    EXPECT_EQ(a.heightCells, 128u);
    EXPECT_EQ(a.rowStride, 128u);
    // The mask keeps row offsets below 0x2000, which 64 rows of 128 bytes already fill.
    EXPECT_EQ(a.rowMask, 0x1FC0u);
    // R24 bit 0 is clear here; the cell test below sets it and gets 4 for plane A.
    EXPECT_EQ(a.paletteOffset, 0u);
    const PlaneGeometry b = planeGeometry(view, 1);
    EXPECT_EQ(b.base, 0xE000u);
    EXPECT_EQ(b.paletteOffset, 4u) << "R24 bit 1";
    const PlaneGeometry window = planeGeometry(view, 2);
    EXPECT_EQ(window.base, 0xB000u) << "H32 window masks 0xF800";
    EXPECT_EQ(window.widthCells, 32u);
    EXPECT_EQ(window.heightCells, 32u);
    EXPECT_EQ(window.rowStride, 64u);
    EXPECT_EQ(window.paletteOffset, 4u) << "R24 bit 2";

    // R12 0x81 selects H40, which doubles the window's width and stride. The named fields
    // contradict R2 and R3 on purpose, to show which source is used.
    builder.reg(12, 0x81).field("VDP", "Plane A table", 0x4000).field("VDP", "Window table", 0x5000);
    snapshot = builder.build();
    view = VdpView::fromSnapshot(snapshot);
    EXPECT_EQ(planeGeometry(view, 0).base, 0x4000u) << "the core's entry wins";
    EXPECT_EQ(planeGeometry(view, 2).base, 0x5000u);
    EXPECT_EQ(planeGeometry(view, 2).widthCells, 64u);
    EXPECT_EQ(planeGeometry(view, 2).rowStride, 128u);
}

TEST(VdpNameTables, WidthSettingTwoWalksOneByteRowsInsideEightKilobytes)
{
    VdpSnapshotBuilder builder(VdpKind::Mode5);
    const DebugInspectionSnapshot snapshot = builder.reg(2, 0x30).reg(16, 0x02).build();
    const PlaneGeometry geometry = planeGeometry(VdpView::fromSnapshot(snapshot), 0);
    EXPECT_EQ(geometry.widthCells, 32u);
    EXPECT_EQ(geometry.rowStride, 1u);
    // Column 3 adds 6 bytes. With a stride of 1 only bit 6 of the row moves the address, so rows 0
    // to 63 all read the same cells and rows 64 to 127 read those 0x40 bytes further on.
    for (quint32 row : {0u, 1u, 63u})
        EXPECT_EQ(planeCellAddress(geometry, 3, row), 0xC006u) << row;
    for (quint32 row : {64u, 100u, 127u})
        EXPECT_EQ(planeCellAddress(geometry, 3, row), 0xC046u) << row;
}

TEST(VdpNameTables, Mode4TableDependsOnTheActiveLines)
{
    // With 224 or 240 lines the table moves to 0x3700, grows to 32 rows, and the register's mask
    // no longer applies to cell addresses.
    struct Case {
        quint32 lines;
        quint32 base, addressMask, rows;
    } const cases[] = {{192, 0x3800, 0x37FF, 28}, {224, 0x3700, 0x3FFF, 32}, {240, 0x3700, 0x3FFF, 32}};
    for (const Case& c : cases) {
        VdpSnapshotBuilder builder(VdpKind::Mode4);
        // R2 0xFD gives the mask ((~R2 << 10) & 0x3800) ^ 0x3FFF = 0x37FF.
        const DebugInspectionSnapshot byRegister = builder.reg(2, 0xFD).active(256, c.lines).build();
        const PlaneGeometry geometry = planeGeometry(VdpView::fromSnapshot(byRegister), 0);
        EXPECT_EQ(geometry.base, c.base) << c.lines;
        EXPECT_EQ(geometry.addressMask, c.addressMask) << c.lines;
        EXPECT_EQ(geometry.heightCells, c.rows) << c.lines;
        EXPECT_EQ(geometry.widthCells, 32u);
        EXPECT_EQ(geometry.rowStride, 64u);
        // The mask is applied to the sum, not to the base alone. For 192 lines, 0x3800 + 2 + 128 =
        // 0x3882, and & 0x37FF clears bit 11 to give 0x3082.
        EXPECT_EQ(planeCellAddress(geometry, 1, 2), (c.base + 2 + 128) & c.addressMask);
    }
    VdpSnapshotBuilder builder(VdpKind::Mode4);
    // The fields disagree with active(256, 192), so the result shows that they take precedence.
    const DebugInspectionSnapshot byEntries =
        builder.active(256, 192).field("VDP", "Active lines", 224).field("VDP", "Name table mask", 0x3BFF).build();
    const PlaneGeometry geometry = planeGeometry(VdpView::fromSnapshot(byEntries), 0);
    // The mask does reach the base in the taller modes: 0x3700 & 0x3BFF = 0x3300.
    EXPECT_EQ(geometry.base, 0x3300u) << "the entries' lines and mask";
    EXPECT_EQ(geometry.heightCells, 32u);
}

TEST(VdpNameTables, CellsDecodeWordsOfTheirFamily)
{
    QByteArray vram(0x10000, 0);
    vram[0x100] = char(0xFD); // Mode 5: priority, palette 3, vflip, hflip, tile 0x523
    vram[0x101] = char(0x23);
    vram[0x200] = char(0x45); // Mode 4 little-endian 0x1E45: priority, palette 1, vflip, hflip, tile 0x045
    vram[0x201] = char(0x1E);
    VdpSnapshotBuilder mode5(VdpKind::Mode5, VdpHardware::HasFirecore);
    const DebugInspectionSnapshot snapshot5 = mode5.reg(24, 0x81).domain(VdpDomain::Vram, vram).build();
    const VdpView view5 = VdpView::fromSnapshot(snapshot5);
    const PlaneGeometry planeA = planeGeometry(view5, 0);
    ASSERT_EQ(planeA.paletteOffset, 4u);
    TileEntry cell = decodeNameCell(view5, planeA, 0x100);
    EXPECT_EQ(cell.tile, 0x523);
    // Palette 3 from the cell plus the plane's offset 4.
    EXPECT_EQ(cell.palette, 7u);
    EXPECT_TRUE(cell.hflip && cell.vflip && cell.priority);
    // The address lies past the 64 KiB captured, so the decoder must give an empty cell instead of
    // reading out of bounds.
    cell = decodeNameCell(view5, planeA, 0x20000 - 1);
    EXPECT_EQ(cell.tile, 0);
    EXPECT_EQ(cell.palette, 4u) << "beyond VRAM: tile 0 in the plane's palette";

    VdpSnapshotBuilder mode4(VdpKind::Mode4);
    const DebugInspectionSnapshot snapshot4 = mode4.domain(VdpDomain::Vram, vram.left(0x4000)).build();
    const VdpView view4 = VdpView::fromSnapshot(snapshot4);
    cell = decodeNameCell(view4, planeGeometry(view4, 0), 0x200);
    EXPECT_EQ(cell.tile, 0x045);
    EXPECT_EQ(cell.palette, 1u);
    EXPECT_TRUE(cell.hflip && cell.vflip && cell.priority);
    // 0x4200 & 0x3FFF = 0x200, the cell read just above.
    cell = decodeNameCell(view4, planeGeometry(view4, 0), 0x4200);
    EXPECT_EQ(cell.tile, 0x045) << "addresses wrap at 16 KiB";

    VdpSnapshotBuilder tms(VdpKind::Tms);
    // R1 0x10 selects text mode with its 40 columns, and R2 0x0E << 10 gives 0x3800.
    const DebugInspectionSnapshot snapshotTms = tms.reg(1, 0x10).reg(2, 0x0E).domain(VdpDomain::Vram, vram.left(0x4000)).build();
    const VdpView viewTms = VdpView::fromSnapshot(snapshotTms);
    const PlaneGeometry names = planeGeometry(viewTms, 0);
    EXPECT_EQ(names.base, 0x3800u);
    EXPECT_EQ(names.widthCells, 40u);
    EXPECT_EQ(names.rowStride, 40u);
    EXPECT_EQ(names.heightCells, 24u);
    EXPECT_EQ(planeCellAddress(names, 2, 1), 0x3800u + 42);
    // The odd address is deliberate: it holds 0x1E, the high byte of the Mode 4 word, and a
    // two-byte reader would return something else.
    cell = decodeNameCell(viewTms, names, 0x201);
    EXPECT_EQ(cell.tile, 0x1E) << "one-byte cells";
    EXPECT_EQ(cell.palette, 0u);
    EXPECT_FALSE(cell.hflip || cell.vflip || cell.priority);
}

} // namespace

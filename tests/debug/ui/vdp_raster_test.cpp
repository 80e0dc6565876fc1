// The Firecore YUV raster and the 32X frame-buffer line formats.
#include "vdp_snapshot_builder.h"

#include "debug/ui/vdp_colors.h"
#include "debug/ui/vdp_raster.h"

#include <gtest/gtest.h>

namespace {

// Byte offset in VRAM at which these tests expect the YUV raster to begin.
constexpr qsizetype kRasterStart = 0x4E00;

// VRAM is all zeros because the span tests depend only on its length and on the active size.
DebugInspectionSnapshot firecoreBitmap(quint32 width, quint32 height, qsizetype vramBytes)
{
    VdpSnapshotBuilder builder(VdpKind::FirecoreBitmap, VdpHardware::HasFirecore);
    return builder.active(width, height).domain(VdpDomain::Vram, QByteArray(vramBytes, 0)).build();
}

TEST(VdpFirecoreRaster, SpanNeedsItsWholeSizeInsideVram)
{
    // A block is four bytes for 2 x 2 pixels, so 320 pixels take 640 bytes and 240 lines make 120
    // block rows: 119 full strides and the last row.
    const qsizetype full = kRasterStart + 119 * 640 + 640;
    // A size of 0 means refused. The last row needs only its visible bytes, so 256 x 2 fits in
    // 512. Odd heights, height 0 and a width of 288 are refused. 242 lines would end at 97408,
    // well inside 0x20000, so that row is refused for its height and not for lack of memory.
    struct Case {
        quint32 width, height;
        qsizetype vram;
        quint64 size;
    } const cases[] = {
        {320, 240, full, 119 * 640 + 640},
        {320, 240, full - 1, 0},
        {256, 2, kRasterStart + 512, 512},
        {320, 239, full, 0},
        {288, 240, full, 0},
        {320, 0, full, 0},
        {320, 242, 0x20000, 0},
    };
    for (const Case& c : cases) {
        const DebugInspectionSnapshot snapshot = firecoreBitmap(c.width, c.height, c.vram);
        const VdpView view = VdpView::fromSnapshot(snapshot);
        const RasterSpan span = firecoreRaster(view);
        EXPECT_EQ(span.size, c.size) << c.width << "x" << c.height << " in " << c.vram;
        // The span points into the view's own VRAM bytes and is not a copy, so it is good only as
        // long as those bytes are.
        EXPECT_EQ(span.data, c.size ? reinterpret_cast<const quint8*>(view.vram.constData()) + kRasterStart : nullptr);
        EXPECT_EQ(renderFirecoreRaster(view).isNull(), c.size == 0);
    }
    VdpSnapshotBuilder mode5(VdpKind::Mode5, VdpHardware::HasFirecore);
    const DebugInspectionSnapshot tiles = mode5.active(320, 224).domain(VdpDomain::Vram, QByteArray(0x20000, 0)).build();
    EXPECT_EQ(firecoreRaster(VdpView::fromSnapshot(tiles)).size, 0u) << "only the bitmap kind";
}

TEST(VdpFirecoreRaster, BlocksShareTheirChromaOverFourPixels)
{
    // Block 1 of row 0: lumas 16, 2, 31, 5 with u 40 and v 20; block 0 of
    // row 1: all zero bits.
    VdpSnapshotBuilder builder(VdpKind::FirecoreBitmap, VdpHardware::HasFirecore);
    // The second big-endian word is the high half: 0xA142FC50 splits from the top into u 40, v 20
    // and lumas 5, 31, 2, 16, the last pixel first. Rows are 640 bytes apart even at width 256, so
    // two block rows need 640 + 512 bytes.
    builder.active(256, 4).domainAt(VdpDomain::Vram, kRasterStart + 640 + 512, kRasterStart + 4, {0xFC, 0x50, 0xA1, 0x42});
    const DebugInspectionSnapshot snapshot = builder.build();
    const QImage image = renderFirecoreRaster(VdpView::fromSnapshot(snapshot));
    ASSERT_EQ(image.size(), QSize(256, 4));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(2, 0), 0xFF369DC3u);
    EXPECT_EQ(image.pixel(3, 0), yuvToRgb(2, 40, 20));
    EXPECT_EQ(image.pixel(2, 1), yuvToRgb(31, 40, 20));
    EXPECT_EQ(image.pixel(3, 1), yuvToRgb(5, 40, 20));
    EXPECT_EQ(image.pixel(0, 2), 0xFF008700u);
    // This pixel lies in the very last block, whose four bytes end exactly where VRAM does.
    EXPECT_EQ(image.pixel(255, 3), 0xFF008700u);
}

// A 32X snapshot: frame buffer 0 and the palette, with the "32X VDP" fields.
class Frame32x {
public:
    // The mode picks the line format: 0 is off, 1 packed pixels, 2 direct colour, 3 runs.
    Frame32x(qint32 mode, qint32 shift = 0)
    {
        builder.field("32X VDP", "Mode", quint32(mode)).field("32X VDP", "Pixel shift", quint32(shift));
        builder.domain(VdpDomain::Frame32x0, QByteArray(0x20000, 0));
        QByteArray palette;
        // The values differ for every entry even with bit 15 ignored, and none is black, so a
        // pixel taken from the wrong index cannot pass by chance.
        for (quint16 entry = 0; entry < 256; ++entry)
            palette += beWords({quint16(entry * 129 + 1)});
        builder.domain(VdpDomain::Palette32x, palette);
    }
    // Line l's table word.
    Frame32x& line(int l, quint16 word)
    {
        // Table words are big-endian and count in words, not bytes: 0x0100 sends a line to byte
        // 0x200.
        builder.domains[VdpDomain::Frame32x0][2 * l] = char(word >> 8);
        builder.domains[VdpDomain::Frame32x0][2 * l + 1] = char(word);
        return *this;
    }
    // The offset is in bytes from the start of the buffer, table included, so low offsets
    // overwrite table words.
    Frame32x& bytes(qsizetype offset, std::initializer_list<quint8> values)
    {
        builder.domainAt(VdpDomain::Frame32x0, 0x20000, offset, values);
        return *this;
    }
    // Repeats the constructor's palette formula; the two must change together.
    static QRgb paletteColour(int entry) { return expandRgb(quint32(entry * 129 + 1), 5); }
    // Builds a fresh snapshot on each call, so edits to the builder between two renders take
    // effect.
    QImage render(Frame32xFailure* failure = nullptr) const { return render32xFrame(builder.build(), 0, failure); }

    VdpSnapshotBuilder builder {VdpKind::Mode5, VdpHardware::Has32x};
};

TEST(Vdp32xFrame, ImagesNeedWholeBuffersAndAPaletteForIndexedModes)
{
    Frame32xFailure failure = Frame32xFailure::None;
    EXPECT_FALSE(Frame32x(1).render(&failure).isNull());
    EXPECT_EQ(failure, Frame32xFailure::None);
    EXPECT_TRUE(Frame32x(0).render(&failure).isNull());
    EXPECT_EQ(failure, Frame32xFailure::OutputOff);

    // One missing byte is enough to refuse the buffer, and below one missing entry is enough to
    // refuse the palette. There is no partial picture.
    Frame32x shortBuffer(1);
    shortBuffer.builder.domains[VdpDomain::Frame32x0].chop(1);
    EXPECT_TRUE(shortBuffer.render(&failure).isNull());
    EXPECT_EQ(failure, Frame32xFailure::NoData);
    Frame32x shortPalette(1);
    shortPalette.builder.domains[VdpDomain::Palette32x].chop(2);
    EXPECT_TRUE(shortPalette.render(&failure).isNull());
    EXPECT_EQ(failure, Frame32xFailure::NoData);
    EXPECT_TRUE(Frame32x(4).render(&failure).isNull());
    EXPECT_EQ(failure, Frame32xFailure::NoData);
    Frame32x direct(2);
    direct.builder.domains.remove(VdpDomain::Palette32x);
    EXPECT_FALSE(direct.render(&failure).isNull()) << "direct colour needs no palette";
    EXPECT_TRUE(render32xFrame(direct.builder.build(), 1, &failure).isNull()) << "buffer 1 is absent";
    EXPECT_EQ(failure, Frame32xFailure::NoData);

    // A height of -1 stands for leaving the field out, which falls back to 224 lines. Others are
    // kept within 1 to 256, the number of two-byte words in the table's 0x200 bytes.
    struct Case {
        qint64 height;
        int lines;
    } const cases[] = {{-1, 224}, {0, 1}, {240, 240}, {300, 256}};
    for (const Case& c : cases) {
        Frame32x frame(2);
        if (c.height >= 0)
            frame.builder.field("32X VDP", "Height", quint64(c.height));
        const QImage image = frame.render();
        EXPECT_EQ(image.size(), QSize(320, c.lines)) << c.height;
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
    }
}

TEST(Vdp32xFrame, PackedPixelsIndexThePaletteAndShiftByOneByte)
{
    Frame32x frame(1, 1);
    frame.line(0, 0x0100).line(1, 0x01FF);
    frame.bytes(0x200, {9, 10, 11}).bytes(0x200 + 320, {12});
    frame.bytes(0x3FE, {20, 21, 22});
    const QImage image = frame.render();
    EXPECT_EQ(image.pixel(0, 0), Frame32x::paletteColour(10)) << "the shift skips one byte";
    EXPECT_EQ(image.pixel(1, 0), Frame32x::paletteColour(11));
    EXPECT_EQ(image.pixel(319, 0), Frame32x::paletteColour(12));
    EXPECT_EQ(image.pixel(0, 1), Frame32x::paletteColour(20)) << "no shift for a line at 0xFF";
    EXPECT_EQ(image.pixel(2, 1), Frame32x::paletteColour(22));
    EXPECT_EQ(image.pixel(5, 2), Frame32x::paletteColour(0)) << "line 2's table word 0 reads the table";
}

TEST(Vdp32xFrame, DirectColourWrapsInsideTheBuffer)
{
    Frame32x frame(2);
    frame.line(0, 0xFFFF).bytes(0x1FFFE, {0x7C, 0x00}).bytes(2, {0x83, 0xE0});
    const QImage image = frame.render();
    EXPECT_EQ(image.pixel(0, 0), 0xFF0000FFu) << "0x7C00 is blue";
    EXPECT_EQ(image.pixel(1, 0), 0xFFFFFFFFu) << "wraps to the first word: line 0's table word";
    EXPECT_EQ(image.pixel(2, 0), 0xFF00FF00u) << "0x83E0 is green, bit 15 ignored";
}

TEST(Vdp32xFrame, RunsFillTheLineAndStopAtItsEnd)
{
    for (qint32 shift : {1, 0}) {
        Frame32x frame(3, shift);
        // Each pair is a length less one and a palette index. Unshifted, 5 fills pixel 0, 6 fills
        // 1 to 3, 7 fills 4 to 259 and 8 the remaining 60. With the shift the one-pixel first run
        // drops out and the others start one pixel earlier. The run of 9 is never reached.
        frame.line(0, 0x0100).bytes(0x200, {0, 5, 2, 6, 0xFF, 7, 0xFF, 8, 0xFF, 9});
        const QImage image = frame.render();
        const int first = shift ? 0 : 1; // an unshifted first run of length 1
        if (!shift) {
            EXPECT_EQ(image.pixel(0, 0), Frame32x::paletteColour(5));
        }
        EXPECT_EQ(image.pixel(first, 0), Frame32x::paletteColour(6)) << shift;
        EXPECT_EQ(image.pixel(first + 2, 0), Frame32x::paletteColour(6)) << shift;
        EXPECT_EQ(image.pixel(first + 3, 0), Frame32x::paletteColour(7)) << shift;
        EXPECT_EQ(image.pixel(first + 258, 0), Frame32x::paletteColour(7)) << shift;
        EXPECT_EQ(image.pixel(first + 259, 0), Frame32x::paletteColour(8)) << shift;
        EXPECT_EQ(image.pixel(319, 0), Frame32x::paletteColour(8)) << "the run is cut at 319";
    }
}

} // namespace

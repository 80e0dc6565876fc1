/*
 * Draws two kinds of picture from captured memory: the Firecore YUV raster from the view's VRAM
 * and a 32X frame buffer from a snapshot. firecoreRaster does the checks for the first, and
 * renderFirecoreRaster reads its pixels through the span it returns. render32xFrame validates the
 * captures, then looks up each line's start in the table at the head of the buffer, lets one of
 * three line readers fill 320 colour words, and expands these to RGB.
 */
#include "debug/ui/vdp_raster.h"

#include "debug/ui/vdp_colors.h"
#include "debug/ui/vdp_view.h"

#include <algorithm>

namespace {

constexpr quint32 kRasterStart = 0x4E00;
constexpr quint32 kRasterRowBytes = 640;
constexpr qsizetype kFrame32xBytes = 0x20000;
constexpr qsizetype kPalette32xBytes = 512;
constexpr int kFrame32xWidth = 320;

quint32 activeWidth(const VdpView& view)
{
    return view.snapshot && view.snapshot->info ? view.snapshot->info->activeWidth() : 0;
}

quint32 activeHeight(const VdpView& view)
{
    return view.snapshot && view.snapshot->info ? view.snapshot->info->activeHeight() : 0;
}

quint32 rasterWord(const quint8* block, int at)
{
    return quint32(block[at]) << 8 | block[at + 1];
}

// One line of 320 colour words of a 32X frame buffer.
struct Frame32xLine {
    quint32 words[kFrame32xWidth] = {};
};

void packedLine(Frame32xLine& line, const QByteArray& frame, const QByteArray& palette, quint32 table, quint32 shift)
{
    for (quint32 x = 0; x < kFrame32xWidth; ++x) {
        // The table entry counts words, so it is doubled; with entry 0x100 and shift 1 the line
        // starts at byte 0x201. The mask wraps reads at the 128 KB end.
        const quint32 index = byteAt(frame, (2 * table + shift + x) & 0x1FFFF);
        line.words[x] = wordAt(palette, 2 * quint64(index));
    }
}

void directLine(Frame32xLine& line, const QByteArray& frame, quint32 table, quint32 shift)
{
    // One pixel is a whole word here, so the shift skips two bytes.
    for (quint32 x = 0; x < kFrame32xWidth; ++x)
        line.words[x] = wordAt(frame, (2 * (table + shift + x)) & 0x1FFFE);
}

// Runs of (length - 1, palette index) byte pairs; the shift shortens the first.
void runLengthLine(Frame32xLine& line, const QByteArray& frame, const QByteArray& palette, quint32 table, quint32 shift)
{
    quint32 x = 0;
    bool first = true;
    // Only the first run can be empty, so the line always ends.
    for (quint32 k = table; x < kFrame32xWidth; ++k) {
        const quint32 at = (2 * k) & 0x1FFFE;
        // A length byte of 9 means 10 pixels, or 9 when the first run is shifted; a 0 there then
        // leaves an empty run.
        qint64 length = qint64(byteAt(frame, at)) + 1;
        if (first)
            length -= shift;
        first = false;
        length = std::min<qint64>(length, kFrame32xWidth - x);
        const quint32 word = wordAt(palette, 2 * quint64(byteAt(frame, at + 1)));
        for (qint64 i = 0; i < length; ++i)
            line.words[x++] = word;
    }
}

} // namespace

RasterSpan firecoreRaster(const VdpView& view)
{
    if (view.videoKind != VdpKind::FirecoreBitmap)
        return {};
    const quint32 width = activeWidth(view);
    const quint32 height = activeHeight(view);
    if ((width != 256 && width != 320) || height < 2 || height > 240 || height % 2 != 0)
        return {};
    // The last row counts just its used bytes: 256 x 224 needs 111 * 640 + 512 = 71552.
    const quint64 size = quint64(height / 2 - 1) * kRasterRowBytes + quint64(width / 2) * 4;
    if (quint64(view.vram.size()) < kRasterStart + size)
        return {};
    // Points into the view's own VRAM, so the span must be dropped before those bytes change or go
    // away.
    return {size, reinterpret_cast<const quint8*>(view.vram.constData()) + kRasterStart};
}

quint32 firecoreRasterAddress(int blockX, int blockY)
{
    return kRasterStart + kRasterRowBytes * quint32(blockY) + 4 * quint32(blockX);
}

QImage renderFirecoreRaster(const VdpView& view)
{
    const RasterSpan span = firecoreRaster(view);
    if (span.size == 0)
        return QImage();
    const int width = int(activeWidth(view));
    const int height = int(activeHeight(view));
    QImage image(width, height, QImage::Format_RGB32);
    for (int r = 0; r < height / 2; ++r) {
        QRgb* top = reinterpret_cast<QRgb*>(image.scanLine(2 * r));
        QRgb* bottom = reinterpret_cast<QRgb*>(image.scanLine(2 * r + 1));
        for (int q = 0; q < width / 2; ++q) {
            const quint8* block = span.data + kRasterRowBytes * quint32(r) + 4 * quint32(q);
            // The low word comes first: bytes 12 34 56 78 (hex) give 0x56781234. Bits 0 to 19 hold
            // four lumas, and the block's pixels share v from bit 20 and u from bit 26.
            const quint32 value = rasterWord(block, 2) << 16 | rasterWord(block, 0);
            const int u = int((value >> 26) & 0x3F);
            const int v = int((value >> 20) & 0x3F);
            top[2 * q] = yuvToRgb(int(value & 0x1F), u, v);
            top[2 * q + 1] = yuvToRgb(int((value >> 5) & 0x1F), u, v);
            bottom[2 * q] = yuvToRgb(int((value >> 10) & 0x1F), u, v);
            bottom[2 * q + 1] = yuvToRgb(int((value >> 15) & 0x1F), u, v);
        }
    }
    return image;
}

QImage render32xFrame(const DebugInspectionSnapshot& snapshot, int buffer, Frame32xFailure* failure)
{
    Frame32xFailure reason = Frame32xFailure::None;
    Frame32xFailure& result = failure ? *failure : reason;
    const qint32 mode = entryValue(snapshot, "32X VDP", "Mode", 0);
    const QByteArray frame = snapshot.domainCaptures.value(buffer == 1 ? VdpDomain::Frame32x1 : VdpDomain::Frame32x0);
    const QByteArray palette = snapshot.domainCaptures.value(VdpDomain::Palette32x);
    // Tested before the data, so a switched-off output is reported as such even when the captures
    // are absent.
    if (mode == 0) {
        result = Frame32xFailure::OutputOff;
        return QImage();
    }
    // Direct colour, mode 2, does without the palette. The exact frame size matches the address
    // masks in the line readers.
    if ((buffer != 0 && buffer != 1) || frame.size() != kFrame32xBytes || mode < 1 || mode > 3
        || (mode != 2 && palette.size() != kPalette32xBytes)) {
        result = Frame32xFailure::NoData;
        return QImage();
    }
    result = Frame32xFailure::None;
    // At most 256 lines keeps the line table within the first 512 bytes.
    const int height = std::clamp(entryValue(snapshot, "32X VDP", "Height", 224), 1, 256);
    const bool shiftOn = entryValue(snapshot, "32X VDP", "Pixel shift", 0) != 0;
    QImage image(kFrame32xWidth, height, QImage::Format_RGB32);
    Frame32xLine line;
    for (int l = 0; l < height; ++l) {
        const quint32 table = wordAt(frame, 2 * quint64(l));
        // Lines whose entry ends in 0xFF stay unshifted: with shifting on, 0x01FF gives 0 and
        // 0x0200 gives 1.
        const quint32 shift = shiftOn && (table & 0xFF) != 0xFF ? 1 : 0;
        std::fill(std::begin(line.words), std::end(line.words), 0);
        if (mode == 1)
            packedLine(line, frame, palette, table, shift);
        else if (mode == 2)
            directLine(line, frame, table, shift);
        else
            runLengthLine(line, frame, palette, table, shift);
        QRgb* pixels = reinterpret_cast<QRgb*>(image.scanLine(l));
        // Five bits per channel leave bit 15 out, so 0x7FFF and 0xFFFF are both white.
        for (int x = 0; x < kFrame32xWidth; ++x)
            pixels[x] = expandRgb(line.words[x], 5);
    }
    return image;
}

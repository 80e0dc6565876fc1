/*
 * Turns palette memory and raw colour values into opaque QRgb pixels. paletteColor picks the
 * reader for the view's family, and paletteEntryCount applies the same entry sizes to say how many
 * indexes there are, so the two must change together. CRAM channels are scaled so that the largest
 * raw value becomes 255. The functions keep no state; expandRgb and yuvToRgb take plain numbers
 * instead of a view's CRAM.
 */
#include "debug/ui/vdp_colors.h"

#include "debug/ui/vdp_view.h"

#include <algorithm>

namespace {

constexpr QRgb kOpaqueBlack = 0xFF000000;

int clampChannel(qint64 value)
{
    return int(std::clamp<qint64>(value, 0, 255));
}

} // namespace

QRgb mode5Colour(const QByteArray& cram, quint32 index)
{
    const quint64 at = quint64(index) * 2;
    // The index is widened before doubling so that a huge one cannot wrap back into range, and
    // both bytes must lie inside the CRAM.
    if (at + 2 > quint64(cram.size()))
        return kOpaqueBlack;
    const quint32 word = quint32(byteAt(cram, at)) << 8 | byteAt(cram, at + 1);
    // Word 0x00E has red 6 and green 1, which give 218 and 36.
    return qRgb(int((word & 7) * 255 / 7), int(((word >> 3) & 7) * 255 / 7), int(((word >> 6) & 7) * 255 / 7));
}

QRgb mode4Colour(const QByteArray& cram, quint32 index)
{
    if (cram.size() == 64) {
        const quint64 at = quint64(index) * 2;
        if (at + 2 > 64)
            return kOpaqueBlack;
        const quint32 word = byteAt(cram, at) | quint32(byteAt(cram, at + 1)) << 8;
        return qRgb(int((word & 0xF) * 17), int(((word >> 4) & 0xF) * 17), int(((word >> 8) & 0xF) * 17));
    }
    if (index >= quint64(cram.size()))
        return kOpaqueBlack;
    const quint32 colour = byteAt(cram, index);
    return qRgb(int((colour & 3) * 85), int(((colour >> 2) & 3) * 85), int(((colour >> 4) & 3) * 85));
}

QRgb firecoreColour(const QByteArray& cram, quint32 index)
{
    const quint64 at = quint64(index) * 4;
    return qRgb(byteAt(cram, at + 1), byteAt(cram, at), byteAt(cram, at + 3));
}

QRgb tmsPalette(quint32 index)
{
    static constexpr QRgb kColours[16] = {
        0xFF000000, 0xFF000000, 0xFF21C842, 0xFF5EDC78, 0xFF5455ED, 0xFF7D76FC, 0xFFD4524D, 0xFF42EBF5,
        0xFFFC5554, 0xFFFF7978, 0xFFD4C154, 0xFFE6CE80, 0xFF21B03B, 0xFFC95BBA, 0xFFCCCCCC, 0xFFFFFFFF,
    };
    return kColours[index % 16];
}

QRgb expandRgb(quint32 value, int bits)
{
    // Zero bits would make the mask 0 and divide by it; at 16 bits the blue shift is 32, which
    // needs the 64-bit value.
    if (bits < 1 || bits > 16)
        return kOpaqueBlack;
    const quint64 mask = (quint64(1) << bits) - 1;
    const quint64 wide = value;
    return qRgb(int((wide & mask) * 255 / mask), int(((wide >> bits) & mask) * 255 / mask),
        int(((wide >> (2 * bits)) & mask) * 255 / mask));
}

QRgb yuvToRgb(int y, int u, int v)
{
    // Wide arithmetic: for 5- and 6-bit inputs the same as the 32-bit form.
    const qint64 luma = 2384 * (qint64(y) - 2);
    // Chroma is centred on 32, so u = v = 32 gives grey; y = 16 then yields 33504 >> 8 = 130 in
    // all three channels.
    const qint64 cu = qint64(u) - 32;
    const qint64 cv = qint64(v) - 32;
    const qint64 red = (luma + 1636 * cv + 128) >> 8;
    const qint64 green = (luma - 400 * cu - 832 * cv + 128) >> 8;
    const qint64 blue = (luma + 2064 * cu + 128) >> 8;
    return qRgb(clampChannel(red), clampChannel(green), clampChannel(blue));
}

QRgb paletteColor(const VdpView& view, quint32 index)
{
    if (view.videoKind == VdpKind::Tms)
        return tmsPalette(index);
    // Tested before Mode 5, because a view of that kind with 6-bit pixels has four-byte entries,
    // which would be misread as words.
    if (view.firecore6bpp())
        return firecoreColour(view.cram, index);
    if (view.videoKind == VdpKind::Mode5)
        return mode5Colour(view.cram, index);
    return mode4Colour(view.cram, index);
}

quint32 paletteEntryCount(const VdpView& view, bool palette32x)
{
    if (palette32x) {
        const QByteArray palette = view.snapshot ? view.snapshot->domainCaptures.value(VdpDomain::Palette32x)
                                                 : QByteArray();
        return quint32(palette.size() / 2);
    }
    const quint32 length = quint32(view.cram.size());
    if (view.videoKind == VdpKind::Tms)
        return 16;
    if (view.firecore6bpp())
        return length / 4;
    if (view.videoKind == VdpKind::Mode5)
        return length / 2;
    return length == 64 ? 32 : length;
}

/*
 * Turns tile patterns from a VdpView's video memory into 32-bit pixels for the TMS, Mode 4, Mode 5
 * and 6-bit Firecore formats. drawTile gets the pattern start from tilePatternAddress once, clips
 * and flips each pixel, and passes source coordinates to tilePixel, which picks the decoder and
 * looks up the colour. Callers should ask tilesViewable first, because a kind that matches no
 * other test is decoded by the Mode 4 path.
 */
#include "debug/ui/vdp_tiles.h"

#include "debug/ui/vdp_colors.h"
#include "debug/ui/vdp_view.h"

namespace {

// Graphics II masks of the pattern and colour tables.
quint32 patternMaskG2(const VdpView& view)
{
    // R4 bit 2 keeps the 0x2000 base and bits 0-1 keep the section bits 0x1800. R4 = 4 gives
    // 0x27FF, which becomes 0x3FFF when the masks are not strict.
    quint32 mask = ((quint32(view.registers[4]) << 11) & 0x3800) | 0x7FF;
    if (!(view.hardwareFlags & VdpHardware::StrictTmsMasks))
        mask |= 0x1800;
    return mask;
}

quint32 colourMaskG2(const VdpView& view)
{
    // R3 = 0x80 gives 0x203F, or 0x3FFF when the masks are not strict.
    quint32 mask = (quint32(view.registers[3]) << 6) | 0x3F;
    if (!(view.hardwareFlags & VdpHardware::StrictTmsMasks))
        mask |= 0x1FC0;
    return mask;
}

quint32 tmsSection(int row)
{
    // Rows 0-7, 8-15 and 16-23 give sections 0, 1 and 2; each section holds 256 patterns of 8
    // bytes, hence the 0x800 steps.
    return (quint32(row) >> 3) & 3;
}

// The TMS colour index of source pixel (column, line) of a tile.
quint32 tmsPixel(const VdpView& view, quint32 tile, quint32 pattern, int row, int line, int column)
{
    const quint32 mask = view.vramMask();
    const quint8 backdrop = view.registers[7] & 0x0F;
    quint32 index = 0;
    if (view.registers[1] & 0x08) {
        const quint64 address = (pattern + (quint32(row) & 3) * 2 + quint32(line) / 4) & mask;
        if (address >= quint64(view.vram.size()))
            index = backdrop;
        else
            index = column < 4 ? view.vramByte(address) >> 4 : view.vramByte(address) & 0x0F;
    } else {
        quint8 colour = view.registers[7];
        if (view.tmsMode() == 2) {
            const quint32 at = 0x2000 + tmsSection(row) * 0x800 + tile * 8 + quint32(line);
            colour = view.vramByte(at & colourMaskG2(view));
        } else if (view.tmsMode() == 0) {
            // One colour byte serves eight tiles: tile 17 reads the third byte of the table.
            colour = view.vramByte((quint32(view.registers[3]) * 64 + tile / 8) & mask);
        }
        const bool set = (view.vramByte((pattern + quint32(line)) & mask) >> (7 - column)) & 1;
        index = set ? colour >> 4 : colour & 0x0F;
    }
    return index == 0 ? backdrop : index;
}

// The 6-bit value at column of the little-endian bit stream of one line,
// read through byte-swapped addresses.
quint32 firecorePixel(const VdpView& view, quint32 line, int column)
{
    // Eight columns fill 48 bits, the 6 bytes of a line. Column 1 starts at bit 6 and takes two
    // bits of byte 0 and four of byte 1; the shift is at most 6, so two bytes always suffice.
    const quint32 bit = quint32(column) * 6;
    const quint32 at = line + bit / 8;
    const quint32 low = view.vramByte((at ^ 1) & 0x1FFFF);
    const quint32 high = view.vramByte(((at + 1) ^ 1) & 0x1FFFF);
    return ((high << 8 | low) >> (bit % 8)) & 0x3F;
}

QRgb tilePixel(const VdpView& view, const TileEntry& entry, quint32 pattern, int row, int line, int column)
{
    const quint32 tile = quint32(entry.tile);
    if (view.videoKind == VdpKind::Tms)
        return tmsPalette(tmsPixel(view, tile, pattern, row, line, column));
    // Tested before Mode 5, since a Mode 5 view can have 6-bit tiles too.
    if (view.firecore6bpp())
        return firecoreColour(view.cram, entry.palette * 64 + firecorePixel(view, pattern + 6 * quint32(line), column));
    if (view.videoKind == VdpKind::Mode5) {
        const quint8 byte = view.vramByte((pattern + 4 * quint32(line) + quint32(column) / 2) & 0xFFFF);
        const quint32 value = column % 2 == 0 ? byte >> 4 : byte & 0x0F;
        return mode5Colour(view.cram, entry.palette * 16 + value);
    }
    quint32 value = 0;
    for (quint32 plane = 0; plane < 4; ++plane) {
        // Planar: four bytes per line, one for each bit of the value, with plane 0 the lowest.
        const quint8 byte = view.vramByte((pattern + 4 * quint32(line) + plane) & 0x3FFF);
        value |= ((byte >> (7 - column)) & 1u) << plane;
    }
    return mode4Colour(view.cram, entry.palette * 16 + value);
}

} // namespace

bool tilesViewable(const VdpView& view)
{
    switch (view.videoKind) {
    case VdpKind::Mode5:
        // A 6-bit pattern has 48 bytes for 8 lines, while interlace mode 2 would draw 16.
        return !view.vram.isEmpty() && !view.cram.isEmpty() && !(view.firecore6bpp() && view.interlace2());
    case VdpKind::Mode4:
        return !view.vram.isEmpty() && !view.cram.isEmpty();
    case VdpKind::Tms:
        // Excludes 24 and 26, where the Multicolor and Text bits are both set.
        return !view.vram.isEmpty() && view.tmsMode() <= 22;
    default:
        return false;
    }
}

int tileCount(const VdpView& view)
{
    if (view.videoKind == VdpKind::Tms)
        return 256;
    // A partial tile at the end is dropped; 0x20000 bytes of 48-byte tiles hold 2730, capped to
    // 2048.
    const qsizetype tiles = view.vram.size() / view.tileBytes();
    return int(qMin<qsizetype>(tiles, view.videoKind == VdpKind::Mode5 ? 2048 : 512));
}

quint32 tilePatternAddress(const VdpView& view, qint32 tile, int row)
{
    const quint32 index = quint32(tile);
    if (view.videoKind == VdpKind::Tms) {
        // Tile 3 in row 9 gives 0x2000 + 0x800 + 0x18 = 0x2818 before the mask.
        if (view.registers[0] & 2)
            return (0x2000 + tmsSection(row) * 0x800 + index * 8) & patternMaskG2(view);
        return ((quint32(view.registers[4]) << 11) & 0x3800) + index * 8;
    }
    if (view.firecore6bpp())
        return (index * 48) & 0x1FFFF;
    if (view.videoKind == VdpKind::Mode5)
        return view.interlace2() ? (index & 0x3FF) * 64 : (index << 5) & 0xFFFF;
    return (index & 0x1FF) * 32;
}

void drawTile(QImage& image, const VdpView& view, const TileEntry& entry, int x, int y, int row)
{
    // The rows are written as QRgb, so another depth would put pixels at wrong offsets.
    if (image.depth() != 32)
        return;
    const int width = view.tileWidth();
    const int height = view.tileHeight();
    const quint32 pattern = tilePatternAddress(view, entry.tile, row);
    for (int i = 0; i < height; ++i) {
        // 64 bits keep y + i from overflowing when y is near the int limit.
        const qint64 outY = qint64(y) + i;
        if (outY < 0 || outY >= image.height())
            continue;
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(int(outY)));
        const int sourceLine = entry.vflip ? height - 1 - i : i;
        for (int k = 0; k < width; ++k) {
            const qint64 outX = qint64(x) + k;
            if (outX < 0 || outX >= image.width())
                continue;
            const int sourceColumn = entry.hflip ? width - 1 - k : k;
            line[outX] = tilePixel(view, entry, pattern, row, sourceLine, sourceColumn);
        }
    }
}

/*
 * Reads the sprite table of the view's video mode into TileEntry items and draws one of them.
 * decodeSprites picks the reader for the family, which fills in screen position, size in cells,
 * palette and pattern address. renderSprite takes such an entry with the same view and asks
 * spritePixel for every pixel, so the addresses and palette numbers a reader writes have to suit
 * the matching branch there. Zoom is just recorded: the image stays at one pixel per pattern
 * pixel.
 */
#include "debug/ui/vdp_sprites.h"

#include "debug/ui/vdp_colors.h"
#include "debug/ui/vdp_view.h"

#include <bitset>

namespace {

constexpr quint32 kMode5MaxSprites = 80;

qint32 zoomOf(const VdpView& view)
{
    return (view.registers[1] & 1) && !(view.hardwareFlags & VdpHardware::SpriteZoomOff) ? 2 : 1;
}

// The linked list of Mode 5: from sprite 0 along the links until a link is
// 0, out of range or to a sprite already listed.
QList<TileEntry> mode5Sprites(const VdpView& view)
{
    QList<TileEntry> sprites;
    const quint32 mask = view.vramMask();
    const quint32 r5 = view.registers[5];
    const quint32 base = quint32(view.entry("Sprite table", qint32((r5 << 9) & (view.h40() ? 0xFC00 : 0xFE00))));
    const quint32 limit = view.h40() ? 80 : 64;
    const bool interlace = view.interlace2();
    const bool upperBank = view.firecore6bpp() && (view.registers[24] & 8);
    // Links are 7 bits wide, so 128 flags cover any link; the test stops a list that loops back,
    // such as 0, 5, 3, 5.
    std::bitset<128> visited;
    quint32 current = 0;
    while (sprites.size() < qsizetype(kMode5MaxSprites)) {
        visited.set(current);
        const quint32 entry = (base + 8 * current) & mask;
        const quint32 w0 = view.vramWord(entry);
        const quint32 w1 = view.vramWord((entry + 2) & mask);
        const quint32 w2 = view.vramWord((entry + 4) & mask);
        const quint32 w3 = view.vramWord((entry + 6) & mask);
        TileEntry sprite;
        sprite.index = current;
        sprite.entryAddress = entry;
        sprite.y = interlace ? qint32(w0 & 0x3FF) - 256 : qint32(w0 & 0x1FF) - 128;
        // A w1 of 0x0700 means 2 cells wide and 4 high.
        sprite.widthCells = ((w1 >> 10) & 3) + 1;
        sprite.heightCells = ((w1 >> 8) & 3) + 1;
        const quint32 tile = w2 & (interlace ? 0x3FF : 0x7FF);
        sprite.tile = qint32(tile);
        sprite.hflip = (w2 >> 11) & 1;
        sprite.vflip = (w2 >> 12) & 1;
        sprite.palette = ((w2 >> 13) & 3) + (upperBank ? 4 : 0);
        sprite.priority = (w2 >> 15) & 1;
        sprite.x = qint32(w3 & 0x1FF) - 128;
        sprite.zoom = 1;
        // Six bits per pixel make a tile 48 bytes; otherwise it takes 32, or 64 with interlace.
        if (view.firecore6bpp())
            sprite.patternAddress = tile * 48;
        else
            sprite.patternAddress = interlace ? (tile << 6) & 0xFFFF : (tile << 5) & 0xFFFF;
        sprites.append(sprite);
        const quint32 next = w1 & 0x7F;
        if (next == 0 || next >= limit || visited.test(next))
            break;
        current = next;
    }
    return sprites;
}

QList<TileEntry> tmsSprites(const VdpView& view)
{
    QList<TileEntry> sprites;
    if (view.registers[1] & 0x10)
        return sprites;
    const quint32 mask = view.vramMask();
    const quint32 base = (quint32(view.registers[5]) << 7) & 0x3F80;
    const bool big = view.registers[1] & 2;
    const qint32 zoom = zoomOf(view);
    const quint32 patterns = (quint32(view.registers[6]) << 11) & 0x3800;
    for (quint32 i = 0; i < 32; ++i) {
        const quint32 entry = base + 4 * i;
        const quint32 address = entry & mask;
        // Only a terminator that VRAM really holds ends the table.
        if (address < quint64(view.vram.size()) && view.vramByte(address) == 0xD0)
            break;
        const quint32 yb = view.vramByte(address);
        const quint8 attr = view.vramByte((entry + 3) & mask);
        TileEntry sprite;
        sprite.index = i;
        sprite.entryAddress = entry;
        // The byte is one less than the line: 0xFF gives 0, and 0xD1 gives -46, above the screen.
        sprite.y = qint32(yb) + 1 - (yb > 0xD0 ? 256 : 0);
        sprite.x = qint32(view.vramByte((entry + 1) & mask)) - ((attr & 0x80) ? 32 : 0);
        // A 2 x 2 sprite uses four patterns in a row, so its number is rounded down to a multiple
        // of 4.
        sprite.tile = view.vramByte((entry + 2) & mask) & (big ? 0xFC : 0xFF);
        sprite.palette = attr & 0x0F;
        sprite.widthCells = big ? 2 : 1;
        sprite.heightCells = big ? 2 : 1;
        sprite.zoom = zoom;
        sprite.patternAddress = patterns + quint32(sprite.tile) * 8;
        sprites.append(sprite);
    }
    return sprites;
}

QList<TileEntry> mode4Sprites(const VdpView& view)
{
    QList<TileEntry> sprites;
    const quint32 base = (quint32(view.registers[5]) << 7) & 0x3F00;
    const quint32 xMask = quint32(view.entry("Sprite table mask", 0x3FFF));
    const qint32 lines = view.activeLines();
    const bool tall = view.registers[1] & 2;
    const qint32 zoom = zoomOf(view);
    const quint32 tileHigh = (quint32(view.registers[6]) << 6) & 0x100;
    // Vertical positions are single bytes from the table's base; the x and tile pairs start at
    // offset 0x80.
    for (quint32 i = 0; i < 64; ++i) {
        const quint32 entry = base + i;
        // The 0xD0 marker ends the table at up to 192 lines; in taller modes it is an ordinary
        // position.
        if (lines <= 192 && entry < quint64(view.vram.size()) && view.vramByte(entry) == 0xD0)
            break;
        const qint32 yb = view.vramByte(entry);
        TileEntry sprite;
        sprite.index = i;
        sprite.entryAddress = entry;
        // With 192 lines a byte above 208 wraps to the top: 240 gives -15.
        sprite.y = yb + 1 - (qint64(yb) > qint64(lines) + 16 ? 256 : 0);
        // The masked register bit is itself worth 8, so it moves the sprite 8 pixels left.
        sprite.x = qint32(view.vramByte(base + ((0x80 + 2 * i) & xMask))) - (view.registers[0] & 8);
        const quint32 tile = (view.vramByte(base + ((0x81 + 2 * i) & xMask)) & (tall ? 0xFE : 0xFF)) | tileHigh;
        sprite.tile = qint32(tile);
        // Palette 1 makes spritePixel use the second sixteen CRAM entries.
        sprite.palette = 1;
        sprite.widthCells = 1;
        sprite.heightCells = tall ? 2 : 1;
        sprite.zoom = zoom;
        sprite.patternAddress = view.firecore6bpp() ? tile * 48 : tile * 32;
        sprites.append(sprite);
    }
    return sprites;
}

// The value of sprite pixel (x, y) of sub-tile n; 0 is transparent.
QRgb spritePixel(const VdpView& view, const TileEntry& sprite, quint32 n, quint32 x, quint32 y)
{
    const quint32 pattern = sprite.patternAddress;
    if (view.videoKind == VdpKind::Tms) {
        const quint8 byte = view.vramByte((pattern + 8 * n + y) & view.vramMask());
        const bool set = (byte >> (7 - x)) & 1;
        return set && sprite.palette != 0 ? tmsPalette(sprite.palette) : 0;
    }
    quint32 value = 0;
    if (view.firecore6bpp()) {
        const quint64 line = quint64((pattern + 48 * n) & 0x1FFFF) + 6 * y;
        const quint64 bit = quint64(x) * 6;
        const quint64 at = line + bit / 8;
        const quint32 low = view.vramByte((at ^ 1) & 0x1FFFF);
        const quint32 high = view.vramByte(((at + 1) ^ 1) & 0x1FFFF);
        value = ((high << 8 | low) >> (bit % 8)) & 0x3F;
        return value ? firecoreColour(view.cram, sprite.palette * 64 + value) : 0;
    }
    if (view.videoKind == VdpKind::Mode5) {
        const quint64 at = quint64((pattern + n * view.tileBytes()) & 0xFFFF) + 4 * y + x / 2;
        const quint8 byte = view.vramByte(at);
        // Two pixels share a byte, the left one in the high half.
        value = x % 2 == 0 ? byte >> 4 : byte & 0x0F;
        return value ? mode5Colour(view.cram, sprite.palette * 16 + value) : 0;
    }
    // A line is four bytes, one per bit plane: bit 7 is the left pixel, and byte 0 supplies the
    // lowest bit of the value.
    const quint32 rowBase = ((pattern + 32 * n) & 0x3FFF) + 4 * y;
    for (quint32 plane = 0; plane < 4; ++plane)
        value |= ((view.vramByte((rowBase + plane) & 0x3FFF) >> (7 - x)) & 1u) << plane;
    return value ? mode4Colour(view.cram, sprite.palette * 16 + value) : 0;
}

} // namespace

QList<TileEntry> decodeSprites(const VdpView& view)
{
    switch (view.videoKind) {
    case VdpKind::Mode5:
        return mode5Sprites(view);
    case VdpKind::Tms:
        return tmsSprites(view);
    default:
        return mode4Sprites(view);
    }
}

QImage renderSprite(const VdpView& view, const TileEntry& sprite)
{
    // A sprite is at most 4 x 4 tiles; anything larger is not a sprite.
    if (sprite.widthCells == 0 || sprite.heightCells == 0 || sprite.widthCells > 4 || sprite.heightCells > 4)
        return QImage();
    const quint32 tileHeight = view.videoKind == VdpKind::Mode5 && view.interlace2() ? 16 : 8;
    const int width = int(sprite.widthCells * 8);
    const int height = int(sprite.heightCells * tileHeight);
    // The format needs alpha because spritePixel returns 0 for transparent pixels.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int l = 0; l < height; ++l) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(l));
        // Flips mirror the whole sprite, not the single tiles: in one 16 pixels wide, column 0
        // reads source column 15, which lies in the second tile.
        const quint32 sourceLine = quint32(sprite.vflip ? height - 1 - l : l);
        for (int c = 0; c < width; ++c) {
            const quint32 sourceColumn = quint32(sprite.hflip ? width - 1 - c : c);
            const quint32 n = sourceLine / tileHeight + (sourceColumn / 8) * sprite.heightCells;
            line[c] = spritePixel(view, sprite, n, sourceColumn % 8, sourceLine % tileHeight);
        }
    }
    return image;
}

/*
 * Works out where a plane's name table lies and reads its cells. planeGeometry reduces the
 * registers to a PlaneGeometry, planeCellAddress uses it to turn a column and row into an address,
 * and decodeNameCell reads the cell there. The same geometry must go to both later steps, since it
 * carries the address masks as well as the cell width and palette offset.
 */
#include "debug/ui/vdp_name_table.h"

#include "debug/ui/vdp_view.h"

namespace {

PlaneGeometry tmsTable(const VdpView& view)
{
    PlaneGeometry geometry;
    geometry.wideCells = 0;
    geometry.base = (quint32(view.registers[2]) << 10) & 0x3C00;
    const bool text = view.registers[1] & 0x10;
    geometry.widthCells = text ? 40 : 32;
    geometry.rowStride = geometry.widthCells;
    geometry.heightCells = 24;
    return geometry;
}

PlaneGeometry mode5Window(const VdpView& view)
{
    PlaneGeometry geometry;
    const quint32 r3 = view.registers[3];
    geometry.base = quint32(view.entry("Window table", qint32((r3 << 10) & (view.h40() ? 0xF000 : 0xF800))));
    geometry.widthCells = view.h40() ? 64 : 32;
    geometry.heightCells = 32;
    geometry.rowStride = view.h40() ? 128 : 64;
    if (view.firecore6bpp() && (view.registers[24] & 4))
        geometry.paletteOffset = 4;
    return geometry;
}

PlaneGeometry mode5Plane(const VdpView& view, int plane)
{
    static constexpr quint32 kWidths[4] = {32, 64, 32, 128};
    static constexpr quint32 kHeights[4] = {32, 64, 96, 128};
    PlaneGeometry geometry;
    if (plane == 0)
        geometry.base = quint32(view.entry("Plane A table", qint32((quint32(view.registers[2]) << 10) & 0xE000)));
    else
        geometry.base = quint32(view.entry("Plane B table", qint32((quint32(view.registers[4]) << 13) & 0xE000)));
    // Keeps row offsets inside 8 KB: with 128 cells a row takes 256 bytes, so row 32 lands on row
    // 0 again.
    geometry.rowMask = 0x1FC0;
    const quint32 widthSetting = view.registers[16] & 3;
    geometry.widthCells = kWidths[widthSetting];
    geometry.heightCells = kHeights[(view.registers[16] >> 4) & 3];
    // Setting 2 advances one byte per row, which rowMask then cuts to offset 0 for rows 0 to 63,
    // so they repeat the first row.
    geometry.rowStride = widthSetting == 2 ? 1 : 2 * geometry.widthCells;
    const quint8 bankBit = plane == 0 ? 1 : 2;
    if (view.firecore6bpp() && (view.registers[24] & bankBit))
        geometry.paletteOffset = 4;
    return geometry;
}

PlaneGeometry mode4Table(const VdpView& view)
{
    PlaneGeometry geometry;
    const qint32 lines = view.activeLines();
    const quint32 r2 = view.registers[2];
    // Clear bits 1 to 3 of register 2 clear address bits 11 to 13: 0xFD gives 0x37FF, which moves
    // the 0x3800 base to 0x3000 when there are at most 192 lines.
    const quint32 mask = quint32(view.entry("Name table mask", qint32((((~r2) << 10) & 0x3800) ^ 0x3FFF)));
    if (lines > 192) {
        geometry.base = mask & 0x3700;
        geometry.addressMask = 0x3FFF;
        geometry.heightCells = 32;
    } else {
        geometry.base = 0x3800;
        geometry.addressMask = mask;
        geometry.heightCells = 28;
    }
    geometry.widthCells = 32;
    geometry.rowStride = 64;
    return geometry;
}

} // namespace

PlaneGeometry planeGeometry(const VdpView& view, int plane)
{
    if (view.videoKind == VdpKind::Tms)
        return tmsTable(view);
    if (view.videoKind == VdpKind::Mode5)
        return plane == 2 ? mode5Window(view) : mode5Plane(view, plane);
    return mode4Table(view);
}

quint32 planeCellAddress(const PlaneGeometry& geometry, quint32 column, quint32 row)
{
    // Row 2, column 3 of a 64-cell Mode 5 plane at 0xC000 is 0xC000 + 6 + 0x100 = 0xC106.
    const quint32 rowOffset = row * geometry.rowStride;
    const quint32 cellOffset = column * (geometry.wideCells ? 2 : 1);
    return (geometry.base + cellOffset + (geometry.rowMask ? rowOffset & geometry.rowMask : rowOffset))
        & geometry.addressMask;
}

TileEntry decodeNameCell(const VdpView& view, const PlaneGeometry& geometry, quint32 address)
{
    TileEntry cell;
    const quint32 at = address & view.vramMask();
    if (!geometry.wideCells) {
        cell.tile = view.vramByte(at);
        return cell;
    }
    const bool mode5 = view.videoKind == VdpKind::Mode5;
    // A cell cut off by the end of VRAM stays at the defaults, except that Mode 5 keeps its
    // palette offset.
    if (quint64(at) + 2 > quint64(view.vram.size())) {
        if (mode5)
            cell.palette = geometry.paletteOffset;
        return cell;
    }
    if (mode5) {
        const quint32 word = view.vramWord(at);
        cell.tile = qint32(word & (view.interlace2() ? 0x3FF : 0x7FF));
        cell.hflip = (word >> 11) & 1;
        cell.vflip = (word >> 12) & 1;
        cell.palette = ((word >> 13) & 3) + geometry.paletteOffset;
        cell.priority = (word >> 15) & 1;
        return cell;
    }
    // Low byte first: bytes 0x34, 0x12 form 0x1234, which is tile 0x034 with hflip and priority
    // set.
    const quint32 word = view.vramByte(at) | quint32(view.vramByte(at + 1)) << 8;
    cell.tile = qint32(word & 0x1FF);
    cell.hflip = (word >> 9) & 1;
    cell.vflip = (word >> 10) & 1;
    cell.palette = (word >> 11) & 1;
    cell.priority = (word >> 12) & 1;
    return cell;
}

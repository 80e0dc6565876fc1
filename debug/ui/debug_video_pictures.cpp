// The five views of the video page: combo lists, pictures and the sprite list.
#include "debug/ui/debug_video_view.h"

#include "app/text_lookup.h"
#include "debug/ui/debug_table_cells.h"
#include "debug/ui/vdp_colors.h"
#include "debug/ui/vdp_links.h"
#include "debug/ui/vdp_name_table.h"
#include "debug/ui/vdp_raster.h"
#include "debug/ui/vdp_sprites.h"
#include "debug/ui/vdp_tiles.h"
#include "debug/ui/vdp_view.h"

#include <QComboBox>
#include <QTableWidget>

#include <algorithm>
#include <vector>

namespace {

// Entries run left to right and then down, so tile 35 of a sheet 16 tiles wide lands in column 3
// of row 2.
constexpr int kTilesPerRow = 16;
constexpr int kSwatchesPerRow = 16;
constexpr int kSwatchCellWidth = 20;
constexpr int kSwatchCellHeight = 16;
constexpr quint8 kFirecoreTileBit = 0x80;

QString joined(const QString& text, const QString& item)
{
    return text + QStringLiteral(" · ") + item;
}

// Builds count labels numbered upwards from first: 1 and 3 give the numbers 1, 2 and 3. The
// pattern is translated before its number goes in, so one text entry serves every number.
QStringList numberedItems(const QString& pattern, int first, int count)
{
    QStringList items;
    for (int i = first; i < first + count; ++i)
        items.append(translateText(pattern).arg(i));
    return items;
}

// QImage leaves new pixels uninitialised, so the fill is needed wherever a picture is not fully
// painted, such as the gaps between swatches. Format_RGB32 matters too, because the code here
// writes scan lines directly as QRgb.
QImage blackImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(Qt::black));
    return image;
}

// Length of the palette list for the tile sheet. The hardware flag is tested first, so the
// register bit counts only with Firecore present; otherwise Mode 5 gives 4 palettes and the other
// kinds 2.
int tilePalettes(const VdpView& view)
{
    if ((view.hardwareFlags & VdpHardware::HasFirecore) && (view.registers[24] & kFirecoreTileBit))
        return 8;
    return view.videoKind == VdpKind::Mode5 ? 4 : 2;
}

// Called only once a 32X frame has been rendered. Everything but 1 and 2 falls through to RLE.
QString modeName32x(qint32 mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("Packed pixel");
    case 2:
        return QStringLiteral("Direct color");
    default:
        return QStringLiteral("RLE");
    }
}

// The tiles of a name table decoded once per tile and palette, unflipped,
// and copied mirrored as each cell says: the same pixels drawTile draws for
// every format whose pixels do not depend on the cell's row.
class TileCache {
public:
    // Members initialise in declaration order, so width and height must stay declared ahead of
    // scratch, which is sized from them. The view is held by reference and has to outlive the
    // cache.
    explicit TileCache(const VdpView& view)
        : view(view)
        , width(view.tileWidth())
        , height(view.tileHeight())
        , scratch(width, height, QImage::Format_RGB32)
        , offsets(size_t(kTiles) * kPalettes, -1)
    {
    }

    // False for a cell outside the cache's range, which the caller draws.
    bool copy(QImage& image, const TileEntry& cell, int x, int y)
    {
        // The code below indexes offsets and writes into scan lines without further checks, so
        // anything out of range must be refused here. A cell that only partly fits is refused too:
        // with 8-pixel tiles and an image 64 wide, x = 57 fails because 65 > 64.
        if (cell.tile < 0 || cell.tile >= kTiles || cell.palette >= kPalettes || x < 0 || y < 0
            || x + width > image.width() || y + height > image.height())
            return false;
        // This pointer is good only until the next pixels() call, which may grow decoded and move
        // its storage.
        const QRgb* source = pixels(cell.tile, cell.palette);
        for (int i = 0; i < height; ++i) {
            // A vertical flip reads the source rows bottom up: at height 8, target row 0 takes
            // source row 7.
            const QRgb* line = source + (cell.vflip ? height - 1 - i : i) * width;
            QRgb* target = reinterpret_cast<QRgb*>(image.scanLine(y + i)) + x;
            if (cell.hflip)
                std::reverse_copy(line, line + width, target);
            else
                std::copy(line, line + width, target);
        }
        return true;
    }

private:
    static constexpr int kTiles = 2048;
    static constexpr quint32 kPalettes = 8;

    const QRgb* pixels(qint32 tile, quint32 palette)
    {
        // The palettes of one tile are neighbours: tile 5 with palette 2 uses slot 5 * 8 + 2 = 42.
        // The reference stays valid because offsets never changes size after construction.
        int& offset = offsets[size_t(tile) * kPalettes + palette];
        // Zero is a real offset, that of the first tile decoded, so only a negative value means
        // not decoded yet.
        if (offset < 0) {
            TileEntry plain;
            plain.tile = tile;
            plain.palette = palette;
            // Flips are left out so that one decoded copy serves all four orientations. The last
            // argument fixes the cell row at 0, which is why mapPicture keeps TMS cells away from
            // the cache.
            drawTile(scratch, view, plain, 0, 0, 0);
            offset = int(decoded.size());
            for (int i = 0; i < height; ++i) {
                const auto* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(i));
                decoded.insert(decoded.end(), line, line + width);
            }
        }
        return decoded.data() + offset;
    }

    const VdpView& view;
    const int width;
    const int height;
    QImage scratch;
    std::vector<int> offsets;
    // Grows by width * height pixels per decoded tile. Positions in it are kept as offsets, not
    // pointers, because growth can reallocate it.
    std::vector<QRgb> decoded;
};

} // namespace

// Must run before buildPicture, which reads the chosen source and palette back from the combos. A
// list left empty means the view has nothing to choose in the current mode.
void DebugVideoInspector::updateCombos(const VdpView& vdp)
{
    QStringList sources;
    QStringList palettes;
    const bool has32x = vdp.hardwareFlags & VdpHardware::Has32x;
    switch (view) {
    case Tiles:
        // This register bit selects the TMS Graphics II mode, where each third of the screen can
        // have its own patterns, hence three sections.
        if (vdp.videoKind == VdpKind::Tms && (vdp.registers[0] & 2))
            sources = numberedItems(QStringLiteral("Секция %1"), 1, 3);
        else if (vdp.videoKind != VdpKind::Tms && tilesViewable(vdp))
            palettes = numberedItems(QStringLiteral("Палитра %1"), 0, tilePalettes(vdp));
        break;
    case Map:
        if (vdp.videoKind == VdpKind::Mode5)
            sources = {translateText(QStringLiteral("Плоскость A")), translateText(QStringLiteral("Плоскость B")),
                       translateText(QStringLiteral("Окно"))};
        break;
    case Sprites:
        break;
    case Palette:
        if (has32x)
            sources = {QStringLiteral("VDP"), QStringLiteral("32X")};
        break;
    case Framebuffer:
        if (has32x) {
            // The mask keeps the index at 0 or 1, so it fits the two labels made next.
            const int shown = entryValue(snapshot, "32X VDP", "Displayed framebuffer", 0) & 1;
            sources = numberedItems(QStringLiteral("Буфер %1"), 0, 2);
            sources[shown] += QStringLiteral(" (%1)").arg(translateText(QStringLiteral("активный")));
        }
        break;
    }
    setComboItems(sourceCombo, sources);
    setComboItems(paletteCombo, palettes);
}

// The builders may also extend or replace description, so the heading has to be composed after
// this call. The sprite view fills its table instead and returns an empty Picture: null image,
// cell size -1 by -1.
DebugVideoInspector::Picture DebugVideoInspector::buildPicture(const VdpView& vdp)
{
    switch (view) {
    case Tiles:
        return tilesPicture(vdp);
    case Map:
        return mapPicture(vdp);
    case Sprites:
        fillSpriteTable(vdp);
        return {};
    case Palette:
        return palettePicture(vdp);
    case Framebuffer:
        return framebufferPicture(vdp);
    }
    return {};
}

DebugVideoInspector::Picture DebugVideoInspector::tilesPicture(const VdpView& vdp) const
{
    const int count = tileCount(vdp);
    if (!tilesViewable(vdp) || count < 1)
        return {};
    const bool tms = vdp.videoKind == VdpKind::Tms;
    const int width = vdp.tileWidth();
    const int height = vdp.tileHeight();
    // Rounds up so that a partly filled last row still gets space: 100 tiles need (100 + 15) / 16
    // = 7 rows.
    const int rows = tms ? 16 : (count + kTilesPerRow - 1) / kTilesPerRow;
    Picture picture;
    picture.image = blackImage(kTilesPerRow * width, rows * height);
    TileEntry entry;
    entry.palette = quint32(paletteIndex());
    // TMS patterns are looked up by screen row, and a section is 8 rows high, so the second
    // section (index 1) is drawn as if its tiles stood on row 8.
    const int row = tms ? sourceIndex() * 8 : 0;
    for (int t = 0; t < count; ++t) {
        entry.tile = t;
        drawTile(picture.image, vdp, entry, (t % kTilesPerRow) * width, (t / kTilesPerRow) * height, row);
    }
    picture.cellSize = vdp.tileSize();
    picture.zoom = 2;
    return picture;
}

// Draws the whole plane, not just the part on screen, one name table cell at a time.
DebugVideoInspector::Picture DebugVideoInspector::mapPicture(const VdpView& vdp) const
{
    if (!tilesViewable(vdp))
        return {};
    const PlaneGeometry geometry = planeGeometry(vdp, sourceIndex());
    const int width = vdp.tileWidth();
    const int height = vdp.tileHeight();
    Picture picture;
    picture.image = blackImage(int(geometry.widthCells) * width, int(geometry.heightCells) * height);
    // TMS pixels depend on the cell's row; the other formats' cells repeat
    // tiles, so each tile and palette is decoded once and copied.
    TileCache cache(vdp);
    for (quint32 r = 0; r < geometry.heightCells; ++r) {
        for (quint32 c = 0; c < geometry.widthCells; ++c) {
            const TileEntry cell = decodeNameCell(vdp, geometry, planeCellAddress(geometry, c, r));
            // A cell the cache refuses is drawn directly, so it is never skipped.
            if (vdp.videoKind == VdpKind::Tms || !cache.copy(picture.image, cell, int(c) * width, int(r) * height))
                drawTile(picture.image, vdp, cell, int(c) * width, int(r) * height, int(r));
        }
    }
    picture.cellSize = vdp.tileSize();
    return picture;
}

// Runs while refresh blocks the table's signals, so filling rows and moving the current cell does
// not trigger updateDetails; refresh calls that once at the end. For an unsupported format the old
// rows stay here and refresh removes them.
void DebugVideoInspector::fillSpriteTable(const VdpView& vdp)
{
    if (!tilesViewable(vdp))
        return;
    const QList<TileEntry> sprites = decodeSprites(vdp);
    spriteTable->setRowCount(int(sprites.size()));
    int selectedRow = 0;
    const int height = vdp.tileHeight();
    for (int row = 0; row < sprites.size(); ++row) {
        const TileEntry& sprite = sprites.at(row);
        // The selection is remembered by sprite index, not by row, so it follows a sprite whose
        // place in the list changes. If that sprite is gone, row 0 is selected.
        if (sprite.index == selectedSprite)
            selectedRow = row;
        setTableText(spriteTable, row, 0, QString::number(sprite.index));
        setTableText(spriteTable, row, 1, QString::number(sprite.x));
        setTableText(spriteTable, row, 2, QString::number(sprite.y));
        // Size in pixels, zoom included: 2 by 2 cells at zoom 1 with tiles 8 high read 16×16.
        setTableText(spriteTable, row, 3,
                     QStringLiteral("%1×%2")
                         .arg(qint64(sprite.widthCells) * sprite.zoom * 8)
                         .arg(qint64(sprite.zoom) * sprite.heightCells * height));
        setTableText(spriteTable, row, 4, hexText(quint32(sprite.tile), 3));
        setTableText(spriteTable, row, 5, QString::number(sprite.palette));
        setTableText(spriteTable, row, 6, tileFlagsText(sprite));
    }
    if (sprites.isEmpty())
        description = joined(description, translateText(QStringLiteral("Пустая таблица спрайтов")));
    else
        spriteTable->setCurrentCell(selectedRow, 0);
}

DebugVideoInspector::Picture DebugVideoInspector::palettePicture(const VdpView& vdp)
{
    // The second source exists only when 32X hardware is present, so an empty combo, whose index
    // is -1, means the VDP palette.
    const bool palette32x = sourceCombo->currentIndex() == 1;
    const quint32 count = paletteEntryCount(vdp, palette32x);
    if (vdp.videoKind == VdpKind::Tms)
        description = joined(description, translateText(QStringLiteral("Фиксированная палитра TMS")));
    if (count < 1)
        return {};
    const QByteArray palette = snapshot.domainCaptures.value(VdpDomain::Palette32x);
    const int rows = int((count + kSwatchesPerRow - 1) / kSwatchesPerRow);
    Picture picture;
    picture.image = blackImage(kSwatchesPerRow * kSwatchCellWidth, rows * kSwatchCellHeight);
    for (quint32 i = 0; i < count; ++i) {
        // 32X colours are 16-bit words, so entry i starts at byte i * 2.
        const QRgb colour = palette32x ? expandRgb(wordAt(palette, quint64(i) * 2), 5) : paletteColor(vdp, i);
        const int left = int(i % kSwatchesPerRow) * kSwatchCellWidth;
        const int top = int(i / kSwatchesPerRow) * kSwatchCellHeight;
        // Stopping one pixel short at the bottom and right leaves black lines between swatches.
        // Entry 18 starts at left 40, top 16 and colours 19 by 15 pixels.
        for (int y = top; y < top + kSwatchCellHeight - 1; ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.image.scanLine(y));
            std::fill(line + left, line + left + kSwatchCellWidth - 1, colour);
        }
    }
    picture.cellSize = QSize(kSwatchCellWidth, kSwatchCellHeight);
    return picture;
}

// Firecore hardware takes precedence, and the 32X path is not tried for it. Each early return
// leaves a null image with the reason in description.
DebugVideoInspector::Picture DebugVideoInspector::framebufferPicture(const VdpView& vdp)
{
    Picture picture;
    if (vdp.hardwareFlags & VdpHardware::HasFirecore) {
        if (vdp.videoKind != VdpKind::FirecoreBitmap) {
            description = translateText(QStringLiteral("Растровый режим Firecore не включён"));
            return picture;
        }
        picture.image = renderFirecoreRaster(vdp);
        if (picture.image.isNull()) {
            description = joined(description, translateText(QStringLiteral("Снимок растра недоступен")));
            return picture;
        }
        description = joined(description, translateText(QStringLiteral("Снимок растра %1×%2"))
                                              .arg(picture.image.width())
                                              .arg(picture.image.height()));
        picture.cellSize = QSize(2, 2);
        return picture;
    }
    Frame32xFailure failure = Frame32xFailure::None;
    // No selection, index -1, reads as buffer 0. Of the failures only a switched-off output gets
    // its own text; for the rest the heading keeps the format name.
    picture.image = render32xFrame(snapshot, sourceCombo->currentIndex() > 0 ? 1 : 0, &failure);
    if (!picture.image.isNull()) {
        description = QStringLiteral("32X ") + modeName32x(entryValue(snapshot, "32X VDP", "Mode", 0));
        picture.cellSize = QSize(1, 1);
    } else if (failure == Frame32xFailure::OutputOff) {
        description = translateText(QStringLiteral("Вывод 32X отключён"));
    }
    return picture;
}

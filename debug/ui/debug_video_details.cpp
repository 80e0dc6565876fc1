// The selection line of the video page: what the selected cell, colour or
// sprite is, with links to its memory.
#include "debug/ui/debug_video_view.h"

#include "app/text_lookup.h"
#include "debug/ui/debug_table_cells.h"
#include "debug/ui/debug_video_image.h"
#include "debug/ui/vdp_colors.h"
#include "debug/ui/vdp_links.h"
#include "debug/ui/vdp_name_table.h"
#include "debug/ui/vdp_raster.h"
#include "debug/ui/vdp_sprites.h"
#include "debug/ui/vdp_tiles.h"
#include "debug/ui/vdp_view.h"

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

namespace {

constexpr quint32 kWordColourBit = 0x8000;

// The selection line mixes plain text with links, so plain text is escaped to keep it from being
// read as markup.
QString plainItem(const QString& text)
{
    return text.toHtmlEscaped();
}

QString tileLabel(qint32 tile)
{
    return translateText(QStringLiteral("Тайл %1")).arg(hexText(quint32(tile), 3));
}

} // namespace

// Without data the label keeps its text; with patterns that cannot be shown it is cleared. In the
// sprite view this call also draws the preview and records the selected sprite, so it has to run
// after the table's current row changes.
void DebugVideoInspector::updateDetails()
{
    if (!hasInspectionData(snapshot))
        return;
    const VdpView vdp = VdpView::fromSnapshot(snapshot);
    if (decodesPatterns() && !tilesViewable(vdp)) {
        selectionLabel->clear();
        return;
    }
    QStringList items;
    switch (view) {
    case Tiles:
        items = tilesDetails(vdp);
        break;
    case Map:
        items = mapDetails(vdp);
        break;
    case Sprites:
        items = spriteDetails(vdp);
        break;
    case Palette:
        items = paletteDetails(vdp);
        break;
    case Framebuffer:
        items = framebufferDetails(vdp);
        break;
    }
    // An item with nothing to say (a cell without flips or priority) leaves
    // no separator behind.
    items.removeAll(QString());
    selectionLabel->setText(items.join(QStringLiteral(" · ")));
}

QStringList DebugVideoInspector::framebufferDetails(const VdpView& vdp) const
{
    const int x = selectedCell.x();
    const int y = selectedCell.y();
    if (vdp.hardwareFlags & VdpHardware::HasFirecore) {
        const InspectInfoRecord& info = *snapshot.info;
        // Cells run over half the active size in each direction: a width of 320 allows x from 0 to
        // 159. The unsigned casts turn a negative coordinate into a huge one, which fails the same
        // test.
        if (!hasSelection() || firecoreRaster(vdp).size == 0 || quint32(x) >= info.activeWidth() / 2
            || quint32(y) >= info.activeHeight() / 2)
            return {};
        return {plainItem(translateText(QStringLiteral("Блок %1, %2")).arg(x).arg(y)),
                memoryLink(VdpDomain::Vram, firecoreRasterAddress(x, y), QStringLiteral("VRAM"))};
    }
    const quint32 domain = sourceCombo->currentIndex() > 0 ? VdpDomain::Frame32x1 : VdpDomain::Frame32x0;
    const QByteArray buffer = snapshot.domainCaptures.value(domain);
    if (buffer.isEmpty())
        return {};
    const quint32 line = hasSelection() ? 2 * quint32(y) : 0;
    QStringList items {memoryLink(domain, line, translateText(QStringLiteral("Таблица строк")))};
    // The table word counts in words and is doubled to a byte offset: 0x0100 leads to byte 0x200.
    // In mode 0 the link to the line data is left out.
    if (hasSelection() && entryValue(snapshot, "32X VDP", "Mode", 0) != 0)
        items.append(memoryLink(domain, 2 * quint32(wordAt(buffer, line)),
                                translateText(QStringLiteral("Данные строки"))));
    return items;
}

QStringList DebugVideoInspector::paletteDetails(const VdpView& vdp) const
{
    if (!hasSelection())
        return {};
    const bool palette32x = sourceCombo->currentIndex() == 1;
    // The palette grid has 16 colours per row, so cell (3, 2) is entry 35. The range check below
    // must come before the entry is read.
    const quint64 index = quint64(selectedCell.x()) + 16 * quint64(selectedCell.y());
    if (index >= paletteEntryCount(vdp, palette32x))
        return {};
    const quint32 i = quint32(index);
    // Bytes per palette entry, used to turn the index into a memory offset: entry 5 is at byte 5,
    // 10 or 20 for sizes 1, 2 and 4. The 6bpp test comes last because it must override the 2 set
    // for Mode5, yet not for the 32X palette.
    quint32 entryBytes = 1;
    if (palette32x || vdp.videoKind == VdpKind::Mode5 || vdp.cram.size() == 64)
        entryBytes = 2;
    if (vdp.firecore6bpp() && !palette32x)
        entryBytes = 4;
    // Stays 0 for the console's own palette, so the "P" mark can appear only for 32X colours.
    const quint16 word = palette32x ? wordAt(snapshot.domainCaptures.value(VdpDomain::Palette32x), quint64(i) * 2) : 0;
    const QRgb colour = palette32x ? expandRgb(word, 5) : paletteColor(vdp, i);
    // The mask removes the alpha byte of the QRgb, leaving six hex digits.
    QStringList items {plainItem(translateText(QStringLiteral("Цвет %1")).arg(i) + QStringLiteral(" · #")
                                 + hexText(colour & 0xFFFFFFu, 6))};
    if (vdp.videoKind != VdpKind::Tms)
        items.append(memoryLink(palette32x ? VdpDomain::Palette32x : VdpDomain::Cram, i * entryBytes,
                                QStringLiteral("CRAM")));
    if (palette32x && (word & kWordColourBit))
        items.append(QStringLiteral("P"));
    return items;
}

QStringList DebugVideoInspector::tilesDetails(const VdpView& vdp) const
{
    if (!hasSelection())
        return {};
    // The tile sheet is 16 tiles wide, so cell (3, 2) is tile 35; cells after the last tile of a
    // partly filled row give no details.
    const qint64 tile = qint64(selectedCell.x()) + 16 * qint64(selectedCell.y());
    if (tile >= tileCount(vdp))
        return {};
    // tilePatternAddress takes a cell row as its last argument, as mapDetails shows by passing y.
    // The source index stands for steps of 8 rows here, so source 2 asks for row 16.
    QStringList items {plainItem(tileLabel(qint32(tile))),
                       memoryLink(VdpDomain::Vram, tilePatternAddress(vdp, qint32(tile), 8 * sourceIndex()),
                                  QStringLiteral("VRAM"))};
    if (vdp.videoKind != VdpKind::Tms)
        items.append(cramLink(vdp, quint32(paletteIndex())));
    return items;
}

// Works in steps that build on each other: the plane's geometry gives the address of the cell's
// table entry, and the entry decoded there gives the tile, palette and flags.
QStringList DebugVideoInspector::mapDetails(const VdpView& vdp) const
{
    if (!hasSelection())
        return {};
    const quint32 x = quint32(selectedCell.x());
    const quint32 y = quint32(selectedCell.y());
    const PlaneGeometry geometry = planeGeometry(vdp, sourceIndex());
    // The mask wraps an address beyond the end of VRAM back into it, so the link and the decoding
    // use the same place.
    const quint32 address = planeCellAddress(geometry, x, y) & vdp.vramMask();
    const TileEntry cell = decodeNameCell(vdp, geometry, address);
    QStringList items {QStringLiteral("(%1, %2)").arg(x).arg(y),
                       memoryLink(VdpDomain::Vram, address, translateText(QStringLiteral("Запись таблицы"))),
                       memoryLink(VdpDomain::Vram, tilePatternAddress(vdp, cell.tile, int(y)), tileLabel(cell.tile))};
    if (vdp.videoKind != VdpKind::Tms) {
        items.append(cramLink(vdp, cell.palette));
        items.append(tileFlagsText(cell));
    }
    return items;
}

QStringList DebugVideoInspector::spriteDetails(const VdpView& vdp)
{
    const QList<TileEntry> sprites = decodeSprites(vdp);
    // The row indexes the decoded list directly, so the table must list sprites in the order
    // decodeSprites returns them.
    const int row = spriteTable->currentRow();
    if (row < 0 || row >= sprites.size()) {
        // No usable row: the null image shrinks the preview to nothing, so a former sprite does
        // not stay visible. selectedSprite keeps its value.
        imageWidget->setImage(QImage(), QSize(-1, -1), 1);
        return {};
    }
    const TileEntry& sprite = sprites.at(row);
    // Remembers the sprite by its own index, not by its table row.
    selectedSprite = sprite.index;
    QStringList items {memoryLink(VdpDomain::Vram, sprite.entryAddress, translateText(QStringLiteral("Запись таблицы"))),
                       memoryLink(VdpDomain::Vram, sprite.patternAddress, tileLabel(sprite.tile))};
    if (vdp.videoKind != VdpKind::Tms)
        items.append(cramLink(vdp, sprite.palette));
    imageWidget->setImage(renderSprite(vdp, sprite), QSize(-1, -1), 2);
    return items;
}

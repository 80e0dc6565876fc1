/*
 * Draws a small glyph over an item that the stock delegate has already painted, picking the glyph
 * by a number stored in the item's own data.
 */
#include "ui/symbol_delegate.h"

#include "ui/tool_glyph.h"

#include <QPainter>

static_assert(UiSymbol::SymbolRole == UiSymbol::GlyphRole);

namespace UiSymbol {

void Delegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const int kind = index.model() ? index.data(SymbolRole).toInt() : 0;
    if (kind == 0)
        return;
    const QRect& cell = option.rect;
    // A 22-pixel row gives side 15 and half 7, so the glyph is a 16-pixel square that starts 7
    // pixels before the centre.
    const int side = std::min(15, cell.height() - 5);
    const int half = side / 2;
    const int cx = (cell.left() + cell.right()) / 2;
    const int cy = (cell.top() + cell.bottom()) / 2;
    const QRectF glyph(cx - half, cy - half, side + 1, side + 1);
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Active : QPalette::Disabled;
    const QPalette::ColorRole role = option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
    paintToolGlyph(*painter, glyph, kind, option.palette.color(group, role));
}

} // namespace UiSymbol

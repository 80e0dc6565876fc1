#pragma once

#include <QStyledItemDelegate>

namespace UiSymbol {

// The item data role whose int value is a glyph kind of paintToolGlyph
// (0: none); Qt::UserRole + 73, the glyph role of the tool glyphs.
inline constexpr int SymbolRole = Qt::UserRole + 73;

// Paints an item the usual way, then its SymbolRole glyph centred in the
// cell, at most 16 pixels, in the item's text colour.
class Delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace UiSymbol

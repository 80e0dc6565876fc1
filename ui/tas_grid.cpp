/*
 * Turns mouse strokes over checkable cells into paint calls and draws the grid's cells and header
 * glyphs. A left press on a checkable cell starts a gesture in TasGrid, moves extend it down or up
 * the pressed column, and the release ends it; the grid changes no data itself but reports rows,
 * column and value through its two handlers. The header and the delegate keep no state and draw
 * from what the model returns for its custom roles.
 */
#include "ui/tas_grid.h"

#include "ui/tas_table_model.h"
#include "ui/tool_glyph.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

const QColor kCurrentRow(24, 160, 151);
const QColor kNeedsCompute(206, 139, 36);
const QColor kChecked(36, 139, 83);

// Weight is the accent's share, from 0 to 1. A white base with kCurrentRow at 0.27 gives red 24 *
// 0.27 + 255 * 0.73 = 192.63, rounded to 193.
QColor mixed(const QColor& base, const QColor& accent, double weight)
{
    const auto channel = [weight](int a, int b) { return int(std::lround(a * weight + b * (1.0 - weight))); };
    return QColor(channel(accent.red(), base.red()), channel(accent.green(), base.green()),
                  channel(accent.blue(), base.blue()));
}

} // namespace

TasGrid::TasGrid(QWidget* parent)
    : QTableView(parent)
{
}

void TasGrid::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Column 0 holds frame numbers and never starts a gesture. The model drops the checkable flag
    // for rows that are not loaded or while a file task runs, so those presses get the ordinary
    // table handling.
    if (event->button() == Qt::LeftButton && index.isValid() && index.column() >= 1
        && (model()->flags(index) & Qt::ItemIsUserCheckable)) {
        m_dragging = true;
        m_anchorColumn = index.column();
        m_lastRow = index.row();
        // The whole stroke writes the opposite of the pressed cell's state. Toggling each cell on
        // its own would leave a mixed column after a drag.
        m_value = index.data(Qt::CheckStateRole).toInt() != Qt::Checked;
        setCurrentIndex(index);
        if (groupHandler)
            groupHandler(true);
        if (paintHandler)
            paintHandler(m_lastRow, m_lastRow, m_anchorColumn, m_value);
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TasGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    // Fast moves skip rows, so the span from the last row to this one is painted: from row 10 to
    // row 14 it reports 10..14. Row 10 is sent again with the same value. The column stays the
    // pressed one even when the pointer drifts sideways.
    if (index.isValid() && index.row() != m_lastRow) {
        if (paintHandler)
            paintHandler(std::min(m_lastRow, index.row()), std::max(m_lastRow, index.row()), m_anchorColumn, m_value);
        m_lastRow = index.row();
    }
    event->accept();
}

void TasGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // Closes the group opened by the press, so each groupHandler(true) gets its matching false on
    // release.
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        if (groupHandler)
            groupHandler(false);
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

TasHeader::TasHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
}

void TasHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    const int glyph = model() ? model()->headerData(logicalIndex, orientation(), TasGlyphRole).toInt() : 0;
    if (glyph == 0)
        return;
    // A 14 pixel square near the bottom edge, over the blank second text line that the model's
    // headerData leaves for glyph columns.
    const QRectF square(rect.center().x() - 7, rect.bottom() - 2 - 14, 14, 14);
    paintToolGlyph(*painter, square, glyph, palette().color(QPalette::ButtonText));
}

TasCellDelegate::TasCellDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void TasCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // Without this the style would draw a check box; the checked state is shown by fill, bold text
    // and glyph instead.
    item.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    const bool current = index.data(TasCurrentFrameRole).toBool();
    const QColor base = item.palette.color(QPalette::Base);
    // The current row's tint wins over the needs-compute tint when both apply.
    if (current)
        item.backgroundBrush = mixed(base, kCurrentRow, 0.27);
    else if (index.data(TasNeedsComputeRole).toBool())
        item.backgroundBrush = mixed(base, kNeedsCompute, 0.14);
    const bool selected = item.state & QStyle::State_Selected;
    if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked) {
        item.font.setWeight(QFont::Bold);
        // The checked fill replaces either row tint, but a selected cell keeps the style's
        // highlight so the selection stays visible.
        if (!selected) {
            item.backgroundBrush = kChecked;
            item.palette.setColor(QPalette::Text, Qt::white);
        }
    }
    const QWidget* widget = item.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    const QRect cell = option.rect;
    const int glyph = index.data(TasGlyphRole).toInt();
    if (glyph != 0) {
        const QColor colour = item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        paintToolGlyph(*painter, QRectF(cell.center().x() - 6, cell.center().y() - 6, 14, 14), glyph, colour);
    }
    if (index.column() == 0) {
        const QColor colour = item.palette.color(QPalette::Text);
        if (current)
            paintToolGlyph(*painter, QRectF(cell.left() + 7, cell.center().y() - 7, 14, 14), 1, colour);
        if (index.data(TasMarkRole).toBool())
            paintToolGlyph(*painter, QRectF(cell.right() - 7 - 12, cell.center().y() - 6, 12, 12), 11, colour);
    }
    // Drawn after the item so the background cannot cover it. Each cell draws its own piece of the
    // top and bottom lines, which join into a frame along the row; column 0 adds the bar at the
    // left.
    if (current) {
        painter->save();
        painter->setPen(QPen(kCurrentRow, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawLine(cell.topLeft(), cell.topRight());
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        if (index.column() == 0)
            painter->fillRect(QRect(cell.left(), cell.top(), 4, cell.height()), kCurrentRow);
        painter->restore();
    }
}

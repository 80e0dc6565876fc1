#pragma once

// What the lobby's name cells paint, as the participants table's delegate
// draws them: a participant's markers (" (хост)", " (вы)") end the painted
// text whole, the nickname before them is whole or elided, and nothing runs
// past the cell.
#include "netplay/lobby_name_delegate.h"
#include "tests/support/painted_text.h"

#include <QAbstractItemDelegate>
#include <QPainter>
#include <QStringList>
#include <QStyleOptionViewItem>
#include <QTableWidget>

#include <algorithm>

namespace lobby_name_cells {

struct PaintedName {
    QString text;
    qreal left = 0; // where the first text starts, in viewport coordinates
    qreal right = 0; // where the last text ends
};

// What the name cell of row paints, with the options the view paints it with.
inline PaintedName paintedName(const QTableWidget& table, int row)
{
    const QModelIndex cell = table.model()->index(row, 0);
    QStyleOptionViewItem option;
    option.initFrom(table.viewport());
    option.font = table.font();
    option.fontMetrics = table.fontMetrics();
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = table.textElideMode();
    option.rect = table.visualRect(cell);
    const QList<window_fit::PaintedText> texts = window_fit::textsPainted(
        table.viewport()->size(), [&](QPainter& painter) { table.itemDelegateForIndex(cell)->paint(&painter, option, cell); });
    PaintedName name;
    name.left = texts.isEmpty() ? 0 : texts.first().origin.x();
    for (const window_fit::PaintedText& text : texts) {
        name.text += text.text;
        name.right = std::max(name.right, text.right());
    }
    return name;
}

// The rows of the participants table whose painted name is not its whole
// text or its nickname elided before its whole markers, or runs past its
// cell; each described.
inline QStringList namesCut(const QTableWidget& table)
{
    QStringList cut;
    for (int row = 0; row < table.rowCount(); ++row) {
        const QTableWidgetItem* item = table.item(row, 0);
        const QString whole = item->text();
        const QString markers = item->data(LobbyNameDelegate::markerRole).toString();
        const QString nickname = whole.chopped(markers.size());
        const PaintedName painted = paintedName(table, row);
        const QString shownNickname = painted.text.chopped(std::min(painted.text.size(), markers.size()));
        const bool elidedNickname = shownNickname.endsWith(QChar(0x2026)) && nickname.startsWith(shownNickname.chopped(1));
        if (painted.text != whole && !(painted.text.endsWith(markers) && elidedNickname))
            cut.append(QStringLiteral("name %1 \"%2\" shows \"%3\"").arg(row).arg(whole, painted.text));
        const int cellRight = table.visualRect(table.model()->index(row, 0)).right() + 1;
        if (painted.right > cellRight)
            cut.append(QStringLiteral("name %1 \"%2\" ends at %3 past its cell's %4").arg(row).arg(whole).arg(painted.right).arg(cellRight));
    }
    return cut;
}

} // namespace lobby_name_cells

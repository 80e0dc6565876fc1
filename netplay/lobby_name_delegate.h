#pragma once

#include <QStyledItemDelegate>

// Paints a participant's name cell whose text ends with its markers
// (" (хост)", " (вы)"): where the whole text does not fit, only the nickname
// before them is elided, so the markers always show whole.
class LobbyNameDelegate : public QStyledItemDelegate {
public:
    // The item data role that holds the markers the cell's text ends with.
    static constexpr int markerRole = Qt::UserRole + 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

#include "netplay/lobby_name_delegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QStyle>

namespace {

// The width the style draws an item's text in: its text rectangle less the
// margin it keeps on each side.
qreal textRoom(const QStyleOptionViewItem& item, const QStyle& style)
{
    const int margin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
    return style.subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget).width() - 2 * margin;
}

// The text with its nickname elided to what the markers leave of room; the
// whole text when it fits, or when the markers leave nothing.
QString fittedText(const QString& text, const QString& markers, qreal room, const QFontMetricsF& metrics)
{
    if (metrics.horizontalAdvance(text) <= room || !text.endsWith(markers))
        return text;
    const QString nickname = text.chopped(markers.size());
    qreal nicknameRoom = room - metrics.horizontalAdvance(markers);
    QString shown = text;
    while (nicknameRoom > 0 && metrics.horizontalAdvance(shown) > room) {
        shown = metrics.elidedText(nickname, Qt::ElideRight, nicknameRoom) + markers;
        nicknameRoom -= 1;
    }
    return metrics.horizontalAdvance(shown) <= room ? shown : text;
}

} // namespace

void LobbyNameDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    const QString markers = index.data(markerRole).toString();
    if (!markers.isEmpty())
        item.text = fittedText(item.text, markers, textRoom(item, *style), QFontMetricsF(item.font));
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
}

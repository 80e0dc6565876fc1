/*
 * Keeps a window's minimum size in step with its layout and measures the widths that certain
 * widgets need to show a text whole. An event filter on the window calls keepWhole whenever
 * layout, size, font or style may have changed the need. The static width methods are independent
 * of that: they ask the widget's own style for frames and margins and add the text's exact width,
 * rounded up so that no fraction of a pixel is cut.
 */
#include "ui/window_room.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <cmath>

// The default QSize is -1 by -1; expandedTo turns it into 0 by 0, which means no floor.
WindowRoom::WindowRoom(QWidget& window, QSize floor)
    : QObject(&window)
    , m_window(window)
    , m_floor(floor.expandedTo(QSize(0, 0)))
{
    window.installEventFilter(this);
    keepWhole();
}

QSize WindowRoom::wholeMinimum(const QWidget& window)
{
    const QLayout* layout = window.layout();
    if (!layout)
        return window.minimumSizeHint().expandedTo(QSize(0, 0));
    QSize whole = layout->totalMinimumSize();
    // Wrapped text needs less height when wider, so the height is taken at the width the window
    // will really have. A 300-pixel window whose layout needs 400 is measured at 400.
    if (layout->hasHeightForWidth())
        whole.setHeight(std::max(whole.height(), layout->totalMinimumHeightForWidth(std::max(window.width(), whole.width()))));
    return whole;
}

// The edit's least width holds its widest character inside its own margins
// and the style's frame; the text needs its exact width, rounded up, in
// that character's place.
int WindowRoom::lineEditWidthFor(const QLineEdit& edit, const QString& text)
{
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    const auto framed = [&](int contents) {
        return edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(contents, 0), &edit).width();
    };
    // What remains is the margin the edit adds itself. With a minimum hint of 30, a widest
    // character of 20 and a frame adding 4, it is 30 - 24 = 6; a text of 50.3 then gives framed(6
    // + 51) = 61.
    const int margins = edit.minimumSizeHint().width() - framed(edit.fontMetrics().maxWidth());
    const qreal exact = QFontMetricsF(edit.font(), &edit).horizontalAdvance(text);
    return framed(margins + int(std::ceil(exact)));
}

int WindowRoom::pushButtonWidthFor(const QPushButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    if (button.autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    // The 1000 is only a trial width: if the style leaves 990 for the contents, the frame takes
    // 10.
    option.rect = QRect(0, 0, 1000, button.sizeHint().height());
    const QStyle& style = *button.style();
    const int frame = option.rect.width() - style.subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
    const int margin = style.pixelMetric(QStyle::PM_ButtonMargin, &option, &button);
    const qreal exact = QFontMetricsF(button.font(), &button).horizontalAdvance(button.text());
    return std::max(button.sizeHint().width(), frame + 2 * margin + int(std::ceil(exact)));
}

int WindowRoom::columnWidthFor(const QTableView& table, int column, const QStringList& texts)
{
    QStyleOptionViewItem option;
    option.initFrom(table.viewport());
    option.font = table.font();
    option.fontMetrics = QFontMetrics(table.font());
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    int widest = 0;
    for (const QString& text : texts) {
        option.text = text;
        widest = std::max(widest, table.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &table).width());
    }
    // The grid line is drawn inside the column's width, so it needs a pixel of its own. With no
    // texts the header alone decides.
    const int grid = table.showGrid() ? 1 : 0;
    return std::max(widest + grid, table.horizontalHeader()->sectionSizeHint(column));
}

bool WindowRoom::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window) {
        switch (event->type()) {
        case QEvent::LayoutRequest:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            keepWhole();
            break;
        default:
            break;
        }
    }
    // The event is only observed; the window still receives it.
    return QObject::eventFilter(watched, event);
}

// Setting a larger minimum also grows a smaller window.
void WindowRoom::keepWhole()
{
    const QSize whole = wholeMinimum(m_window).expandedTo(m_floor);
    // A new minimum can resize the window and so lead back here; the comparison ends that cycle
    // once the size is right.
    if (m_window.minimumSize() != whole)
        m_window.setMinimumSize(whole);
}

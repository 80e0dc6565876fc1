#pragma once

// Judges of a laid-out window from its widgets' geometry and the style's
// text rectangles in the widgets' own fonts: a text shown whole, siblings
// apart.
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionViewItem>
#include <QWidget>

namespace laid_out {

// widget's rectangle in its window's coordinates.
inline QRect inWindow(const QWidget& widget)
{
    return QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
}

inline bool overlap(const QWidget& a, const QWidget& b)
{
    return inWindow(a).intersects(inWindow(b));
}

// Inside its window, not cut by the window's edge.
inline bool insideWindow(const QWidget& widget)
{
    return widget.window()->rect().contains(inWindow(widget));
}

// A wrapped label as tall as its text at its width.
inline bool wrappedTextWhole(const QLabel& label)
{
    return label.height() >= label.heightForWidth(label.width());
}

// The width QLineEdit gives its text (and placeholder): the style's contents
// rectangle less the text margins and the edit's two-pixel side margins.
inline int lineEditTextRoom(const QLineEdit& edit)
{
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    const QMargins margins = edit.textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * 2;
}

inline bool placeholderWhole(const QLineEdit& edit)
{
    const QString text = edit.placeholderText();
    return edit.fontMetrics().elidedText(text, Qt::ElideRight, lineEditTextRoom(edit)) == text;
}

// text shown whole in a cell of view at rect, in the style's text rectangle
// of the cell.
inline bool textWholeInCell(const QAbstractItemView& view, const QRect& rect, const QString& text)
{
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    option.rect = rect;
    option.font = view.font();
    option.fontMetrics = QFontMetrics(view.font());
    option.text = text;
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.textElideMode = view.textElideMode();
    const QRect room = view.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view.viewport());
    return option.fontMetrics.elidedText(text, Qt::ElideRight, room.width()) == text;
}

inline bool cellWhole(const QAbstractItemView& view, const QModelIndex& index)
{
    return textWholeInCell(view, view.visualRect(index), index.data(Qt::DisplayRole).toString());
}

} // namespace laid_out

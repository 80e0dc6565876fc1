/*
 * Draws a wrapped text and tells the layout its height for a given width. setText asks for a new
 * layout only if the old or the new text may need more than one line; measuring and painting share
 * the same flags, so both wrap alike.
 */
#include "debug/ui/debug_heading_text.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <climits>

namespace {

constexpr int kHintCharacters = 40;
constexpr int kMinimumCharacters = 8;
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;

} // namespace

DebugHeadingText::DebugHeadingText(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Opaque, so a renewal does not repaint what lies under it.
    setAutoFillBackground(true);
}

void DebugHeadingText::setText(const QString& text)
{
    if (text == shown)
        return;
    // Both texts count: going from two lines to one changes the height as much as the reverse.
    const bool relayout = !fitsOneLine(shown) || !fitsOneLine(text);
    shown = text;
    setAccessibleName(shown);
    if (relayout)
        updateGeometry();
    update();
}

QSize DebugHeadingText::sizeHint() const
{
    const int width = fontMetrics().averageCharWidth() * kHintCharacters;
    return {width, heightForWidth(width)};
}

QSize DebugHeadingText::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * kMinimumCharacters, fontMetrics().height()};
}

int DebugHeadingText::heightForWidth(int width) const
{
    // The width is kept at 1 or more and the height is left open, so the text wraps without being
    // cut off.
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, std::max(width, 1), INT_MAX), kTextFlags, shown);
    // An empty text still takes one line, so the heading does not collapse.
    return std::max(bounds.height(), fontMetrics().height());
}

void DebugHeadingText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, contentsRect(), kTextFlags, option.palette, isEnabled(), shown, foregroundRole());
}

// Before the first layout the width is unknown, so nothing counts as fitting.
bool DebugHeadingText::fitsOneLine(const QString& text) const
{
    return testAttribute(Qt::WA_WState_Visible) && fontMetrics().horizontalAdvance(text) <= contentsRect().width();
}

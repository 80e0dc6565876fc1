/*
 * Widens the size hints of a button with a menu and text, so the indicator does not cover the
 * label.
 */
#include "ui/menu_tool_button.h"

#include <QStyle>
#include <QStyleOptionToolButton>

MenuToolButton::MenuToolButton(QWidget* parent)
    : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
}

QSize MenuToolButton::sizeHint() const
{
    return withIndicatorRoom(QToolButton::sizeHint());
}

QSize MenuToolButton::minimumSizeHint() const
{
    return withIndicatorRoom(QToolButton::minimumSizeHint());
}

QSize MenuToolButton::withIndicatorRoom(QSize size) const
{
    if (!menu() || popupMode() == QToolButton::MenuButtonPopup || text().isEmpty())
        return size;
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Centred text needs equal room on both sides: a 12-pixel indicator turns a width of 80 into
    // 104.
    size.rwidth() += 2 * style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
    return size;
}

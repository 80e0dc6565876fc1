#pragma once

// Clicks a button where the style draws its hit area: a check box or radio
// button answers only inside its indicator and label, which a widened box
// no longer centres.
#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>

inline QPoint clickPointOf(const QAbstractButton& button)
{
    QStyle::SubElement element;
    if (qobject_cast<const QCheckBox*>(&button))
        element = QStyle::SE_CheckBoxClickRect;
    else if (qobject_cast<const QRadioButton*>(&button))
        element = QStyle::SE_RadioButtonClickRect;
    else
        return button.rect().center();
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    return button.style()->subElementRect(element, &option, &button).center();
}

inline void clickButton(QAbstractButton* button, Qt::MouseButton mouseButton = Qt::LeftButton)
{
    QTest::mouseClick(button, mouseButton, {}, clickPointOf(*button));
}

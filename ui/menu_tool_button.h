#pragma once

#include <QToolButton>

// A tool button that opens its menu at once, from anywhere on it. The
// style draws the menu's indicator in the button's corner; the button's
// size keeps its centred text clear of it: the indicator's room on both
// sides of the text, whatever the text, font or style.
class MenuToolButton : public QToolButton {
    Q_OBJECT

public:
    explicit MenuToolButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QSize withIndicatorRoom(QSize size) const;
};

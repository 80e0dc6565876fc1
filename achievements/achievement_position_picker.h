#pragma once

#include <QFrame>

class QButtonGroup;

// The place of the achievement cards: a framed 3 × 2 grid of buttons, top
// then bottom row, each a miniature card at its corner, the chosen one a
// filled tile with a tick. It only holds the choice.
class AchievementPositionPicker : public QFrame {
    Q_OBJECT

public:
    // position is clamped to 0..5.
    AchievementPositionPicker(int position, QWidget* parent);

    // The checked corner, 0..5.
    int position() const;
    QButtonGroup* buttons() const { return m_group; }

private:
    QButtonGroup* m_group = nullptr;
};

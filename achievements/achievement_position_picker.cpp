/*
 * Lets the user choose one of six notification positions from a small grid of two rows and three
 * columns. The constructor creates one self-painted radio button per position, and an exclusive
 * button group holds the selection, which position() reads back. The id from 0 to 5 ties
 * everything together: it picks the label, the grid cell and the place of the miniature inside the
 * button.
 */
#include "achievements/achievement_position_picker.h"

#include "app/text_lookup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>

namespace {

// Indexed by id, row by row: 0 to 2 above, 3 to 5 below. The order must match the grid.
const char* const kLabels[] = {"Сверху слева", "Сверху по центру", "Сверху справа",
                               "Снизу слева",  "Снизу по центру",  "Снизу справа"};

// One corner: the whole cell is the button.
class PositionButton : public QRadioButton {
public:
    PositionButton(int id, QWidget* parent)
        : QRadioButton(parent)
        , id(id)
    {
    }

protected:
    // A radio button normally reacts around its indicator and text; neither is drawn here, so the
    // full area has to count.
    bool hitButton(const QPoint& point) const override { return QRect(0, 0, width(), height()).contains(point); }

    void paintEvent(QPaintEvent*) override
    {
        const int w = width();
        const int h = height();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QColor base = palette().color(QPalette::Current, QPalette::Base);
        // A weighted brightness whose weights add up to 32. A grey of 128 gives 4096 and counts as
        // light, 127 gives 4064 and counts as dark.
        const bool light = 11 * base.red() + 16 * base.green() + 5 * base.blue() > 4095;
        const QColor accent = light ? QColor(0x24, 0x29, 0x30) : QColor(0xef, 0xf1, 0xf4);
        const QColor contrast = light ? QColor(Qt::white) : QColor(Qt::black);
        // The inset leaves room for the 2-pixel outline, which reaches 1 pixel beyond the
        // rectangle.
        const QRectF r(1.5, 1.5, w - 3, h - 3);
        const QPointF c = r.center();
        if (isChecked()) {
            painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.setBrush(accent);
            painter.drawRoundedRect(r, 4, 4);
            QPainterPath tick;
            tick.moveTo(c.x() - 8, c.y());
            tick.lineTo(c.x() - 2, c.y() + 6);
            tick.lineTo(c.x() + 9, c.y() - 6);
            painter.setPen(QPen(contrast, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(tick);
            return;
        }
        // The miniature takes 29 × 13 pixels with its outline and sits where the notification
        // would. In a cell 50 wide, the columns give x = 0, 10 and 21; the second row puts it at
        // the bottom edge.
        const int column = id % 3;
        const int x = ((w - 29) * column) / 2;
        const int y = id >= 3 ? h - 13 : 0;
        QColor line = accent;
        line.setAlpha(underMouse() ? 215 : 140);
        painter.setPen(QPen(line, 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel shift centres the 1-pixel line on the pixels, which keeps it sharp under
        // antialiasing.
        painter.drawRoundedRect(QRectF(x + 0.5, y + 0.5, 28, 12), 2, 2);
        painter.drawRect(QRectF(x + 4, y + 4, 4, 4));
        painter.drawLine(QPointF(x + 12, y + 5), QPointF(x + 24, y + 5));
        painter.drawLine(QPointF(x + 12, y + 8), QPointF(x + 20, y + 8));
    }

private:
    const int id;
};

} // namespace

AchievementPositionPicker::AchievementPositionPicker(int position, QWidget* parent)
    : QFrame(parent)
    , m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("achievementPosition"));
    setAccessibleName(translateText(QStringLiteral("Положение уведомлений:")));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setFixedSize(164, 82);
    // Fixed because the columns mean real screen sides; a right-to-left layout would mirror the
    // grid and put "left" on the right.
    setLayoutDirection(Qt::LeftToRight);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setSpacing(0);
    for (int id = 0; id < 6; ++id) {
        auto* button = new PositionButton(id, this);
        const QString label = translateText(QString::fromUtf8(kLabels[id]));
        button->setAccessibleName(label);
        button->setToolTip(label);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_group->addButton(button, id);
        // Id 4, for example, lands in row 1, column 1.
        grid->addWidget(button, id / 3, id % 3);
    }
    // An out-of-range position is moved to the nearest end, 9 to 5 and -1 to 0, so button() finds
    // a button and the group starts with a selection.
    QAbstractButton* initial = m_group->button(std::clamp(position, 0, 5));
    initial->setChecked(true);
    // Keyboard focus given to the frame goes to the button selected at the start.
    setFocusProxy(initial);
}

int AchievementPositionPicker::position() const
{
    // The exclusive group keeps one button checked after the constructor, so the result is an id
    // from 0 to 5.
    return m_group->checkedId();
}

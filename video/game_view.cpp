#include "video/game_view.h"

#include <QPainter>
#include <QPixmap>

namespace {
const QColor kIdleBackground(0x11, 0x14, 0x1B);
const QColor kTitleColour(0xEF, 0xF2, 0xF7);
} // namespace

GameView::GameView(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage GameView::grabDisplayedImage()
{
    return grab(rect()).toImage();
}

void GameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kIdleBackground);
    paintIdleScreen(painter);
}

void GameView::paintIdleScreen(QPainter& painter)
{
    const int centreY = (height() - 1) / 2;
    QFont titleFont = font();
    titleFont.setPointSize(qMax(16, titleFont.pointSize() + 7));
    titleFont.setWeight(QFont::DemiBold);
    painter.setFont(titleFont);
    painter.setPen(kTitleColour);
    const QRect titleRect(QPoint(20, centreY - 17), QPoint(width() - 21, centreY + 16));
    painter.drawText(titleRect, Qt::AlignCenter, QStringLiteral("Vimo Corvisio"));
}

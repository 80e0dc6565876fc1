// The common frame of the settings pages and the navigation icons, drawn in
// code in the palette's colours so that they follow light and dark schemes.
#include "ui/settings_page_frame.h"

#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

// The scroll area, not the page widget, is what the stack receives, so stack->widget(n) gives a
// QScrollArea, and the order of calls fixes the index of each page. The returned form belongs to
// the page's layout, and widgets added to it as rows become children of the page.
QFormLayout* createSettingsPage(QStackedWidget* stack, const QString& title, const QString& description)
{
    auto* page = new QWidget(stack);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(14);
    auto* heading = new QLabel(title, page);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() + 3);
    font.setWeight(QFont::Bold);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* about = new QLabel(description, page);
    about->setWordWrap(true);
    layout->addWidget(about);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setHorizontalSpacing(20);
    form->setVerticalSpacing(14);
    layout->addLayout(form);
    // The stretch takes the spare height. Without it a tall viewport would share that height out
    // among the heading, the description and the form.
    layout->addStretch(1);
    auto* scroll = new QScrollArea(stack);
    // Lets the page follow the viewport's width. Without it the page would keep its own size, and
    // the wrapped description would not reflow when the dialog is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    stack->addWidget(scroll);
    return form;
}

namespace {

// The figures share a grid of 24 by 24 units set up in iconPixmap. Each track is drawn as two
// pieces that stop at the knob's edge, because the knob is not filled and a line through it would
// show.
void drawSliders(QPainter& painter)
{
    for (const int y : {6, 18}) {
        painter.drawLine(QPointF(3, y), QPointF(6, y));
        painter.drawEllipse(QRectF(6, y - 2, 4, 4));
        painter.drawLine(QPointF(10, y), QPointF(21, y));
    }
    painter.drawLine(QPointF(3, 12), QPointF(13, 12));
    painter.drawEllipse(QRectF(13, 10, 4, 4));
    painter.drawLine(QPointF(17, 12), QPointF(21, 12));
}

void drawCartridge(QPainter& painter)
{
    painter.drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
    painter.drawRect(QRectF(7, 6, 10, 6));
    for (const int x : {8, 12, 16})
        painter.drawLine(QPointF(x, 18), QPointF(x, 21));
}

void drawRewind(QPainter& painter)
{
    painter.drawPolygon(QPolygonF({QPointF(11, 5), QPointF(3, 12), QPointF(11, 19)}));
    painter.drawPolygon(QPolygonF({QPointF(21, 5), QPointF(13, 12), QPointF(21, 19)}));
}

void drawRecord(QPainter& painter, const QColor& colour)
{
    painter.drawEllipse(QRectF(4, 4, 16, 16));
    // The brush is set only after the outer ring, so the ring stays hollow and just the inner disc
    // is filled.
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(8, 8, 8, 8));
}

void drawCup(QPainter& painter)
{
    QPainterPath cup(QPointF(7, 3));
    cup.lineTo(17, 3);
    cup.lineTo(17, 9);
    // The curve's lowest point is at y = (9 + 3*17 + 3*17 + 9) / 8 = 15, which is where the stem
    // below starts.
    cup.cubicTo(QPointF(17, 17), QPointF(7, 17), QPointF(7, 9));
    cup.closeSubpath();
    painter.drawPath(cup);
    painter.drawLine(QPointF(12, 15), QPointF(12, 20));
    painter.drawLine(QPointF(8, 21), QPointF(16, 21));
    // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. Starting at
    // 90 and spanning 180 gives the left half of an ellipse centred on x = 7, the cup's left edge;
    // the other handle mirrors it at x = 17.
    painter.drawArc(QRectF(3, 4, 8, 7), 90 * 16, 180 * 16);
    painter.drawArc(QRectF(13, 4, 8, 7), 270 * 16, 180 * 16);
}

void drawSpeaker(QPainter& painter)
{
    painter.drawPolygon(QPolygonF({QPointF(3, 9), QPointF(7, 9), QPointF(12, 5), QPointF(12, 19), QPointF(7, 15),
                                   QPointF(3, 15)}));
    // Both waves run from -60 to +60 degrees, so they open towards the speaker. They reach x = 20
    // and x = 23, which keeps them inside the grid.
    painter.drawArc(QRectF(10, 6, 10, 12), -60 * 16, 120 * 16);
    painter.drawArc(QRectF(9, 3, 14, 18), -60 * 16, 120 * 16);
}

void drawChip(QPainter& painter)
{
    painter.drawRoundedRect(QRectF(6, 6, 12, 12), 1, 1);
    painter.drawRect(QRectF(9, 9, 6, 6));
    // One value serves as x for the top and bottom pins and as y for the side pins, so the four
    // sides match.
    for (const int p : {8, 12, 16}) {
        painter.drawLine(QPointF(p, 3), QPointF(p, 6));
        painter.drawLine(QPointF(p, 18), QPointF(p, 21));
        painter.drawLine(QPointF(3, p), QPointF(6, p));
        painter.drawLine(QPointF(18, p), QPointF(21, p));
    }
}

void drawGamepad(QPainter& painter, const QColor& colour)
{
    // The outline is symmetric about x = 12: a point at x has its partner at 24 - x, such as 23
    // and 1. The last curve ends on the starting point, which closes the shape.
    QPainterPath pad(QPointF(7, 7));
    pad.lineTo(17, 7);
    pad.cubicTo(QPointF(21, 7), QPointF(23, 19), QPointF(19, 19));
    pad.cubicTo(QPointF(17, 19), QPointF(16, 16), QPointF(14, 16));
    pad.lineTo(10, 16);
    pad.cubicTo(QPointF(8, 16), QPointF(7, 19), QPointF(5, 19));
    pad.cubicTo(QPointF(1, 19), QPointF(3, 7), QPointF(7, 7));
    painter.drawPath(pad);
    painter.drawLine(QPointF(6, 10), QPointF(6, 14));
    painter.drawLine(QPointF(4, 12), QPointF(8, 12));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(15, 11, 2, 2));
    painter.drawEllipse(QRectF(18, 9, 2, 2));
}

void drawNetwork(QPainter& painter, const QColor& colour)
{
    // The links come first so that the filled nodes, centred on the same three points, cover the
    // line ends.
    painter.drawLine(QPointF(7, 8), QPointF(17, 6));
    painter.drawLine(QPointF(7, 8), QPointF(13, 18));
    painter.drawLine(QPointF(17, 6), QPointF(13, 18));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(5, 6, 4, 4));
    painter.drawEllipse(QRectF(15, 4, 4, 4));
    painter.drawEllipse(QRectF(11, 16, 4, 4));
}

void drawFolder(QPainter& painter)
{
    painter.drawPolygon(QPolygonF({QPointF(3, 7), QPointF(3, 5), QPointF(10, 5), QPointF(12, 8), QPointF(21, 8),
                                   QPointF(21, 20), QPointF(3, 20)}));
    painter.drawLine(QPointF(3, 10), QPointF(21, 10));
}

// The index is the navigation row and must agree with the page numbers in SettingsDialog: 4 is
// achievements, 6 BIOS, 7 controls and 9 folders. Moving a page means moving its case here too.
void drawFigure(QPainter& painter, int index, const QColor& colour)
{
    switch (index) {
    case 0: drawSliders(painter); break;
    case 1: drawCartridge(painter); break;
    case 2: drawRewind(painter); break;
    case 3: drawRecord(painter, colour); break;
    case 4: drawCup(painter); break;
    case 5: drawSpeaker(painter); break;
    case 6: drawChip(painter); break;
    case 7: drawGamepad(painter, colour); break;
    case 8: drawNetwork(painter, colour); break;
    case 9: drawFolder(painter); break;
    default: break;
    }
}

QPixmap iconPixmap(int index, const QColor& colour)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    // 48 pixels at a ratio of 2 make 24 logical units a side, the grid the figures are drawn on.
    // The 1.6 unit pen is therefore 3.2 pixels wide.
    pixmap.setDevicePixelRatio(2);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    drawFigure(painter, index, colour);
    // Painting has to be finished before the pixmap is returned, as the painter would otherwise
    // still be active on it.
    painter.end();
    return pixmap;
}

} // namespace

// The colours are painted into the pixmaps at the time of the call, so after a palette change the
// icons have to be requested again.
QIcon settingsPageIcon(int index, const QPalette& palette)
{
    QIcon icon;
    icon.addPixmap(iconPixmap(index, palette.color(QPalette::Text)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(iconPixmap(index, palette.color(QPalette::HighlightedText)), QIcon::Selected, QIcon::Off);
    return icon;
}

SettingsDialogSize settingsDialogSize(const QSize& available)
{
    // An available area of 1920 by 1040 gives 1100 by 720 with a minimum of 800 by 560. One of
    // 1024 by 600 gives 976 by 528, and the minimum height drops to 528 too, so the minimum never
    // exceeds the initial size.
    const QSize initial(std::min(available.width() - 48, 1100), std::min(available.height() - 72, 720));
    return {initial, QSize(std::min(initial.width(), 800), std::min(initial.height(), 560))};
}

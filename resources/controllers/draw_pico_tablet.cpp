// Draws the Pico drawing tablet picture at build time: a 1536 x 1024 body
// with the active drawing area at 150, 104, size 1238 x 820.
//   vc_draw_pico_tablet <output file>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

const QRectF kActiveArea(150, 104, 1238, 820);

void drawBody(QPainter& painter)
{
    // The pen is centred on the outline, so half of its 10 units falls outside: the body stops 16
    // units from the image edges and its stroke 11 units from them.
    QPainterPath body;
    body.addRoundedRect(QRectF(16, 16, 1504, 992), 96, 96);
    QLinearGradient shade(0, 0, 0, 1024);
    shade.setColorAt(0, QColor(96, 152, 214));
    shade.setColorAt(1, QColor(52, 98, 170));
    painter.setPen(QPen(QColor(28, 48, 86), 10));
    painter.setBrush(shade);
    painter.drawPath(body);
}

void drawActiveArea(QPainter& painter)
{
    painter.setPen(QPen(QColor(40, 60, 90), 8));
    painter.setBrush(QColor(244, 244, 236));
    // The frame is the active area grown by 10 on each side, 140, 94, size 1258 x 840. The pen of
    // width 8 reaches 4 inward, so 6 units stay free between the stroke and the active area.
    painter.drawRoundedRect(kActiveArea.adjusted(-10, -10, 10, 10), 18, 18);
    painter.fillRect(kActiveArea, QColor(250, 250, 244));
    painter.setPen(QPen(QColor(210, 220, 232), 2));
    // Lines start one step in, and the strict comparison keeps them off the far edge: x runs from
    // 230 to 1350 (15 lines) and y from 184 to 904 (10 lines).
    for (double x = kActiveArea.left() + 80; x < kActiveArea.right(); x += 80)
        painter.drawLine(QPointF(x, kActiveArea.top()), QPointF(x, kActiveArea.bottom()));
    for (double y = kActiveArea.top() + 80; y < kActiveArea.bottom(); y += 80)
        painter.drawLine(QPointF(kActiveArea.left(), y), QPointF(kActiveArea.right(), y));
}

void drawPenRest(QPainter& painter)
{
    painter.setPen(QPen(QColor(28, 48, 86), 6));
    painter.setBrush(QColor(230, 70, 60));
    painter.drawRoundedRect(QRectF(1420, 300, 60, 420), 30, 30);
    painter.setBrush(QColor(250, 210, 60));
    painter.drawEllipse(QRectF(48, 460, 70, 70));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vc_draw_pico_tablet <output file>\n");
        return 2;
    }
    QImage image(1536, 1024, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the corners outside the body are not painted
    // later.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The body's opaque fill would cover the other parts, so it goes first.
    drawBody(painter);
    drawActiveArea(painter);
    drawPenRest(painter);
    // Painting has to be finished before the image is saved.
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

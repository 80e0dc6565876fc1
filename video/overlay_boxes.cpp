/*
 * Paints the overlay's status box, recording box and loading screen straight onto a caller's
 * QPainter, in canvas units. The two boxes measure text with the metrics in OverlayFont but draw
 * it with the painter's current font, so the caller must set the matching font first. They also
 * leave the painter's pen changed, whereas the loading screen sets its own fonts and restores the
 * painter's state.
 */
#include "video/overlay_boxes.h"

#include "app/text_lookup.h"
#include "video/overlay_style.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int kMargin = 12;
constexpr int kPadding = 7;
constexpr int kBlinkMs = 650;
constexpr int kLoadingCardMaxWidth = 560;

void drawBoxFrame(QPainter& painter, const QRect& box, const QColor& border)
{
    painter.fillRect(box, OverlayPalette::boxFill);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-unit outline reaches one unit beyond the rectangle's width and height, so both are
    // reduced to keep the border on the filled area.
    painter.drawRect(box.x(), box.y(), box.width() - 1, box.height() - 1);
}

void drawShadowedText(QPainter& painter, int x, int baseline, const QString& text)
{
    painter.setPen(OverlayPalette::shadow);
    painter.drawText(x + 1, baseline + 1, text);
    painter.setPen(OverlayPalette::text);
    painter.drawText(x, baseline, text);
}

} // namespace

int drawStatusBox(QPainter& painter, const OverlayCanvas& canvas, const OverlayFont& font, const QStringList& lines,
                  int y, BoxSide side, const QColor& border)
{
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, font.metrics.horizontalAdvance(line));
    const int width = std::min(canvas.width - 2 * kMargin, widest + 2 * kPadding);
    const int height = font.lineHeight * int(lines.size()) + 2 * kPadding;
    // On a canvas 400 wide, a box of 114 starts at 274 on the right and ends at 388, leaving the
    // margin of 12.
    const int x = side == BoxSide::Left ? kMargin : canvas.width - width - kMargin;
    drawBoxFrame(painter, QRect(x, y, width, height), border);
    // drawText takes a baseline, not a top edge, hence the ascent.
    int baseline = y + font.metrics.ascent() + kPadding;
    for (const QString& line : lines) {
        drawShadowedText(painter, x + kPadding, baseline, line);
        baseline += font.lineHeight;
    }
    return height;
}

int drawRecordingBox(QPainter& painter, const OverlayCanvas& canvas, const OverlayFont& font, const QString& label,
                     qint64 elapsedMs)
{
    const int fontHeight = font.metrics.height();
    const int dot = fontHeight > 15 ? fontHeight / 2 : 7;
    // The 21 is three gaps of 7: before the dot, between dot and label, and after the label. The
    // dot therefore starts at 12 + 7 = 19 and the label at dot + 26.
    const int width = std::min(font.metrics.horizontalAdvance(label) + dot + 21, canvas.width - 2 * kMargin);
    const int height = font.lineHeight + 2 * kPadding;
    painter.save();
    drawBoxFrame(painter, QRect(kMargin, kMargin, width, height), OverlayPalette::accent);
    painter.setPen(Qt::NoPen);
    // Lit for 0..649 ms, dark for 650..1299 ms, and so on; the state depends only on the time
    // passed in.
    painter.setBrush((elapsedMs / kBlinkMs) % 2 == 0 ? OverlayPalette::recordingDotOn
                                                      : OverlayPalette::recordingDotOff);
    painter.drawEllipse(QRect(19, (height - dot) / 2 + kMargin, dot, dot));
    painter.restore();
    const int ascent = font.metrics.ascent();
    drawShadowedText(painter, dot + 26, ascent + 19, label);
    return height;
}

void drawLoadingScreen(QPainter& painter, const OverlayCanvas& canvas, const QFont& widgetFont,
                       const QString& label)
{
    painter.save();
    painter.fillRect(QRect(0, 0, canvas.width, canvas.height), OverlayPalette::loadingDim);
    const int width = std::min(canvas.width - 40, kLoadingCardMaxWidth);
    // The taller card makes room for the label, which starts 58 below the top edge.
    const int height = label.isEmpty() ? 76 : 108;
    const QRect card((canvas.width - width) / 2, (canvas.height - height) / 2, width, height);
    painter.fillRect(card, OverlayPalette::loadingCard);
    painter.setPen(QPen(OverlayPalette::accent, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(card.x(), card.y(), card.width() - 1, card.height() - 1);

    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QFont titleFont = widgetFont;
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::Bold);
    painter.setFont(titleFont);
    painter.setPen(OverlayPalette::text);
    painter.drawText(card.adjusted(18, 16, -18, -16), Qt::AlignHCenter | Qt::AlignTop,
                     translateText(QStringLiteral("Загрузка…")));
    if (!label.isEmpty()) {
        QFont labelFont = widgetFont;
        labelFont.setPixelSize(14);
        painter.setFont(labelFont);
        painter.setPen(OverlayPalette::loadingLabel);
        // The 36 matches the insets of 18 on either side, and cutting the middle keeps both ends
        // of a long label readable.
        const QString shown = QFontMetrics(labelFont).elidedText(label, Qt::ElideMiddle, width - 36);
        painter.drawText(card.adjusted(18, 58, -18, -16), Qt::AlignHCenter | Qt::AlignTop, shown);
    }
    painter.restore();
}

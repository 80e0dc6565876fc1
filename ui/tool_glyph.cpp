/*
 * Draws small symbols picked by a kind number, at any size. paintToolGlyph moves the origin to the
 * middle of the target rectangle and scales the painter, so drawShape can work with fixed
 * coordinates around zero. The icon engine sends both direct painting and pixmap rendering through
 * that one function, and looks the colour up in the application palette at each call, so a palette
 * change shows at the next paint.
 */
#include "ui/tool_glyph.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace {

// Shapes live on a 16-unit grid centred on the origin, so coordinates run from -8 to 8. The pen
// width is in the same units: in a 32-pixel square the scale is 2 and strokes are 3.6 pixels wide.
constexpr qreal DesignGrid = 16.0;
constexpr qreal PenWidth = 1.8;

void drawArrowRight(QPainter& painter)
{
    painter.drawLine(QPointF(-5, 0), QPointF(5, 0));
    const QPointF head[] = {{1, -4}, {5, 0}, {1, 4}};
    painter.drawPolyline(head, 3);
}

void drawRotatedArrow(QPainter& painter, qreal degrees)
{
    // The rotation stays on the painter until paintToolGlyph restores it, so nothing unrotated may
    // be drawn after this. With y pointing down, 90 turns the right arrow clockwise to point down.
    painter.rotate(degrees);
    drawArrowRight(painter);
}

void drawShape(QPainter& painter, int kind, const QColor& colour)
{
    switch (kind) {
    case 1: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        const QPointF triangle[] = {{-4, -6}, {6, 0}, {-4, 6}};
        painter.drawPolygon(triangle, 3, Qt::OddEvenFill);
        break;
    }
    case 2:
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(-4, -4, 8, 8));
        break;
    case 3:
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(-4, -4, 8, 8));
        break;
    case 4: {
        const QPointF check[] = {{-5, 0}, {-1, 4}, {6, -4}};
        painter.drawPolyline(check, 3);
        break;
    }
    case 5:
        painter.drawLine(QPointF(-5, 0), QPointF(5, 0));
        break;
    case 6:
        painter.drawLine(QPointF(0, -5), QPointF(0, 5));
        painter.drawLine(QPointF(-5, 0), QPointF(5, 0));
        break;
    case 7:
        drawRotatedArrow(painter, -90);
        break;
    case 8:
        drawRotatedArrow(painter, 90);
        break;
    case 9:
        drawRotatedArrow(painter, 180);
        break;
    case 10:
        drawArrowRight(painter);
        break;
    case 11: {
        painter.setBrush(colour);
        const QPointF bookmark[] = {{-4, -6}, {4, -6}, {4, 6}, {0, 3}, {-4, 6}};
        painter.drawPolygon(bookmark, 5, Qt::OddEvenFill);
        break;
    }
    default:
        break;
    }
}

QColor glyphColour(QIcon::Mode mode)
{
    const QPalette palette = QGuiApplication::palette();
    // The mode is a single value, so a disabled icon never gets the highlighted role, and a
    // selected one uses the active group.
    const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
    const QPalette::ColorRole role = mode == QIcon::Selected ? QPalette::HighlightedText : QPalette::WindowText;
    return palette.brush(group, role).color();
}

} // namespace

void paintToolGlyph(QPainter& painter, const QRectF& rect, int kind, const QColor& colour)
{
    if (kind == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(rect.x() + rect.width() / 2, rect.y() + rect.height() / 2);
    // The shorter side decides, which keeps the shape's proportions: a 32 by 20 rectangle gives 20
    // / 16 = 1.25.
    const qreal scale = qMin(rect.width(), rect.height()) / DesignGrid;
    painter.scale(scale, scale);
    QPen pen(colour, PenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    drawShape(painter, kind, colour);
    painter.restore();
}

namespace UiSymbol {

Engine::Engine(int kind)
    : m_kind(kind)
{
}

void Engine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
{
    paintToolGlyph(*painter, QRectF(rect), m_kind, glyphColour(mode));
}

QPixmap Engine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State)
{
    QPixmap pixmap(size);
    // A new pixmap holds undefined pixels, so it is cleared before the painter starts.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintToolGlyph(painter, QRectF(0, 0, size.width(), size.height()), m_kind, glyphColour(mode));
    return pixmap;
}

QIconEngine* Engine::clone() const
{
    return new Engine(m_kind);
}

} // namespace UiSymbol

#include "video/script_overlay_painter.h"

#include "video/native_pen_shapes.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

QFont pixelFont(const QString& family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

} // namespace

ScriptOverlayPainter::ScriptOverlayPainter(const QString& fontFamily)
    : m_gameFont(pixelFont(fontFamily, kGameFontPixels))
    , m_hudFont(pixelFont(fontFamily, kHudFontPixels))
    , m_gameAscent(QFontMetricsF(m_gameFont).ascent())
    , m_hudAscent(QFontMetricsF(m_hudFont).ascent())
{
}

void ScriptOverlayPainter::paint(QPainter& painter, const ScriptOverlay& overlay, const QRectF& target,
                                 QSize nativeSize, const QRectF& inputViewport) const
{
    if (overlay.items.isEmpty() || !(target.width() > 0.0) || !(target.height() > 0.0) || nativeSize.isEmpty())
        return;
    Space game;
    game.viewport = QRectF(target.x() + inputViewport.x() * target.width(),
                           target.y() + inputViewport.y() * target.height(), inputViewport.width() * target.width(),
                           inputViewport.height() * target.height());
    game.clip = target.intersected(game.viewport);
    game.scaleX = target.width() / nativeSize.width();
    game.scaleY = target.height() / nativeSize.height();
    game.entry = painter.worldTransform();
    game.direct = m_rasterizer.target(painter, game.clip);
    qint32 layer = overlay.items.first().layer == ScriptDrawItem::Game ? ScriptDrawItem::Game : ScriptDrawItem::Hud;
    painter.save();
    enterLayer(painter, layer, game);
    for (const ScriptDrawItem& item : overlay.items) {
        const qint32 itemLayer = item.layer == ScriptDrawItem::Game ? ScriptDrawItem::Game : ScriptDrawItem::Hud;
        if (itemLayer != layer) {
            painter.restore();
            painter.save();
            layer = itemLayer;
            enterLayer(painter, layer, game);
        }
        if (layer == ScriptDrawItem::Game && game.clip.isEmpty())
            continue;
        paintItem(painter, item, layer, game);
    }
    painter.restore();
}

void ScriptOverlayPainter::enterLayer(QPainter& painter, qint32 layer, const Space& game) const
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (layer != ScriptDrawItem::Game) {
        painter.setFont(m_hudFont);
        return;
    }
    painter.setFont(m_gameFont);
    painter.setClipRect(game.clip, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    painter.translate(game.viewport.topLeft());
    painter.scale(game.scaleX, game.scaleY);
}

void ScriptOverlayPainter::paintItem(QPainter& painter, const ScriptDrawItem& item, qint32 layer,
                                     const Space& game) const
{
    const bool inGame = layer == ScriptDrawItem::Game;
    const QRectF box(item.x, item.y, item.width, item.height);
    switch (item.kind) {
    case ScriptDrawItem::Text:
        painter.setPen(item.pen);
        painter.drawText(QPointF(item.x, item.y + (inGame ? m_gameAscent : m_hudAscent)), item.text);
        break;
    case ScriptDrawItem::Line:
        if (inGame && paintGameLine(painter, item, game))
            break;
        painter.setPen(QPen(item.pen, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        painter.drawLine(QPointF(item.x, item.y), QPointF(item.x + item.width, item.y + item.height));
        break;
    case ScriptDrawItem::Rect:
    case ScriptDrawItem::Circle:
        if (inGame && paintGameShape(painter, item, game))
            break;
        if (item.pen.alpha() != 0)
            painter.setPen(item.pen);
        else
            painter.setPen(Qt::NoPen);
        if (item.fill.alpha() != 0)
            painter.setBrush(item.fill);
        else
            painter.setBrush(Qt::NoBrush);
        if (item.kind == ScriptDrawItem::Rect)
            painter.drawRect(box);
        else
            painter.drawEllipse(box);
        break;
    case ScriptDrawItem::Image:
        painter.drawImage(box, item.image);
        break;
    default:
        break;
    }
}

// False for a line without length; the caller strokes it then.
bool ScriptOverlayPainter::paintGameLine(QPainter& painter, const ScriptDrawItem& item, const Space& game) const
{
    const NativePenShapes shapes(game.viewport.topLeft(), game.scaleX, game.scaleY);
    std::array<QPointF, 4> corners;
    if (!shapes.line(QPointF(item.x, item.y), QPointF(item.x + item.width, item.y + item.height), corners))
        return false;
    const QTransform scaled = painter.worldTransform();
    painter.setWorldTransform(game.entry);
    m_outline.clear();
    m_outline.moveTo(corners[0]);
    for (std::size_t i = 1; i < corners.size(); ++i)
        m_outline.lineTo(corners[i]);
    if (!game.direct || !m_rasterizer.fill(m_outline, item.pen)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(item.pen);
        painter.drawConvexPolygon(corners.data(), int(corners.size()));
    }
    painter.setWorldTransform(scaled);
    return true;
}

// False when the outline has no fill form; the caller strokes it then.
bool ScriptOverlayPainter::paintGameShape(QPainter& painter, const ScriptDrawItem& item, const Space& game) const
{
    const NativePenShapes shapes(game.viewport.topLeft(), game.scaleX, game.scaleY);
    const QRectF box(item.x, item.y, item.width, item.height);
    const bool outlined = item.pen.alpha() != 0;
    const bool rect = item.kind == ScriptDrawItem::Rect;
    if (outlined && !(rect ? shapes.rectOutline(box, m_outline) : shapes.ellipseOutline(box, m_outline)))
        return false;
    const QTransform scaled = painter.worldTransform();
    painter.setWorldTransform(game.entry);
    if (item.fill.alpha() != 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(item.fill);
        if (rect)
            painter.drawRect(shapes.map(box));
        else
            painter.drawEllipse(shapes.map(box));
    }
    if (outlined && !(game.direct && m_rasterizer.fill(m_outline, item.pen)))
        painter.fillPath(m_outline, item.pen);
    painter.setWorldTransform(scaled);
    return true;
}

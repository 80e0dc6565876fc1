// The OpenGL view's overlay layer, and where its overlays may have painted
// on it from the geometry they are painted with, so that the layer searches
// only there for what it holds.
#include "video/game_view.h"

#include "video/paint_bounds.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Antialiased and rounded edges reach this far past their geometry.
constexpr int kEdgePixels = 2;

// area in units of factor device pixels.
QRect deviceBounds(const QRectF& area, double factor)
{
    return QRectF(area.topLeft() * factor, area.size() * factor)
        .toAlignedRect()
        .adjusted(-kEdgePixels, -kEdgePixels, kEdgePixels, kEdgePixels);
}

// Full-width rows of the layer from top to bottom (device pixels).
QRect layerRows(QSize layerSize, double top, double bottom)
{
    const int first = std::max(0, int(std::floor(top)) - kEdgePixels);
    const int last = std::min(layerSize.height() - 1, int(std::ceil(bottom)) + kEdgePixels);
    return QRect(0, first, layerSize.width(), last - first + 1);
}

} // namespace

void GameView::paintLayer(QImage& layer, bool wholePicture, PaintBounds& bounds)
{
    {
        QPainter painter(&layer);
        if (wholePicture)
            paintFrame(painter);
        paintScriptOverlay(painter, QRectF());
        paintOverlayLayer(painter);
    }
    bounds.clear();
    addOverlayBounds(bounds, layer.size(), layer.devicePixelRatio(), wholePicture);
}

void GameView::addOverlayBounds(PaintBounds& bounds, QSize layerSize, qreal ratio, bool wholePicture) const
{
    if (wholePicture && hasFrame()) {
        bounds.addWhole();
        return;
    }
    if (wholePicture)
        addIdleScreenBounds(bounds, layerSize, ratio);
    if (scriptOverlayDrawn())
        addScriptOverlayBounds(bounds, layerSize, ratio);
    if (statusLayerDrawn())
        addStatusLayerBounds(bounds, layerSize, ratio);
}

// The symbol and the texts, which may be wider than their rectangles, and
// the edge pixels that the background fill of the view's rectangle may
// leave out of a layer a little larger.
void GameView::addIdleScreenBounds(PaintBounds& bounds, QSize layerSize, qreal ratio) const
{
    const int cy = (height() - 1) / 2;
    const int titleHeight = QFontMetrics(idleTitleFont()).height();
    const int hintHeight = QFontMetrics(idleHintFont()).height();
    const double top = std::min({cy - 86.0, cy - titleHeight / 2.0, cy + 36.0 - hintHeight / 2.0}) - 2.0;
    bounds.add(layerRows(layerSize, top * ratio, double(layerSize.height())));
    const int coveredWidth = int(std::floor(width() * ratio)) - 1;
    const int coveredHeight = int(std::floor(height() * ratio)) - 1;
    bounds.add(QRect(coveredWidth, 0, layerSize.width() - coveredWidth, layerSize.height()));
    bounds.add(QRect(0, coveredHeight, layerSize.width(), layerSize.height() - coveredHeight));
}

void GameView::addScriptOverlayBounds(PaintBounds& bounds, QSize layerSize, qreal ratio) const
{
    const QRectF target = displayRect();
    const QRectF view(QPointF(0, 0), QSizeF(layerSize) / ratio);
    for (const ScriptDrawItem& item : m_scriptOverlay->items) {
        const QRectF area = m_scriptPainter->itemBounds(item, target, m_nativeSize, m_inputViewport, view);
        if (!area.isEmpty())
            bounds.add(deviceBounds(area, ratio));
    }
}

void GameView::addStatusLayerBounds(PaintBounds& bounds, QSize layerSize, qreal ratio) const
{
    if (m_loading) {
        bounds.addWhole();
        return;
    }
    const OverlayCanvas canvas = overlayCanvas();
    const double factor = canvas.scale * ratio;
    if (inputDisplayDrawn())
        bounds.add(deviceBounds(m_inputDisplay.stripRect(canvas.width, canvas.height).adjusted(-1, -1, 1, 1), factor));
    if (m_popups.hasCard()) {
        const QPoint corner = m_popups.cardPosition(canvas.width, canvas.height);
        bounds.add(deviceBounds(QRectF(corner, QSizeF(m_popups.cardWidth(), m_popups.cardHeight())), factor));
    }
    // The columns' texts may be wider than their boxes, and glyphs may reach
    // a line past them.
    if (m_statusBottom > 0)
        bounds.add(layerRows(layerSize, 0, (m_statusBottom + m_osdFont.metrics.height()) * factor));
}

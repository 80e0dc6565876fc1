#pragma once

#include "video/area_rasterizer.h"
#include "video/script_overlay.h"

#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <QTransform>

class QPainter;

// Paints a script overlay over the rectangle a frame was drawn in: game
// items in native pixels from the input viewport's corner, clipped to it,
// hud items in view pixels, unclipped. Game lines and shapes are filled as
// the areas their pen covers, mapped to view pixels, rather than stroked
// under the scaling. Leaves the painter as it found it.
class ScriptOverlayPainter {
public:
    static constexpr int kGameFontPixels = 8;
    static constexpr int kHudFontPixels = 14;

    explicit ScriptOverlayPainter(const QString& fontFamily);

    void paint(QPainter& painter, const ScriptOverlay& overlay, const QRectF& target, QSize nativeSize,
               const QRectF& inputViewport) const;

private:
    struct Space {
        QRectF viewport;
        QRectF clip;
        double scaleX = 1.0;
        double scaleY = 1.0;
        QTransform entry;
        // Pen areas go straight into the painter's image.
        bool direct = false;
    };

    void enterLayer(QPainter& painter, qint32 layer, const Space& game) const;
    void paintItem(QPainter& painter, const ScriptDrawItem& item, qint32 layer, const Space& game) const;
    bool paintGameLine(QPainter& painter, const ScriptDrawItem& item, const Space& game) const;
    bool paintGameShape(QPainter& painter, const ScriptDrawItem& item, const Space& game) const;

    QFont m_gameFont;
    QFont m_hudFont;
    double m_gameAscent = 0.0;
    double m_hudAscent = 0.0;
    // Scratch outline and filler, kept so that their storage is reused from
    // item to item.
    mutable QPainterPath m_outline;
    mutable AreaRasterizer m_rasterizer;
};

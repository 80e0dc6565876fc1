#pragma once

#include "video/script_overlay.h"

#include <QFont>
#include <QRectF>
#include <QSize>

class QPainter;

// Paints a script overlay over the rectangle a frame was drawn in: game
// items in native pixels from the input viewport's corner, clipped to it,
// hud items in view pixels, unclipped. Leaves the painter as it found it.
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
    };

    void enterLayer(QPainter& painter, qint32 layer, const Space& game) const;
    void paintItem(QPainter& painter, const ScriptDrawItem& item, qint32 layer) const;

    QFont m_gameFont;
    QFont m_hudFont;
    double m_gameAscent = 0.0;
    double m_hudAscent = 0.0;
};

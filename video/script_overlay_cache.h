#pragma once

#include "video/script_overlay.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

class QPainter;
class ScriptOverlayPainter;

// Repaints an unchanged script overlay from a picture of it. The first paint
// of an overlay goes straight to the painter, as a new overlay comes with
// every frame; when the same overlay is painted again at the same place (a
// repaint without a new frame), it is painted once into a reused premultiplied
// image of the device's size, and that image, cut to what the overlay covers,
// is what this and later repaints draw. Only a painter in the device's own
// pixels (no transformation, a device pixel ratio of 1) gets the picture.
// Holds the overlay it last saw, so that its address cannot come back as
// another overlay's.
class ScriptOverlayCache {
public:
    void paint(QPainter& painter, const ScriptOverlayPainter& overlayPainter, const ScriptOverlayPointer& overlay,
               const QRectF& target, QSize nativeSize, const QRectF& inputViewport);
    // Forgets the overlay and the picture (the image's storage stays).
    void clear();

private:
    struct Placement {
        QRectF target;
        QSize nativeSize;
        QRectF inputViewport;
        QSize deviceSize;
        bool operator==(const Placement& other) const = default;
    };

    void paintPicture(const ScriptOverlayPainter& overlayPainter, const Placement& placement);
    QRect coveredArea() const;

    ScriptOverlayPointer m_overlay;
    Placement m_placement;
    bool m_pictured = false;
    QImage m_picture;
    // In device pixels of the picture.
    QRect m_covered;
};

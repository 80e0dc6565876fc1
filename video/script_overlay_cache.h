#pragma once

#include "video/script_overlay.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <functional>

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
// another overlay's. With a backdrop (the frame under the overlay), the
// picture holds the backdrop too, and a repaint is one opaque copy.
class ScriptOverlayCache {
public:
    // What the overlay is painted over: a key that changes whenever what
    // paint() paints does, and paint(), which covers the whole device.
    struct Backdrop {
        qint64 key = 0;
        std::function<void(QPainter&)> paint;
    };

    void paint(QPainter& painter, const ScriptOverlayPainter& overlayPainter, const ScriptOverlayPointer& overlay,
               const QRectF& target, QSize nativeSize, const QRectF& inputViewport,
               const Backdrop* backdrop = nullptr);
    // Forgets the overlay and the picture (the image's storage stays).
    void clear();

private:
    struct Placement {
        QRectF target;
        QSize nativeSize;
        QRectF inputViewport;
        QSize deviceSize;
        bool backdrop = false;
        qint64 backdropKey = 0;
        bool operator==(const Placement& other) const = default;
    };

    void paintPicture(const ScriptOverlayPainter& overlayPainter, const Placement& placement,
                      const Backdrop* backdrop);
    QRect coveredArea() const;

    ScriptOverlayPointer m_overlay;
    Placement m_placement;
    bool m_pictured = false;
    QImage m_picture;
    // In device pixels of the picture.
    QRect m_covered;
};

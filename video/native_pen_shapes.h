#pragma once

#include <QPointF>
#include <QRectF>

#include <vector>

// Closed rings of points, each closed implicitly, several shapes' after one
// another: ring r holds sizes[r] points, following those of ring r - 1.
struct PenRings {
    std::vector<QPointF> points;
    std::vector<int> sizes;

    void clear()
    {
        points.clear();
        sizes.clear();
    }
    int ringCount() const { return int(sizes.size()); }
    int pointCount() const { return int(points.size()); }
};

// The areas a pen one native pixel wide covers on lines, rectangle outlines
// and circle outlines, mapped to view pixels. Filling them paints what
// stroking the shape under the native-to-view scaling paints, at a fraction
// of the cost: the rasteriser then sees a few straight edges and two
// ellipses instead of a stroker's curve output under a large scale.
class NativePenShapes {
public:
    // Native pixels map to view pixels by a scale and then a translation.
    NativePenShapes(QPointF origin, double scaleX, double scaleY);

    QPointF map(QPointF native) const
    {
        return QPointF(m_origin.x() + native.x() * m_scaleX, m_origin.y() + native.y() * m_scaleY);
    }
    QRectF map(const QRectF& native) const;

    // Each shape adds its rings to the area; one that gives false adds
    // nothing.
    // A solid line with flat caps, one ring of four corners; false when the
    // line has no length.
    bool line(QPointF from, QPointF to, PenRings& area) const;
    // The outline of a rectangle with bevel joins; false when a side is
    // shorter than one native pixel, where the outline has no hole.
    bool rectOutline(const QRectF& box, PenRings& area) const;
    // The outline of the ellipse inscribed in a box: the curves half a
    // pixel outside and inside it. False when the inner curve would cross
    // itself (a side under one pixel, or a bend tighter than half a pixel),
    // or when the curves need more than kMaxEllipsePoints points.
    bool ellipseOutline(const QRectF& box, PenRings& area) const;

    static constexpr int kMaxEllipsePoints = 1024;

private:
    void addEllipseOffset(const QRectF& box, double offset, int points, PenRings& area) const;

    QPointF m_origin;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
};

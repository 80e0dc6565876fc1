#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <array>

// The areas a pen one native pixel wide covers on lines, rectangle outlines
// and circle outlines, mapped to view pixels. Filling them paints what
// stroking the shape under the native-to-view scaling paints, at a fraction
// of the cost: the rasteriser then sees a few straight edges and two
// ellipses instead of a stroker's curve output under a large scale.
class NativePenShapes {
public:
    // Native pixels map to view pixels by a scale and then a translation.
    NativePenShapes(QPointF origin, double scaleX, double scaleY);

    QPointF map(QPointF native) const;
    QRectF map(const QRectF& native) const;

    // A solid line with flat caps; false when the line has no length.
    bool line(QPointF from, QPointF to, std::array<QPointF, 4>& corners) const;
    // The outline of a rectangle with bevel joins; false when a side is
    // shorter than one native pixel, where the outline has no hole.
    bool rectOutline(const QRectF& box, QPainterPath& area) const;
    // The outline of the ellipse inscribed in a box: the curves half a
    // pixel outside and inside it. False when the inner curve would cross
    // itself (a side under one pixel, or a bend tighter than half a pixel),
    // or when the curves need more than kMaxEllipsePoints points.
    bool ellipseOutline(const QRectF& box, QPainterPath& area) const;

    static constexpr int kMaxEllipsePoints = 1024;

private:
    void addEllipseOffset(const QRectF& box, double offset, int points, QPainterPath& area) const;

    QPointF m_origin;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
};

/*
 * Turns lines, rectangle outlines and ellipse outlines into closed point rings in view pixels.
 * Each shape is worked out in native pixels, where the pen is one unit wide, and map() scales the
 * points last, so unequal scales widen the pen unequally too. Outlines append an outer and then an
 * inner ring, both running the same way round, so the fill needs the even-odd rule to leave the
 * hole open.
 */
#include "video/native_pen_shapes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHalfPen = 0.5;

} // namespace

NativePenShapes::NativePenShapes(QPointF origin, double scaleX, double scaleY)
    : m_origin(origin)
    , m_scaleX(scaleX)
    , m_scaleY(scaleY)
{
}

QRectF NativePenShapes::map(const QRectF& native) const
{
    return QRectF(map(native.topLeft()), QSizeF(native.width() * m_scaleX, native.height() * m_scaleY));
}

bool NativePenShapes::line(QPointF from, QPointF to, PenRings& area) const
{
    const QPointF along = to - from;
    const double length = std::hypot(along.x(), along.y());
    // Written as a negated comparison so that a NaN length is refused too, before the division
    // below.
    if (!(length > 0.0))
        return false;
    // A vector across the line, half a pen long. From (0, 0) to (4, 0) it is (0, 0.5), giving
    // corners at y 0.5 and -0.5.
    const QPointF side(-along.y() * kHalfPen / length, along.x() * kHalfPen / length);
    for (const QPointF corner : {from + side, to + side, to - side, from - side})
        area.points.push_back(map(corner));
    area.sizes.push_back(4);
    return true;
}

bool NativePenShapes::rectOutline(const QRectF& box, PenRings& area) const
{
    if (!(box.width() >= 2.0 * kHalfPen) || !(box.height() >= 2.0 * kHalfPen))
        return false;
    const double left = box.left() - kHalfPen;
    const double top = box.top() - kHalfPen;
    const double right = box.right() + kHalfPen;
    const double bottom = box.bottom() + kHalfPen;
    // Bevel joins cut each outer corner half a pixel along both sides.
    for (const QPointF corner : {QPointF(box.left(), top), QPointF(box.right(), top), QPointF(right, box.top()),
                                 QPointF(right, box.bottom()), QPointF(box.right(), bottom),
                                 QPointF(box.left(), bottom), QPointF(left, box.bottom()), QPointF(left, box.top())})
        area.points.push_back(map(corner));
    area.sizes.push_back(8);
    const QRectF inner = map(box.adjusted(kHalfPen, kHalfPen, -kHalfPen, -kHalfPen));
    for (const QPointF corner : {inner.topLeft(), inner.topRight(), inner.bottomRight(), inner.bottomLeft()})
        area.points.push_back(corner);
    area.sizes.push_back(4);
    return true;
}

bool NativePenShapes::ellipseOutline(const QRectF& box, PenRings& area) const
{
    const double major = std::max(box.width(), box.height()) / 2.0;
    const double minor = std::min(box.width(), box.height()) / 2.0;
    // An ellipse bends tightest at the ends of its long axis, with radius minor² / major. A 10 by
    // 4 box gives 4 / 5 = 0.8 and passes; 10 by 3 gives 2.25 / 5 = 0.45 and fails.
    if (!(minor > kHalfPen) || !(minor * minor / major > kHalfPen))
        return false;
    // The offset curves are sampled, with chords no further than
    // kChordError view pixels from the curve.
    constexpr double kChordError = 1.0 / 32.0;
    const double radius = (major + kHalfPen) * std::max(std::abs(m_scaleX), std::abs(m_scaleY));
    // A chord across 1/n of a circle strays from it by about radius * (pi / n)² / 2, solved here
    // for n. A radius of 100 view pixels needs 126 points.
    const double points = std::ceil(M_PI * std::sqrt(radius / (2.0 * kChordError)));
    // Compared as a double, so a huge or NaN count is refused before the conversion to int.
    if (!(points <= kMaxEllipsePoints))
        return false;
    addEllipseOffset(box, kHalfPen, std::max(16, int(points)), area);
    addEllipseOffset(box, -kHalfPen, std::max(16, int(points)), area);
    return true;
}

void NativePenShapes::addEllipseOffset(const QRectF& box, double offset, int points, PenRings& area) const
{
    const QPointF centre = box.center();
    const double a = box.width() / 2.0;
    const double b = box.height() / 2.0;
    // The angle advances by a rotation of (cos t, sin t) per point.
    const double stepCos = std::cos(2.0 * M_PI / points);
    const double stepSin = std::sin(2.0 * M_PI / points);
    double c = 1.0;
    double s = 0.0;
    for (int i = 0; i < points; ++i) {
        // (b cos t, a sin t) is normal to the ellipse at (a cos t, b sin t). Scaled to the
        // offset's length, it points outwards for a positive offset and inwards for a negative
        // one.
        const double normalX = b * c;
        const double normalY = a * s;
        const double scale = offset / std::sqrt(normalX * normalX + normalY * normalY);
        const QPointF native(centre.x() + a * c + normalX * scale, centre.y() + b * s + normalY * scale);
        area.points.push_back(map(native));
        // The sine update still needs the old cosine, so the new one waits in nextC.
        const double nextC = c * stepCos - s * stepSin;
        s = s * stepCos + c * stepSin;
        c = nextC;
    }
    area.sizes.push_back(points);
}

/*
 * Places the picture in the view by choosing an aspect, fitting and centring it, with an optional
 * snap to whole multiples, and converts rectangles to device pixels.
 */
#include "video/display_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

double pictureAspect(const QSizeF& viewSize, const QSize& nativeSize, qint32 aspectMode, double displayAspect)
{
    switch (aspectMode) {
    case AspectStretch:
        return viewSize.width() / std::max(viewSize.height(), 1.0);
    case AspectSquarePixels:
        return double(nativeSize.width()) / std::max(nativeSize.height(), 1);
    default:
        return displayAspect;
    }
}

} // namespace

QRectF fitDisplayRect(
    const QSizeF& viewSize, const QSize& nativeSize, qint32 aspectMode, double displayAspect, bool integerScaling)
{
    const double viewWidth = viewSize.width();
    const double viewHeight = viewSize.height();
    const double aspect = pictureAspect(viewSize, nativeSize, aspectMode, displayAspect);

    double width = viewWidth;
    // Full width is tried first. At 4:3 in 1920 × 1080 it would need 1440 rows, so the height
    // limits it to 1440 × 1080.
    double height = viewWidth / aspect;
    if (height > viewHeight) {
        width = viewHeight * aspect;
        height = viewHeight;
    }
    if (integerScaling && aspectMode != AspectStretch) {
        const double nativeHeight = nativeSize.height();
        // A native height of 224 in that view gives the smaller of 6.43 and 4.82, so scale 4 and
        // 896 rows. Below 1 the plain fit stays.
        const double scale = std::floor(std::min(viewWidth / (aspect * nativeHeight), viewHeight / nativeHeight));
        if (scale >= 1.0) {
            height = scale * nativeHeight;
            width = aspect * nativeHeight * scale;
        }
    }
    return QRectF((viewWidth - width) * 0.5, (viewHeight - height) * 0.5, width, height);
}

bool isAcceptedDisplayAspect(double aspect)
{
    return std::isfinite(aspect) && aspect > 0.25 && aspect < 5.0;
}

QRect deviceRect(const QRectF& logical, double ratio)
{
    const auto round = [](double value) { return int(std::lround(value)); };
    const int left = round(logical.left() * ratio);
    const int top = round(logical.top() * ratio);
    // The far edge is rounded, not the width, so adjoining rectangles stay adjoining.
    const int right = round((logical.left() + logical.width()) * ratio) - 1;
    const int bottom = round((logical.top() + logical.height()) * ratio) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

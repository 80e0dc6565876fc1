/*
 * Splits pointer motion into whole steps, carrying each axis's fraction forward separately.
 */
#include "ui/pointer_motion.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMotionLimit = 32767.999;

int takeWhole(double& remainder, double motion)
{
    // A remainder of 0.6 plus motion 0.7 makes 1.3: 1 is returned, 0.3 kept.
    const double sum = std::clamp(remainder + motion, -kMotionLimit, kMotionLimit);
    const double whole = std::trunc(sum);
    remainder = sum - whole;
    return int(whole);
}

} // namespace

PointerStep takeWholePointerMotion(QPointF& remainder, double dx, double dy)
{
    double x = remainder.x();
    double y = remainder.y();
    const PointerStep step {takeWhole(x, dx), takeWhole(y, dy)};
    remainder = QPointF(x, y);
    return step;
}

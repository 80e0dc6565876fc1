#pragma once

#include <QPointF>

// Whole units of relative pointer motion for the session.
struct PointerStep {
    int dx = 0;
    int dy = 0;
};

// Adds the motion to the fractions kept in remainder, clamps each sum to
// ±32767.999 and returns the whole parts (truncated toward zero); the
// fractions stay in remainder for the next motion.
PointerStep takeWholePointerMotion(QPointF& remainder, double dx, double dy);

/*
 * Keeps a running deadline that moves on by one clamped period per call, so a late frame eats into
 * the next wait instead of shifting the schedule. The audio trim is held here too, but it reaches
 * the deadline only through the period the caller passes to nextDeadline. Slip and held-back time
 * add up until they are taken.
 */
#include "session/frame_pacer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPeriodScale = 100000000000.0;
constexpr double kTrimLimit = 0.005;
constexpr double kTrimGain = 0.02;
constexpr double kTrimSmoothing = 0.04;

// Truncates a period to an integer; what does not fit is far beyond the
// longest period anyway.
qint64 truncatePeriod(double period)
{
    // Negated so that NaN and infinity land here too; the cast below would be undefined for them.
    if (!(period < 1e15))
        return FramePacer::kLongestPeriod * 1000;
    if (!(period > 0.0))
        return 0;
    return static_cast<qint64>(period);
}

} // namespace

void FramePacer::restart(qint64 now)
{
    m_deadline = now;
    m_started = true;
    m_caughtUp = true;
    m_trim = 1.0;
}

qint64 FramePacer::nextDeadline(qint64 now, qint64 period)
{
    period = clampPeriod(period);
    m_period = period;
    if (!m_started) {
        m_started = true;
        m_caughtUp = true;
        m_trim = 1.0;
        m_deadline = now + period;
        return m_deadline;
    }
    const qint64 held = std::min(m_holdBack, period / 4);
    m_holdBack -= held;
    m_heldBack += held;
    const qint64 next = m_deadline + period + held;
    // With a period of 16 and the deadline at 100, a call at 140 is 24 late and keeps 116; at 150
    // it is 34 late, more than 32, so 34 is added to the slip and the deadline becomes 150.
    if (now - next > 2 * period) {
        m_slip += now - next;
        m_deadline = now;
    } else {
        m_caughtUp = m_caughtUp || next >= now;
        m_deadline = next;
    }
    return m_deadline;
}

qint64 FramePacer::slipAt(qint64 now) const
{
    if (!m_started || m_period <= 0)
        return 0;
    const qint64 late = now - (m_deadline + m_period);
    return late > 2 * m_period ? late : 0;
}

double FramePacer::updateTrim(qint64 now, qint64 feedbackTime, qint64 fill, qint64 target, bool valid)
{
    const bool counts = valid && target > 0 && feedbackTime > 0 && feedbackTime <= now
        && now - feedbackTime <= kFeedbackLifetime;
    if (!counts) {
        m_trim = 1.0;
        return m_trim;
    }
    // A fill of 1250 against a target of 1000 gives 0.25 × 0.02 = 0.005, just the limit; a neutral
    // trim then moves to 1.0002, which lengthens the period.
    const double error = (double(fill) - double(target)) / double(target) * kTrimGain;
    double wanted = 1.0 + error;
    if (error < -kTrimLimit)
        wanted = 1.0 - kTrimLimit;
    else if (error > kTrimLimit)
        wanted = 1.0 + kTrimLimit;
    m_trim += (wanted - m_trim) * kTrimSmoothing;
    return m_trim;
}

qint64 FramePacer::framePeriod(double trim, int factor, double fps, int speedPercent)
{
    // At trim 1, factor 1, 60 fps and 100 % this is 1e11 / 6000, cut to 16666666.
    return truncatePeriod(trim * kPeriodScale / (double(factor) * fps * double(speedPercent)));
}

qint64 FramePacer::plainFramePeriod(double fps)
{
    return truncatePeriod(1000.0 / fps * 1000000.0);
}

qint64 FramePacer::clampPeriod(qint64 period)
{
    return std::clamp(period, kShortestPeriod, kLongestPeriod);
}

#pragma once

#include <QtGlobal>

#include <utility>

// The deadline clock of the emulation thread: when the next frame is due at
// the console's rate, scaled by the game speed and the fast-forward factor,
// and nudged by at most half a percent towards the audio output's target
// fill. Times are steady-clock nanoseconds.
class FramePacer {
public:
    static constexpr qint64 kShortestPeriod = 100000;
    static constexpr qint64 kLongestPeriod = 1000000000;
    // Audio feedback older than this no longer trims the rate.
    static constexpr qint64 kFeedbackLifetime = 250000000;

    // deadline = now, trim neutral.
    void restart(qint64 now);
    // The end of the next frame period. The cadence continues while the
    // caller is at most two periods late, so short stalls are caught up;
    // a longer one resynchronises to now instead of racing.
    qint64 nextDeadline(qint64 now, qint64 period);
    // Moves the trim 4 % of the way towards the rate that the audio fill
    // asks for (at most ±0.5 %); stale or invalid feedback makes it neutral
    // at once. Returns the new trim.
    double updateTrim(qint64 now, qint64 feedbackTime, qint64 fill, qint64 target, bool valid);

    // How far the cadence falls behind if the frame that is due ends at now:
    // 0 while the frames after it still catch up, else the time nextDeadline
    // resynchronises by, which the game loses for good.
    qint64 slipAt(qint64 now) const;
    // Moves the schedule back by up to a quarter period per frame until
    // total nanoseconds are spent, so that the game slows evenly.
    void holdBack(qint64 total) { m_holdBack += total; }
    void dropHoldBack() { m_holdBack = 0; }
    qint64 pendingHoldBack() const { return m_holdBack; }
    // The nanoseconds the schedule was moved back since the last call.
    qint64 takeHeldBack() { return std::exchange(m_heldBack, 0); }
    // What nextDeadline resynchronised by since the last call.
    qint64 takeSlip() { return std::exchange(m_slip, 0); }
    // Whether a frame ended before the next deadline (or the schedule
    // started afresh) since the last call: the schedule is on time.
    bool takeCaughtUp() { return std::exchange(m_caughtUp, false); }

    qint64 deadline() const { return m_deadline; }
    qint64 period() const { return m_period; }
    bool started() const { return m_started; }
    double trim() const { return m_trim; }

    // The frame period of trim × 1e9 / fps × 100 / speed / factor,
    // truncated; a rate that gives no finite period is the longest one.
    static qint64 framePeriod(double trim, int factor, double fps, int speedPercent);
    // One plain frame at fps (the rewind pace): no trim, no speed.
    static qint64 plainFramePeriod(double fps);
    static qint64 clampPeriod(qint64 period);

private:
    qint64 m_deadline = 0;
    qint64 m_period = 0;
    qint64 m_holdBack = 0;
    qint64 m_heldBack = 0;
    qint64 m_slip = 0;
    bool m_caughtUp = false;
    bool m_started = false;
    double m_trim = 1.0;
};

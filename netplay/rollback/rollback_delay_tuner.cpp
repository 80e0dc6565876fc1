/*
 * Proposes input delay changes of one frame at a time, towards what ping and jitter call for. vote
 * moves only m_target, after enough votes in a row and a quiet time; m_current follows when
 * changed reports the new delay.
 */
#include "netplay/rollback/rollback_delay_tuner.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxUpVotes = 3;
constexpr int kMaxDownVotes = 15;
constexpr int kUpVotesBefore = 2;
constexpr int kDownVotesBefore = 14;
constexpr qint64 kUpQuietMs = 5000;
constexpr qint64 kDownQuietMs = 15000;
constexpr int kRollbackCalm = 3;
constexpr double kPingCapMs = 10000;
constexpr double kJitterCapMs = 1000;

} // namespace

void RollbackDelayTuner::hold()
{
    m_up = 0;
    m_down = 0;
    m_target = m_current;
}

int RollbackDelayTuner::idealDelay(double fps, double pingMs, double jitterMs)
{
    // At 60 fps, 100 ms ping and 10 ms jitter give 20 + 50 = 70 ms, or 4.2 frames; rounded up to 5
    // and less 2, that is a delay of 3 before the limits.
    const double spreadMs = 2 * std::clamp(jitterMs, 0.0, kJitterCapMs) + 0.5 * std::min(pingMs, kPingCapMs);
    const double frames = std::ceil(fps * spreadMs / 1000) - 2;
    return int(std::clamp(frames, 0.0, double(kMaxDelay)));
}

void RollbackDelayTuner::vote(const Measure& measure, qint64 nowMs)
{
    // Half the frames due in the interval, at least one: 30 for 1000 ms at 60 fps.
    const qint64 wanted = std::max<qint64>(1, qint64(std::ceil(double(measure.intervalMs) * measure.fps / 2000)));
    if (!std::isfinite(measure.fps) || measure.fps <= 0 || measure.framesAdvanced < wanted || measure.pingMs < 0) {
        hold();
        return;
    }
    // Votes are kept, not reset, so an old sample is neither counted twice nor held against the
    // streak.
    if (!measure.anyNewSample)
        return;
    const int ideal = idealDelay(measure.fps, measure.pingMs, measure.jitterMs);
    m_target = m_current;
    if (ideal > m_current) {
        m_down = 0;
        const int before = m_up;
        m_up = std::min(m_up + 1, kMaxUpVotes);
        // The third vote in a row is the first that can raise the delay. The count then stays at
        // its cap, so a change held back by the quiet time needs no new streak.
        if (before >= kUpVotesBefore && changeAllowedAfter(nowMs, kUpQuietMs))
            m_target = m_current + 1;
    } else if (ideal < m_current && measure.maxRollbackFrames < kRollbackCalm) {
        m_up = 0;
        const int before = m_down;
        m_down = std::min(m_down + 1, kMaxDownVotes);
        if (before >= kDownVotesBefore && changeAllowedAfter(nowMs, kDownQuietMs))
            m_target = m_current - 1;
    } else {
        m_up = 0;
        m_down = 0;
    }
}

void RollbackDelayTuner::changed(int delay, qint64 nowMs)
{
    m_current = std::clamp(delay, 0, kMaxDelay);
    m_target = m_current;
    m_up = 0;
    m_down = 0;
    m_lastChangeMs = nowMs;
}

bool RollbackDelayTuner::changeAllowedAfter(qint64 nowMs, qint64 quietMs) const
{
    // A negative time means no change so far, so the first one need not wait.
    return m_lastChangeMs < 0 || nowMs - m_lastChangeMs >= quietMs;
}

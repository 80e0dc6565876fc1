/*
 * Turns the library's ping figures into a smoothed ping and jitter, moving the estimate when the
 * sample counter has changed, and formats both for a report.
 */
#include "netplay/rollback/rollback_peer_quality.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kStaleReplyMs = 2500;
constexpr double kPingCapMs = 10000;
constexpr double kSmoothing = 0.25;

} // namespace

bool RollbackPeerQuality::update(bool obtained, const rbk::NetworkStats& stats, bool& isNew)
{
    isNew = false;
    if (!obtained || stats.pingSamples == 0 || stats.msSinceLastQuality > kStaleReplyMs || stats.ping < 0)
        return false;
    // No new reply since the last update: the sample stays valid, but feeding the same ping in
    // again would pull the jitter towards 0.
    if (stats.pingSamples == m_lastSamples)
        return true;
    m_lastSamples = stats.pingSamples;
    isNew = true;
    const double sample = std::min(double(stats.ping), kPingCapMs);
    if (!m_hasEstimate) {
        m_hasEstimate = true;
        m_pingMs = sample;
        m_lastPingMs = sample;
        return true;
    }
    // With an estimate and last sample of 40, jitter 0 and a new sample of 60, the jitter becomes
    // 5 and the ping 45. The difference is to the previous raw sample, so that one is replaced
    // last.
    m_jitterMs += (std::abs(sample - m_lastPingMs) - m_jitterMs) * kSmoothing;
    m_pingMs += (sample - m_pingMs) * kSmoothing;
    m_lastPingMs = sample;
    return true;
}

int RollbackPeerQuality::pingShown(bool valid) const
{
    return valid && m_hasEstimate ? int(std::round(m_pingMs)) : -1;
}

int RollbackPeerQuality::jitterShown(bool valid) const
{
    return valid && m_hasEstimate ? int(std::round(m_jitterMs)) : 0;
}

QJsonObject RollbackPeerQuality::json(bool valid) const
{
    return {{"id", QString::number(m_id)}, {"pingMs", pingShown(valid)}, {"jitterMs", jitterShown(valid)}};
}

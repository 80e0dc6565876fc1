#include "lib/rbk/time_sync.h"

#include <algorithm>

namespace rbk {

namespace {

int windowIndex(int frame, int window)
{
    const int index = frame % window;
    return index < 0 ? index + window : index;
}

} // namespace

void TimeSync::advanceFrame(const GameInput& input, int localAdvantage, int remoteAdvantage)
{
    m_lastInputs[windowIndex(input.frame, kInputWindow)] = input;
    m_local[windowIndex(input.frame, kFrameWindow)] = localAdvantage;
    m_remote[windowIndex(input.frame, kFrameWindow)] = remoteAdvantage;
}

int TimeSync::recommendFrameWait(bool requireIdleInput) const
{
    double local = 0;
    double remote = 0;
    for (int i = 0; i < kFrameWindow; ++i) {
        local += m_local[i];
        remote += m_remote[i];
    }
    local /= kFrameWindow;
    remote /= kFrameWindow;
    if (local >= remote)
        return 0;
    const int wait = int((remote - local) / 2 + 0.5);
    if (wait < kMinWait)
        return 0;
    if (requireIdleInput) {
        for (int i = 1; i < kInputWindow; ++i) {
            if (m_lastInputs[i].size == 0 || m_lastInputs[0].size == 0 || !m_lastInputs[i].equal(m_lastInputs[0], true))
                return 0;
        }
    }
    return std::min(wait, kMaxWait);
}

} // namespace rbk

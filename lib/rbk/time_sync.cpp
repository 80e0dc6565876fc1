/*
 * Keeps running sums over a ring of recent frames, so asking for a wait needs no rescan of the
 * window.
 */
#include "lib/rbk/time_sync.h"

#include <algorithm>

namespace rbk {

namespace {

// The % operator keeps the sign of the frame, so a negative one is shifted up: -1 in a window of
// 40 gives slot 39.
int windowIndex(int frame, int window)
{
    const int index = frame % window;
    return index < 0 ? index + window : index;
}

} // namespace

void TimeSync::advanceFrame(const GameInput& input, int localAdvantage, int remoteAdvantage)
{
    m_lastInputs[windowIndex(input.frame, kInputWindow)] = input;
    const int slot = windowIndex(input.frame, kFrameWindow);
    // The value leaving the window must be subtracted before its slot is overwritten, or the sum
    // drifts.
    m_localSum += localAdvantage - m_local[slot];
    m_remoteSum += remoteAdvantage - m_remote[slot];
    m_local[slot] = localAdvantage;
    m_remote[slot] = remoteAdvantage;
}

int TimeSync::recommendFrameWait(bool requireIdleInput) const
{
    const double local = double(m_localSum) / kFrameWindow;
    const double remote = double(m_remoteSum) / kFrameWindow;
    if (local >= remote)
        return 0;
    // Half the gap, rounded: averages 2 and 7 give 3, the smallest wait that passes; 2 and 6 give
    // 2 and so 0.
    const int wait = int((remote - local) / 2 + 0.5);
    if (wait < kMinWait)
        return 0;
    if (requireIdleInput) {
        // One empty or differing input among the ten stored ones means no wait.
        for (int i = 1; i < kInputWindow; ++i) {
            if (m_lastInputs[i].size == 0 || m_lastInputs[0].size == 0 || !m_lastInputs[i].equal(m_lastInputs[0], true))
                return 0;
        }
    }
    return std::min(wait, kMaxWait);
}

} // namespace rbk

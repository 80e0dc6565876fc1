#pragma once

#include "lib/rbk/game_input.h"

#include <array>
#include <cstdint>

namespace rbk {

// Averages the local and remote frame advantages of the last 40 frames and
// suggests how many frames this side should wait when it runs ahead.
class TimeSync {
public:
    static constexpr int kFrameWindow = 40;
    static constexpr int kInputWindow = 10;
    static constexpr int kMinWait = 3;
    static constexpr int kMaxWait = 9;

    void advanceFrame(const GameInput& input, int localAdvantage, int remoteAdvantage);
    int recommendFrameWait(bool requireIdleInput) const;

private:
    std::array<int, kFrameWindow> m_local {};
    std::array<int, kFrameWindow> m_remote {};
    // The sums of the two windows, kept as frames come (asked on every idle).
    int64_t m_localSum = 0;
    int64_t m_remoteSum = 0;
    std::array<GameInput, kInputWindow> m_lastInputs {};
};

} // namespace rbk

#pragma once

#include <cstdint>

namespace rbk {

// A player's connect status word as kept by the back-ends and carried on the
// wire: bit 0 disconnected, bits 1 to 31 the last frame known (signed, -1 none).
struct ConnectStatus {
    static constexpr int kWords = 32;

    static bool disconnected(uint32_t word) { return (word & 1) != 0; }
    static int lastFrame(uint32_t word) { return static_cast<int32_t>(word) >> 1; }
    static uint32_t make(bool disconnected, int lastFrame)
    {
        return (static_cast<uint32_t>(lastFrame) << 1) | (disconnected ? 1u : 0u);
    }
};

} // namespace rbk

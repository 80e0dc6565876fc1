#pragma once

#include <cstdint>

namespace rbk {

// The library's random numbers (magic numbers, handshake values, the
// simulated latency), seeded once per thread from the clock and process id.
uint32_t randomNumber();

} // namespace rbk

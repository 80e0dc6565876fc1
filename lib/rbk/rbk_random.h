#pragma once

#include <cstdint>

namespace rbk {

// The library's random numbers (magic numbers, handshake values, the
// simulated latency), seeded once per thread from the clock and process id.
uint32_t randomNumber();

// Seeds this thread's generator, so that a test on the simulated clock takes
// the same course in every run.
void seedRandomNumbers(uint32_t seed);

} // namespace rbk

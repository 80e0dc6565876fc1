#pragma once

#include <cstdint>

namespace rbk {

// The library's random numbers (magic numbers, handshake values, the
// simulated latency), seeded once per thread from the clock and process id.
uint32_t randomNumber();

// An environment setting read as its leading decimal integer; 0 when unset,
// longer than 1023 characters or not a number.
int environmentInteger(const char* name);
bool environmentFlag(const char* name);

} // namespace rbk

#pragma once

#include <cstdint>

namespace vc::platform {

// Nanoseconds of CLOCK_MONOTONIC: steady, unaffected by wall-clock changes.
int64_t monotonicNanoseconds();

// Milliseconds of the same clock.
inline int64_t monotonicMilliseconds() { return monotonicNanoseconds() / 1000000; }

} // namespace vc::platform

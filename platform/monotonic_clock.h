#pragma once

#include <cstdint>
#include <optional>

namespace vc::platform {

// Nanoseconds of CLOCK_MONOTONIC: steady, unaffected by wall-clock changes.
int64_t monotonicNanoseconds();

// Milliseconds of the same clock.
inline int64_t monotonicMilliseconds() { return monotonicNanoseconds() / 1000000; }

// The same milliseconds wrapped to 32 bits, for timers that compare by
// difference. Tests may pin it to a value of their own.
uint32_t monotonicMilliseconds32();

// Pins monotonicMilliseconds32() to a value (for tests); empty lets it follow
// the clock again.
void setMonotonicMilliseconds32(std::optional<uint32_t> value);

} // namespace vc::platform

#pragma once

#include <cstdint>

// Follows the program's heap for the benchmarks by interposing the malloc
// family: how many allocations were made, and the live and peak bytes. The
// stand-in module's allocations count too, as it allocates through the same
// functions. Under the address sanitizer, which owns the heap, nothing is
// followed and every figure stays 0.
namespace heapwatch {

bool following();

// Allocations on every thread since the program started.
std::uint64_t allocations();

// Allocations on the threads whose counting is on.
void setThreadCounting(bool on);
std::uint64_t countedAllocations();

// Bytes in use, and the most in use since the last resetPeak().
std::int64_t liveBytes();
std::int64_t peakBytes();
void resetPeak();

} // namespace heapwatch

/*
 * Keeps one std::minstd_rand per thread, so draws need no lock and reseeding one thread leaves the
 * others' sequences alone.
 */
#include "lib/rbk/rbk_random.h"

#include "platform/monotonic_clock.h"
#include "platform/process_environment.h"

#include <random>

namespace rbk {

namespace {

std::minstd_rand& generator()
{
    // Built on the thread's first call; if that is seedRandomNumbers, its seed replaces this one
    // at once.
    thread_local std::minstd_rand engine(
        vc::platform::monotonicMilliseconds32() + vc::platform::currentProcessId());
    return engine;
}

} // namespace

uint32_t randomNumber()
{
    return static_cast<uint32_t>(generator()());
}

void seedRandomNumbers(uint32_t seed)
{
    generator().seed(seed);
}

} // namespace rbk

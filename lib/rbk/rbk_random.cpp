#include "lib/rbk/rbk_random.h"

#include "platform/monotonic_clock.h"
#include "platform/process_environment.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <string>

namespace rbk {

namespace {

constexpr size_t kMaxEnvironmentLength = 1023;

std::minstd_rand& generator()
{
    thread_local std::minstd_rand engine(
        vc::platform::monotonicMilliseconds32() + vc::platform::currentProcessId());
    return engine;
}

} // namespace

uint32_t randomNumber()
{
    return static_cast<uint32_t>(generator()());
}

int environmentInteger(const char* name)
{
    const auto text = vc::platform::environmentText(name, kMaxEnvironmentLength);
    if (!text)
        return 0;
    const long value = std::strtol(text->c_str(), nullptr, 10);
    return int(std::clamp<long>(value, -2147483647L - 1, 2147483647L));
}

bool environmentFlag(const char* name)
{
    if (environmentInteger(name) != 0)
        return true;
    auto text = vc::platform::environmentText(name, kMaxEnvironmentLength);
    if (!text)
        return false;
    std::transform(text->begin(), text->end(), text->begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return *text == "true";
}

} // namespace rbk

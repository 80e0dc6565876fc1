/*
 * Reads settings from the environment as text: environmentFlag tries the number first, through
 * environmentInteger, and looks at the words only when that gives 0.
 */
#include "lib/rbk/environment_settings.h"

#include "platform/process_environment.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace rbk {

namespace {

constexpr size_t kMaxEnvironmentLength = 1023;

} // namespace

int environmentInteger(const char* name)
{
    const auto text = vc::platform::environmentText(name, kMaxEnvironmentLength);
    if (!text)
        return 0;
    const long value = std::strtol(text->c_str(), nullptr, 10);
    // Where long has 64 bits the parsed value can exceed an int: 3000000000 becomes 2147483647
    // instead of wrapping.
    return int(std::clamp<long>(value, -2147483647L - 1, 2147483647L));
}

bool environmentFlag(const char* name)
{
    if (environmentInteger(name) != 0)
        return true;
    auto text = vc::platform::environmentText(name, kMaxEnvironmentLength);
    if (!text)
        return false;
    // The unsigned char parameter matters, since tolower is undefined for negative char values
    // other than EOF.
    std::transform(text->begin(), text->end(), text->begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return *text == "true";
}

} // namespace rbk

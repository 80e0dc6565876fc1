#include "platform/process_environment.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace vc::platform {

std::optional<std::string> environmentText(const char* name, size_t maxLength)
{
    const char* value = std::getenv(name);
    if (!value || std::strlen(value) > maxLength)
        return std::nullopt;
    return std::string(value);
}

uint32_t currentProcessId()
{
    return static_cast<uint32_t>(::getpid());
}

} // namespace vc::platform

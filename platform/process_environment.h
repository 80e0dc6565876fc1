#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vc::platform {

// The value of an environment variable of at most maxLength characters;
// empty when it is unset or longer.
std::optional<std::string> environmentText(const char* name, size_t maxLength);

// This process's id.
uint32_t currentProcessId();

} // namespace vc::platform

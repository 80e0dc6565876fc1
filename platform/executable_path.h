#pragma once

#include <string>

namespace vc::platform {

// Absolute path of the running executable, read from /proc/self/exe with a
// growing buffer. Empty when the link cannot be read or the path is longer
// than 32 KiB.
std::string executablePath();

// The folder that holds the running executable, without a trailing slash;
// empty when executablePath() is empty.
std::string executableDirectory();

} // namespace vc::platform

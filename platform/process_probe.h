#pragma once

#include <cstdint>
#include <string>

namespace vc::platform {

// kill(pid, 0): a process that exists counts as alive, also when it belongs
// to another user (EPERM); one that is gone or a zombie does not. Process id 0
// and ids above the system's range are never alive.
bool isProcessAlive(std::uint32_t pid);

// Whether a process other than excludedPid runs the executable at imagePath
// (an absolute path), read from /proc/<pid>/exe. A file that was replaced or
// removed while running (" (deleted)") still counts. A process whose command
// name matches but whose executable cannot be read, and a /proc that cannot
// be listed, count as running.
bool isImageRunning(const std::string& imagePath, std::uint64_t excludedPid);

} // namespace vc::platform

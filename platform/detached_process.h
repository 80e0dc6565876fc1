#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace vc::platform {

// Starts a program in a session of its own (posix_spawn with
// POSIX_SPAWN_SETSID) in the given working directory, with the arguments
// passed as they are (no shell, no quoting) and the caller's environment.
// Nobody waits for it. On failure *error holds the errno value; *pid, when
// given, receives the child's process id on success.
bool spawnDetached(const std::string& executable, const std::vector<std::string>& arguments,
                   const std::string& workingDirectory, int* error, pid_t* pid = nullptr);

} // namespace vc::platform

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

// Process-level operations of the update library: whether a process still
// runs, whether another copy of the installed program runs, a detached start,
// the helper's error report and the conversion of UTF-8 text to a path.
namespace vc::update {

bool isProcessAlive(std::uint32_t pid);

// A process other than excludedPid runs <applicationDir>/VimoCorvisio (or
// VimoCorvisio.exe on the Windows layout); errs towards "running".
bool isOtherInstanceRunning(const std::filesystem::path& applicationDir, bool linuxLayout,
                            std::uint64_t excludedPid);

// Starts the executable in its own session with the arguments unchanged.
// Fails with "Cannot launch application/helper (error <errno>)."; *pid, when
// given, receives the child's id.
bool launchDetachedProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                           const std::filesystem::path& workingDirectory, std::string& error,
                           pid_t* pid = nullptr);

// The helper has no window: one line on stderr.
void showUpdateErrorBox(const std::string& message);

// File names are bytes on Linux: the UTF-8 text is taken unchanged.
std::filesystem::path utf8ToPath(const std::string& text);

} // namespace vc::update

#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vc::update {

enum class StartupRecovery {
    Continue,      // start as usual
    Restarted,     // files moved back and run.sh was started again: exit at once
    UpdateRunning, // an update still holds the lock: tell the user and exit
};

// How long the start waits for an update that holds the lock.
inline constexpr int kStartupUpdateWaitMs = 3000;

// Run by the program at start-up, before its window. While an update holds
// the lock the program's files are changing: it waits up to waitMs for the
// lock, saying so on stderr, and gives UpdateRunning when it is still held.
// Otherwise it undoes an update that was cut short in the program's folder
// (recoverInterruptedUpdate). When that moved files back, the running
// program may be the other release's, so it starts run.sh again with its own
// arguments in its working directory and gives Restarted. A failed restart
// is written to stderr and the program goes on.
StartupRecovery recoverUpdateAtStartup(const std::filesystem::path& applicationDir, const std::vector<std::string>& arguments,
                                       int waitMs = kStartupUpdateWaitMs);

} // namespace vc::update

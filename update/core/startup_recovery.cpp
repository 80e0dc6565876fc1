/*
 * Settles, before the program starts up, whether its files are in a usable state. It first waits
 * for the update lock, because files must not be moved back while an installation is still moving
 * them, then runs the recovery, and starts run.sh anew only if a complete recovery moved files.
 */
#include "update/core/startup_recovery.h"

#include "update/core/interrupted_update.h"
#include "update/core/update_lock.h"
#include "update/core/update_process.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace fs = std::filesystem;

namespace vc::update {

namespace {

// True once no update holds the lock, false when it is still held after
// timeoutMs.
bool waitForRunningUpdate(const fs::path& applicationDir, int timeoutMs)
{
    // The first check comes before the message, so a start with no update running prints nothing
    // and does not sleep.
    if (!isUpdateLockHeldElsewhere(applicationDir))
        return true;
    std::fprintf(stderr, "Vimo Corvisio: an update is being installed; waiting for it to finish\n");
    std::fflush(stderr);
    // The steady clock keeps the wait independent of changes to the system time. With 3000 ms
    // there are at most about 60 checks; with 0 the answer is false at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!isUpdateLockHeldElsewhere(applicationDir))
            return true;
    }
    return false;
}

} // namespace

StartupRecovery recoverUpdateAtStartup(const fs::path& applicationDir, const std::vector<std::string>& arguments,
                                       int waitMs)
{
    // An empty folder would turn the lock path into one relative to the working directory.
    if (applicationDir.empty())
        return StartupRecovery::Continue;
    if (!waitForRunningUpdate(applicationDir, waitMs))
        return StartupRecovery::UpdateRunning;
    const InterruptedUpdateRecovery recovery = recoverInterruptedUpdate(applicationDir, true);
    if (!recovery.found)
        return StartupRecovery::Continue;
    if (!recovery.complete)
        showUpdateErrorBox(recovery.error);
    // After an incomplete recovery a restart would meet the same leftover files, so the error is
    // shown and this process goes on.
    if (!recovery.complete || !recovery.filesMoved)
        return StartupRecovery::Continue;
    std::error_code ignored;
    // The error_code overload gives an empty path on failure instead of throwing, for example when
    // the working directory was deleted.
    fs::path workingDirectory = fs::current_path(ignored);
    if (workingDirectory.empty())
        workingDirectory = applicationDir;
    std::string error;
    if (launchDetachedProcess(applicationDir / "run.sh", arguments, workingDirectory, error))
        return StartupRecovery::Restarted;
    showUpdateErrorBox(error);
    return StartupRecovery::Continue;
}

} // namespace vc::update

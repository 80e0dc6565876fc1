#include "update/core/startup_recovery.h"

#include "update/core/interrupted_update.h"
#include "update/core/update_process.h"

namespace fs = std::filesystem;

namespace vc::update {

bool recoverUpdateAtStartup(const fs::path& applicationDir, const std::vector<std::string>& arguments)
{
    if (applicationDir.empty())
        return false;
    const InterruptedUpdateRecovery recovery = recoverInterruptedUpdate(applicationDir, true);
    if (!recovery.found)
        return false;
    if (!recovery.complete)
        showUpdateErrorBox(recovery.error);
    if (!recovery.complete || !recovery.filesMoved)
        return false;
    std::error_code ignored;
    fs::path workingDirectory = fs::current_path(ignored);
    if (workingDirectory.empty())
        workingDirectory = applicationDir;
    std::string error;
    if (launchDetachedProcess(applicationDir / "run.sh", arguments, workingDirectory, error))
        return true;
    showUpdateErrorBox(error);
    return false;
}

} // namespace vc::update

/*
 * Answers process questions for the updater and starts detached programs by passing each request
 * to the platform layer, adding path resolution, the program's file name and the error wording.
 * The functions share no state and need no particular order of calls.
 */
#include "update/core/update_process.h"

#include "platform/detached_process.h"
#include "platform/process_probe.h"
#include "update/core/update_paths.h"

#include <cstdio>

namespace fs = std::filesystem;

namespace vc::update {

bool isProcessAlive(std::uint32_t pid)
{
    return platform::isProcessAlive(pid);
}

bool isOtherInstanceRunning(const fs::path& applicationDir, bool linuxLayout, std::uint64_t excludedPid)
{
    std::error_code error;
    // Resolves relative parts and links as far as the path exists, so that the image is looked up
    // under its real location. If that fails, the directory is used as given rather than dropping
    // the check.
    fs::path directory = fs::weakly_canonical(fs::absolute(applicationDir, error), error);
    if (error)
        directory = applicationDir;
    return platform::isImageRunning((directory / applicationFileName(linuxLayout)).string(), excludedPid);
}

bool launchDetachedProcess(const fs::path& executable, const std::vector<std::string>& arguments,
                           const fs::path& workingDirectory, std::string& error, pid_t* pid)
{
    int code = 0;
    if (platform::spawnDetached(executable.string(), arguments, workingDirectory.string(), &code, pid))
        return true;
    error = "Cannot launch application/helper (error " + std::to_string(code) + ").";
    return false;
}

void showUpdateErrorBox(const std::string& message)
{
    std::fprintf(stderr, "Vimo Corvisio update: %s\n", message.c_str());
    std::fflush(stderr);
}

fs::path utf8ToPath(const std::string& text)
{
    return fs::path(text);
}

} // namespace vc::update

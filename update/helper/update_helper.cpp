/*
 * Installs a staged update from a separate process while the application is closed, or removes a
 * work directory that is no longer needed. ApplyRun reads the plan, takes the update lock,
 * announces itself with a "ready" file, waits for the application to exit, installs through the
 * journal and starts the program again. Small files in the work directory and the application
 * folder carry signals and error texts. After a successful prepare, the lock is released before
 * any cleanup or restart.
 */
#include "update/helper/update_helper.h"

#include "update/core/interrupted_update.h"
#include "update/core/journaled_install.h"
#include "update/core/update_lock.h"
#include "update/core/update_paths.h"
#include "update/core/update_plan.h"
#include "update/core/update_process.h"

#include <cerrno>
#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vc::update;

namespace {

#if VC_UPDATE_TEST_BUILD
// Test builds wait 2 s for the program to exit and for a process to end.
constexpr int kExitWaitRounds = 40;
constexpr int kCleanupWaitRounds = 40;
#else
// Counted in sleeps of 50 ms: 1200 rounds are the 60 seconds that kNotExited names, so the two
// must change together. The 200 cleanup rounds are 10 seconds.
constexpr int kExitWaitRounds = 1200;
constexpr int kCleanupWaitRounds = 200;
#endif
// Attempts 100 ms apart, about 10 seconds in all.
constexpr int kRemoveAttempts = 100;

constexpr char kOtherInstance[] = "Close the other Vimo Corvisio instance before installing an update.";
constexpr char kNotExited[] =
    "Update cancelled: the application did not exit within 60 seconds. No files were changed.";
constexpr char kInstanceAppeared[] =
    "Update cancelled because another Vimo Corvisio instance is running. No files were changed.";

void sleepMilliseconds(int milliseconds)
{
    // 1500 ms becomes 1 s and 500000000 ns. nanosleep writes back the time not yet slept, so an
    // interrupted sleep continues instead of starting over.
    timespec remaining{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

bool fileExists(const fs::path& path)
{
    std::error_code ignored;
    // The path itself is looked at, not what it links to, so a dangling link counts as existing.
    return fs::exists(fs::symlink_status(path, ignored));
}

fs::path normalisedDirectory(const std::string& argument)
{
    return fs::absolute(utf8ToPath(argument)).lexically_normal();
}

// The installed helper removes a Windows work directory once this copy has
// ended; on Linux a running program's folder can go at once. Called only
// when the journal is finished or was never begun: nothing in the folder is
// needed then, so a removal cut short leaves nothing that is.
void finishUpdateCleanup(const UpdatePlan& plan)
{
    if (!plan.linuxLayout) {
        std::string ignored;
        // The result is ignored: if the cleaner does not start, the folder stays and the exit code
        // does not change.
        launchDetachedProcess(plan.applicationDir / helperFileName(false),
                              {"--cleanup", plan.workDir.string(), std::to_string(::getpid())}, plan.applicationDir,
                              ignored);
        return;
    }
    std::error_code ignored;
    fs::remove_all(plan.workDir, ignored);
}

class ApplyRun {
public:
    explicit ApplyRun(const fs::path& workDir)
        : m_workDir(workDir)
    {
    }

    int run();

private:
    bool prepare();
    enum class Wait { Exited, Cancelled, StillRunning };
    Wait waitForApplication();
    bool install(std::string& error, bool& retained);
    int restart(bool installed);
    void writeFailureReport(const std::string& text);
    void removeFailureReport();

    fs::path m_workDir;
    UpdatePlan m_plan;
    // Taken in prepare and reset by run on each path that follows a successful prepare.
    UpdateLock m_lock;
};

bool ApplyRun::prepare()
{
    std::string error;
    if (!readUpdatePlan(m_workDir, m_plan, error)) {
        // The application folder comes from the plan, so a plan that cannot be read is reported in
        // the work directory. The later refusals in prepare use the same file.
        writeHelperTextFile(m_workDir / "prepare-error.txt", error);
        return false;
    }
    if (!acquireUpdateLock(m_lock, m_plan.applicationDir, error)) {
        writeHelperTextFile(m_workDir / "prepare-error.txt", error);
        return false;
    }
    // The application that is about to exit may still be running here, so its own id is left out
    // of the search.
    if (isOtherInstanceRunning(m_plan.applicationDir, m_plan.linuxLayout, m_plan.applicationPid)) {
        writeHelperTextFile(m_workDir / "prepare-error.txt", kOtherInstance);
        return false;
    }
    return true;
}

ApplyRun::Wait ApplyRun::waitForApplication()
{
    for (int round = 0; round < kExitWaitRounds; ++round) {
        // Exit is tested before cancel: when both hold in the same round, the installation goes
        // ahead.
        if (!isProcessAlive(std::uint32_t(m_plan.applicationPid)))
            return Wait::Exited;
        if (fileExists(m_workDir / "cancel"))
            return Wait::Cancelled;
        sleepMilliseconds(50);
    }
    // A last look after the final sleep, so that an exit within those 50 ms still counts.
    return isProcessAlive(std::uint32_t(m_plan.applicationPid)) ? Wait::StillRunning : Wait::Exited;
}

void ApplyRun::writeFailureReport(const std::string& text)
{
    writeHelperTextFile(m_plan.applicationDir / ".vimo-update-error.txt", text);
}

void ApplyRun::removeFailureReport()
{
    std::error_code ignored;
    fs::remove(m_plan.applicationDir / ".vimo-update-error.txt", ignored);
}

bool ApplyRun::install(std::string& error, bool& retained)
{
    // Nothing has been touched yet, so the previous version counts as retained unless
    // applyUpdateWithJournal says otherwise.
    retained = true;
    // The application has exited by now, so its id is no longer excluded. This catches a copy
    // started during the wait.
    if (isOtherInstanceRunning(m_plan.applicationDir, m_plan.linuxLayout, 0)) {
        error = kInstanceAppeared;
    } else if (applyUpdateWithJournal(m_plan, error, retained)) {
        // Clears a report that an earlier failed attempt may have left.
        removeFailureReport();
        return true;
    }
    writeFailureReport("Update failed: " + error
                       + (retained ? "\nThe previous version was retained." : "\nDo not remove the recovery directory."));
    return false;
}

// Also runs after a failed installation that kept the previous version, so the program comes back
// either way. The exit code still tells the two apart.
int ApplyRun::restart(bool installed)
{
    const fs::path program = m_plan.applicationDir / (m_plan.linuxLayout ? "run.sh" : "VimoCorvisio.exe");
    std::string error;
    if (!launchDetachedProcess(program, m_plan.restartArguments, m_plan.applicationDir, error)) {
        showUpdateErrorBox(error);
        removeFailureReport();
    }
    finishUpdateCleanup(m_plan);
    return installed ? 0 : 1;
}

int ApplyRun::run()
{
    if (!prepare())
        return 1;
    // A cancel that arrived during prepare ends the run before "ready" is announced.
    if (fileExists(m_workDir / "cancel")) {
        m_lock.reset();
        finishUpdateCleanup(m_plan);
        return 1;
    }
    // Written once the plan has been accepted, the lock is held and no other instance was found.
    writeHelperTextFile(m_workDir / "ready", "ready");
    switch (waitForApplication()) {
    case Wait::Exited:
        break;
    case Wait::Cancelled:
        m_lock.reset();
        finishUpdateCleanup(m_plan);
        return 1;
    case Wait::StillRunning:
        writeFailureReport(kNotExited);
        m_lock.reset();
        finishUpdateCleanup(m_plan);
        return 1;
    }
    std::string error;
    bool retained = true;
    const bool installed = install(error, retained);
    m_lock.reset();
    // Neither restart nor cleanup follows here: the work directory stays in place for recovery,
    // with the error text beside it.
    if (!retained) {
        writeHelperTextFile(m_workDir / "recovery-error.txt", error);
        showUpdateErrorBox(error);
        removeFailureReport();
        return 1;
    }
    return restart(installed);
}

int runCleanup(const fs::path& workDir, const std::string& pidText)
{
    // Text that is not a number throws, which updateHelperMain turns into exit code 1.
    const unsigned long long pid = std::stoull(pidText);
    for (int round = 0; round < kCleanupWaitRounds && isProcessAlive(std::uint32_t(pid)); ++round)
        sleepMilliseconds(50);
    // Nothing is removed while the process is still alive.
    if (isProcessAlive(std::uint32_t(pid)))
        return 1;
    // A file may stay in use briefly after its process ends, hence the retries. A folder that is
    // already gone gives no error and counts as done.
    for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
        std::error_code error;
        fs::remove_all(workDir, error);
        if (!error)
            return 0;
        sleepMilliseconds(100);
    }
    return 1;
}

} // namespace

void writeHelperTextFile(const fs::path& path, const std::string& text)
{
    writeReportFile(path, text);
}

int runUpdateHelper(const std::vector<std::string>& arguments)
{
    if (arguments.size() == 2 && arguments[0] == "--apply")
        return ApplyRun(normalisedDirectory(arguments[1])).run();
    if (arguments.size() == 3 && arguments[0] == "--cleanup") {
        const fs::path workDir = normalisedDirectory(arguments[1]);
        // remove_all would delete whatever folder it is given, so the name and content are checked
        // before the cleanup starts.
        if (!isValidUpdateWorkDir(workDir))
            return 2;
        return runCleanup(workDir, arguments[2]);
    }
    return 2;
}

int updateHelperMain(int argc, char** argv)
{
    try {
        // With argc 0 both ends of the range are argv, and the empty list is refused with code 2.
        return runUpdateHelper(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    } catch (const std::exception& failure) {
        showUpdateErrorBox(failure.what());
        return 1;
    }
}

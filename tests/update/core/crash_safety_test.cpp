// The helper is killed (SIGKILL) at every journal line and after every file
// move of an installation over thirty files; each managed path must hold a
// whole file of one release, and the next start of the installed program
// must bring the old release back byte for byte, restart itself through
// run.sh when a file moved, and leave the folder ready for a new update.
#include "helper_process.h"
#include "prepared_update.h"
#include "update/core/update_journal.h"
#include "update/core/update_lock.h"

#include <gtest/gtest.h>

#include <optional>

#include <csignal>

namespace fs = std::filesystem;

namespace {

const fs::path kHelper = UPDATE_HELPER;
const fs::path kProgram = RECOVERING_PROGRAM;
const std::string kWork = kTestWorkName;
const std::string kSecondWork = ".vimo-update-ffeeddccbbaa99887766554433221100";
const std::string kInterrupted = "Update failed: The installation was interrupted.\nThe previous version was retained.\n";

class CrashSafety : public ::testing::Test {
protected:
    void SetUp() override { m_pair = thirtyFileReleases(readText(kProgram)); }

    fs::path app() const { return m_tree / "app"; }
    fs::path marker() const { return m_tree / "marker"; }
    FileMap installed() const { return readFiles(app(), {".vimo-update.lock"}); }

    void freshInstallation()
    {
        std::error_code ignored;
        fs::remove_all(app(), ignored);
        fs::remove(marker(), ignored);
        installRelease(app(), m_pair);
    }

    // Runs the helper over a prepared update, killed at the given point
    // (0: not at all); returns its exit code.
    int runHelper(const std::string& workName, int crashAt)
    {
        StubApplication application;
        prepareUpdate(app(), workName, m_pair, std::uint64_t(application.pid()), {"--fullscreen"});
        std::vector<std::pair<std::string, std::string>> environment{{"VC_TEST_MARKER", marker().string()}};
        if (crashAt > 0)
            environment.emplace_back("VC_UPDATE_CRASH_AT", std::to_string(crashAt));
        const pid_t helper = startProgram(kHelper, {"--apply", (app() / workName).string()}, environment);
        if (!waitForPath(app() / workName / "ready", std::chrono::seconds(10)))
            return -1;
        application.release();
        return waitForExit(helper);
    }

    int startInstalledProgram(int crashAt)
    {
        std::vector<std::pair<std::string, std::string>> environment{{"VC_TEST_MARKER", marker().string()}};
        if (crashAt > 0)
            environment.emplace_back("VC_UPDATE_CRASH_AT", std::to_string(crashAt));
        return runProgram(app() / "VimoCorvisio", {"--fullscreen"}, environment);
    }

    // Every managed path holds a whole file of the old or the new state (or
    // nothing where one of them has nothing).
    void expectWholeFiles(int point)
    {
        const FileMap oldState = installedOldState(m_pair);
        const FileMap newState = installedNewState(m_pair);
        const FileMap now = readFiles(app(), {kWork, ".vimo-update.lock"});
        FileMap all = oldState + newState;
        for (const auto& [path, ignored] : all) {
            const auto oldFile = oldState.find(path);
            const auto newFile = newState.find(path);
            const auto nowFile = now.find(path);
            const bool matchesOld = oldFile == oldState.end() ? nowFile == now.end()
                                                              : nowFile != now.end() && nowFile->second == oldFile->second;
            const bool matchesNew = newFile == newState.end() ? nowFile == now.end()
                                                              : nowFile != now.end() && nowFile->second == newFile->second;
            EXPECT_TRUE(matchesOld || matchesNew) << "point " << point << ": " << path;
        }
    }

    // After the program's start-up recovery: the old release, the report,
    // run.sh started again when a file had moved, no work directory.
    void expectOldReleaseRestored(int point, int programExit)
    {
        EXPECT_EQ(installed(), (installedOldState(m_pair) + FileMap{{".vimo-update-error.txt", kInterrupted}}))
            << "point " << point;
        if (programExit == 3) {
            EXPECT_TRUE(waitForPath(marker(), std::chrono::seconds(10))) << "point " << point;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(readText(marker()), "old\n--fullscreen\n") << "point " << point;
        } else {
            EXPECT_EQ(programExit, 0) << "point " << point;
        }
    }

    void expectNewUpdateRuns(int point)
    {
        fs::remove(app() / ".vimo-update-error.txt");
        EXPECT_EQ(runHelper(kSecondWork, 0), 0) << "point " << point;
        EXPECT_EQ(installed(), installedNewState(m_pair)) << "point " << point;
    }

    TempTree m_tree;
    ReleasePair m_pair;
};

TEST_F(CrashSafety, KilledAtEveryPointTheNextStartRestoresTheOldRelease)
{
    int point = 1;
    for (;; ++point) {
        freshInstallation();
        const int helperExit = runHelper(kWork, point);
        if (helperExit == 0)
            break; // past the last point: the update finished
        ASSERT_EQ(helperExit, -9) << "point " << point;
        expectWholeFiles(point);
        const bool committed = readText(app() / kWork / "journal.txt").ends_with("complete\n");

        // Every third run the recovery itself is killed once, at its first,
        // second or third point, and the program is started again.
        int programExit = startInstalledProgram(point % 3 == 0 ? 0 : point % 3);
        if (programExit == -9) {
            expectWholeFiles(point);
            programExit = startInstalledProgram(0);
        }
        if (committed) {
            EXPECT_EQ(programExit, 0);
            EXPECT_EQ(installed(), installedNewState(m_pair)) << "point " << point;
            continue;
        }
        expectOldReleaseRestored(point, programExit);
        EXPECT_FALSE(fs::exists(app() / kWork)) << "point " << point;
        if (point % 4 == 1)
            expectNewUpdateRuns(point);
        if (HasFailure())
            break;
    }
    EXPECT_GT(point, 60) << "every journal line and move of about thirty files";
    std::printf("kill points: %d\n", point - 1);
}

// While an update holds the lock the program does not start: it waits a
// bounded time, changes nothing and says an update is running; once the lock
// is free it recovers as usual.
TEST_F(CrashSafety, ProgramDoesNotStartWhileAnUpdateHoldsTheLock)
{
    freshInstallation();
    ASSERT_EQ(runHelper(kWork, 20), -9);
    const FileMap interrupted = installed();
    {
        vc::update::UpdateLock lock;
        std::string error;
        ASSERT_TRUE(vc::update::acquireUpdateLock(lock, app(), error)) << error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(startInstalledProgram(0), 4);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900)) << "the bounded wait";
        EXPECT_EQ(installed(), interrupted);
    }
    expectOldReleaseRestored(20, startInstalledProgram(0));
}

// Killed while it waits for the program, the helper leaves its work
// directory without a journal: no file has moved, and the next start removes
// it and reports nothing.
TEST_F(CrashSafety, HelperKilledWhileWaitingLeavesNothingBehind)
{
    freshInstallation();
    StubApplication application;
    prepareUpdate(app(), kWork, m_pair, std::uint64_t(application.pid()));
    const pid_t helper = startProgram(kHelper, {"--apply", (app() / kWork).string()});
    ASSERT_TRUE(waitForPath(app() / kWork / "ready", std::chrono::seconds(10)));
    ::kill(helper, SIGKILL);
    ASSERT_EQ(waitForExit(helper), -9);
    application.release();

    EXPECT_EQ(startInstalledProgram(0), 0);
    EXPECT_EQ(installed(), installedOldState(m_pair));
    EXPECT_FALSE(fs::exists(app() / kWork));
}

// A journal that the disk fails to read (EIO) says nothing about which files
// moved: the start keeps the work directory whole and says the update could
// not be undone; once the journal reads again, the next start undoes it.
TEST_F(CrashSafety, JournalThatFailsToReadKeepsEveryFile)
{
    freshInstallation();
    ASSERT_EQ(runHelper(kWork, 20), -9);
    const std::vector<std::string> reports{".vimo-update.lock", ".vimo-update-error.txt", kWork + "/recovery-error.txt"};
    const FileMap interrupted = readFiles(app(), reports);
    ASSERT_TRUE(interrupted.count(kWork + "/journal.txt"));

    const std::string runtime = SANITIZER_RUNTIME;
    const std::string preload = (runtime.empty() ? "" : runtime + ":") + JOURNAL_READ_FAILURE;
    EXPECT_EQ(runProgram(app() / "VimoCorvisio", {"--fullscreen"},
                         {{"VC_TEST_MARKER", marker().string()}, {"LD_PRELOAD", preload}}),
              0);
    EXPECT_EQ(readFiles(app(), reports), interrupted);
    const std::string report = readText(app() / ".vimo-update-error.txt");
    EXPECT_NE(report.find("could not be undone"), std::string::npos) << report;
    EXPECT_EQ(report.find("The previous version was retained"), std::string::npos) << report;
    EXPECT_FALSE(fs::exists(marker())) << "not restarted";

    expectOldReleaseRestored(20, startInstalledProgram(0));
    EXPECT_FALSE(fs::exists(app() / kWork));
}

} // namespace

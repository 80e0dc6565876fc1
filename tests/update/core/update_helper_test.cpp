/*
 * Runs the real helper program against a small installed release and judges it by exit code, by
 * the files left behind and by the marker file the restarted program writes. The fixture installs
 * the old release, prepareUpdate lays out the work folder, and a stub process plays the running
 * application. From then on test and helper talk through files in the work folder: the helper
 * writes "ready" and the test may write "cancel". The exit codes seen are 0 for done, 1 for
 * refused or cancelled and 2 for a bad command line.
 */
#include "helper_process.h"
#include "prepared_update.h"
#include "update/core/update_lock.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const fs::path kHelper = UPDATE_HELPER;
const std::string kWork = kTestWorkName;

class Helper : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pair = thirtyFileReleases("program bytes");
        installRelease(app(), m_pair);
    }

    fs::path app() const { return m_tree / "app"; }
    fs::path work() const { return app() / kWork; }
    fs::path marker() const { return m_tree / "marker"; }
    // Leaves out the updater's own work folder and lock file, so the result can be compared with a
    // plain release state.
    FileMap installed() const { return readFiles(app(), {kWork, ".vimo-update.lock"}); }
    pid_t startHelper(const std::vector<std::string>& arguments)
    {
        return startProgram(kHelper, arguments, {{"VC_TEST_MARKER", marker().string()}});
    }

    TempTree m_tree;
    ReleasePair m_pair;
};

TEST_F(Helper, BadCommandLinesTouchNothing)
{
    StubApplication application;
    prepareUpdate(app(), kWork, m_pair, std::uint64_t(application.pid()));
    // The snapshot covers the whole tree, work folder included, so a stray "ready" or error report
    // would show as well.
    const FileMap before = readFiles(m_tree.root());
    // In order: no arguments, a missing folder, one argument too many, a missing process number, a
    // folder name that is not a valid work name, and an unknown mode.
    const std::vector<std::vector<std::string>> lines{
        {}, {"--apply"}, {"--apply", work().string(), "extra"}, {"--cleanup", work().string()},
        {"--cleanup", (app() / ".vimo-update-0").string(), "1"}, {"--install", work().string()},
    };
    for (const auto& line : lines)
        EXPECT_EQ(waitForExit(startHelper(line)), 2) << (line.empty() ? "" : line[0]) << " " << line.size();
    EXPECT_EQ(readFiles(m_tree.root()), before);
}

TEST_F(Helper, InstallsOnceTheProgramExitsThenRestartsAndCleansUp)
{
    StubApplication application;
    const std::vector<std::string> restart{"--data", (m_tree / "d").string(), "--fullscreen", "--core",
                                           (app() / "cores/x.so").string()};
    prepareUpdate(app(), kWork, m_pair, std::uint64_t(application.pid()), restart);
    fs::permissions(work(), fs::perms::owner_all);
    // The old report must survive the wait and be gone after success: the first comparison below
    // adds it to the old state, the second expects the new state without it.
    writeText(app() / ".vimo-update-error.txt", "stale report");
    const pid_t helper = startHelper({"--apply", work().string()});
    ASSERT_TRUE(waitForPath(work() / "ready", std::chrono::seconds(10)));
    EXPECT_EQ(readText(work() / "ready"), "ready\n");
    // Leaves time for a change made too early to show up before the comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(installed(), (installedOldState(m_pair) + FileMap{{".vimo-update-error.txt", "stale report"}}))
        << "nothing changes while the program runs";
    application.release();
    EXPECT_EQ(waitForExit(helper), 0);
    EXPECT_EQ(installed(), installedNewState(m_pair));
    EXPECT_FALSE(fs::exists(work()));
    // The restarted program is not the test's own child, so its marker is polled for. The file can
    // exist before its text is complete, hence the short sleep after it.
    ASSERT_TRUE(waitForPath(marker(), std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string expected = "new\n";
    for (const std::string& argument : restart)
        expected += argument + "\n";
    EXPECT_EQ(readText(marker()), expected);
}

TEST_F(Helper, CancelDuringTheWaitEndsAtOnce)
{
    StubApplication application;
    prepareUpdate(app(), kWork, m_pair, std::uint64_t(application.pid()));
    const pid_t helper = startHelper({"--apply", work().string()});
    ASSERT_TRUE(waitForPath(work() / "ready", std::chrono::seconds(10)));
    // Without this check the wait for the lock to be free could end at once and prove nothing.
    ASSERT_TRUE(vc::update::isUpdateLockHeldElsewhere(app()));
    writeText(work() / "cancel", "cancel\n");
    // The helper lets go of the lock as it takes the cancel; removing its
    // folder and ending come after, and take what the disk takes.
    const auto cancelled = std::chrono::steady_clock::now();
    // The result is not checked: a timeout shows up as about 5000 ms and fails the 250 ms limit
    // below.
    waitUntil([&] { return !vc::update::isUpdateLockHeldElsewhere(app()); }, std::chrono::seconds(5));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - cancelled);
    EXPECT_LT(took.count(), 250) << "about one 50 ms round";
    EXPECT_EQ(waitForExit(helper), 1);
    EXPECT_EQ(installed(), installedOldState(m_pair));
    EXPECT_FALSE(fs::exists(work()));
}

TEST_F(Helper, ProgramThatDoesNotExitCancelsTheUpdate)
{
    StubApplication application;
    prepareUpdate(app(), kWork, m_pair, std::uint64_t(application.pid()));
    // The stub is not released here, so the helper waits out its whole limit and the test is slow.
    EXPECT_EQ(waitForExit(startHelper({"--apply", work().string()})), 1);
    FileMap expected = installedOldState(m_pair);
    // After "ready" the report goes into the application folder; a plan refused before that is
    // reported in the work folder instead.
    expected[".vimo-update-error.txt"] =
        "Update cancelled: the application did not exit within 60 seconds. No files were changed.\n";
    EXPECT_EQ(installed(), expected);
}

TEST_F(Helper, UnreadablePlanIsReportedBeforeReady)
{
    StubApplication application;
    prepareUpdate(app(), kWork, m_pair, std::uint64_t(application.pid()));
    // The capital W is what spoils this plan, since layout names are matched by exact case.
    writeText(work() / "job.txt", "VIMO-UPDATE-1\nWindows\n1\n0\n0\n0\n");
    // A second name of the old file shows whether the report was written in
    // place, where the hand-off could read half of it, or renamed over it.
    writeText(work() / "prepare-error.txt", "stale");
    fs::create_hard_link(work() / "prepare-error.txt", work() / "old-report");
    EXPECT_EQ(waitForExit(startHelper({"--apply", work().string()})), 1);
    EXPECT_EQ(readText(work() / "prepare-error.txt"), "Invalid update installation plan.\n");
    EXPECT_EQ(readText(work() / "old-report"), "stale");
    EXPECT_FALSE(fs::exists(work() / "ready"));
    // The temporary file used for the rename must not stay behind.
    for (const fs::directory_entry& entry : fs::directory_iterator(work()))
        EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
}

TEST_F(Helper, CleanupWaitsForTheProcess)
{
    prepareUpdate(app(), kWork, m_pair, 1);
    {
        StubApplication running;
        EXPECT_EQ(waitForExit(startHelper({"--cleanup", work().string(), std::to_string(running.pid())})), 1);
        EXPECT_TRUE(fs::exists(work()));
    }
    // Linux process numbers stay far below this value, so no process can hold it and the cleanup
    // may go ahead.
    EXPECT_EQ(waitForExit(startHelper({"--cleanup", work().string(), "999999999"})), 0);
    EXPECT_FALSE(fs::exists(work()));
    // The successful cleanup removed the folder. It is rebuilt with a plan file so that the
    // process number is the one thing wrong, which gives 1 and not the 2 of a malformed command
    // line.
    fs::create_directories(work());
    writeText(work() / "job.txt", "x");
    EXPECT_EQ(waitForExit(startHelper({"--cleanup", work().string(), "no digits"})), 1);
}

} // namespace

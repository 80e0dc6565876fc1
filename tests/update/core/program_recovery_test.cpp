// The built program's own start: an installation killed halfway is undone
// before the window opens, the program starts again through the restored
// run.sh, and the failure box's report is left for the next start.
#include "helper_process.h"
#include "prepared_update.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const fs::path kHelper = UPDATE_HELPER;
const fs::path kProgram = BUILT_PROGRAM;
const std::string kWork = kTestWorkName;
const std::string kInterrupted = "Update failed: The installation was interrupted.\nThe previous version was retained.\n";

class ProgramRecovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pair = thirtyFileReleases(readText(kProgram));
        installRelease(app(), m_pair);
    }

    fs::path app() const { return m_tree / "app"; }
    fs::path marker() const { return m_tree / "marker"; }
    FileMap installed() const { return readFiles(app(), {".vimo-update.lock", "data"}); }

    int killHelperAt(int point)
    {
        StubApplication application;
        prepareUpdate(app(), kWork, m_pair, std::uint64_t(application.pid()), {"--smoke-test"});
        const pid_t helper = startProgram(kHelper, {"--apply", (app() / kWork).string()},
                                          {{"VC_TEST_MARKER", marker().string()},
                                           {"VC_UPDATE_CRASH_AT", std::to_string(point)}});
        if (!waitForPath(app() / kWork / "ready", std::chrono::seconds(10)))
            return -1;
        application.release();
        return waitForExit(helper);
    }

    TempTree m_tree;
    ReleasePair m_pair;
};

TEST_F(ProgramRecovery, KilledInstallationIsUndoneAtTheNextStart)
{
    // Point 20 lies well inside the installation: the program file itself
    // has been replaced by then.
    ASSERT_EQ(killHelperAt(20), -9);
    ASSERT_NE(readText(app() / "VimoCorvisio"), readText(kProgram)) << "the new program is in place";
    const int exit = runProgram(app() / "VimoCorvisio", {"--smoke-test", "--data", (m_tree / "data").string()},
                                {{"QT_QPA_PLATFORM", "offscreen"}, {"VC_TEST_MARKER", marker().string()}});
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(installed(), (installedOldState(m_pair) + FileMap{{".vimo-update-error.txt", kInterrupted}}));
    ASSERT_TRUE(waitForPath(marker(), std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(readText(marker()), "old\n--smoke-test\n--data\n" + (m_tree / "data").string() + "\n");
}

} // namespace

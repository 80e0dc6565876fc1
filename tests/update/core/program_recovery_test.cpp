// The built program's own start: an installation killed halfway is undone
// before the window opens, the program starts again through the restored
// run.sh, and the failure box's report is left for the next start.
#include "app/program_version.h"
#include "update/core/update_lock.h"

#include "helper_process.h"
#include "prepared_update.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

const fs::path kHelper = UPDATE_HELPER;
const fs::path kInstalledHelper = INSTALLED_HELPER;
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

    int killHelperAt(int point) const { return killHelperAt(app(), m_pair, point, marker()); }

    int killHelperAt(const fs::path& folder, const ReleasePair& pair, int point, const fs::path& marker) const
    {
        StubApplication application;
        prepareUpdate(folder, kWork, pair, std::uint64_t(application.pid()), {"--smoke-test"});
        const pid_t helper = startProgram(kHelper, {"--apply", (folder / kWork).string()},
                                          {{"VC_TEST_MARKER", marker.string()},
                                           {"VC_UPDATE_CRASH_AT", std::to_string(point)}});
        if (!waitForPath(folder / kWork / "ready", std::chrono::seconds(10)))
            return -1;
        application.release();
        return waitForExit(helper);
    }

    // The first kill point at which the new program is in place, found on
    // small releases with the same files: the program goes in late.
    int firstPointWithTheNewProgram() const
    {
        const ReleasePair small = thirtyFileReleases("program");
        int low = 1;
        int high = 400;
        while (low < high) {
            const int point = (low + high) / 2;
            const fs::path folder = m_tree / ("probe-" + std::to_string(point));
            installRelease(folder, small);
            killHelperAt(folder, small, point, m_tree / "probe-marker");
            const bool replaced = readText(folder / "VimoCorvisio") == small.newRelease.at("VimoCorvisio");
            std::error_code ignored;
            fs::remove_all(folder, ignored);
            (replaced ? high : low) = replaced ? point : point + 1;
        }
        return low;
    }

    TempTree m_tree;
    ReleasePair m_pair;
};

TEST_F(ProgramRecovery, KilledInstallationIsUndoneAtTheNextStart)
{
    // Killed just after the program file itself has been replaced.
    ASSERT_EQ(killHelperAt(firstPointWithTheNewProgram()), -9);
    ASSERT_TRUE(readText(app() / "VimoCorvisio") != readText(kProgram)) << "the new program is in place";
    const int exit = runProgram(app() / "VimoCorvisio", {"--smoke-test", "--data", (m_tree / "data").string()},
                                {{"QT_QPA_PLATFORM", "offscreen"}, {"VC_TEST_MARKER", marker().string()}});
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(installed(), (installedOldState(m_pair) + FileMap{{".vimo-update-error.txt", kInterrupted}}));
    ASSERT_TRUE(waitForPath(marker(), std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(readText(marker()), "old\n--smoke-test\n--data\n" + (m_tree / "data").string() + "\n");
}

// While an update holds the lock the program does not start, but its help
// and version text change no file: they are printed, also without a display,
// and the update's folder stays as it is.
TEST(ProgramUnderUpdateLock, AnswersHelpAndVersion)
{
    TempTree tree;
    const fs::path app = tree / "app";
    fs::create_directories(app / kWork / "package");
    std::error_code error;
    fs::create_hard_link(kProgram, app / "VimoCorvisio", error);
    if (error)
        fs::copy_file(kProgram, app / "VimoCorvisio");
    vc::update::UpdateLock lock;
    std::string lockError;
    ASSERT_TRUE(vc::update::acquireUpdateLock(lock, app, lockError)) << lockError;

    const std::string version = std::string("Vimo Corvisio ") + kProgramVersionText;
    const std::pair<const char*, std::string> cases[] = {
        {"--help", "--data <path>"}, {"-h", "--core <path>"}, {"--version", version}, {"-v", version}};
    for (const auto& [argument, printed] : cases) {
        SCOPED_TRACE(argument);
        const int exit = runProgramWithOutput(app / "VimoCorvisio", {argument},
                                              {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, tree / "output");
        EXPECT_EQ(exit, 0);
        const std::string output = readText(tree / "output");
        EXPECT_NE(output.find(printed), std::string::npos) << output;
    }
    EXPECT_TRUE(fs::exists(app / kWork / "package"));
}

// Whether the file holds the bytes, read in blocks: the program is large.
bool fileContains(const fs::path& path, const std::string& needle)
{
    std::ifstream in(path, std::ios::binary);
    std::string window;
    std::vector<char> block(1 << 20);
    while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0) {
        window.append(block.data(), std::size_t(in.gcount()));
        if (window.find(needle) != std::string::npos)
            return true;
        window.erase(0, window.size() - std::min(window.size(), needle.size() - 1));
    }
    return false;
}

// The programs as built for installation hold no test behaviour: no crash
// point and the helper's full exit wait, not the test copy's 2 s.
class InstalledPrograms : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pair = thirtyFileReleases("program");
        installRelease(app(), m_pair);
    }
    fs::path app() const { return m_tree / "app"; }
    fs::path marker() const { return m_tree / "marker"; }
    pid_t startInstalledHelper() const
    {
        return startProgram(kInstalledHelper, {"--apply", (app() / kWork).string()},
                            {{"VC_TEST_MARKER", marker().string()}, {"VC_UPDATE_CRASH_AT", "1"}});
    }

    TempTree m_tree;
    ReleasePair m_pair;
};

TEST_F(InstalledPrograms, CarryNoTestBehaviour)
{
    ASSERT_TRUE(fileContains(kHelper, "VC_UPDATE_CRASH_AT")) << "the test copy has it";
    for (const fs::path& program : {kInstalledHelper, kProgram})
        EXPECT_FALSE(fileContains(program, "VC_UPDATE_CRASH_AT")) << program;

    StubApplication application;
    prepareUpdate(app(), kWork, m_pair, std::uint64_t(application.pid()));
    const pid_t helper = startInstalledHelper();
    ASSERT_TRUE(waitForPath(app() / kWork / "ready", std::chrono::seconds(10)));
    EXPECT_EQ(waitForExit(helper, std::chrono::seconds(4)), -1000) << "still waiting for the program after 4 s";
    EXPECT_FALSE(fs::exists(app() / ".vimo-update-error.txt"));

    fs::remove(app() / kWork / "ready");
    const pid_t second = startInstalledHelper();
    ASSERT_TRUE(waitForPath(app() / kWork / "ready", std::chrono::seconds(10)));
    application.release();
    EXPECT_EQ(waitForExit(second), 0) << "not killed at the first crash point";
    EXPECT_EQ(readText(app() / "VimoCorvisio"), m_pair.newRelease.at("VimoCorvisio"));
}

} // namespace

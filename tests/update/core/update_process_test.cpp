/*
 * Checks process handling with real processes: whether a number belongs to a live process, whether
 * a program can be started so that it outlives its starter, and whether another copy of the
 * application runs from the same folder. Tests fork for short-lived children, or use RunningCopy
 * to keep the helper child asleep under a chosen path. Children that do not start another program
 * leave through _exit, so they do not run the rest of the tests.
 */
#include "update/core/update_process.h"

#include "temp_tree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <pwd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vc::update;

namespace {

const fs::path kChild = UPDATE_TEST_CHILD;

// Each part ends with a NUL, so "a\0\0b\0" gives "a", "" and "b"; empty arguments survive, and
// text after the last NUL is dropped.
std::vector<std::string> splitNul(const std::string& bytes)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = bytes.find('\0'); at != std::string::npos; at = bytes.find('\0', start)) {
        parts.push_back(bytes.substr(start, at - start));
        start = at + 1;
    }
    return parts;
}

bool waitForFile(const fs::path& path, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A copy of the sleeping child started from a folder; killed on destruction.
class RunningCopy {
public:
    explicit RunningCopy(const fs::path& image)
    {
        m_pid = fork();
        if (m_pid == 0) {
            execl(image.c_str(), image.c_str(), "sleep", "20000", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Until execl has run, the child still shows the test program as its image, so the search
        // by path would miss it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~RunningCopy()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            // Reaps the killed child, so it does not linger as a zombie.
            waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

TEST(UpdateProcess, AliveDeadAndZombie)
{
    EXPECT_TRUE(isProcessAlive(std::uint32_t(getpid())));
    EXPECT_FALSE(isProcessAlive(0));
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The child has ended but is not yet waited for, so its number is still taken and a plain
    // signal check would find it.
    EXPECT_FALSE(isProcessAlive(std::uint32_t(child))) << "a zombie counts as gone";
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(isProcessAlive(std::uint32_t(child)));
}

TEST(UpdateProcess, InitIsAliveForAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become nobody";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(3);
        // Process 1 belongs to root, so signalling it is denied; that denial must still count as
        // alive.
        _exit(isProcessAlive(1) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(UpdateProcess, LaunchedChildGetsArgumentsIntactAndOutlivesItsParent)
{
    TempTree tree;
    const fs::path marker = tree / "marker";
    const std::vector<std::string> arguments{"echo", marker.string(), "with spaces", "\"quoted\" text",
                                             "trailing\\", "", "last"};
    // The middle process ends right after the launch, so a marker that appears later comes from a
    // child without its parent.
    const pid_t parent = fork();
    if (parent == 0) {
        std::string error;
        _exit(launchDetachedProcess(kChild, arguments, tree.root(), error) ? 0 : 1);
    }
    int status = 0;
    waitpid(parent, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(waitForFile(marker, std::chrono::seconds(10))) << "the child outlives its parent";
    const std::vector<std::string> seen = splitNul(readText(marker));
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0], tree.root().string());
    EXPECT_NE(seen[1], std::to_string(getsid(0))) << "a session of its own";
    // The child's record starts with its working folder and session number, and the arguments
    // start with the mode and marker path. Skipping two on both sides leaves the five that must
    // match.
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 2, seen.end()),
              std::vector<std::string>(arguments.begin() + 2, arguments.end()));
}

TEST(UpdateProcess, MissingExecutableReportsErrno)
{
    TempTree tree;
    std::string error;
    EXPECT_FALSE(launchDetachedProcess(tree / "missing", {}, tree.root(), error));
    // Error 2 is ENOENT: the failed start reaches the caller with its cause.
    EXPECT_EQ(error, "Cannot launch application/helper (error 2).");
}

TEST(UpdateProcess, OtherInstanceOfTheSameFolderOnly)
{
    TempTree tree;
    fs::create_directories(tree / "app");
    fs::create_directories(tree / "elsewhere");
    fs::copy_file(kChild, tree / "app/VimoCorvisio");
    fs::copy_file(kChild, tree / "elsewhere/VimoCorvisio");
    EXPECT_FALSE(isOtherInstanceRunning(tree / "app", true, 0));
    {
        RunningCopy other(tree / "elsewhere/VimoCorvisio");
        EXPECT_FALSE(isOtherInstanceRunning(tree / "app", true, 0));
    }
    RunningCopy same(tree / "app/VimoCorvisio");
    EXPECT_TRUE(isOtherInstanceRunning(tree / "app", true, 0));
    // The last argument names a process to leave out, so a program can ask about copies other than
    // itself.
    EXPECT_FALSE(isOtherInstanceRunning(tree / "app", true, std::uint64_t(same.pid())));
    EXPECT_FALSE(isOtherInstanceRunning(tree / "app", false, 0)) << "the Windows image name differs";

    // Replaced by a rename over it while running: /proc shows " (deleted)".
    fs::copy_file(kChild, tree / "app/new");
    // Linux refuses to write to a program file while it runs, so the new copy is written beside it
    // and renamed over it.
    fs::rename(tree / "app/new", tree / "app/VimoCorvisio");
    EXPECT_TRUE(isOtherInstanceRunning(tree / "app", true, 0));
}

} // namespace

/*
 * Checks small platform services against the real system: the program's own path, the naming of
 * sibling modules, the monotonic clock, and the renaming of a file to a name that must be free.
 * The first three need no set-up. The commit test works in a temporary folder, and its steps build
 * on one another: a name filled by an early commit is later used as a taken one.
 */
#include "platform/executable_path.h"
#include "platform/file_commit.h"
#include "platform/module_loader.h"
#include "platform/monotonic_clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vc::platform {
namespace {

// Holds only while the test binary is called platform_tests.
TEST(ExecutablePath, NamesThisTestProgram)
{
    const std::filesystem::path path = executablePath();
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(path.filename(), "platform_tests");
    EXPECT_EQ(executableDirectory(), path.parent_path().string());
}

TEST(ModuleLoader, SiblingPathInsertsTagBeforeSuffix)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    // Only a dot in the last path component starts a suffix. In "/a.b/core" the dot belongs to the
    // folder, so the tag goes at the very end.
    const Case cases[] = {
        {"/a/cores/core.so", "/a/cores/core_linkpeer.so"},
        {"core.so", "core_linkpeer.so"},
        {"/a.b/core", "/a.b/core_linkpeer"},
        {"/a/vcstandin_libretro.so", "/a/vcstandin_libretro_linkpeer.so"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(siblingModulePath(c.path, "_linkpeer"), c.expected) << c.path;
}

TEST(MonotonicClock, NeverGoesBack)
{
    int64_t previous = monotonicNanoseconds();
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = monotonicNanoseconds();
        // Equal readings are allowed, since two calls may fall within one clock step.
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_GT(previous, 0);
}

} // namespace
} // namespace vc::platform

TEST(CommitWithoutReplacing, TakesOnlyAFreeName)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("vc-commit-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto write = [](const fs::path& path, const char* text) { std::ofstream(path) << text; };
    const auto read = [](const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string error;
    write(folder / "new", "new");
    EXPECT_EQ(vc::platform::commitWithoutReplacing(folder / "new", folder / "free", &error),
              vc::platform::CommitResult::Committed);
    EXPECT_EQ(read(folder / "free"), "new");
    EXPECT_FALSE(fs::exists(folder / "new"));

    write(folder / "new", "new");
    write(folder / "taken", "old");
    // A link to a missing target still occupies its name, though fs::exists, which follows links,
    // would report nothing there.
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    // "free" was filled by the first commit. "new" is the source in every round, so a refusal must
    // leave it in place for the next one.
    for (const char* name : {"taken", "dangling", "free"}) {
        EXPECT_EQ(vc::platform::commitWithoutReplacing(folder / "new", folder / name, &error),
                  vc::platform::CommitResult::DestinationExists)
            << name;
    }
    EXPECT_EQ(read(folder / "taken"), "old");
    EXPECT_TRUE(fs::is_symlink(folder / "dangling"));
    // A missing source is told apart from a taken name, although nothing is committed in either
    // case.
    EXPECT_EQ(vc::platform::commitWithoutReplacing(folder / "missing", folder / "other", &error),
              vc::platform::CommitResult::Failed);
    EXPECT_FALSE(error.empty());
    fs::remove_all(folder);
}

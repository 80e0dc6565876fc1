#include "platform/executable_path.h"
#include "platform/module_loader.h"
#include "platform/monotonic_clock.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vc::platform {
namespace {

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
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_GT(previous, 0);
}

} // namespace
} // namespace vc::platform

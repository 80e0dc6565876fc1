// The leak check at exit of a sanitized test program: it survives threads
// whose dynamic TLS lies where the runtime guesses an old glibc header (its
// tracer crashed there, failing tests that had passed), and a real leak still
// fails the program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ChildRun {
    int status = -1;
    std::string output;
};

ChildRun runChild(const std::string& argument)
{
    ChildRun run;
    const std::string command = std::string(LEAK_CHECK_CHILD " ") + argument + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, read);
    run.status = pclose(pipe);
    return run;
}

TEST(LeakCheck, SurvivesThreadsWithTlsOnTheGuessedHeaderOffset)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "needs the address sanitizer";
#endif
    const ChildRun run = runChild("clean");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_EQ(run.output.find("Tracer caught"), std::string::npos) << run.output;
    // Without blocks at that offset the case is not tried at all.
    EXPECT_EQ(run.output.find("on header offset: 0\n"), std::string::npos) << run.output;
}

TEST(LeakCheck, StillReportsALeakWithThoseThreads)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "needs the address sanitizer";
#endif
    const ChildRun run = runChild("leak");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_NE(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("detected memory leaks"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("4321 byte(s) leaked"), std::string::npos) << run.output;
}

} // namespace

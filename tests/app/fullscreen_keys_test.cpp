// The full-screen key check of the built program on a real X display.
#include "program_runner.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

TEST(ProgramFullScreenKeys, PassOnARealDisplayAfterAboutFourSeconds)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    QTemporaryDir data;
    const ProgramRun run = runProgram({QStringLiteral("--data"), data.path(), QStringLiteral("--smoke-test"),
                                          QStringLiteral("--fullscreen"), QStringLiteral("--smoke-fullscreen-keys")},
        builtProgram(), programEnvironment(false));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // An exit code of 0 alone would also fit a run that ended early. The bound lies a little under
    // four seconds to leave room for timing.
    EXPECT_GE(run.elapsedMs, 3900);
}

} // namespace

int main(int argc, char** argv)
{
    // This process opens no window of its own; the program it starts is what uses the display, so
    // a core application is enough.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

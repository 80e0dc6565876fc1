// The built program's performance check on a real X display, once on the
// OpenGL view and once with OpenGL contexts switched off (the raster view):
// the OpenGL view swaps on nearly every frame of the game, the menu bar is
// drawn beside it and no context warning is printed. The process CPU of
// both runs is printed for comparison, not judged.
#include "program_runner.h"
#include "support/root_capture.h"
#include "toy_games.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

constexpr double kLeastSwapShare = 0.95;
constexpr int kCaptureAtMs = 4000;

struct CheckRun {
    ProgramRun run;
    QImage screen;
    qlonglong coreFrames = 0;
    qlonglong swaps = 0;
    double cpuSeconds = 0;
};

double childrenCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The program's window lies at the top left of a display without a
// window manager; its menu bar is the strip at the top.
double menuBarGrey(const QImage& screen)
{
    double sum = 0;
    int count = 0;
    for (int y = 2; y < 16; ++y) {
        for (int x = 0; x < 300; ++x, ++count)
            sum += qGray(screen.pixel(x, y));
    }
    return sum / count;
}

CheckRun runCheck(const QString& game, const QString& dataPath, bool openGl)
{
    QProcessEnvironment environment = programEnvironment(false);
    if (!openGl)
        environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    CheckRun check;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(builtProgram(), {QStringLiteral("--data"), dataPath, QStringLiteral("--core"), standInCore(),
                                   QStringLiteral("--performance-check"), game});
    if (!process.waitForStarted())
        return check;
    QThread::msleep(kCaptureAtMs);
    check.screen = captureRootWindow();
    const double cpuWithCapture = childrenCpuSeconds();
    check.run.finished = process.waitForFinished(120000);
    check.run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    check.run.output = process.readAllStandardOutput();
    check.run.errors = process.readAllStandardError();
    // xwd was reaped before cpuWithCapture: what is added is the program's.
    check.cpuSeconds = childrenCpuSeconds() - cpuWithCapture;
    const QRegularExpression pattern(QStringLiteral(R"(PERF ms=\d+ core=(\d+) gui=\d+ swaps=(\d+))"));
    QRegularExpressionMatchIterator matches = pattern.globalMatch(QString::fromUtf8(check.run.output));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        check.coreFrames = match.captured(1).toLongLong();
        check.swaps = match.captured(2).toLongLong();
    }
    return check;
}

TEST(ProgramOpenGlView, SwapsOnNearlyEveryFrameWithTheMenuBarDrawn)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    QTemporaryDir data;
    const QString game = data.filePath(QStringLiteral("demo.md"));
    ASSERT_TRUE(writeDemoGame(game));

    const CheckRun gl = runCheck(game, data.filePath(QStringLiteral("gl")), true);
    ASSERT_TRUE(gl.run.finished);
    EXPECT_EQ(gl.run.exitCode, 0) << gl.run.errors.toStdString();
    EXPECT_GE(gl.coreFrames, 560) << gl.run.output.toStdString();
    EXPECT_GE(double(gl.swaps), kLeastSwapShare * double(gl.coreFrames)) << gl.run.output.toStdString();
    EXPECT_FALSE(gl.run.errors.contains("makeCurrent")) << gl.run.errors.toStdString();
    EXPECT_FALSE(gl.run.errors.contains("QRhiGles2")) << gl.run.errors.toStdString();
    ASSERT_FALSE(gl.screen.isNull()) << "xwd could not capture the screen";
    EXPECT_GT(menuBarGrey(gl.screen), 120.0);

    const CheckRun raster = runCheck(game, data.filePath(QStringLiteral("raster")), false);
    ASSERT_TRUE(raster.run.finished);
    EXPECT_EQ(raster.run.exitCode, 0) << raster.run.errors.toStdString();
    EXPECT_EQ(raster.swaps, 0) << "no OpenGL view without contexts";
    EXPECT_GE(raster.coreFrames, 560) << raster.run.output.toStdString();
    ASSERT_FALSE(raster.screen.isNull());
    EXPECT_GT(menuBarGrey(raster.screen), 120.0);

    std::printf("process CPU of the 10 s check: OpenGL %.2f s (%lld swaps of %lld frames), raster %.2f s\n",
                gl.cpuSeconds, gl.swaps, gl.coreFrames, raster.cpuSeconds);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

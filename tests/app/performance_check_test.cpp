// The performance check of the built program on a running game. It counts
// frames against the wall clock, so it runs with no other test beside it.
#include "program_runner.h"
#include "support/file_bytes.h"
#include "toy_games.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// In 10 s at 60 frames a second the session publishes 600 frames; start-up
// and the game's opening may take the first few tenths of a second.
constexpr qlonglong kLeastCoreFrames = 560;
constexpr double kLeastGuiShare = 0.95;

TEST(ProgramPerformanceCheck, RunsTheGameForTenSecondsWithEveryFrameReachingTheWindow)
{
    TestInstallation installation;
    ASSERT_TRUE(installation.isValid());
    const QString updateReport = installation.filePath(QStringLiteral(".vimo-update-error.txt"));
    ASSERT_TRUE(writeBytes(updateReport, "failed"));
    QTemporaryDir data;
    const QString game = data.filePath(QStringLiteral("demo.md"));
    ASSERT_TRUE(writeDemoGame(game));
    const ProgramRun run = runProgram({QStringLiteral("--data"), data.path(), QStringLiteral("--core"), standInCore(),
                                          QStringLiteral("--performance-check"), game},
        installation.program());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();

    // Ten lines a second apart, every counter growing or staying.
    const QRegularExpression pattern(QStringLiteral(R"(^PERF ms=(\d+) core=(\d+) gui=(\d+) swaps=(\d+)$)"));
    const QStringList lines = QString::fromUtf8(run.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 10) << run.output.toStdString();
    QList<qlonglong> values(4, 0);
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        for (int field = 0; field < 4; ++field) {
            const qlonglong value = match.captured(field + 1).toLongLong();
            EXPECT_GE(value, values[field]) << line.toStdString();
            values[field] = value;
        }
    }
    const qlonglong core = values[1];
    const qlonglong gui = values[2];
    EXPECT_GE(values[0], 9900) << lines.last().toStdString();
    EXPECT_GE(core, kLeastCoreFrames) << lines.last().toStdString();
    EXPECT_GE(double(gui), kLeastGuiShare * double(core)) << lines.last().toStdString();
    // The window's count is read after the core's, so it may lead by a frame or two.
    EXPECT_LE(gui, core + 2);
    // The performance check skips the update report as well.
    EXPECT_TRUE(QFile::exists(updateReport));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

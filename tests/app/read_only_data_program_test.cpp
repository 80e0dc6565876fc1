// The built program on a data folder that takes no writes, also for a
// superuser (run through tests/support/without-write-override): what it
// cannot keep is said on stderr, the settings once a run.
#include "program_runner.h"
#include "support/file_bytes.h"
#include "support/read_only_folder.h"
#include "toy_games.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

QString notKept(const QString& data)
{
    return QStringLiteral("Could not save the settings to %1/settings.ini: Permission denied. Changed settings apply "
                          "until the program ends.\n")
        .arg(data);
}

TEST(ReadOnlyDataProgram, SaysOnceAtStartThatTheSettingsAreNotKept)
{
    QTemporaryDir data;
    const ReadOnlyFolder locked(data.path());
    if (!locked.refusesWrites())
        GTEST_SKIP() << "a read-only folder takes writes here (a superuser outside without-write-override)";
    const ProgramRun run = runProgram({QStringLiteral("--data"), data.path(), QStringLiteral("--smoke-test")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QString errors = QString::fromUtf8(run.errors);
    EXPECT_EQ(errors.count(notKept(data.path())), 1) << run.errors.toStdString();
    EXPECT_EQ(errors.count(QStringLiteral("settings.ini")), 1) << run.errors.toStdString();
}

// The folder turns read-only while the game runs, after the game wrote its
// save RAM; then the program is told to end. The save RAM it could not write
// is said, and the settings it could not keep once (on stderr alone: nobody
// waits at a signal's close).
TEST(ReadOnlyDataProgram, SaysAtTheEndWhatItCouldNotKeep)
{
    QTemporaryDir games;
    const QString game = games.filePath(QStringLiteral("locked.md"));
    ASSERT_TRUE(writeSaveRamMarkingGame(game));
    const QString log = games.filePath(QStringLiteral("core.log"));
    QTemporaryDir data;
    QProcessEnvironment environment = programEnvironment();
    environment.insert(QStringLiteral("VCSTANDIN_LOG_FILE"), log);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(builtProgram(), {QStringLiteral("--data"), data.path(), QStringLiteral("--core"),
                                   standInCore(QStringLiteral("vcstandin-bram")), game});
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (lastLoggedFrame(log) < kSaveRamMarkerFrame + 2 && waited.elapsed() < 60000
           && process.state() == QProcess::Running)
        QThread::msleep(20);
    const bool marked = lastLoggedFrame(log) >= kSaveRamMarkerFrame + 2;
    std::optional<ReadOnlyFolder> locked;
    if (marked)
        locked.emplace(data.path());
    const bool refused = marked && locked->refusesWrites();
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    ASSERT_TRUE(marked) << errors.toStdString();
    if (!refused)
        GTEST_SKIP() << "a read-only folder takes writes here (a superuser outside without-write-override)";
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(errors.count(notKept(data.path())), 1) << errors.toStdString();
    EXPECT_EQ(errors.count(QStringLiteral("settings.ini")), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("%1/saves/locked.srm").arg(data.path()))) << errors.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        std::signal(number, SIG_DFL);
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The built program, run as a process: command line, exit codes, test modes.
#include "program_runner.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString kUpdateReport = QStringLiteral(".vimo-update-error.txt");

QString text(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

TEST(ProgramHelp, ListsTheOptionsInOrderWithEnglishTexts)
{
    const ProgramRun run = runProgram({QStringLiteral("--help")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    const QString help = text(run.output);
    EXPECT_TRUE(help.contains(QStringLiteral("Vimo Corvisio \u2014 Mega Drive, Sega CD and Master System")))
        << help.toStdString();

    const QStringList ordered {
        QStringLiteral("-h, --help"),
        QStringLiteral("-v, --version"),
        QStringLiteral("--performance-check      Measure window performance for 10 seconds"),
        QStringLiteral("--core <path>            Path to the Genesis Plus GX Libretro core"),
        QStringLiteral("--data <path>            Directory of settings and saves"),
        QStringLiteral("--smoke-test             Show window for 3 seconds"),
        QStringLiteral("--screenshot <path>      Capture the window in the second second of the check"),
        QStringLiteral("--fullscreen             Start full screen"),
        QStringLiteral("--osd-demo               Show sample screen messages during validation"),
        QStringLiteral("--smoke-fullscreen-keys  Press Esc, then Alt+Enter during the check"),
        QStringLiteral("rom                      Optional game path"),
    };
    qsizetype previous = -1;
    for (const QString& line : ordered) {
        const qsizetype position = help.indexOf(line);
        EXPECT_GT(position, previous) << line.toStdString() << "\n" << help.toStdString();
        previous = position;
    }
}

TEST(ProgramHelp, ShowsTheInstalledLanguageOfTheSystemLocale)
{
    TestInstallation installation;
    ASSERT_TRUE(installation.isValid());
    ASSERT_TRUE(QDir(installation.path()).mkdir(QStringLiteral("languages")));
    ASSERT_TRUE(writeFile(installation.filePath(QStringLiteral("languages/ru.json")), R"({
        "code": "ru", "name": "Русский",
        "translations": {
            "Vimo Corvisio — Mega Drive, Sega CD и Master System": "Vimo Corvisio — Mega Drive, Sega CD и Master System",
            "Начать в полноэкранном режиме": "Начать в полноэкранном режиме"
        }})"));

    QProcessEnvironment environment = programEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    const ProgramRun run = runProgram({QStringLiteral("--help")}, installation.program(), environment);
    ASSERT_TRUE(run.finished);
    const QString help = text(run.output);
    EXPECT_TRUE(help.contains(QStringLiteral("Vimo Corvisio \u2014 Mega Drive, Sega CD и Master System")))
        << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("Начать в полноэкранном режиме")));
    // Texts the Russian file leaves out fall back to English.
    EXPECT_TRUE(help.contains(QStringLiteral("Directory of settings and saves")));
}

TEST(ProgramVersion, PrintsNameAndVersion)
{
    const ProgramRun run = runProgram({QStringLiteral("--version")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(text(run.output).contains(QStringLiteral("Vimo Corvisio 0.51.0")));
}

TEST(ProgramOptions, ConflictsEndWithCodeTwoBeforeAnyWindow)
{
    struct Case {
        QStringList arguments;
        const char* message;
    };
    const Case cases[] = {
        {{QStringLiteral("--screenshot"), QStringLiteral("a.png")}, "--screenshot requires --smoke-test"},
        {{QStringLiteral("--smoke-test"), QStringLiteral("--smoke-fullscreen-keys")},
            "--smoke-fullscreen-keys requires --smoke-test --fullscreen"},
        {{QStringLiteral("--fullscreen"), QStringLiteral("--smoke-fullscreen-keys")},
            "--smoke-fullscreen-keys requires --smoke-test --fullscreen"},
    };
    for (const Case& c : cases) {
        QTemporaryDir data;
        const ProgramRun run = runProgram(QStringList {QStringLiteral("--data"), data.path()} + c.arguments);
        SCOPED_TRACE(c.message);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.errors.contains(c.message)) << run.errors.toStdString();
        // The main window writes "settings.ini"; without a window there is none.
        EXPECT_FALSE(QFile::exists(QDir(data.path()).filePath(QStringLiteral("settings.ini"))));
    }
}

TEST(ProgramSmokeTest, WithoutGameEndsWithZeroAfterThreeSecondsAndCreatesTheDataDirectory)
{
    QTemporaryDir work;
    // A relative --data is taken against the working directory.
    const ProgramRun run
        = runProgram({QStringLiteral("--data"), QStringLiteral("nested/data"), QStringLiteral("--smoke-test")},
            builtProgram(), programEnvironment(), work.path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_GE(run.elapsedMs, 3000);
    EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("nested/data/settings.ini"))));
}

TEST(ProgramSmokeTest, ScreenshotIntoANewFolderIsAPngOfTheGameView)
{
    QTemporaryDir data;
    const QString shot = data.filePath(QStringLiteral("new/folder/s.png"));
    const ProgramRun run = runProgram(
        {QStringLiteral("--data"), data.path(), QStringLiteral("--smoke-test"), QStringLiteral("--screenshot"), shot});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    QImageReader reader(shot);
    EXPECT_EQ(reader.format(), "png");
    // The window is 920 × 620; the game view is the window without its menu bar.
    const QSize size = reader.size();
    EXPECT_EQ(size.width(), 920);
    EXPECT_GT(size.height(), 500);
    EXPECT_LT(size.height(), 620);
}

TEST(ProgramSmokeTest, ScreenshotBelowARegularFileEndsWithFour)
{
    QTemporaryDir data;
    ASSERT_TRUE(writeFile(data.filePath(QStringLiteral("file")), "x"));
    const ProgramRun run = runProgram({QStringLiteral("--data"), data.path(), QStringLiteral("--smoke-test"),
        QStringLiteral("--screenshot"), data.filePath(QStringLiteral("file/s.png"))});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_TRUE(run.errors.contains("Could not save smoke-test screenshot")) << run.errors.toStdString();
}

TEST(ProgramSmokeTest, GameWithoutFramesEndsWithThree)
{
    QTemporaryDir data;
    // Only the first positional argument is opened; a missing game never shows a frame.
    const ProgramRun run = runProgram({QStringLiteral("--data"), data.path(), QStringLiteral("--smoke-test"),
        data.filePath(QStringLiteral("missing.md")), QStringLiteral("second.md")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 3) << run.errors.toStdString();
}

TEST(ProgramUpdateReport, IsLeftAloneInSmokeTestMode)
{
    TestInstallation installation;
    ASSERT_TRUE(installation.isValid());
    ASSERT_TRUE(writeFile(installation.filePath(kUpdateReport), "failed"));
    QTemporaryDir data;
    const ProgramRun run
        = runProgram({QStringLiteral("--data"), data.path(), QStringLiteral("--smoke-test")}, installation.program());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(QFile::exists(installation.filePath(kUpdateReport)));
}

TEST(ProgramUpdateReport, IsTakenRightAfterANormalStart)
{
    TestInstallation installation;
    ASSERT_TRUE(installation.isValid());
    ASSERT_TRUE(writeFile(installation.filePath(kUpdateReport), "failed"));
    QTemporaryDir data;
    QProcess process;
    process.setProcessEnvironment(programEnvironment());
    process.start(installation.program(), {QStringLiteral("--data"), data.path()});
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (QFile::exists(installation.filePath(kUpdateReport)) && clock.elapsed() < 60000
           && process.state() == QProcess::Running)
        QThread::msleep(50);
    EXPECT_EQ(process.state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(installation.filePath(kUpdateReport)));
    process.kill();
    process.waitForFinished();
}

TEST(ProgramPerformanceCheck, PrintsTenGrowingLinesAndEndsWithZero)
{
    TestInstallation installation;
    ASSERT_TRUE(installation.isValid());
    ASSERT_TRUE(writeFile(installation.filePath(kUpdateReport), "failed"));
    QTemporaryDir data;
    const ProgramRun run = runProgram(
        {QStringLiteral("--data"), data.path(), QStringLiteral("--performance-check")}, installation.program());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();

    const QRegularExpression pattern(QStringLiteral(R"(^PERF ms=(\d+) core=(\d+) gui=(\d+) swaps=(\d+)$)"));
    const QStringList lines = text(run.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 10) << run.output.toStdString();
    QList<qlonglong> previous(4, 0);
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        for (int field = 0; field < 4; ++field) {
            const qlonglong value = match.captured(field + 1).toLongLong();
            EXPECT_GE(value, previous[field]) << line.toStdString();
            previous[field] = value;
        }
    }
    // The performance check skips the update report as well.
    EXPECT_TRUE(QFile::exists(installation.filePath(kUpdateReport)));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

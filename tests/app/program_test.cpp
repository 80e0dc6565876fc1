// The built program, run as a process: command line, exit codes, test
// modes, what it tells on stderr and how it ends on a termination signal.
#include "app/program_version.h"
#include "program_runner.h"
#include "support/file_bytes.h"
#include "toy_games.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>

namespace {

// Starts the built program as a child process and judges it by its exit code, its two output
// streams and the files it leaves behind. Runs that end by themselves go through runProgram; where
// a test must act while the program is running, it drives a QProcess directly. Runs that open a
// window get a temporary --data directory, so settings and saves never mix between them, and tests
// that need files beside the program use a TestInstallation. The exit codes expected are 0 for
// success, 1 for a parse error, 2 for conflicting options or a session error, 3 for a game without
// frames and 4 for a screenshot that could not be saved.
const QString kUpdateReport = QStringLiteral(".vimo-update-error.txt");

QString text(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

bool writeFile(const QString& path, const QByteArray& contents)
{
    // WriteOnly truncates a file that is already there, and the folder has to exist. The local
    // QFile is flushed and closed on return, so the contents are on disk before the caller starts
    // the program.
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
    // Starting at -1 lets a match at offset 0 count. A line that is absent also gives -1, which is
    // never greater than previous, so one comparison catches both a missing line and a wrong
    // order.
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
    // The keys are the Russian texts themselves, and only two are listed, so the other options
    // have to take the fallback checked at the end.
    ASSERT_TRUE(writeFile(installation.filePath(QStringLiteral("languages/ru.json")), R"({
        "code": "ru", "name": "Русский",
        "translations": {
            "Vimo Corvisio — Mega Drive, Sega CD и Master System": "Vimo Corvisio — Mega Drive, Sega CD и Master System",
            "Начать в полноэкранном режиме": "Начать в полноэкранном режиме"
        }})"));

    QProcessEnvironment environment = programEnvironment();
    // LC_ALL outranks LANG and the single LC_ variables, so the locale of the machine that runs
    // the test does not decide the result.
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

// Built from kProgramVersionText, so a new version number needs no change in the tests that look
// for this line.
const QByteArray kVersionLine = QByteArrayLiteral("Vimo Corvisio ") + kProgramVersionText;

TEST(ProgramVersion, PrintsNameAndVersion)
{
    const ProgramRun run = runProgram({QStringLiteral("--version")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(kVersionLine)) << run.output.toStdString();
}

TEST(ProgramHelp, HelpAndVersionNeedNoDisplay)
{
    // The false argument already leaves out the offscreen platform; with the display variables
    // gone too, the environment names no screen at all. Exit code 0 then shows that these options
    // are answered without one.
    QProcessEnvironment environment = programEnvironment(false);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    struct Case {
        const char* argument;
        QByteArray printed;
    };
    const Case cases[] = {
        {"--help", "--core <path>"},
        {"-h", "--data <path>"},
        {"--version", kVersionLine},
        {"-v", kVersionLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const ProgramRun run = runProgram({QString::fromLatin1(c.argument)}, builtProgram(), environment);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_TRUE(run.output.contains(c.printed)) << run.output.toStdString();
    }
}

// An unknown option or a missing value ends with the parser's message, the
// hint to --help and code 1, with a display and without one.
TEST(ProgramOptions, ParseErrorsEndWithCodeOneAndTheHelpHint)
{
    struct Case {
        QStringList arguments;
        const char* message;
    };
    // The last case pairs a valid --help with an unknown option: the error has to win over the
    // help text.
    const Case cases[] = {
        {{QStringLiteral("--bogus")}, "Vimo Corvisio: Unknown option 'bogus'."},
        {{QStringLiteral("--core")}, "Vimo Corvisio: Missing value after '--core'."},
        {{QStringLiteral("--help"), QStringLiteral("--bogus")}, "Vimo Corvisio: Unknown option 'bogus'."},
    };
    // The hint uses the file name of the executable, VimoCorvisio, while the messages above begin
    // with the product name written as two words.
    const QByteArray hint = "Try '" + QFileInfo(builtProgram()).fileName().toUtf8() + " --help' for more information.";
    for (const bool display : {true, false}) {
        // With display true the run gets Qt's offscreen platform; with false no platform is set,
        // and the display variables are taken out below.
        QProcessEnvironment environment = programEnvironment(display);
        if (!display) {
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
                environment.remove(QString::fromLatin1(name));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE((c.arguments.join(u' ') + (display ? QStringLiteral(", offscreen") : QStringLiteral(", no display")))
                             .toStdString());
            const ProgramRun run = runProgram(c.arguments, builtProgram(), environment);
            ASSERT_TRUE(run.finished);
            EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
            EXPECT_TRUE(run.errors.contains(c.message)) << run.errors.toStdString();
            EXPECT_TRUE(run.errors.contains(hint)) << run.errors.toStdString();
            // Everything about a parse error belongs on stderr. Help text printed for the --help
            // --bogus case would show up here.
            EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
        }
    }
}

TEST(ProgramOptions, ConflictsEndWithCodeTwoBeforeAnyWindow)
{
    struct Case {
        QStringList arguments;
        const char* message;
    };
    // The second and third cases each leave out one of the two options that
    // --smoke-fullscreen-keys needs, so a check for only one of them would let a case through.
    const Case cases[] = {
        {{QStringLiteral("--screenshot"), QStringLiteral("a.png")}, "--screenshot requires --smoke-test"},
        {{QStringLiteral("--smoke-test"), QStringLiteral("--smoke-fullscreen-keys")},
            "--smoke-fullscreen-keys requires --smoke-test --fullscreen"},
        {{QStringLiteral("--fullscreen"), QStringLiteral("--smoke-fullscreen-keys")},
            "--smoke-fullscreen-keys requires --smoke-test --fullscreen"},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case, so a settings.ini left by one run cannot be blamed on
        // another.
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
    // The time includes starting and ending the process, so it serves as a lower bound only; a
    // slow machine may take much longer.
    EXPECT_GE(run.elapsedMs, 3000);
    EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("nested/data/settings.ini"))));
}

TEST(ProgramSmokeTest, ScreenshotIntoANewFolderIsAPngOfTheGameView)
{
    QTemporaryDir data;
    // Neither new nor folder exists yet, so the program has to create both levels before it can
    // save.
    const QString shot = data.filePath(QStringLiteral("new/folder/s.png"));
    const ProgramRun run = runProgram(
        {QStringLiteral("--data"), data.path(), QStringLiteral("--smoke-test"), QStringLiteral("--screenshot"), shot});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // A missing or unreadable file gives an empty format and an invalid size, so the checks below
    // fail without a separate test for existence.
    QImageReader reader(shot);
    EXPECT_EQ(reader.format(), "png");
    // The window is 920 × 620; the game view is the window without its menu bar.
    const QSize size = reader.size();
    EXPECT_EQ(size.width(), 920);
    // The height of the menu bar depends on style and font, so a range is checked: between 500 and
    // 620 the bar may take from 1 to 119 pixels.
    EXPECT_GT(size.height(), 500);
    EXPECT_LT(size.height(), 620);
}

TEST(ProgramSmokeTest, ScreenshotBelowARegularFileEndsWithFour)
{
    QTemporaryDir data;
    // A regular file stands where a folder would be needed. Unlike a folder without write
    // permission, this stops root as well, so the test gives the same result for every user.
    ASSERT_TRUE(writeFile(data.filePath(QStringLiteral("file")), "x"));
    const ProgramRun run = runProgram({QStringLiteral("--data"), data.path(), QStringLiteral("--smoke-test"),
        QStringLiteral("--screenshot"), data.filePath(QStringLiteral("file/s.png"))});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_TRUE(run.errors.contains("Could not save smoke-test screenshot")) << run.errors.toStdString();
}

// A stored preset whose shader includes a FIFO once kept every start waiting
// for a writer; the preset is refused and the run ends as usual.
TEST(ProgramSmokeTest, AStoredPresetThatIncludesAFifoIsRefusedWithoutWaiting)
{
    QTemporaryDir data;
    const QString fifo = data.filePath(QStringLiteral("pipe.glsl"));
    // The chain runs from settings.ini to p.glslp, then a.glsl, then pipe.glsl. Nothing opens the
    // pipe for writing, so a blocking open for reading at its end would not return.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(writeFile(data.filePath(QStringLiteral("a.glsl")), "#include \"pipe.glsl\"\n"));
    ASSERT_TRUE(writeFile(data.filePath(QStringLiteral("p.glslp")), "shaders = 1\nshader0 = a.glsl\n"));
    {
        // The inner block destroys this object, which writes settings.ini, before the program
        // starts and reads it.
        QSettings settings(data.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("view/shaderPreset"), data.filePath(QStringLiteral("p.glslp")));
    }
    // The timeout is set to 60 s, half the default, since a start that waits on the pipe would use
    // up all of it.
    const ProgramRun run
        = runProgram({QStringLiteral("--data"), data.path(), QStringLiteral("--smoke-test")}, builtProgram(),
                     programEnvironment(), QString(), 60000);
    ASSERT_TRUE(run.finished) << "the start waited for a writer";
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // A removed key and an empty value both read as an empty string, so either one counts as
    // refused.
    const QSettings settings(data.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("view/shaderPreset")).toString(), QString()) << "the preset was refused";
}

// The lines of stderr that hold text.
qsizetype linesHolding(const QByteArray& errors, const QString& text)
{
    // Lines are counted, not occurrences: a line that holds the text twice adds one. Splitting
    // before decoding is sound because a newline byte never lies inside a longer UTF-8 sequence.
    qsizetype count = 0;
    for (const QByteArray& line : errors.split('\n'))
        count += QString::fromUtf8(line).contains(text) ? 1 : 0;
    return count;
}

TEST(ProgramSmokeTest, GameWithoutFramesEndsWithThreeAndSaysTheFileIsMissing)
{
    QTemporaryDir data;
    // Only the first positional argument is opened; a missing game never shows a frame.
    const QString missing = data.filePath(QStringLiteral("missing.md"));
    const ProgramRun run = runProgram(
        {QStringLiteral("--data"), data.path(), QStringLiteral("--smoke-test"), missing, QStringLiteral("second.md")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 3) << run.errors.toStdString();
    // No box in the smoke test: the message is on stderr alone.
    EXPECT_EQ(linesHolding(run.errors, QStringLiteral("File not found: ") + missing), 1) << run.errors.toStdString();
}

// A session error fails the smoke test and is told on stderr as one line,
// in Russian or in the English of the built-in file.
TEST(ProgramSmokeTest, AGameTheCoreCannotTakeEndsWithTwoAndTellsWhy)
{
    QTemporaryDir data;
    // 511 bytes is one less than the smallest size the message names, so the lower bound is tried
    // at its edge.
    ASSERT_TRUE(writeBytes(data.filePath(QStringLiteral("toy.md")), QByteArray(511, '\0')));
    // The game is given as a bare file name, which is found because the last argument makes the
    // data directory the working directory.
    const ProgramRun run = runProgram({QStringLiteral("--smoke-test"), QStringLiteral("--data"), data.path(),
                                          QStringLiteral("--core"), standInCore(), QStringLiteral("toy.md")},
        builtProgram(), programEnvironment(), data.path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
    // The two counts are added because the language depends on the system locale. One line in
    // either language gives 1; the same error told twice, or in both languages, gives 2 and fails.
    const qsizetype lines = linesHolding(run.errors, QStringLiteral("Invalid ROM size (512 bytes to 128 MiB expected)."))
        + linesHolding(run.errors, QStringLiteral("Некорректный размер ROM (ожидается от 512 байт до 128 МиБ)."));
    EXPECT_EQ(lines, 1) << run.errors.toStdString();
}

// The tables are loaded twice with --data; the file is still told once, and
// the window leaves the user's choice as it was.
TEST(ProgramSmokeTest, AnUnusableLanguageFileIsToldOnceAndTheChoiceStays)
{
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkdir(QStringLiteral("languages")));
    const QString german = data.filePath(QStringLiteral("languages/de.json"));
    // The closing brace is left out, so the text is not valid JSON although the code in it can be
    // read by eye.
    ASSERT_TRUE(writeFile(german, "{\"code\": \"de\""));
    // This temporary object is destroyed at the end of the statement, which writes the choice to
    // disk before the program is started.
    QSettings(data.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("ui/language"), QStringLiteral("de"));
    const ProgramRun run = runProgram({QStringLiteral("--data"), data.path(), QStringLiteral("--smoke-test")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Only the fixed start of the message is compared; the parser's own reason follows the last
    // colon and is left open.
    EXPECT_EQ(linesHolding(run.errors, QStringLiteral("Language file %1 was not read: it is not JSON: ").arg(german)), 1)
        << run.errors.toStdString();
    // The file is read back after the run, so a window that fell back to another language and
    // stored it would fail here.
    EXPECT_EQ(QSettings(data.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
                  .value(QStringLiteral("ui/language")).toString(),
        QStringLiteral("de"));
}

TEST(ProgramUpdateReport, IsLeftAloneInSmokeTestMode)
{
    TestInstallation installation;
    ASSERT_TRUE(installation.isValid());
    // The report lies beside the program, not in the data directory, which is why the test needs
    // an installation folder of its own.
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
    // A normal start does not end by itself. runProgram would wait out its whole timeout and then
    // kill the program, so the process is driven directly here.
    QProcess process;
    process.setProcessEnvironment(programEnvironment());
    process.start(installation.program(), {QStringLiteral("--data"), data.path()});
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    // The loop ends when the report is gone, after 60 s, or when the program exits. The two checks
    // that follow tell these apart: the program must still be running and the report must be gone.
    while (QFile::exists(installation.filePath(kUpdateReport)) && clock.elapsed() < 60000
           && process.state() == QProcess::Running)
        QThread::msleep(50);
    EXPECT_EQ(process.state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(installation.filePath(kUpdateReport)));
    // The program is ended and waited for while both temporary folders still exist; destroying a
    // QProcess that is still running would kill it as well, but with a warning.
    process.kill();
    process.waitForFinished();
}

// The game writes its save RAM; half a second later (well before the two
// quiet seconds after which the session writes it on its own) the signal
// comes. The window closes as by its own Quit: no question, the save RAM
// and the settings written, the session stopped, exit status 0.
TEST(ProgramSignals, EndTheProgramAsItsQuitDoesWithTheSaveRamWritten)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        // A new data directory for each signal: a save left by the SIGTERM run could otherwise
        // satisfy the checks of the SIGINT run.
        QTemporaryDir data;
        const QString game = data.filePath(QStringLiteral("signal.md"));
        ASSERT_TRUE(writeSaveRamMarkingGame(game));
        const QString log = data.filePath(QStringLiteral("core.log"));
        QProcessEnvironment environment = programEnvironment();
        environment.insert(QStringLiteral("VCSTANDIN_LOG_FILE"), log);

        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(builtProgram(),
            {QStringLiteral("--data"), data.path(), QStringLiteral("--core"), standInCore(QStringLiteral("vcstandin-bram")),
                game});
        ASSERT_TRUE(process.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        // Waiting for two frames beyond the marker frame makes sure that the frame itself is over.
        // As long as the log names no frame, lastLoggedFrame returns -1 and the loop goes on.
        while (lastLoggedFrame(log) < kSaveRamMarkerFrame + 2 && waited.elapsed() < 60000
               && process.state() == QProcess::Running)
            QThread::msleep(20);
        ASSERT_GE(lastLoggedFrame(log), kSaveRamMarkerFrame + 2) << process.readAllStandardError().toStdString();
        QThread::msleep(500);

        // The system call is used because QProcess can send only SIGTERM, through terminate, and
        // SIGKILL, through kill.
        ASSERT_EQ(::kill(pid_t(process.processId()), signalNumber), 0);
        QElapsedTimer ending;
        ending.start();
        // The result is kept before any forced kill, so the check below reports what the signal
        // achieved and not what the kill did.
        const bool ended = process.waitForFinished(3000);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        EXPECT_TRUE(ended) << "still running 3 s after the signal";
        EXPECT_LE(ending.elapsed(), 3000);
        // The default action of these signals ends a process as killed, which Qt reports as
        // CrashExit. NormalExit therefore shows that the program handled the signal and left
        // through its own exit.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

        const QByteArray saved = fileBytes(data.filePath(QStringLiteral("saves/signal.srm")));
        // The save is named after the game, so signal.md gives signal.srm. The size is asserted
        // first because the next line indexes the array, which must not be empty.
        ASSERT_EQ(saved.size(), 8192);
        EXPECT_EQ(saved[0], kSaveRamMarker);
        const QSettings settings(data.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        // A stored geometry shows that the settings were written during the run, since the
        // directory started without a settings.ini.
        EXPECT_FALSE(settings.value(QStringLiteral("window/geometry")).toByteArray().isEmpty());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The programs started inherit ignored signals (a background job of a
    // shell ignores SIGINT); the signal tests need the default action.
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        std::signal(number, SIG_DFL);
    // The test process shows no window of its own, so the core application is enough and the tests
    // can run without a display.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The result is nonzero when a test fails, and it becomes the exit code that the caller sees.
    return RUN_ALL_TESTS();
}

#include "app/command_line.h"
#include "app/crypto_lifetime.h"
#include "app/language_file_report.h"
#include "app/library_paths.h"
#include "app/startup_steps.h"
#include "app/termination_signals.h"
#include "app/test_modes.h"
#include "app/text_lookup.h"
#include "app/update_failure_report.h"
#include "platform/executable_path.h"
#include "session/emulation_session.h"
#include "ui/main_window.h"
#include "update/core/startup_recovery.h"
#include "video/opengl_probe.h"
#include "video/shader_view.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void connectSessionSignals(
    EmulationSession& session, const CommandLine& commandLine, StartupTestState& state, QObject* guiContext)
{
    if (commandLine.performanceCheck()) {
        QObject::connect(
            &session, &EmulationSession::videoFrame, guiContext,
            [&state](const QImage&, double) { ++state.coreFrames; }, Qt::DirectConnection);
        QObject::connect(&session, &EmulationSession::videoFrameReady, guiContext, [&state] { ++state.guiFrames; });
    }
    QObject::connect(&session, &EmulationSession::errorOccurred, guiContext, [&state] { state.failed = true; });
    if (commandLine.smokeTest() && !commandLine.gamePath().isEmpty()) {
        QObject::connect(&session, &EmulationSession::videoFrame, guiContext, [&state](const QImage& image, double) {
            if (!state.frameSeen && !image.isNull())
                state.frameSeen = true;
        });
    }
}

void startPerformanceCheck(QApplication& application, MainWindow& window, StartupTestState& state)
{
    QTimer::singleShot(500, &application, [&window, &state, &application] {
        if (auto* view = window.findChild<ShaderView*>(QStringLiteral("gpuVideo")))
            QObject::connect(view, &ShaderView::frameSwapped, &application, [&state] { ++state.swaps; });
    });
    // Precise timers: the tenth line is due just before the check ends.
    auto* lineTimer = new QTimer(&application);
    lineTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(lineTimer, &QTimer::timeout, &application, [&state] {
        const QByteArray line = performanceLine(state);
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        std::fflush(stdout);
    });
    lineTimer->start(1000);
    QTimer::singleShot(10000, Qt::PreciseTimer, &application, [&application] { application.exit(0); });
}

// The work that runs once the window is shown, in the order of its start.
void startDeferredWork(
    QApplication& application, MainWindow& window, const CommandLine& commandLine, StartupTestState& state)
{
    const bool testMode = commandLine.smokeTest() || commandLine.performanceCheck();
    const QString gamePath = commandLine.gamePath();
    const QString screenshotPath = commandLine.screenshotPath();

    // In the test modes no box opens: the problems go to stderr alone.
    QTimer::singleShot(0, &window, [&window, testMode] { reportLanguageFileProblems(testMode ? nullptr : &window); });
    if (!testMode) {
        QTimer::singleShot(0, &window, [&window] { showUpdateFailureDialog(&window); });
        QTimer::singleShot(1500, &window, [&window] { window.checkForUpdates(false); });
    }
    if (commandLine.performanceCheck())
        startPerformanceCheck(application, window, state);
    if (commandLine.fullScreen())
        QTimer::singleShot(0, &window, [&window] { window.setFullScreen(true); });
    if (!gamePath.isEmpty())
        QTimer::singleShot(0, &window, [&window, gamePath] { window.openGame(gamePath, true); });
    if (commandLine.osdDemo())
        QTimer::singleShot(900, &window, [&window] { window.showOsdDemo(); });
    if (commandLine.smokeFullScreenKeys())
        scheduleFullScreenKeyCheck(window, state);
    if (commandLine.smokeTest() && !screenshotPath.isEmpty()) {
        QTimer::singleShot(2000, &window, [&window, &state, screenshotPath] {
            if (!saveSmokeTestScreenshot(window, screenshotPath))
                state.screenshotFailed = true;
        });
    }
    if (commandLine.smokeTest()) {
        const int duration = commandLine.smokeFullScreenKeys() ? 3900 : 3000;
        const bool gameGiven = !gamePath.isEmpty();
        QTimer::singleShot(duration, Qt::PreciseTimer, &application,
            [&application, &state, gameGiven] { application.exit(smokeTestResult(state, gameGiven)); });
    }
}

QStringList argumentList(int argc, char* argv[])
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    return arguments;
}

// Prints the help or the version text in the interface language and ends the
// process; no display is needed for that.
[[noreturn]] void answerWithoutWindow(int argc, char* argv[], const QString& dataDirectoryOption)
{
    QCoreApplication application(argc, argv);
    setApplicationIdentity();
    const QString programFolder = QCoreApplication::applicationDirPath();
    loadTranslations(programFolder, QDir(programFolder).filePath(QStringLiteral("data")));
    if (!dataDirectoryOption.isEmpty())
        loadTranslations(programFolder, dataDirectoryOption);
    reportLanguageFileProblems(nullptr);
    CommandLine commandLine;
    commandLine.process(application);
    std::exit(0);
}

} // namespace

int main(int argc, char* argv[])
{
    keepCryptoStateUntilProcessEnd();
    // The help and the version text change no file and need no window: they
    // are answered also while an update holds the lock.
    {
        CommandLine textQuestion;
        if (textQuestion.asksOnlyForText(argumentList(argc, argv)))
            answerWithoutWindow(argc, argv,
                textQuestion.dataDirectoryGiven() ? textQuestion.dataDirectory(QDir::currentPath()) : QString());
    }
    // An update installation cut short is undone before the program starts;
    // when files moved back, the restored run.sh starts the program again
    // and this process ends.
    // While an update holds the lock its files are changing: the program
    // does not start then.
    const vc::update::StartupRecovery recovery = vc::update::recoverUpdateAtStartup(
        vc::platform::executableDirectory(), std::vector<std::string>(argv + 1, argv + argc));
    if (recovery == vc::update::StartupRecovery::Restarted)
        return 0;
    if (recovery == vc::update::StartupRecovery::UpdateRunning) {
        QApplication application(argc, argv);
        const QString programFolder = QApplication::applicationDirPath();
        loadTranslations(programFolder, QDir(programFolder).filePath(QStringLiteral("data")));
        showUpdateRunningMessage();
        return 1;
    }
    setupLibraryPaths();
    QApplication application(argc, argv);
    // The OpenGL driver loads while the window is built and the game starts.
    vc::video::beginOpenGlProbe();
    selectTlsBackend();
    setApplicationIdentity();

    const QString programFolder = QApplication::applicationDirPath();
    loadTranslations(programFolder, QDir(programFolder).filePath(QStringLiteral("data")));

    CommandLine commandLine;
    commandLine.process(application);
    const QString corePath = commandLine.corePath(programFolder);
    const QString dataDirectory = commandLine.dataDirectory(programFolder);
    if (commandLine.dataDirectoryGiven())
        loadTranslations(programFolder, dataDirectory);
    if (!createDataDirectory(dataDirectory))
        return 2;
    const QString conflict = commandLine.optionConflict();
    if (!conflict.isEmpty()) {
        qCritical("%s", qPrintable(conflict));
        return 2;
    }

    // Installed before the emulation thread starts; a signal that comes
    // before the event loop runs waits in the pipe.
    TerminationSignals terminationSignals;
    if (!terminationSignals.isActive())
        qWarning("SIGTERM, SIGINT and SIGHUP keep their default action");

    StartupTestState state;
    EmulationSession session(corePath, dataDirectory);
    state.clock.start();
    connectSessionSignals(session, commandLine, state, &application);

    MainWindow window(&session, dataDirectory, commandLine.smokeTest());
    // A signal is not a person: the window closes as by its own Quit,
    // without questions, and the program ends with 0.
    QObject::connect(&terminationSignals, &TerminationSignals::received, &window, &MainWindow::closeWithoutQuestions);
    window.setFocusPauseAllowed(!commandLine.smokeTest() && !commandLine.performanceCheck());
    window.show();
    startDeferredWork(application, window, commandLine, state);

    const int result = application.exec();
    // The window goes first, then the session: both are destroyed in the
    // reverse order of their creation once the thread has stopped.
    session.stop();
    // What the session reported while it stopped (a save RAM write that
    // failed) still reaches stderr.
    window.stopPrompting();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    return result;
}

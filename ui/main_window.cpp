// Construction of the main window, the wiring of the session's reports and
// the frame and input paths into the session.
#include "ui/main_window.h"
#include "ui/update_controller.h"

#include "audio/audio_output.h"
#include "input/input_manager.h"
#include "netplay/netplay_controller.h"
#include "session/emulation_session.h"
#include "ui/key_release_hold.h"
#include "ui/pointer_motion.h"
#include "ui/session_port.h"
#include "ui/startup_settings.h"
#include "ui/user_prompts.h"
#include "video/game_view.h"

#include <QDir>
#include <QGuiApplication>
#include <QMenuBar>
#include <QTimer>

#include <cmath>

namespace {

const QString kWindowTitle = QStringLiteral("Vimo Corvisio");

// At most 125 ticks a second.
constexpr int kInputIntervalMs = 8;
// Long enough for the press of an auto-repeat pair to arrive after its release.
constexpr int kX11ReleaseHoldMs = 20;
// Intervals of the four timers made in createDebugTimers, from ten polls a second down to five.
constexpr int kInspectionIntervalMs = 100;
constexpr int kDebuggerIntervalMs = 100;
constexpr int kTraceIntervalMs = 200;
constexpr int kCoverageIntervalMs = 200;
constexpr int kSlotStripMs = 2000;

// qFuzzyCompare treats 0 as far from every other value; 1e-12 counts as
// equal to it.
bool sameCoordinate(double a, double b)
{
    // With an exact 0 on either side the test is absolute: 0 and 1e-13 are equal here, though
    // qFuzzyCompare would tell them apart.
    if (a == 0.0 || b == 0.0)
        return std::abs(a - b) <= 1e-12;
    // Away from zero the tolerance grows with the values, to about one part in 10^12.
    return qFuzzyCompare(a, b);
}

bool sameViewport(const QRectF& a, const QRectF& b)
{
    return sameCoordinate(a.x(), b.x()) && sameCoordinate(a.y(), b.y()) && sameCoordinate(a.width(), b.width())
        && sameCoordinate(a.height(), b.height());
}

} // namespace

// Here the window owns the port and the prompts, and the seams' borrowed pointers stay null. The
// session itself is passed on as a plain pointer.
MainWindow::MainWindow(EmulationSession* session, const QString& dataDirectory, bool smokeTest, QWidget* parent)
    : MainWindow(Seams {std::make_unique<SessionPort>(session), std::make_unique<UserPrompts>(), nullptr, nullptr},
                 dataDirectory, smokeTest, parent)
{
}

// Here both objects are borrowed: the window keeps their addresses, so the caller must keep them
// alive for as long as the window uses them.
MainWindow::MainWindow(SessionPort& session, UserPrompts& prompts, const QString& dataDirectory, bool smokeTest,
                       QWidget* parent)
    : MainWindow(Seams {nullptr, nullptr, &session, &prompts}, dataDirectory, smokeTest, parent)
{
}

// Both public constructors end here, each with one pair of seams filled. The session and prompts
// pointers are read from the owned members, so those must be declared ahead of them in the class.
// The order of the calls in the body matters as well, since later steps use objects and values
// that earlier ones set up.
MainWindow::MainWindow(Seams seams, const QString& dataDirectory, bool smokeTest, QWidget* parent)
    : QMainWindow(parent)
    , ownedSession(std::move(seams.ownedSession))
    , ownedPrompts(std::move(seams.ownedPrompts))
    , session(ownedSession ? ownedSession.get() : seams.session)
    , prompts(ownedPrompts ? ownedPrompts.get() : seams.prompts)
    , settings(QDir(dataDirectory).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
    , dataDirectory(dataDirectory)
    , smokeTest(smokeTest)
{
    channelGains.fill(100);
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(kWindowTitle);
    setMinimumSize(640, 440);
    resize(920, 620);
    setAcceptDrops(true);

    // The settings are read once, and the helpers below take their start values from this one
    // copy.
    const StartupSettings restored = readStartupSettings(settings);
    createGameView(restored);
    createAudioOutput(restored);
    createInputManager();
    netplayController = std::make_unique<NetplayController>(session->emulation(), dataDirectory, &settings, this);
    connectNetplay();
    updates = new UpdateController(settings, this, [this] { return closeForUpdate(); });
    // Needs the game view as well as the input manager, because it connects signals of both.
    connectInputManager();
    restoreSessionSettings(restored);
    // Must follow restoreSessionSettings, which fills the fast-forward and rewind members read
    // here.
    pushRewindSettings(restored);
    buildMenus();
    createDebugTimers();
    // The connection below reports only later changes of the keys, so the first refresh is made by
    // hand.
    refreshCommandShortcuts();
    connect(inputManager, &InputManager::commandKeysChanged, this, &MainWindow::refreshCommandShortcuts);
    // Goes through the entries of the menu bar, so the menus must have been built.
    connectMenuFocus();
    pushPortDeviceTypes();
    connectRecordingReports();
    session->setAchievementsEnabled(restored.achievementsEnabled, false);
    restorePresentation(restored);
    // Without a saved geometry the 920 by 620 size set above stays.
    if (!restored.windowGeometry.isEmpty())
        restoreGeometry(restored.windowGeometry);
    connectFramesAndAudio();
    connectGameReports();
    connectScriptReports();
    createPicoWindows();
    installKeyFilters();
    startInputTimer();
    // Told once the window is up, beside it.
    QTimer::singleShot(0, this, [this] { reportSettingsNotSaved(settingsSaves.checkAtStart(), false); });
}

// Both checks are replaced together, so a caller that wants to change one has to pass the other
// again.
void MainWindow::setDiscardChecks(std::function<bool()> tasProject, std::function<bool()> scriptEdits)
{
    tasDiscardCheck = std::move(tasProject);
    scriptDiscardCheck = std::move(scriptEdits);
}

void MainWindow::createGameView(const StartupSettings& restored)
{
    gameView = new GameView(this);
    // The window keeps its own copy of the switch beside the one given to the view; the two start
    // out equal.
    osdEnabled = restored.osd;
    gameView->setOsdEnabled(restored.osd);
    gameView->setRecordingCounterInTime(restored.recordingCounterInTime);
    gameView->setCursorIdleSeconds(restored.cursorIdleSeconds);
    gameView->setAcceptDrops(true);
    // The main window takes ownership of its central widget.
    setCentralWidget(gameView);
    connect(gameView, &GameView::openGameRequested, this, &MainWindow::openGameFromViewClick);
}

// Has to run before connectFramesAndAudio, which connects the session's sound signals to the
// object made here.
void MainWindow::createAudioOutput(const StartupSettings& restored)
{
    audioOutput = new AudioOutput(this);
    audioOutput->setLatencyProfile(restored.latencyProfile);
    audioOutput->setPreferredDevice(restored.outputDeviceId);
}

// The input manager keeps its own settings object on the same file.
void MainWindow::createInputManager()
{
    inputManager = new InputManager(settings.fileName(), this);
    // Releases that come out of the hold reach the input manager through this callback, as a key
    // that is no longer pressed.
    keyReleaseHold = new KeyReleaseHold([this](int key) { inputManager->handleKey(key, false); }, this);
    // Only X11 splits a held key's auto-repeat into a release and a press.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        keyReleaseHold->setHoldMs(kX11ReleaseHoldMs);
}

// Connects the input manager to the session and the view, then hands the session the controller
// state as it stands. Three of the connections are muted while applyingMovieHardware is set,
// because the manager is then taking over a movie's controllers and its reports must not be sent
// to the session as changes by the user.
void MainWindow::connectInputManager()
{
    connect(inputManager, &InputManager::maskChanged, this, &MainWindow::handleMaskChanged);
    connect(inputManager, &InputManager::settingsNotSaved, this,
            [this] { reportSettingsNotSaved(settingsSaves.writeFailed(), false); });
    connect(inputManager, &InputManager::connectionChanged, this, [this](int player, bool connected) {
        if (!applyingMovieHardware)
            session->setPortConnected(player, connected);
    });
    connect(inputManager, &InputManager::controllerTypeChanged, this, [this](int player, bool sixButton) {
        if (!applyingMovieHardware)
            session->setSixButton(player, sixButton);
    });
    connect(inputManager, &InputManager::adapterChanged, this, [this](int adapter) {
        if (!applyingMovieHardware)
            session->setControllerAdapter(adapter);
    });
    // Signals tell only of changes from now on, so the adapter, the connections and the pad types
    // already in force are pushed once here. The device types follow later, through
    // pushPortDeviceTypes.
    session->setControllerAdapter(inputManager->effectiveAdapter());
    for (int port = 0; port < InputManager::kPortCount; ++port) {
        session->setPortConnected(port, inputManager->isConnected(port));
        session->setSixButton(port, inputManager->sixButton(port));
    }
    connect(inputManager, &InputManager::configurationChanged, this, &MainWindow::pushPortDeviceTypes);
    connect(session->emulation(), &EmulationSession::jcartChanged, inputManager, &InputManager::setJcartEnabled);
    connect(inputManager, &InputManager::mouseMotion, this, &MainWindow::handlePointerMotion);
    connect(inputManager, &InputManager::paddleMoved, this,
            [this](int player, int position) { session->setAnalogAxis(player, position); });
    // After a reset, leftover fractions of earlier motion must not leak into the new one, so they
    // are cleared before the input generation moves on.
    connect(gameView, &GameView::analogPointerReset, this, [this] {
        resetPointerRemainders();
        session->bumpInputGeneration();
    });
    connect(inputManager, &InputManager::commandChanged, this,
            [this](int command, bool pressed) { handleCommand(command, pressed, false); });
    connectPointerInput();
}

// Copies the restored values into the window's members first and then pushes settings to the
// session, partly from those members. Values that the window does not keep go straight from
// `restored` to the session. The rewind and fast-forward members are only stored here;
// pushRewindSettings sends them.
void MainWindow::restoreSessionSettings(const StartupSettings& restored)
{
    recentFiles = restored.recentFiles;
    stateSlot = restored.stateSlot;
    fastForwardFactor = restored.fastForwardFactor;
    rewindEnabled = restored.rewindEnabled;
    rewindAccelerating = restored.rewindAccelerating;
    rewindFixedFactor = restored.rewindFixedFactor;
    pauseOnFocusLoss = restored.pauseOnFocusLoss;
    achievementAvailabilityNoticesHidden = restored.achievementAvailabilityNoticesHidden;
    achievementNotifications = restored.achievementNotifications;
    achievementSound = restored.achievementSound;
    smsFmEnabled = restored.smsFmEnabled;
    achievementPopupCorner = restored.achievementPopupCorner;
    region = restored.region;
    ntscFilter = restored.ntscFilter;
    gameGearLcd = restored.gameGearLcd;

    session->setRegion(region);
    session->setGameGearLcd(gameGearLcd);
    session->setMasterSystemFm(smsFmEnabled);
    session->setLowPassFilter(restored.lowPassFilter);
    session->setFirecoreDmcPcm(restored.firecoreDmcPcm);
    session->setYm2612Core(restored.ym2612Nuked);
    session->setAutoApplyPatches(restored.autoApplyPatches);
    session->setAutoFixChecksum(restored.autoFixChecksum);
    session->setFastCdLoading(restored.fastCdLoading);
    session->setPerGameCdBackup(restored.perGameCdBackup);
    session->setRemoveSpriteLimit(restored.removeSpriteLimit);
    session->setHardwareAttach(restored.segaCdMode, restored.mode32x);
    session->setCd32xRamCart(restored.cd32xRamCartMiB);

    connect(session->emulation(), &EmulationSession::emulationFpsChanged, gameView, &GameView::setEmulationFps);
    connect(session->emulation(), &EmulationSession::runTimerChanged, gameView, &GameView::setRunTime);
    connect(session->emulation(), &EmulationSession::tasReady, this, &MainWindow::pullTasViewState);
}

void MainWindow::pushRewindSettings(const StartupSettings& restored)
{
    // The session and the view at the end of this function get the same factor, so what is shown
    // agrees with what runs.
    session->setFastForwardFactor(fastForwardFactor);
    // The speed always starts at 100 percent; it is not taken from the settings.
    session->setSpeedPercent(100);
    session->setRewindEnabled(rewindEnabled);
    session->setRewindAudio(restored.rewindAudio);
    session->setRewindSpeed(rewindAccelerating, rewindFixedFactor);
    session->setRewindMemoryMiB(restored.rewindMemoryMiB);
    gameView->setFastForwardFactor(fastForwardFactor);
}

// The debug windows start and stop their timers; until they exist nothing
// is polled.
void MainWindow::createDebugTimers()
{
    // Makes a timer with its interval set but not running; the window is its parent and deletes
    // it.
    const auto createTimer = [this](int intervalMs) {
        auto* timer = new QTimer(this);
        timer->setInterval(intervalMs);
        return timer;
    };
    inspectionTimer = createTimer(kInspectionIntervalMs);
    debuggerTimer = createTimer(kDebuggerIntervalMs);
    connect(debuggerTimer, &QTimer::timeout, this, &MainWindow::pollDebugger);
    traceTimer = createTimer(kTraceIntervalMs);
    coverageTimer = createTimer(kCoverageIntervalMs);
    // Comes last, when all four timers exist.
    connectInspection();
}

void MainWindow::connectMenuFocus()
{
    // Covers the menus present at this moment; one added to the bar later would not be connected.
    for (QAction* action : menuBar()->actions()) {
        QMenu* menu = action->menu();
        // An entry of the bar that is a plain action has no menu to watch.
        if (!menu)
            continue;
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::handleMenuShown);
        // aboutToHide is sent while the menu is still showing. The zero timer puts the handler off
        // until control is back in the event loop, when the menu has closed and a neighbouring one
        // may have opened.
        connect(menu, &QMenu::aboutToHide, this,
                [this] { QTimer::singleShot(0, this, &MainWindow::handleMenuHidden); });
    }
}

// Runs once during construction and again after each configurationChanged. While a movie's
// controllers are being applied the session is not told, yet applyControllerConfiguration still
// runs so the window follows the new devices.
void MainWindow::pushPortDeviceTypes()
{
    if (!applyingMovieHardware) {
        for (int port = 0; port < InputManager::kPortCount; ++port)
            session->setPortDeviceType(port, inputManager->deviceType(port));
    }
    applyControllerConfiguration();
}

void MainWindow::connectRecordingReports()
{
    EmulationSession* source = session->emulation();
    connect(source, &EmulationSession::movieHardwareChanged, this, &MainWindow::handleMovieHardware);
    connect(source, &EmulationSession::movieStatusChanged, this,
            [this](int mode, const QString& path, qulonglong frame, qulonglong length, double fps) {
                // With a TAS project open the view gets mode 0 in place of the real one, while
                // handleMovieStatus below still receives the real mode.
                gameView->setMovieCounter(session->isTasProjectOpen() ? 0 : mode, frame, length, fps);
                handleMovieStatus(mode, path);
            });
    connect(source, &EmulationSession::movieFileOperationChanged, this,
            &MainWindow::handleMovieFileOperationChanged);
    // The signal's text argument is dropped, as the handler takes only the two flags.
    connect(source, &EmulationSession::videoRecordingChanged, this,
            [this](bool active, bool exporting, const QString&) { handleVideoRecordingChanged(active, exporting); });
    connect(source, &EmulationSession::videoExportProgress, this, &MainWindow::handleVideoExportProgress);
    connect(source, &EmulationSession::videoRecordingFinished, this, &MainWindow::handleVideoRecordingFinished);
    connect(source, &EmulationSession::achievementsHardcoreChanged, this, &MainWindow::handleHardcoreChanged);
}

void MainWindow::restorePresentation(const StartupSettings& restored)
{
    EmulationSession* source = session->emulation();
    connect(source, &EmulationSession::cheatsChanged, this, &MainWindow::handleCheatsChanged);
    connect(source, &EmulationSession::discStateChanged, this, &MainWindow::handleDiscState);
    // The shader preset, aspect mode and scaling concern only how the picture is shown, and the
    // latter two go to the view without passing through the session.
    restoreShaderPreset(restored);
    gameView->setAspectMode(restored.aspectMode);
    gameView->setIntegerScaling(restored.integerScaling);
}

void MainWindow::connectFramesAndAudio()
{
    EmulationSession* source = session->emulation();
    // With the view as context, the lambda runs in the view's thread even when the session emits
    // from another one, as widgets require.
    connect(source, &EmulationSession::videoFrameReady, gameView, [this] { deliverFrame(); });
    // Direct connections run in the thread that emits, without waiting for the event loop, so a
    // busy window does not hold up the sound. Samples and resets also keep the order in which they
    // were sent. The receiving functions must therefore cope with being called from that thread.
    connect(source, &EmulationSession::audioSamples, audioOutput, &AudioOutput::pushSamples, Qt::DirectConnection);
    connect(source, &EmulationSession::audioReset, audioOutput, &AudioOutput::reset, Qt::DirectConnection);
    // The way back is direct too: the session's slot runs in whichever thread the audio output
    // emits from.
    connect(audioOutput, &AudioOutput::clockFeedback, source, &EmulationSession::onAudioClockFeedback,
            Qt::DirectConnection);
}

void MainWindow::connectGameReports()
{
    EmulationSession* source = session->emulation();
    // The lambda leaves out the signal's number, which handleGameLoaded does not take.
    connect(source, &EmulationSession::gameLoaded, this,
            [this](const QString& path, double, const QString& contentName, ConsoleProfile profile) {
                handleGameLoaded(path, contentName, profile);
            });
    connect(source, &EmulationSession::gameClosed, this, &MainWindow::handleGameClosed);
    connect(source, &EmulationSession::pausedChanged, this, &MainWindow::handlePausedChanged);
    // The two pause signals have different receivers: pausedChanged goes to the window's handler,
    // while the view follows the effective pause.
    connect(source, &EmulationSession::effectivePauseChanged, gameView, &GameView::setPaused);
    connect(source, &EmulationSession::rewindingChanged, gameView, &GameView::setRewinding);
    connect(source, &EmulationSession::rewindProgress, gameView, &GameView::setRewindProgress);
    connect(source, &EmulationSession::stateSlotsChanged, this, &MainWindow::handleStateSlots);
    connect(source, &EmulationSession::errorOccurred, this, &MainWindow::handleError);
    connectNotices();
}

// Called near the end of construction, so the objects that the tick may use have been made by
// then.
void MainWindow::startInputTimer()
{
    inputTimer = new QTimer(this);
    inputTimer->setInterval(kInputIntervalMs);
    connect(inputTimer, &QTimer::timeout, this, &MainWindow::updateInputFocus);
    inputTimer->start();
}

// One signal hands over the newest frame; frames published meanwhile were
// replaced by it.
void MainWindow::deliverFrame()
{
    QImage frame;
    QImage spriteHint;
    double aspect = 4.0 / 3.0;
    QRectF viewport;
    ScriptOverlayPointer overlay;
    // Without a frame to fetch, the view keeps what it shows.
    if (!session->latestFrame(frame, aspect, &spriteHint, &viewport, &overlay))
        return;
    // Has to be read before presentFrame, which may change it; the comparison below needs the old
    // value.
    const QRectF before = gameView->inputViewport();
    gameView->presentFrame(std::move(frame), aspect, std::move(spriteHint), viewport, std::move(overlay));
    if (sameViewport(before, gameView->inputViewport()))
        return;
    // The aim points are set again from the stored positions when the picture's area has moved or
    // changed size, since the same spot in the window then falls on another part of the picture.
    // An unchanged area, the usual case from frame to frame, costs only the comparison.
    for (int player = 0; player < 3; ++player)
        setGunAimPoint(player, gunAim[player], gunAimOffscreen[player]);
}

void MainWindow::handleMaskChanged(uint player, uint mask)
{
    // The number comes from a signal and indexes padMasks, so one out of range is dropped first.
    if (player >= uint(InputManager::kPortCount))
        return;
    // Stored without the gun buttons, so the pad's own state stays known apart from them.
    padMasks[player] = mask;
    // Only the first three players have gun buttons to merge in. A pad mask of 0x1 with a gun mask
    // of 0x10 is sent as 0x11; from the fourth player on the pad mask goes out alone.
    session->setPadState(player, player < 3 ? mask | gunButtonMasks[player] : mask);
}

void MainWindow::handlePointerMotion(uint player, double dx, double dy)
{
    if (player > 2)
        return;
    const int kind = inputManager->deviceType(player);
    const bool picoPen = player == 0 && picoUsesMouse();
    // The pen skips the tests for connection and device type and exists only for player 0.
    // Otherwise motion counts only for a connected device of type 4 or 6.
    if (!picoPen && (!inputManager->isConnected(player) || (kind != 4 && kind != 6)))
        return;
    // Stops NaN and infinity before they can reach the stored remainder.
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    // Each player has a remainder of their own, handed in with the new motion. When no whole step
    // results in either direction, nothing is sent.
    const PointerStep step = takeWholePointerMotion(pointerRemainders[player], dx, dy);
    if (step.dx != 0 || step.dy != 0)
        session->addPointerMotion(player, step.dx, step.dy);
}

void MainWindow::resetPointerRemainders()
{
    // Sets the remainders of all players back to (0, 0).
    pointerRemainders.fill(QPointF());
}

void MainWindow::handleMovieHardware(const QByteArray& controllersJson)
{
    // Restoring the earlier value, rather than writing false, keeps the flag right if this call
    // happens inside another one.
    const bool previous = applyingMovieHardware;
    // Has to be set before applyMovieControllers, whose signals are handled during the call. Empty
    // data leaves the flag off, so changes made by that call reach the session again.
    applyingMovieHardware = !controllersJson.isEmpty();
    inputManager->applyMovieControllers(controllersJson);
    applyingMovieHardware = previous;
}

void MainWindow::handleStateSlots(int selected, uint occupied)
{
    // Stored on every report, even when the strip below is not shown.
    occupiedSlots = occupied;
    // The strip appears only when the report names the window's own current slot and a game is
    // loaded. The first test keeps a negative number from matching.
    if (selected >= 0 && selected == stateSlot && session->isGameLoaded())
        gameView->showSlotIndicator(stateSlot, occupiedSlots, kSlotStripMs);
}

// The picture as the active shader chain renders it.
QImage MainWindow::renderDisplayedFrame()
{
    return gameView->renderDisplayedFrame();
}


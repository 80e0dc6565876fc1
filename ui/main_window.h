#pragma once

#include "cheats/cheat_entry.h"
#include "media/rom_archive.h"
#include "session/console_profile.h"
#include "input/controls_page.h"
#include "scripting/script_annotations.h"
#include "ui/debug_project_io.h"
#include "ui/settings_save_check.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QPointF>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class AudioOutput;
class UpdateController;
class CheatSearchDialog;
class TasEditorDialog;
class KeyReleaseHold;
struct TasCommand;
class LuaScriptsDialog;
class ScriptPanelManager;
struct ScriptCommand;
struct ScriptUiEvent;
class CpuDebuggerDialog;
class CoverageDialog;
class DebugAudioDialog;
class DebugGraphicsDialog;
class DebugMemoryDialog;
class DebugWatchDialog;
class TraceDialog;
struct DebugCoverageCommand;
struct DebugInspectionSnapshot;
struct DebugMemoryWrite;
struct DebugTraceCommand;
struct DebuggerCommand;
class AchievementNetwork;
struct AchievementNotice;
struct AchievementsState;
class EmulationSession;
class GameView;
class InputManager;
class QAction;
class QActionGroup;
class QKeyEvent;
class QMenu;
class QMimeData;
class QProgressDialog;
class QScrollArea;
class QTimer;
class RewindSettingsPage;
class SessionPort;
class SettingsDialog;
class UserPrompts;
struct DebugWatchEntry;
struct StartupSettings;

// The application shell: owns "settings.ini" of the data directory, creates
// the game view, the audio output and the input manager, restores the
// settings the session needs before the first game, builds the menus and
// connects the session's reports to all of them. Every call on the session
// goes through a SessionPort and every question to the user through
// UserPrompts. Every key of the application passes its event filter first.
// GUI thread only.
class PicoWindows;

class NetplayController;

class MainWindow : public QMainWindow, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // With smokeTest set the window shows no message boxes and no archive
    // chooser, so that an unattended run is never held up.
    MainWindow(EmulationSession* session, const QString& dataDirectory, bool smokeTest, QWidget* parent = nullptr);
    // The window reaches the session and the user only through the given
    // port and prompts, which outlive it.
    MainWindow(SessionPort& session, UserPrompts& prompts, const QString& dataDirectory, bool smokeTest,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The windows that hold unsaved work (the TAS editor, the scripts
    // window) hand in their questions: each returns true when its work may
    // be dropped. The TAS question is asked before another game opens or
    // the game closes, both before the program closes.
    void setDiscardChecks(std::function<bool()> tasProject, std::function<bool()> scriptEdits);

    // Closes the window by its normal path without asking about unsaved
    // work, for a request that comes from no person (a termination
    // signal); open modal dialogs are rejected first.
    void closeWithoutQuestions();
    // False keeps the game running while the window is not active, for
    // unattended runs.
    void setFocusPauseAllowed(bool allowed);
    // No more message boxes, for reports that come after the event loop has
    // ended; an accepted close does the same.
    void stopPrompting();

    void setFullScreen(bool on);
    // interactive false is the start-up check, which "updates/checkOnStartup"
    // can switch off; interactive shows the update dialog with focus.
    void checkForUpdates(bool interactive);
    UpdateController* updateController() const { return updates; }
    void openGame(const QString& path, bool allowPatches);
    void showOpenGameDialog();
    // The emulator settings dialog on page (0..9; negative: the page shown
    // last). Does nothing while a video export runs.
    void showSettingsDialog(int page);
    // Sample on-screen messages: pause, fast-forward and the slot strip.
    void showOsdDemo();
    // In full screen only: shows or hides the menu bar.
    void toggleMenuBarInFullScreen();
    bool isMenuBarVisible() const;
    // The achievements state the session published last (empty before).
    AchievementsState achievementsState() const;

    void selectStateSlot(int slot);
    int effectiveSpeedPercent() const;
    void setSpeedPercent(int value);
    void saveStateToFile();
    void loadStateFromFile();
    void saveScreenshot();
    // path empty with ntscMode 0: no shader; path empty with 2..4: that NTSC
    // mode. False (with a warning box outside the smoke test) when the game
    // view refuses it; the settings then stay as they were.
    bool applyShaderPreset(const QString& path, int ntscMode);
    // The menu entry of hotkey command 16..35; null for commands without one.
    QAction* commandAction(int command) const;
    // Hotkey command 16..35 pressed or released on a key or a gamepad.
    void handleCommand(int command, bool pressed, bool fromKeyboard);
    // The command a key event selects, or -1.
    int commandForKey(int combination, int key, Qt::KeyboardModifiers modifiers) const;
    void setVolume(int value);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void volumeChanged(int volume);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Seams {
        std::unique_ptr<SessionPort> ownedSession;
        std::unique_ptr<UserPrompts> ownedPrompts;
        SessionPort* session = nullptr;
        UserPrompts* prompts = nullptr;
    };

    MainWindow(Seams seams, const QString& dataDirectory, bool smokeTest, QWidget* parent);

    // Construction.
    void createGameView(const StartupSettings& restored);
    void createAudioOutput(const StartupSettings& restored);
    void createInputManager();
    void connectInputManager();
    void restoreSessionSettings(const StartupSettings& restored);
    void pushRewindSettings(const StartupSettings& restored);
    void createDebugTimers();
    void connectMenuFocus();
    void pushPortDeviceTypes();
    void connectRecordingReports();
    void restorePresentation(const StartupSettings& restored);
    void connectFramesAndAudio();
    void connectGameReports();
    void connectNetplay();
    void showNetplayNotice(const QString& text);
    void showNetplaySessionEnded(const QString& message);
    void handleNetplayActiveChanged();
    void startInputTimer();
    void installKeyFilters();

    // Menus.
    void buildMenus();
    void buildFileMenu(QMenu* menu);
    void buildMovieMenu(QMenu* fileMenu);
    void buildVideoMenu(QMenu* fileMenu);
    void buildDiscMenu(QMenu* fileMenu);
    void buildEmulationMenu(QMenu* menu);
    void buildSettingsMenu(QMenu* menu);
    void buildRegionMenu(QMenu* emulationMenu);
    void buildSpeedMenu(QMenu* emulationMenu);
    void buildSlotMenu(QMenu* emulationMenu);
    void buildViewMenu(QMenu* menu);
    void buildCheatsMenu(QMenu* menu);
    void buildAspectMenu(QMenu* menu);
    void buildShaderMenu(QMenu* viewMenu);
    void connectShaderMenu(QMenu* menu);
    QAction* gameGearLcdAction() const;
    void syncShaderMenu();
    void setGameGearLcd(bool on);
    void loadShaderPresetFile();
    void showShaderParameters();
    void handleShaderFailed(const QString& message);
    void restoreShaderPreset(const StartupSettings& restored);
    void buildOverlayEntries(QMenu* menu);
    void buildRunTimerMenu(QMenu* menu);
    void buildSoundMenu(QMenu* menu);
    void addVolumeSlider(QMenu* menu);
    void applyFpsRule();
    void buildPicoMenu(QMenu* viewMenu);
    void applyInputDisplayRule();
    QMenu* buildNetplayMenu();
    void followNetplayStartEntries(bool active);
    void startNetplayDialog(void (NetplayController::*openDialog)());
    void addDebugToolEntries(QMenu* cheatsMenu);
    void buildHelpMenu();
    void showAboutDialog();
    // The debug menu and the CPU debugger window.
    QMenu* buildDebugMenu();
    QString debuggerUnavailableReason() const;
    void refreshDebugTools();
    void updateDebugMenuVisibility();
    void updateDebuggerAvailability();
    // The debugger, trace and coverage entries, then the menu's visibility.
    void updateDebugToolAvailability();
    CpuDebuggerDialog* ensureCpuDebuggerDialog();
    void showCpuDebugger();
    void handleDebuggerCommand(const DebuggerCommand& command);
    void pollDebugger();
    void deliverDebuggerView();
    QAction* addGameAction(QMenu* menu, const QString& text);
    void enableGameActions();
    void refreshCommandShortcuts();

    // The settings dialog.
    struct SettingsPages;
    void buildSettingsPages(SettingsDialog& dialog, SettingsPages& pages);
    ControlsPage* createSettingsControlsPage(SettingsDialog& dialog, QScrollArea* viewport);
    bool acceptSettingsDialog(SettingsDialog& dialog, class FoldersSettingsPage& folders);
    void applySettingsPages(const SettingsPages& pages);
    void applyRewindSettings(const RewindSettingsPage& page);

    // Settings appliers.
    void setMasterSystemFm(bool on);
    void saveVolumeSetting();
    // Writes the settings out; a failure is told once a run, on stderr and
    // in a warning box (a modal one at the close, which would take an open
    // box away with the window).
    void saveSettings(bool closing = false);
    void reportSettingsNotSaved(const QString& text, bool closing);

    // Frames and input.
    void deliverFrame();

    // Controller configuration and light-gun aim.
    struct PortPointerChoice;
    void connectPointerInput();
    void applyControllerConfiguration();
    std::array<PortPointerChoice, 3> onlinePointerChoices(bool megaDrive);
    void resetGunPorts();
    void resetPointerState();
    void setGunAimPoint(int player, const QPointF& point, bool offscreen);
    void handleGunButtons(uint player, uint qtButtons);
    void handleStickAim(uint player, double dx, double dy);
    void handleMaskChanged(uint player, uint mask);
    void handlePointerMotion(uint player, double dx, double dy);
    void resetPointerRemainders();
    void handleMovieHardware(const QByteArray& controllersJson);
    void handleStateSlots(int selected, uint occupied);
    QImage renderDisplayedFrame();

    // Opening and closing games.
    void openGameFromViewClick();
    std::optional<ArchiveRomEntry> chooseArchiveEntry(const QList<ArchiveRomEntry>& entries);
    void abandonOpen(const QString& message);
    void reportRefusedPost();
    void closeCurrentGame();
    bool confirmDiscardTasProject() const;
    QString firstSupportedDrop(const QMimeData* mime) const;

    // The Pico windows.
    void createPicoWindows();
    void handlePicoChanged(const QByteArray& romHash, uint profile);
    void hidePicoWindows();
    void releaseCommandsForPicoKeyboard();
    bool picoUsesMouse() const;
    // A Pico game runs and one of its windows is active.
    bool picoWindowActive() const;

    // Reactions to the session.
    void setLoading(bool loading, const QString& label);
    void handleGameLoaded(const QString& path, const QString& contentName, ConsoleProfile profile);
    void handleGameClosed();
    void handleError(const QString& text);
    // Video recording and export (main_window_video.cpp).
    bool videoOperationActive() const;
    bool movieExportAllowed() const;
    QString chooseVideoPath(bool forExport);
    void startVideoRecording();
    void exportMovieToVideo();
    void refuseVideoStart();
    void closeExportProgressDialog();
    void stopVideoRecording();
    void handleVideoExportProgress(qulonglong done, qulonglong total);
    void handleVideoRecordingChanged(bool active, bool exporting);
    void handleVideoRecordingFinished(const QString& path, const QString& error);
    void handleMovieStatus(int mode, const QString& path);
    // Movie commands of the "Ввод" menu: each marks the command pending
    // until the session reports the mode it asks for.
    void startMovieRecordingFromMenu(bool branch);
    void openMovieFromMenu(bool play);
    void finishMovieFromMenu(bool keepPlaying);
    void postMovieCommand(int expectedMode, const std::function<bool()>& post);
    // An absolute ".vcm" path that does not exist yet, empty when the user
    // cancelled or the name was refused.
    QString chooseMovieRecordPath(bool branch);
    void updateMovieActions(bool ready, bool idle, bool free, bool tasOpen);
    void handleMovieFileOperationChanged();
    void handleHardcoreChanged(bool enabled);
    void handleDiscState(const QStringList& paths, int index, bool ejected, bool megaLd);
    void handlePausedChanged(bool paused);
    void rebuildRecentMenu();
    void rebuildDiscMenu();
    void showChangeDiscDialog();
    void chooseDisc(int index);
    void updateDiscActions();
    void showWarning(const QString& title, const QString& text);
    // A line on stderr and, unless in the smoke test or after
    // stopPrompting, a warning box (as showWarning shows it).
    void reportError(const QString& text);
    void focusGameView();

    // Cheats and the RAM search.
    void handleCheatsChanged(const CheatList& cheats, int platform, bool supported, const QString& detail);
    bool cheatsUsable() const;
    void updateCheatActions();
    void showCheats();
    void showCheatSearch();
    // The TAS editor: created on first use, fed the session's view states.
    void showTasEditor();
    void forwardTasCommand(const TasCommand& command);
    void showTasClosedPause();
    void pullTasViewState();
    // The scripts window and the panel windows (main_window_scripts.cpp).
    void connectScriptReports();
    void showLuaScripts();
    bool scriptingAllowed() const;
    // What stands in the way of scripts, for the scripts window's notice.
    QString scriptingUnavailableReason() const;
    void forwardScriptCommand(const ScriptCommand& command);
    void pullScripts();
    void pullScriptUi();
    void forwardScriptUiEvent(const ScriptUiEvent& event);
    void pullScriptAnnotations();
    bool ownsScriptWidget(const QWidget* widget) const;
    bool blockingPopupShown() const;
    void saveSearchCheat(const CheatEntry& entry);
    void addSearchWatch(const DebugWatchEntry& entry);

    // The memory watch window and the inspection requests made for it
    // (main_window_watch.cpp).
    void connectInspection();
    DebugWatchDialog* ensureWatchDialog();
    void showWatchDialog();
    void openWatchInMemory(uint instance, uint domain, uint offset);
    // A game load, Hardcore or a video export.
    void scheduleDebugRefresh();
    void refreshInspection();
    void withdrawInspectionRequest();
    void deliverInspection();
    bool ownsWatchWidget(const QWidget* widget) const;
    void deliverInspectionToAll(const DebugInspectionSnapshot& snapshot);

    // The memory window and its writes (main_window_memory.cpp).
    DebugMemoryDialog* ensureDebugMemoryDialog();
    void postMemoryWrite(const DebugMemoryWrite& write);
    void finishMemoryWrite(const QString& error);
    void clearLayerWindows();
    DebugMemoryDialog* debugMemoryDialog = nullptr;
    QAction* debugMemoryAction = nullptr;

    // The graphics and audio windows, layer masks, gains and backdrop
    // (main_window_layers.cpp).
    void showGraphicsWindow();
    void showAudioWindow();
    void applyDebugControls(uint videoAvailable, qulonglong audioAvailable, bool firecore);
    void applyGraphicsMask(uint disabled);
    void applyAudioMask(qulonglong disabled);
    void applyBackdrop(uint rgb);
    void applyChannelGain(uint channel, uint percent);
    void sendDebugMasks();
    void updateLayerWindows();
    DebugGraphicsDialog* debugGraphicsDialog = nullptr;
    DebugAudioDialog* debugAudioDialog = nullptr;
    QAction* debugGraphicsAction = nullptr;
    QAction* debugAudioAction = nullptr;
    quint32 videoLayersAvailable = 0;
    quint32 videoLayersDisabled = 0;
    quint64 audioChannelsAvailable = 0;
    quint64 audioChannelsDisabled = 0;
    bool firecoreHardware = false;
    quint32 backdropColour = 0xFF00FF; // 0xRRGGBB

    // The trace and coverage windows (main_window_trace.cpp).
    bool debugToolsBlocked() const;
    // Empty when usable, else why not: blockedText under Hardcore, netplay
    // or a video export.
    QString debugToolUnavailableReason(const QString& blockedText) const;
    QString traceUnavailableReason() const;
    QString coverageUnavailableReason() const;
    void showTraceWindow();
    void showCoverageWindow();
    void handleTraceCommand(const DebugTraceCommand& command);
    void handleCoverageCommand(const DebugCoverageCommand& command);
    void showTraceAddress(uint cpu, uint address);
    void showCoverageInMemory(uint instance, uint domain, uint offset);
    void pollTrace();
    void pollCoverage();
    void updateTraceAvailability();
    void updateCoverageAvailability();
    void deliverTrace();
    void deliverCoverage();
    bool ownsInspectorWidget(const QWidget* widget) const;
    void stopDebugWork();
    TraceDialog* traceDialog = nullptr;
    CoverageDialog* coverageDialog = nullptr;
    QAction* traceAction = nullptr;
    QAction* coverageAction = nullptr;
    quint64 traceStopEvent = 0;
    bool traceHasData = false;
    bool coverageHasData = false;
    DebugWatchDialog* debugWatchDialog = nullptr;
    QAction* debugWatchAction = nullptr;
    // Stamped on every request; a snapshot answering another is stale.
    quint64 inspectionGeneration = 0;
    bool refreshQueued = false;
    bool inspectionRequested = false;

    // Update routines: each sets the entries it owns from the current state.
    void updateRecordingUi();
    void updateVideoUi();
    void updateSpeedMenu();
    void updateInputFocus();
    void updateFrameStepActions();
    QString windowTitleText() const;

    // Keyboard routing.
    bool isOwnReceiver(QObject* watched) const;
    bool filterWindowEvent(QObject* watched, QEvent* event);
    void decorateSecondaryWindow(QWidget* widget);
    bool routeKey(QKeyEvent* event);
    void releaseHeldCommandKeys(QKeyEvent* event, int combination);
    bool routeVolumeKey(QKeyEvent* event, int physicalKey, Qt::KeyboardModifiers modifiers, bool& viaCommands);
    bool routeCommandKey(QKeyEvent* event, int command, int combination, bool gameFocus);
    bool routeEscape(QKeyEvent* event);
    bool routeGameKey(QKeyEvent* event, int physicalKey, Qt::KeyboardModifiers modifiers, bool gameFocus,
                      bool picoActive);
    bool netplayActive() const;

    // Held input.
    void releaseHeldInput();
    void releaseHeldInputOnFocusLoss(bool keepToggles);
    void updateFastForward();
    void updateRewind();
    void cancelOppositeHold(int command);
    void holdFrameStep(bool& byKey, bool& byPad, bool fromKeyboard, bool pressed, bool forward);
    void openMenuFromCommand();
    void handleMenuShown();
    void handleMenuHidden();

    // Closing.
    bool confirmCloseDiscards();
    void retryCloseLater();
    void abandonDeferredClose();
    bool closeForUpdate();
    void saveWindowGeometry();

    void reportScreenshotFailure(const QString& reason);
    // Notices.
    void connectNotices();
    void showNotice(const QString& text, int durationMs, const QString& key);
    void reportNotice(const QString& text, int durationMs, const QString& key);
    void handleSessionNotice(const QString& text);
    void showCompatibilityWarning(const QString& text);
    void handleAchievementNotice(const AchievementNotice& notice);
    // The service's transport, wired between the session and the network.
    void connectAchievements();
    void applyAchievementsState(const AchievementsState& state);
    void showAchievements();

    std::unique_ptr<SessionPort> ownedSession;
    std::unique_ptr<UserPrompts> ownedPrompts;
    SessionPort* const session;
    UserPrompts* const prompts;
    QSettings settings;
    SettingsSaveCheck settingsSaves {settings};
    const QString dataDirectory;
    const bool smokeTest;
    UpdateController* updates = nullptr;

    GameView* gameView = nullptr;
    AudioOutput* audioOutput = nullptr;
    InputManager* inputManager = nullptr;
    KeyReleaseHold* keyReleaseHold = nullptr;
    std::unique_ptr<NetplayController> netplayController;
    QTimer* inputTimer = nullptr;
    PicoWindows* picoWindows = nullptr;
    QMenu* picoMenu = nullptr;
    QAction* picoSeparator = nullptr;
    QTimer* volumeSaveTimer = nullptr;
    QTimer* inspectionTimer = nullptr;
    QTimer* debuggerTimer = nullptr;
    QMenu* debugMenu = nullptr;
    QAction* cpuDebuggerAction = nullptr;
    CpuDebuggerDialog* cpuDebuggerDialog = nullptr;
    QTimer* traceTimer = nullptr;
    QTimer* coverageTimer = nullptr;

    std::function<bool()> tasDiscardCheck;
    std::function<bool()> scriptDiscardCheck;

    // Window state.
    int stateSlot = 0;
    int runTimerMode = 0;
    int fastForwardFactor = 4;
    int speedPercent = 100;
    bool rewindEnabled = false;
    bool rewindAccelerating = false;
    int rewindFixedFactor = 1;
    bool smsFmEnabled = true;
    bool pauseOnFocusLoss = true;
    bool focusPauseAllowed = true;
    // Pause on focus loss starts once the window has been active: a window
    // that never gets activated (no window manager) keeps running.
    bool hasBeenActive = false;
    int region = 0;
    int ntscFilter = 0;
    bool gameGearLcd = false;
    bool osdEnabled = true;
    int volume = 80;
    int savedVolume = 80;
    QStringList recentFiles;
    quint32 occupiedSlots = 0;
    AchievementNetwork* achievementNetwork = nullptr;
    std::shared_ptr<const AchievementsState> lastAchievementsState;
    bool achievementNotifications = false;
    bool achievementAvailabilityNoticesHidden = false;
    bool achievementSound = false;
    int achievementPopupCorner = 0;
    bool hardcoreActive = false;
    CheatList cheatList;
    int cheatPlatform = 0;
    bool cheatsAvailable = false;
    std::array<quint32, 8> padMasks {};
    std::array<quint32, 8> gunButtonMasks {};
    std::array<QPointF, 3> gunAim {QPointF(0.5, 0.5), QPointF(0.5, 0.5), QPointF(0.5, 0.5)};
    std::array<bool, 3> gunAimOffscreen {true, true, true};
    std::array<QPointF, 3> pointerRemainders {};
    std::array<int, 3> lastPortKinds {};
    std::array<bool, 3> lastPortConnected {};
    std::array<int, 40> channelGains {};
    bool fastForwardActive = false;
    // Key combination -> hotkey command 16..35, primary and secondary keys.
    QHash<int, int> commandKeyMap;
    // Key combination -> the held command (17, 26, 28 or 29) it started.
    QHash<int, int> heldCommandKeys;
    bool altReleaseSwallow = false;
    // Each held command is held by a key, a gamepad button, or both.
    bool fastForwardHeldByKey = false;
    bool fastForwardHeldByPad = false;
    bool rewindHeldByKey = false;
    bool rewindHeldByPad = false;
    bool frameAdvanceHeldByKey = false;
    bool frameAdvanceHeldByPad = false;
    bool stepBackHeldByKey = false;
    bool stepBackHeldByPad = false;
    bool menuOpen = false;
    bool loading = false;
    bool applyingMovieHardware = false;
    bool videoRecording = false;
    bool videoStartRequested = false;
    bool videoExporting = false;
    bool videoStopRequested = false;
    bool closeAfterVideo = false;
    bool closeAfterMovie = false;
    // The unsaved-work questions were answered yes for the close now
    // waiting for a video or a movie; its retry does not ask again.
    bool closeConfirmed = false;
    bool geometrySaved = false;
    // Off once the close went through or the event loop has ended: what
    // the session still reports while it stops goes to stderr only.
    bool promptsAllowed = true;
    bool movieCommandPending = false;
    int requestedMovieMode = -1;
    int movieMode = 0;
    QString moviePath;
    // Shown as a toast, its notice still to come.
    QString pendingCompatibilityWarning;
    QByteArray fullScreenGeometry;
    bool fullScreenActive = false;
    bool wasMaximized = false;
    ConsoleProfile currentSystem = ConsoleProfile::MegaDrive;
    QString currentGamePath;
    QString currentGameTitle;
    QMenu* shaderMenu = nullptr;
    QString lastShaderError;
    QStringList discPaths;
    int currentDiscIndex = -1;
    bool discEjected = false;
    bool discIsMegaLd = false;

    // Menus and actions.
    QAction* openGameAction = nullptr;
    QAction* closeGameAction = nullptr;
    QMenu* recentMenu = nullptr;
    QMenu* movieMenu = nullptr;
    QAction* movieRecordAction = nullptr;
    QAction* movieResumeAction = nullptr;
    QAction* moviePlayAction = nullptr;
    QAction* movieTakeoverAction = nullptr;
    QAction* movieRerecordAction = nullptr;
    QAction* movieStopAction = nullptr;
    QAction* tasEditorAction = nullptr;
    QMenu* videoMenu = nullptr;
    QAction* videoRecordAction = nullptr;
    QAction* videoExportAction = nullptr;
    QAction* videoStopAction = nullptr;
    QPointer<QProgressDialog> exportProgressDialog;
    QMenu* discDriveMenu = nullptr;
    QAction* changeDiscAction = nullptr;
    QAction* ejectDiscAction = nullptr;
    QMenu* discSelectionMenu = nullptr;
    QActionGroup* discGroup = nullptr;
    QAction* screenshotAction = nullptr;
    QAction* luaScriptsAction = nullptr;
    QAction* resetAction = nullptr;
    QAction* powerCycleAction = nullptr;
    QAction* pauseAction = nullptr;
    QAction* nextFrameAction = nullptr;
    QAction* previousFrameAction = nullptr;
    QAction* achievementsAction = nullptr;
    QAction* netplayCreateAction = nullptr;
    QAction* netplayJoinAction = nullptr;
    QAction* netplayLeaveAction = nullptr;
    QAction* cheatsAction = nullptr;
    QAction* cheatSearchAction = nullptr;
    QPointer<CheatSearchDialog> cheatSearchDialog;
    TasEditorDialog* tasEditorDialog = nullptr;
    LuaScriptsDialog* luaScriptsDialog = nullptr;
    // Created on the first published state that holds a panel.
    ScriptPanelManager* scriptPanelManager = nullptr;
    // The scripts' labels and watches as last published, for the debugger
    // windows.
    ScriptAnnotations scriptAnnotations;
    QMenu* regionMenu = nullptr;
    QMenu* gameSpeedMenu = nullptr;
    QAction* slowDownAction = nullptr;
    QAction* speedUpAction = nullptr;
    QAction* normalSpeedAction = nullptr;
    QAction* fastForwardAction = nullptr;
    QAction* rewindAction = nullptr;
    QAction* quickSaveAction = nullptr;
    QAction* quickLoadAction = nullptr;
    QAction* saveStateFileAction = nullptr;
    QAction* loadStateFileAction = nullptr;
    QAction* fullScreenAction = nullptr;
    QAction* osdAction = nullptr;
    QAction* emulationFpsAction = nullptr;
    QAction* inputDisplayAction = nullptr;
    QAction* muteAction = nullptr;
    QAction* smsFmAction = nullptr;
    QList<QAction*> stateSlotActions;
    QList<QMenu*> exportLockedMenus;
    int lastSettingsPage = 0;
    // The controls page's view per input profile, "md" to "pico".
    std::array<ControlsPage::ViewState, 5> controlsViewStates {};

    // ---- Debug projects (main_window_debug_project.cpp) ----
public:
    // The file calls of the project worker; the real files unless replaced.
    void setDebugProjectFileAccess(DebugProjectFileAccess access);

private:
    bool debugProjectBusy() const;
    bool debugProjectBlocked() const;
    void buildDebugProjectMenu(QMenu* menu);
    void updateDebugProjectActions();
    void markDebugProjectChanged();
    void openDebugProject();
    void saveDebugProject(bool saveAs);
    QString chooseDebugProjectSavePath();
    DebugProject assembleDebugProject() const;
    void startDebugProjectIo(const QString& path, bool save, DebugProject project);
    bool startDebugProjectOperation(std::shared_ptr<DebugProjectOperation> operation);
    void pollDebugProjectIo();
    void finishDebugProjectWrite(const DebugProjectOperation& operation);
    void finishDebugProjectRead(DebugProjectOperation& operation);
    void finishDebugProjectRecovery(const DebugProjectOperation& operation);
    void reportDebugProjectFailure(const QString& error);
    void applyReadDebugProject(DebugProject project, const QString& path);
    void finishProjectApply(bool accepted);
    void dropPendingProjectApply();
    void resetDebugProjectForGame(const QString& gamePath, const QString& contentName);
    void keepDebugProjectForRecovery();
    void startQueuedRecovery();
    void closeDebugProjectGame();

    DebugProjectFileAccess debugProjectFiles = DebugProjectFileAccess::files();
    QMenu* debugProjectMenu = nullptr;
    QAction* debugProjectLabelAction = nullptr;
    QAction* openDebugProjectAction = nullptr;
    QAction* saveDebugProjectAction = nullptr;
    QAction* saveDebugProjectAsAction = nullptr;
    QString debugProjectPath;
    // The game the project belongs to, cut to what a project file holds.
    QString debugProjectGame;
    QString lastGamePath;
    QString lastContentName;
    quint64 debugProjectRevision = 0;
    quint64 debugGameGeneration = 0;
    bool debugProjectModified = false;
    bool applyingDebugProject = false;
    DebugProject pendingProject;
    QString pendingProjectPath;
    bool projectApplyPending = false;
    std::shared_ptr<DebugProjectOperation> debugProjectIo;
    // Modified projects a game change discarded, waiting for the worker.
    QList<std::pair<QString, DebugProject>> queuedRecoveries;

};

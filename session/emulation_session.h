#pragma once

#include "achievements/achievement_server.h"
#include "achievements/achievements_types.h"
#include "cheats/cheat_entry.h"
#include "media/rom_archive.h"
#include "recording/tas_view_state.h"
#include "scripting/script_annotations.h"
#include "scripting/script_message.h"
#include "scripting/script_panel_state.h"
#include "scripting/script_ui_event.h"
#include "session/console_profile.h"
#include "session/console_queries.h"
#include "session/debugger_channel.h"
#include "session/debug_capture_channel.h"
#include "session/coverage_channel.h"
#include "session/trace_channel.h"
#include "session/session_command.h"

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QMutex>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QThread>

#include <array>
#include <atomic>
#include <deque>
#include <limits>
#include <memory>

struct ScriptCommand;
struct ScriptOverlay;
struct TasCommand;
class SessionRunLoop;

// The scripts' drawing of one frame, shared read-only with the GUI.
using ScriptOverlayPointer = std::shared_ptr<const ScriptOverlay>;

// The emulation thread and the only way from the user interface to the
// emulation core. Other threads post numbered commands into a bounded queue,
// store continuous input in atomics and receive results through queued
// signals; the run loop owns everything that touches the core. The thread
// starts at the end of the constructor and idles, with no core module
// loaded, until a game is opened.
class EmulationSession : public QThread {
    Q_OBJECT

public:
    static constexpr int kQueueRecordLimit = 2048;
    static constexpr qint64 kQueuePayloadLimit = 8388608;
    static constexpr qint64 kNetworkCommandLimit = 2097152;

    EmulationSession(QString coreModulePath, QString dataDirectory, QObject* parent = nullptr);
    ~EmulationSession() override;

    EmulationSession(const EmulationSession&) = delete;
    EmulationSession& operator=(const EmulationSession&) = delete;

    // Sets the stop flag and waits for the thread without a time limit;
    // returns at once when the thread has already ended.
    void stop();

    // Queues the command, sends it to the peers instead (a forwarded kind in
    // a network mode), or drops it when the queue is full; a drop is
    // reported through errorOccurred on the calling thread. True when the
    // command was queued or sent.
    bool postCommand(SessionCommand command);
    // Kinds 1-5, 7-16, 19, 20, 33 and 38-41: the commands that change the
    // emulated machine and travel to the peers in a network mode.
    static bool isNetworkForwardedKind(qint32 kind);
    // The compact JSON {"type", "value"} of a forwarded command; a cheat
    // list also carries "cheats".
    static QByteArray encodeNetworkCommand(const SessionCommand& command);

    // Game and media. The posters whose caller waits for an answer return
    // whether the command was taken.
    bool openGame(const QString& path, int archiveIndex, bool allowPatches);
    bool openGameFromArchive(const QString& archivePath, const ArchiveRomEntry& entry, bool allowPatches);
    bool closeGame();
    void changeDisc(const QString& path);
    void selectDisc(int index);
    void setDiscTrayOpen(bool open);
    // Sega CD and 32X modes: 0 automatic, 1 connected, 2 disconnected.
    void setHardwareAttach(int segaCdMode, int mode32x);
    void setPerGameCdBackup(bool on);
    void setYm2612Core(int choice);
    void setFirecoreDmcPcm(bool on);
    void setCd32xRamCart(int sizeMiB);
    void setAutoApplyPatches(bool on);

    // Emulation control, states and cheats.
    void setPaused(bool paused);
    void reset();
    void powerCycle();
    void frameAdvance();
    void stepBackFrame();
    void quickSave(int slot);
    void quickLoad(int slot);
    void selectStateSlot(int slot);
    void saveStateToFile(const QString& path);
    void loadStateFromFile(const QString& path);
    void setCheats(const CheatList& cheats);
    void searchCheats(quint64 requestId, int width, int comparison, quint32 value, bool restart);
    void resetCheatSearch();

    // Settings and controllers.
    void setRegion(int region);
    void setNtscFilter(int mode);
    void setFastCdLoading(bool on);
    void setRemoveSpriteLimit(bool on);
    void setAutoFixChecksum(bool on);
    void setPortConnected(quint32 port, bool connected);
    void setSixButton(quint32 port, bool sixButtons);
    void setPortDeviceType(quint32 port, quint32 device);
    void setControllerAdapter(quint32 adapter);
    void setShowEmulationFps(bool on);
    void setRunTimerMode(int mode);
    void setInputDisplay(bool on);
    void setGameGearLcd(bool on);
    void setLowPassFilter(bool on);
    void setMasterSystemFm(bool on);

    // Held keys: atomics offline, commands in a network mode.
    void setFastForwardHeld(bool held);
    void setRewindHeld(bool held);
    void setFrameAdvanceHeld(bool held);
    // 0 stays 0 (unlimited); anything else is clamped to 2..32.
    void setFastForwardFactor(int factor);

    // Movies and video.
    bool startMovieRecording(const QString& path);
    bool startMoviePlayback(const QString& path);
    bool resumeMovieRecording(const QString& path);
    bool recordMovieFromHere(const QString& path);
    bool stopMovie();
    bool finishMovieAndKeep();
    // False when the queue refused the command.
    bool startVideoRecording(const QString& path);
    bool startVideoExport(const QString& moviePath, const QString& outputPath);
    bool stopVideoRecording();

    // Achievements.
    void setAchievementsEnabled(bool enabled, bool hardcore);
    void loginAchievements(const QString& userName, const QString& password);
    void logoutAchievements();
    void reloadAchievements();
    void achievementHttpResponse(quint64 id, int status, const QByteArray& body);

    // Netplay (called by the netplay controller). Mode 0 leaves, 1 hosts,
    // 2 joins as a guest.
    void startNetplaySession(int mode, const QString& sessionId);
    // The host builds a fresh snapshot (a new epoch) once a game is loaded.
    void requestNetworkSnapshot();
    void applyNetworkConfiguration(const QByteArray& snapshot);
    void applyNetworkSlotState(quint32 mask);
    void applyNetworkRoster(const QByteArray& json);
    // The host's running epoch goes on without the participant: a player's
    // input is empty from then on, a spectator is fed no more.
    void dropNetworkParticipant(quint64 id);
    void grantNetworkStep();
    void setNetworkRole(int role);
    void closeGameForNetwork();
    void deliverNetworkDatagram(quint64 peer, const QByteArray& packet);
    // The netplay controller took a datagram announced by
    // networkDatagramReady; the count in flight never drops below 0.
    void networkDatagramTaken();
    void applyNetworkRewindPreview(const QByteArray& preview);
    void setNetworkLinkCable(bool on);
    // A peer's command on the host: checked, rate-limited and queued as
    // coming from the network; anything else is dropped without a word.
    void runNetworkCommand(const QByteArray& command);
    // A held-key command (fast-forward, rewind, frame advance) with the value
    // 0 or 1, and the same released.
    static bool isHeldInputCommand(const QByteArray& command);
    static bool isHeldInputRelease(const QByteArray& command);
    // The mode startNetplaySession last stored: 0 offline, 1 hosting, 2 joined.
    int networkSessionMode() const { return networkMode.load(); }
    // 0 a spectator, 1..8 the player slot this side plays (setNetworkRole).
    int currentNetworkRole() const { return networkRole.load(); }
    // 0 on the host, the id the host gave this guest.
    void setLocalPeerId(quint64 id) { localPeerId.store(id); }
    // While set in a network mode no frame runs (the peers are not in step).
    void setNetworkWaiting(bool waiting) { networkWaiting.store(waiting ? 1 : 0); }
    // The controller took over the payload of networkSnapshotReady,
    // networkRewindPreviewReady or networkQualityChanged: the next one may go.
    void networkSnapshotTaken() { snapshotInFlight.store(0); }
    void networkRewindPreviewTaken() { previewInFlight.store(0); }
    void networkQualityTaken() { qualityInFlight.store(0); }
    // The "states" folder of the session root the controller reserved, for
    // the next startNetplaySession only: in that network mode the state slots
    // live there, never in the user's folder.
    void setNetworkStateFolder(const QString& folder);

    // The CPU debugger window's commands and its published view.
    bool postDebuggerCommand(const DebuggerCommand& command);
    bool takeDebuggerSnapshot(DebuggerSnapshot& snapshot);
    // The trace window's commands and its published view.
    bool postTraceCommand(const DebugTraceCommand& command);
    bool takeTraceSnapshot(TraceSnapshot& snapshot);
    // The coverage window's commands and its published page.
    void postCoverageCommand(const DebugCoverageCommand& command);
    bool takeCoverageSnapshot(CoverageSnapshot& page);
    // The inspectors' latest request, one memory write at a time, the answer.
    void postInspectionRequest(const DebugInspectionRequest& request);
    bool postMemoryWrite(const DebugMemoryWrite& write);
    bool takeInspectionSnapshot(DebugInspectionSnapshot& snapshot);

    // Debugger controls.
    void setDebugMasks(quint32 videoMask, quint64 audioMask);
    void setDebugBackdropColor(int rgb);
    void setDebugChannelGain(quint32 channel, quint32 gain);

    // Scripts and the TAS editor; false when the command was refused.
    bool postScriptCommand(const ScriptCommand& command);
    bool postTasCommand(const TasCommand& command);
    bool postScriptUiEvent(const ScriptUiEvent& event);
    // The latest panel state of the scripts; the next one stored signals
    // scriptUiReady again.
    ScriptUiState takeScriptUiState();
    // The scripts' status and log messages since the last call.
    QList<ScriptMessage> takeScripts();
    // The scripts' latest labels and watches; announced by
    // scriptAnnotationsReady.
    ScriptAnnotations scriptAnnotations();
    // Counted up whenever scripts were stopped or their context changed.
    quint64 scriptsContextCounter() const { return scriptContextGeneration.load(); }

    // Held input and the settings the run loop reads every pass. Callable
    // from any thread; a value overwritten before the run loop reads it is
    // simply lost. Out-of-range ports and slots are ignored.
    void setPadState(quint32 port, quint32 mask);
    void setPadButton(quint32 port, quint32 bit, bool pressed);
    // x and y from one edge of the picture to the other, -32767..32767.
    void setGunAim(quint32 slot, int x, int y, quint8 offscreen);
    void setAnalogAxis(quint32 slot, int value);
    // Relative motion accumulates until frames have taken it.
    void addPointerMotion(quint32 slot, int dx, int dy);
    // Drops the accumulated motion; motion taken by a frame built before
    // is not subtracted again.
    void bumpInputGeneration();
    void clearHeldInput();
    void setSpeedPercent(int percent);
    void setRewindEnabled(bool on);
    void setRewindAudio(bool on);
    void setRewindSpeed(bool accelerating, int factor);
    void setRewindMemoryMiB(int mib);
    void setSuspendHeld(bool held);
    void setStepBackHeld(bool held);
    void setSpriteHintEnabled(bool on);
    // The audio output's buffer fill; runs on the audio output thread.
    void onAudioClockFeedback(qint64 queuedUsecs, qint64 targetUsecs, bool available);
    // A 32-byte Pico record; an invalid one is ignored. A pending one-shot
    // page or selection survives records that carry none until the run
    // loop has used it.
    void setPicoInput(const QByteArray& record);

    // GUI-side readers of the published records.
    // The newest frame when one is waiting since the last call; the
    // optional outputs take the sprite-hint image, the input viewport and
    // the script overlay. True when the frame is not null.
    bool latestFrame(QImage& frame, double& aspect, QImage* spriteHint = nullptr, QRectF* viewport = nullptr,
                     ScriptOverlayPointer* overlay = nullptr);
    PortInputSnapshot takeInputDisplay();
    bool takeTasViewState(TasViewState& state);
    bool isGameLoaded() const { return gameLoadedFlag.load() != 0; }
    // The core of the open game lacks the entry points of the network state:
    // no online play on it.
    bool coreLacksNetworkState() const { return networkStateMissing.load() != 0; }
    // The controller topology of the open game, as controllerTopologyChanged last told.
    int currentControllerAdapter() const { return controllerAdapter.load(); }
    quint32 currentPlayerCount() const { return playerCount.load(); }
    // A recording whose background save failed waits for the next stop.
    bool hasUnsavedRecording() const { return heldRecordingPresent.load() != 0; }
    bool isMovieFileOperationPending() const { return movieOperationPending.load() != 0; }
    // A TAS project is open, as of the last view publication.
    bool isTasProjectOpen() const { return tasProjectOpen.load() != 0; }
    // The Pico storybook page the game shows, 0 without a Pico game.
    qint32 picoPage() const { return picoPageValue.load(); }

signals:
    void tasReady();
    void scriptsReady();
    void scriptAnnotationsReady();
    void scriptUiReady();
    void scriptsContextChanged();
    void debuggerReady();
    void debugMemoryWriteFinished(const QString& error);
    void networkQualityChanged(const QJsonObject& quality);
    void networkModeFailed(const QString& error);
    void networkModeApplied(int mode);
    void networkLinkCableChanged(bool enabled);
    void networkCommandRequested(const QByteArray& command);
    void networkSnapshotReady(const QByteArray& snapshot);
    void networkDatagramReady(qulonglong peer, const QByteArray& packet);
    void networkStepRequested(qulonglong epoch);
    void networkRewindPreviewReady(const QByteArray& preview);
    void networkSnapshotApplied(bool success, const QString& error);
    void networkSnapshotDiscarded();
    void networkResyncRequested();
    void networkGameLoading(const QString& path, int archiveIndex);
    void networkGameSource(const QString& path, int archiveIndex, const QByteArray& effectiveRom);
    void achievementsChanged(const AchievementsState& state);
    void achievementNotice(const AchievementNotice& notice);
    void achievementHttpRequest(const AchievementHttpRequest& request);
    void achievementsHardcoreChanged(bool enabled);
    void videoRecordingChanged(bool active, bool exporting, const QString& path);
    void videoExportProgress(qulonglong done, qulonglong total);
    void videoRecordingFinished(const QString& path, const QString& error);
    void movieFileOperationChanged();
    void movieCompatibilityWarning(const QString& message);
    void movieStatusChanged(int mode, const QString& path, qulonglong frame, qulonglong length, double fps);
    void controllerTopologyChanged(int adapter, uint playerCount);
    void networkRoleChanged(int role);
    void jcartChanged(bool enabled);
    void movieHardwareChanged(const QByteArray& controllersJson);
    void inputDisplayChanged();
    void videoFrameReady();
    void videoFrame(const QImage& frame, double aspectRatio);
    void runTimerChanged(qulonglong frames, qulonglong microseconds);
    void emulationFpsChanged(double framesPerSecond);
    void audioReset();
    void audioSamples(const QByteArray& pcm, int sampleRate);
    void gameLoaded(const QString& path, double fps, const QString& contentName, ConsoleProfile profile);
    void gameClosed();
    void masterSystemChanged(bool masterSystem);
    void gameGearChanged(bool gameGear);
    void picoChanged(const QByteArray& romHash, uint profile);
    void coverageReady();
    void traceReady();
    void inspectionReady();
    void debugControlsChanged(uint videoAvailable, qulonglong audioAvailable, bool firecore = false);
    void discStateChanged(const QStringList& paths, int index, bool ejected, bool megaLd);
    void pausedChanged(bool paused);
    void effectivePauseChanged(bool paused);
    void rewindingChanged(bool enabled);
    void rewindProgress(qlonglong remainingMs, qlonglong totalMs);
    void cheatSearchResults(qulonglong requestId, const QByteArray& result);
    void cheatsChanged(const CheatList& cheats, int platform, bool supported, const QString& detail);
    void stateSlotsChanged(int selected, uint occupied);
    void notification(const QString& text);
    void actionCompleted(const QString& text);
    void actionNotice(const QString& text);
    void errorOccurred(const QString& text);

protected:
    void run() override;

private:
    friend class SessionRunLoop;
    friend class NetplayMode;
    friend class ScriptBridge;
    friend class ScriptAnnotationPublisher;
    friend class DebugBridge;
    friend class TraceBridge;
    friend class CoverageBridge;
    friend class InspectionBridge;

    // A command of a kind that carries nothing but the argument.
    bool postKind(qint32 kind, qint32 intArg = 0);
    bool postPath(qint32 kind, const QString& path);
    void postHeldInput(std::atomic<quint8>& offline, std::atomic<quint8>& shadow, qint32 kind, bool held);
    void reportDroppedCommand();
    void commandAccepted();

    // Network state.
    std::atomic<qint32> networkMode {0};
    std::atomic<qint32> networkRole {0};
    std::atomic<qint32> datagramsInFlight {0};
    std::atomic<quint64> localPeerId {0};
    std::atomic<quint64> linkCableGeneration {0};
    std::atomic<quint8> networkWaiting {0};
    std::atomic<quint8> networkStateMissing {0};
    std::atomic<quint8> linkCableRequested {0};
    // Set by the run loop when it emits a snapshot, a preview or a quality
    // report, cleared by the controller when it has taken it over.
    std::atomic<quint8> snapshotInFlight {0};
    std::atomic<quint8> previewInFlight {0};
    std::atomic<quint8> qualityInFlight {0};
    // Set and taken by the caller's thread: startNetplaySession carries it
    // in its command.
    QString networkStateFolder;
    // The last peer commands let through by runNetworkCommand (steady clock,
    // ns): slot saves, and loads with resets and power cycles.
    std::atomic<qint64> lastNetworkSlotSave {std::numeric_limits<qint64>::min() / 2};
    std::atomic<qint64> lastNetworkReset {std::numeric_limits<qint64>::min() / 2};

    const QString coreModulePath;
    const QString dataDirectory;
    // The achievements service of the data directory's settings, read here
    // on the creating thread.
    const AchievementServer achievementServer;

    // The TAS editor's view.
    QMutex tasViewLock;
    TasViewState pendingTasView;
    bool tasViewReady = false;
    std::atomic<quint8> tasProjectOpen {0};
    std::atomic<quint8> tasProjectDirty {0};

    // The Pico pen, keys and page record.
    QMutex picoLock;
    std::array<quint8, 32> picoInput {};

    // Script panel events; the movie state the main window reads.
    QMutex scriptResultsLock;
    std::deque<ScriptUiEvent> scriptUiEvents;
    std::atomic<quint8> scriptUiEventsPending {0};
    std::atomic<quint64> scriptContextGeneration {1};
    QList<ScriptMessage> scriptMessages;
    bool scriptMessagesWaiting = false;
    ScriptAnnotations publishedAnnotations;
    bool scriptAnnotationsWaiting = false;
    ScriptUiState scriptUiState;
    bool scriptUiWaiting = false;
    std::atomic<quint8> movieRecording {0};
    std::atomic<quint8> heldRecordingPresent {0};
    std::atomic<quint8> movieOperationPending {0};

    QMutex queueLock;
    QMutex frameLock;
    QMutex inspectionLock;
    QMutex coverageLock;
    DebuggerChannel debuggerChannel;
    TraceChannel traceChannel;
    CoverageChannel coverageChannel;
    InspectionChannel inspectionChannel;

    // The published frame, under frameLock.
    QImage publishedImage;
    double publishedAspect = 4.0 / 3.0;
    QImage publishedSpriteHint;
    QRectF publishedViewport;
    ScriptOverlayPointer publishedOverlay;
    bool frameWaiting = false;
    std::atomic<quint8> spriteHintEnabled {0};
    // The input display record, under frameLock.
    bool inputDisplayWaiting = false;
    PortInputSnapshot inputDisplay {};

    // Audio clock feedback.
    std::atomic<qint64> audioQueuedUsecs {0};
    std::atomic<qint64> audioTargetUsecs {0};
    std::atomic<qint64> audioFeedbackTime {0};
    std::atomic<quint8> audioFeedbackValid {0};

    // The command queue, under queueLock.
    std::deque<SessionCommand> commandQueue;
    qint64 queuedPayloadBytes = 0;
    // A dropped command has been reported and no command was taken since,
    // so that an overflow is reported once, not for every post.
    std::atomic<bool> dropReported {false};

    // Control atomics read by the run loop every pass.
    std::atomic<quint8> stopRequested {0};
    // gameLoaded in the run loop's terms; the signal has the plain name.
    std::atomic<quint8> gameLoadedFlag {0};
    std::atomic<quint8> fastForwardHeld {0};
    std::atomic<quint8> rewindHeld {0};
    std::atomic<quint8> suspendHeld {0};
    std::atomic<quint8> rewindAudio {1};
    std::atomic<quint8> rewindEnabled {1};
    std::atomic<quint8> frameAdvanceHeld {0};
    std::atomic<quint8> stepBackHeld {0};
    std::atomic<qint32> speedPercent {100};
    std::atomic<qint32> fastForwardFactor {4};
    std::atomic<qint32> rewindMemoryMiB {128};
    std::atomic<qint32> rewindStepFactor {0};
    std::atomic<quint8> netFastForwardHeld {0};
    std::atomic<quint8> netRewindHeld {0};
    std::atomic<quint8> netFrameAdvanceHeld {0};
    std::atomic<qint32> controllerAdapter {0};
    std::atomic<quint32> playerCount {2};
    std::array<std::atomic<quint32>, 8> padWords {};
    std::array<std::atomic<quint64>, 3> pointerMotion {};
    std::atomic<quint8> jcartEnabled {0};
    std::array<std::atomic<quint64>, 3> pointerAim {};
    std::atomic<qint32> picoPageValue {0};
};

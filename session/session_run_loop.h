#pragma once

#include "achievements/achievements_runtime.h"
#include "cheats/cheat_search.h"
#include "core/core_host.h"
#include "netplay/rollback/frame_input.h"
#include "netplay/rollback/rollback_session.h"
#include "platform/frame_timer.h"
#include "recording/movie_input.h"
#include "recording/movie_session.h"
#include "recording/tas_controller.h"
#include "recording/video_recorder.h"
#include "scripting/script_host.h"
#include "session/audio_stretch.h"
#include "session/console_queries.h"
#include "session/debug_bridge.h"
#include "session/debug_capture_bridge.h"
#include "session/coverage_bridge.h"
#include "session/trace_bridge.h"
#include "session/frame_pacer.h"
#include "session/movie_file_operation.h"
#include "session/netplay_mode.h"
#include "session/rewind_history.h"
#include "session/rewind_playback.h"
#include "session/script_bridge.h"
#include "session/session_command.h"

#include <QImage>
#include <QThreadPool>
#include <QRectF>
#include <QString>

#include <array>
#include <deque>
#include <memory>

class EmulationSession;
struct ScriptOverlay;
struct PublishedFrameData;
struct TasCommand;

// What became of one command in the pipeline.
enum class CommandOutcome {
    // Reached its handler (or the end of the dispatch, for a kind without
    // one) and the checks after it.
    Executed,
    // Dropped without a word: a video export runs, the value is already in
    // effect, or a TAS project could not be closed.
    Dropped,
    // Refused with a notice to the user.
    Refused,
    // Taken over before the dispatch: a TAS command, a TAS step, a TAS
    // project close or a background movie save.
    Diverted,
};

// What the end of a frame has to do, filled before the frame runs.
struct FrameCompletion {
    bool active = false;
    // A frame advance (command or netplay step).
    bool singleStep = false;
    bool fastForward = false;
    // Due for presentation.
    bool publish = false;
    qint32 speedPercent = 100;
    // The fast-forward factor, 1 without fast-forward, 0 unlimited.
    qint32 multiplier = 1;
};

// The audio of one frame below 100 % speed, released in chunks over the
// frame period.
struct SlowMotionAudio {
    QByteArray pcm;
    qint64 start = 0;
    // 0 while nothing is being released.
    qint64 deadline = 0;
    qsizetype released = 0;
};

// Emulated run time as the GUI shows it: 32.32 fixed-point seconds in
// microseconds, the fraction rounded down.
quint64 emulatedMicroseconds(quint64 time);

// Everything that lives on the emulation thread: the components the run loop
// creates, the loop's own state, and the passes over them. EmulationSession's
// run() makes one and drives it until the stop flag is seen.
class SessionRunLoop {
public:
    explicit SessionRunLoop(EmulationSession& session);
    ~SessionRunLoop();

    SessionRunLoop(const SessionRunLoop&) = delete;
    SessionRunLoop& operator=(const SessionRunLoop&) = delete;

    // One pass: drain and execute the commands, keep the derived state
    // current, run at most one frame, finish it and wait for its deadline.
    void runPass();
    // Ends what the components still hold; destruction follows.
    void tearDown();

    // Moves the queued commands out, oldest first. Offline the move stops
    // right after the first frame advance, so each gets a pass of its own.
    std::deque<SessionCommand> drainCommands();
    // The same into a batch the caller keeps, so that a pass allocates no
    // queue of its own.
    void drainCommandsInto(std::deque<SessionCommand>& batch);
    // Passes one command through the gates to its handler.
    CommandOutcome executeCommand(SessionCommand& command);

    // Shared steps of the handlers.
    void restartPacing();
    void resetAudioOutput();
    void resetRewindHistory();
    void resetFpsCounter();
    void stopRewinding();
    // Ends a running rewind; the indicator falls back to the remote
    // rewinding state.
    void endRewinding();
    // Emits rewindingChanged when the indicator changes.
    void showRewinding(bool on);
    void inputReset();
    void flagHostChange();

    // TAS bridge.
    void publishTasView(bool force);
    bool closeTasProject();
    bool runTasCommand(const TasCommand& command);
    // Collects file tasks and runs seek slices; true when a seek runs and
    // the pass should run no frame.
    bool pollTas();
    void startTasProjectFresh();
    void runTasHeldStep(qint64 direction);

    // Publishes the input snapshot when it differs from the last one.
    void publishInputDisplay();
    // Announces changes of the console kind and of the debug controls.
    void publishHardwareNotices();

    // Frames.
    // Builds the frame's input from the held input, lets the movie or the
    // TAS project decide it and applies it; false when the frame must not
    // run.
    bool prepareFrameInput();
    // Takes from the accumulated pointer motion what the frame used, and
    // the Pico one-shot requests it carried.
    void consumePointerMotion(const FrameInput& input);
    // The local input of one frame from the session's atomics.
    FrameInput assembleLocalInput();
    // A copy of the Pico record the GUI last stored.
    std::array<quint8, 32> heldPicoRecord();
    // Hands the last frame's clean picture and sound to a running video.
    void recordVideoFrame();
    // Everything after a completed frame, in a fixed order, ending with the
    // wait for the next deadline. A second call for the same frame does
    // nothing.
    void finishFrame();

    // Rewind.
    // Before a frame with an empty history: the state with its picture.
    // False when the history refused it; captures are then off.
    bool captureRewindAnchor();
    // After a frame: the state with the frame's input record (with its
    // picture when the last one could not be redrawn).
    bool captureRewindState();
    // Loads a captured state (the core part, then the achievement part).
    bool restoreRewindBlob(const QByteArray& blob, QString* error);
    // Goes back by steps states and shows the picture; false when there was
    // nothing to go back to or the step failed (reported, history reset).
    bool rewindStep(bool singleStep, qint64 steps);
    void stepBackFrameCommand();

    // Callbacks the components are given.
    // Hands a rollback datagram to the GUI thread; with 512 not yet taken
    // the packet is dropped.
    void forwardRollbackDatagram(quint64 peer, const QByteArray& packet);
    QByteArray provideAchievementProgress() const;
    QByteArray provideScriptTimeline() const;

    // Refresh routines after a movie starts or stops; requestId is 0 for a
    // user command.
    void refreshAfterMovieChange(quint64 requestId);
    void finishMovieStop(bool resume, quint64 requestId);
    void refreshAfterMovieStart(qint32 kind, quint64 requestId);

    // Publication.
    void publishCurrentFrame();
    void publishFrame(const QImage& image, double aspect, const QImage& spriteHint, QRectF viewport,
                      std::shared_ptr<const ScriptOverlay> overlay);
    // No picture: the published frame, its hint, viewport and overlay go.
    void clearPublishedFrame();
    // While the run timer is shown, runTimerChanged when the frame count or
    // the emulated time moved, or always when forced.
    void publishRunTimer(bool force);
    // stateSlotsChanged with the slots of the host (a guest), of the movie
    // or of the game's files; -1 leaves the selection as it is.
    void publishSlots(qint32 selected);
    // movieStatusChanged now when forced, else at most every 100 ms while a
    // movie is active.
    void publishMovieStatus(bool force);
    void publishCheats();
    // The cheat file writes finished since the last call: each failure as
    // an error, a backup's note as a notification.
    void reportCheatFileSaves();
    void publishDiscState();
    // jcartChanged and controllerTopologyChanged when either changed.
    void publishControllerNotices();

    EmulationSession& session;

    // Components, in the order of their creation.
    CoreHost coreHost;
    ScriptHost scriptHost;
    MovieSession movieSession;
    TasController tasController;
    VideoRecorder videoRecorder;
    std::unique_ptr<AchievementsRuntime> achievements;
    std::unique_ptr<RollbackSession> rollbackSession;
    CheatSearch cheatSearch;
    ScriptBridge scriptBridge;
    DebugBridge debugBridge {*this};
    TraceBridge traceBridge {*this};
    CoverageBridge coverageBridge {*this};
    InspectionBridge inspectionBridge {*this};
    NetplayMode netplay {*this};
    vc::platform::FrameTimer frameTimer;
    FramePacer framePacer;

    // Run-loop state read and written by command execution.
    qint32 networkMode = 0;
    bool hardcoreActive = false;
    bool videoRecordingActive = false;
    bool videoExportActive = false;
    QString videoPath;
    // The next export progress report; 0 reports at the next frame.
    qint64 videoExportDeadline = 0;
    bool paused = false;
    bool effectivePaused = false;
    bool frameAdvanceRequested = false;
    bool rewinding = false;
    bool rewindSuspended = false;
    bool snapshotRequested = false;
    bool inputDisplayEnabled = false;
    bool runTimerEnabled = false;
    bool fpsDisplayEnabled = false;
    bool achievementsSuspended = false;
    QString pendingAchievementsNotice;
    bool achievementResetRequested = false;
    bool achievementsEnabled = false;
    bool achievementsHardcoreRequested = false;
    bool hardcoreBlocked = false;
    // The confirmed frame's memory while it is evaluated; null otherwise.
    const QByteArray* confirmedFrameSnapshot = nullptr;
    // The local netplay role; below 1 a spectator.
    qint32 networkRole = 1;
    AchievementsState achievementsState;
    // The notice the next TAS view carries for the editor.
    QString tasNotice;
    qint64 nextTasPublication = 0;
    qint64 nextTasSeekFrame = 0;
    bool tasSeekRunning = false;
    QString lastMovieError;
    bool userStopInFlight = false;
    // The active movie was started by a script request.
    bool startedByScript = false;
    // The host's occupied slots as a guest last heard them.
    quint32 networkSlotMask = 0;
    qint64 nextMovieStatusPublication = 0;
    PendingMovieOperation pendingMovieOperation;
    // Takes the finished movie file operation's result, if any.
    void applyMovieFileResult();
    HeldRecording heldRecording;
    // At most one thread, never expiring: reads and writes movie files.
    std::unique_ptr<QThreadPool> movieFilePool;
    quint64 stateEpoch = 1;
    bool cachedMasterSystem = false;
    bool cachedGameGear = false;
    DebugControls cachedDebugCapabilities;
    PortInputSnapshot inputSnapshot {};
    PortInputSnapshot publishedInputSnapshot {};
    std::shared_ptr<const PublishedFrameData> lastPublishedFrameData;

    // Frame order state.
    bool heldPause = false;
    bool remoteRewinding = false;
    bool rewindActive = true;
    qint32 speedCache = 100;
    bool fastForwardCache = false;
    // The earliest time a fast-forwarded frame is published again.
    qint64 nextPublicationTime = 0;
    FrameCompletion frameCompletion;
    AudioStretchState audioStretch;
    SlowMotionAudio slowMotion;
    bool fpsCounting = false;
    qint64 fpsWindowStart = 0;
    quint64 fpsFrameCount = 0;
    qint64 nextAchievementsIdle = 0;
    qint64 lastSaveRamCheck = 0;
    bool frameAdvanceRepeatActive = false;
    qint64 nextFrameAdvanceRepeat = 0;
    quint64 lastRunTimerFrames = 0;
    quint64 lastRunTimerTime = 0;
    bool lastTrayOpen = false;
    int lastDiscIndex = -1;
    qint32 lastArchiveIndex = -1;
    // The input the last frame was built from and applied with.
    FrameInput frameInput;
    MovieInput frameRecord;
    std::array<quint64, 3> usedPointerWords {};
    std::array<bool, 3> pointerIsRelative {};

    // Rewind state.
    RewindHistory rewindHistory;
    // The memory setting in force, in MiB.
    qint32 rewindMemoryMiB = 128;
    bool rewindCaptureAllowed = true;
    // The next capture carries its picture: the last one was degenerate.
    bool forcePictureCapture = false;
    // A frame advance keeps states although rewind is off.
    bool stepHistory = false;
    // The last value rewindingChanged carried.
    bool rewindIndicator = false;
    bool rewindAudioSetting = true;
    qint64 rewindStartTime = 0;
    qint64 rewindTotalMs = 0;
    qint64 rewindReportedMs = 0;
    qint64 nextRewindProgress = 0;
    // Reversed audio fades in from here.
    StereoFrame lastPlayedFrame;
    bool stepBackRepeatActive = false;
    qint64 nextStepBackRepeat = 0;

private:
    friend class ScriptBridge;
    friend class NetplayMode;

    // The steps of a pass.
    void executeBatch(std::deque<SessionCommand>& batch);
    void applyRestrictions();
    void runAchievementsIdle(qint64 now);
    void updateDerivedState();
    void updateHeldPause();
    void endRewindIfRunning();
    void countFrameRate(qint64 now);
    void flushSaveRamIfDue(qint64 now);
    void repeatHeldFrameAdvance(qint64 now);
    void runFrameStep();
    void idle();
    void runFrameAdvance();
    void runNormalFrame();
    // True when the pass ends releasing slow-motion audio.
    bool releaseSlowMotionAudio();
    // Runs the frame through the debugger's path; false when it stopped
    // inside the debugger and is finished in a later pass.
    bool runDebugFrame(bool renderVideo, bool renderAudio);
    void runSuspendedFramePass();
    qint32 frameSpeed() const;
    double framesPerSecond() const;
    int sampleRate() const;

    // The end of a frame.
    void finishFrameBookkeeping();
    void checkDiscTray(bool publishCheatList);
    void emitFrameAudio(qint32 speed);
    void paceFrame(qint32 speed, qint32 multiplier, double trim);
    void finishSingleStep();
    void refusedFrameInput(const QString& error);

    // Rewind.
    void applyRewindMemory();
    double msPerState() const;
    QByteArray rewindStateBlob();
    QByteArray scriptTimeline() const;
    const PortInputSnapshot* capturedInput() const;
    void captureBeforeNormalFrame();
    void captureBeforeFrameAdvance();
    void captureAfterFrame(bool singleStep);
    // Clears the history, stops the captures and tells the user.
    void rewindUnavailable();
    bool replayPicture(const RewindReplayRecord& replay, bool audioWanted, QImage& picture, double& aspect,
                       QByteArray& linkHeader);
    void publishRewindStep(const QImage& picture, double aspect, const PortInputSnapshot* input, bool withAudio);
    void playReversedAudio();
    // Resets the history, stops the captures and reports the failure.
    bool failRewindStep();
    bool rewindHoldApplies() const;
    void runRewindPass();
    void startRewinding(qint64 now);
    void repeatHeldStepBack(qint64 now);

    // The pipeline's gates, each true when it ended the command.
    bool passVideoExportGate(const SessionCommand& command, CommandOutcome& outcome);
    void prepareGameChange(const SessionCommand& command);
    bool passNetplayGate(const SessionCommand& command, CommandOutcome& outcome);
    bool passHardcoreGate(const SessionCommand& command, CommandOutcome& outcome);
    bool passTasGate(const SessionCommand& command, CommandOutcome& outcome);
    bool passMovieLock(const SessionCommand& command, CommandOutcome& outcome);
    bool passMovieFileGate(const SessionCommand& command, CommandOutcome& outcome);
    void prepareScriptHost(const SessionCommand& command);
    void runTasStep(const SessionCommand& command);
    bool movieLockedValueUnchanged(const SessionCommand& command) const;
    void runPostCommandChecks(qint32 kind);

    // Dispatch on the kind to its handler group.
    void dispatchCommand(SessionCommand& command);
    void executeGameCommand(SessionCommand& command);
    void executeSettingCommand(SessionCommand& command);
    void executeControlCommand(SessionCommand& command);
    void executeMovieCommand(SessionCommand& command);
    void executeVideoCommand(SessionCommand& command);
    // Video recording and export (video_commands.cpp).
    void runVideoCommand(const SessionCommand& command);
    void startVideoRecording(const QString& path);
    void startVideoExport(const SessionCommand& command);
    void videoStarted(const QString& path, bool exporting);
    void refreshAfterExportStart();
    void stopVideoRecorder();
    void completeFinishedVideo();
    // True when an export took the pass.
    bool runVideoExportStep();
    void executeAchievementsCommand(SessionCommand& command);
    void executeNetworkCommand(SessionCommand& command);
    void executeRewindCommand(SessionCommand& command);
    void executeDebugCommand(SessionCommand& command);
    void executeScriptCommand(SessionCommand& command);
    void executeTasCommand(SessionCommand& command);
    void pauseCommand(bool pause);
    void frameAdvanceCommand();
    void softResetCommand();
    void regionCommand(qint32 region);
    void powerCycleCommand();
    // After a power cycle that may have failed late: the loaded flag follows
    // the console, and a game that is gone is announced closed.
    void publishPowerCycledGame();
    // Ends a playback that reached its last frame; false (reported) when it
    // could not be ended.
    bool endFinishedPlayback();
    void openGameCommand(const SessionCommand& command);
    void closeGameCommand();
    void mediaCommand(const SessionCommand& command);
    void stateCommand(const SessionCommand& command);
    void saveStateCommand(const SessionCommand& command);
    void loadStateCommand(const SessionCommand& command);
    void loadMovieState(const SessionCommand& command);
    void loadCoreState(const SessionCommand& command);
    bool loadCoreStateOnce(const SessionCommand& command, QString* error, StateLoadStatus* status);
    // Shows a state loaded while no frame runs; false (reported) when the
    // state could not be loaded again after a failed redraw.
    bool refreshPictureAfterLoad(const SessionCommand& command);
    void refreshInputDisplayAfterLoad();
    void cheatSearchCommand(const SessionCommand& command);
    bool stopMovieForGameChange();
    void announceLoadedGame(const SessionCommand& command);
    void resetPicoRecord();
    QByteArray patchedRom() const;

    // Movie requests.
    bool startMovieSave(const ScriptControl& request, QString* error);
    void startMovie(const SessionCommand& command);
    void stopMovie(const SessionCommand& command);
    void applyMovieSaveResult(const MovieFileResult& result);
    void publishMovieFileOperationState();
    // After a played frame: the end of a playback pauses the game; endReached
    // tells that this frame reached it, which is reported also while paused.
    void pauseAtMovieEnd(bool endReached);
    // When the loop ends: waits for a save in flight, then writes what is
    // still held or recording beside its target if its own write fails.
    void settleMoviesAtExit();
    bool writeRecordingAtExit();

    // Achievements bridge (achievements_bridge.cpp).
    quint32 readAchievementMemory(quint32 address, quint8* buffer, quint32 size);
    void applyAchievementsEnable();
    void identifyAchievementsGame(bool discChange);
    void restoreAchievementProgress(const QByteArray& progress, bool trusted);
    void onAchievementsState(const AchievementsState& state);
    void trackHardcore(const AchievementsState& state);
    void dropHardcoreForPause();
    void runAchievementsRequests();

    // The per-command error text, emptied before each command.
    QString m_commandError;
    // Reused for audio so that steady frames allocate nothing.
    QByteArray m_stretchedAudio;
    QByteArray m_audioChunk;
    QByteArray m_rewindAudio;
    QByteArray m_reversedAudio;
    std::array<QByteArray, 2> m_rewindStates;
    // The same turns for the states wrapped with achievement progress.
    std::array<QByteArray, 2> m_rewindWrappedStates;
    QByteArray m_rewindProgress;
    int m_rewindStateTurn = 0;
    std::deque<SessionCommand> m_batch;
};

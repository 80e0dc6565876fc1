#pragma once

#include "achievements/achievements_runtime.h"
#include "cheats/cheat_search.h"
#include "core/core_host.h"
#include "netplay/rollback/rollback_session.h"
#include "recording/movie_session.h"
#include "recording/tas_controller.h"
#include "recording/video_recorder.h"
#include "scripting/script_host.h"
#include "session/console_queries.h"
#include "session/movie_file_operation.h"
#include "session/script_bridge.h"
#include "session/session_command.h"

#include <QString>

#include <deque>
#include <memory>

class EmulationSession;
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

// Everything that lives on the emulation thread: the components the run loop
// creates, the loop's own state, and the passes over them. EmulationSession's
// run() makes one and drives it until the stop flag is seen.
class SessionRunLoop {
public:
    explicit SessionRunLoop(EmulationSession& session);
    ~SessionRunLoop();

    SessionRunLoop(const SessionRunLoop&) = delete;
    SessionRunLoop& operator=(const SessionRunLoop&) = delete;

    // One pass: drain the queue, execute the batch, then idle.
    void runPass();
    // Ends what the components still hold; destruction follows.
    void tearDown();

    // Moves the queued commands out, oldest first. Offline the move stops
    // right after the first frame advance, so each gets a pass of its own.
    std::deque<SessionCommand> drainCommands();
    // Passes one command through the gates to its handler.
    CommandOutcome executeCommand(SessionCommand& command);

    // Shared steps of the handlers.
    void restartPacing();
    void resetAudioOutput();
    void resetRewindHistory();
    void resetFpsCounter();
    void stopRewinding();
    void endRewinding();
    void inputReset();
    void flagHostChange();

    // TAS bridge.
    void publishTasView(bool force);
    bool closeTasProject();
    bool runTasCommand(const TasCommand& command);

    // Publishes the input snapshot when it differs from the last one.
    void publishInputDisplay();
    // Announces changes of the console kind and of the debug controls.
    void publishHardwareNotices();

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

    // Run-loop state read and written by command execution.
    qint32 networkMode = 0;
    bool hardcoreActive = false;
    bool videoRecordingActive = false;
    bool videoExportActive = false;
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
    AchievementsState achievementsState;
    // The notice the next TAS view carries for the editor.
    QString tasNotice;
    qint64 nextTasPublication = 0;
    QString lastMovieError;
    bool userStopInFlight = false;
    PendingMovieOperation pendingMovieOperation;
    HeldRecording heldRecording;
    quint64 stateEpoch = 1;
    bool cachedMasterSystem = false;
    bool cachedGameGear = false;
    DebugControls cachedDebugCapabilities;
    PortInputSnapshot inputSnapshot {};
    PortInputSnapshot publishedInputSnapshot {};
    std::shared_ptr<const PublishedFrameData> lastPublishedFrameData;

private:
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
    void executeAchievementsCommand(SessionCommand& command);
    void executeNetworkCommand(SessionCommand& command);
    void executeRewindCommand(SessionCommand& command);
    void executeDebugCommand(SessionCommand& command);
    void executeScriptCommand(SessionCommand& command);
    void executeTasCommand(SessionCommand& command);

    // Movie requests.
    bool startMovieSave(const ScriptControl& request, QString* error);

    // Achievements bridge.
    void onAchievementsState(const AchievementsState& state);

    // The per-command error text, emptied before each command.
    QString m_commandError;
};

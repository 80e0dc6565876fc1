#pragma once

#include "scripting/script_control.h"
#include "scripting/script_host.h"
#include "session/script_annotation_publisher.h"
#include "video/script_overlay.h"

#include <QString>

#include <vector>

class SessionRunLoop;
struct SessionCommand;
struct MovieInput;
struct CpuAccessEvent;
struct MovieFileResult;

// The run loop's connection to the script host: it runs the scripts'
// commands, events and input pass, carries out the controls they queue,
// installs their CPU hooks and publishes their messages to the GUI; it
// stops them when the game or hardware no longer fits.
class ScriptBridge {
public:
    static constexpr size_t kMaxFrameRequests = 8;
    static constexpr qsizetype kMaxSessionMessages = 256;
    static constexpr qint64 kPanelPublicationNanoseconds = 50'000'000;
    static constexpr int kPanelEventsPerPass = 4;
    static constexpr qint64 kPanelEventNanoseconds = 2'000'000;

    explicit ScriptBridge(SessionRunLoop& loop);

    ScriptBridge(const ScriptBridge&) = delete;
    ScriptBridge& operator=(const ScriptBridge&) = delete;

    // Hands the scripts' panel state, annotations and messages to the GUI and drops
    // panel events while no script runs.
    void publish();
    // Stops all scripts with the reason and tells the GUI that the scripts
    // context changed.
    void stopScripts(const QString& reason);
    // Stops all scripts because the game or the hardware changed.
    void stopForChangedGame();
    // The same, when scripts run and the hardware they began on has changed.
    void stopIfHardwareChanged();
    // The events the scripts' handlers run on.
    static constexpr int kFrameEvent = 0;
    static constexpr int kResetEvent = 1;
    static constexpr int kLoadStateEvent = 2;
    static constexpr int kRewindEvent = 3;
    static constexpr int kDrawEvent = 4;

    // Runs the scripts' handlers of an event.
    void notifyEvent(int event, bool publishFrame = true);
    // The "frame" event after each completed frame.
    void afterFrame();
    // The permissions of the scripts from the session's state.
    void updateContext();
    // Kind 71: start, stop or stop all.
    void executeCommand(const SessionCommand& command);
    // Carries out the controls the scripts queued.
    void runControls();
    // Hands queued panel events to the scripts, a few per pass, and shows
    // what their handlers drew.
    void dispatchPanelEvents();
    // Installs the scripts' CPU hooks when they changed.
    void attachCpuHooks();
    // Before a frame's input is applied: the scripts' "beforeframe"
    // handlers and overrides, then the access hooks armed.
    void runInputPass(MovieInput& input);
    void armFrameHooks();
    // After the TAS controller moved to another frame.
    void resyncAfterTasSeek();

    // The refusal of a script movie action in the session's present state,
    // or empty; and the movie state scripts read.
    QString movieActionRefusal(qint32 action) const;
    ScriptMovieStatus scriptMovieStatus() const;
    // Applies the result of a script's movie file open.
    void applyMovieOpen(MovieFileResult& result);
    // Ends every script waiting for a frame of a playback that finished.
    void finishPlaybackWaits();

    // The overlay of the latest event pass when it belongs to the present
    // state, frame and console shown; else null.
    ScriptOverlayPointer currentOverlay() const;

    // A current frame request makes a paused session advance one frame.
    bool hasCurrentFrameRequest() const;
    // After each completed frame: only the requests of a pending movie
    // operation stay.
    void trimFrameRequests();
    void clearFrameRequests() { m_frameRequests.clear(); }
    // Removes every CPU hook, as at the end of the loop.
    void removeCpuHooks();
    // The host's temporary-save callback; empty with error set on failure.
    QByteArray captureSave(qint64 maxBytes, QString* error);

private:
    static void forwardCpuEvent(void* owner, const CpuAccessEvent& event);
    bool scriptingUnavailable() const;
    void publishPanelState();
    void dropStalePanelEvents();
    bool takePanelEvent(ScriptUiEvent& event);
    bool scriptsMayGoOn();
    QString showRestoredPicture(const QByteArray& state);
    void postRefusal(const SessionCommand& command, const QString& text);
    bool isScriptRequestCurrent(const ScriptControl& control) const;
    // Carries one control out; an error text fails its script.
    QString runControl(const ScriptControl& control, bool* stateChanged, bool* wrote);
    QString runReset(const ScriptControl& control, bool* stateChanged);
    QString runRestore(const ScriptControl& control, bool* stateChanged);
    QString runMemoryWrite(const ScriptControl& control, bool* wrote);
    QString runRegisterWrite(const ScriptControl& control, bool* wrote);
    void noteMachineWritten(bool* wrote);
    QString runMovieAction(const ScriptControl& control, bool* stateChanged);

    SessionRunLoop& m_loop;
    std::vector<ScriptControl> m_frameRequests;
    ScriptOverlayPointer m_overlay;
    ScriptAnnotationPublisher m_annotations;
    quint64 m_installedHookGeneration = 0;
    quint64 m_publishedUiGeneration = 0;
    qint64 m_nextPanelPublication = 0;
};

#pragma once

#include "scripting/script_annotations.h"
#include "scripting/script_control.h"
#include "scripting/script_hardware.h"
#include "scripting/script_instance.h"
#include "scripting/script_message.h"
#include "scripting/timeline_store.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CoreHost;
struct ScriptCommand;

// The session's movie state as scripts see it.
struct ScriptMovieStatus {
    // 0 off, 1 recording, 2 playback, 3 finished.
    qint32 mode = 0;
    quint64 frame = 0;
    quint64 length = 0;
    double fps = 0.0;
    QString path;
    QByteArray id;
    QString error;
    bool pending = false;
};

// The permissions and session callbacks the host works under.
struct ScriptContext {
    bool inputOverridesAllowed = false;
    bool machineControlAllowed = false;
    bool saveObjectsAllowed = false;
    bool memoryWritesAllowed = false;
    bool accessHooksAllowed = false;
    std::function<QByteArray(qint64, QString*)> captureState;
    std::function<ScriptMovieStatus()> movieStatus;
    std::function<QString(qint32)> movieCheck;
};

// The running scripts and the hardware they were started against. Exists
// exactly while at least one script runs.
struct ScriptRuntime {
    ScriptHardwareSnapshot hardware;
    std::vector<std::unique_ptr<ScriptInstance>> scripts;

    void clearCaches();
    // Reads a console's inspection record again, once between two clearings;
    // a failed read leaves the console without domains.
    void refreshDomains(quint32 console, CoreHost& coreHost);
    // The first domain of a console with the id, or null.
    const InspectDomainDescriptor* findDomain(quint32 console, quint32 id) const;

private:
    std::unique_ptr<InspectInfoRecord> m_record;
};

// Runs up to eight user Lua scripts on the emulation thread, each in its own
// sandboxed state under budgets. The session hands it commands and calls it
// at fixed points of every pass; it queues what the scripts ask of the
// machine and collects their messages.
class ScriptHost {
public:
    static constexpr int kMaxScripts = 8;
    static constexpr qsizetype kMaxMessages = 128;
    static constexpr qsizetype kMaxControls = 32;
    static constexpr qsizetype kMaxSourceBytes = 0x40000;
    static constexpr int kMaxImages = 16;
    static constexpr qint64 kMaxImageBytes = 0x800000;
    static constexpr qint64 kMaxHostHooks = 128;

    ScriptHost();
    ~ScriptHost();

    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    void applyContext(ScriptContext context);
    void setContext(bool inputOverrides, bool machineControl, bool saveObjects, bool memoryWrites, bool accessHooks);
    const ScriptContext& context() const { return m_context; }
    void setHardwareProbe(ScriptHardwareProbe probe) { m_probe = std::move(probe); }

    // Lifecycle (commands of the scripts window).
    void startScript(const ScriptCommand& command, CoreHost& coreHost);
    void stopAll(const QString& reason);
    bool hasActiveScripts() const { return m_runtime && !m_runtime->scripts.empty(); }
    bool checkHardwareUnchanged(CoreHost& coreHost) const;
    ScriptInstance* findScript(quint64 scriptId, quint64 serial = 0) const;
    ScriptRuntime* runtime() const { return m_runtime.get(); }

    void postMessage(ScriptMessage message);
    QList<ScriptMessage> takeMessages();
    qsizetype pendingMessageCount() const { return m_messages.size(); }

    // Event passes: one script's step (true when it failed) and the pass
    // over all scripts, which removes the failed ones.
    bool runEventStep(ScriptInstance& script, int kind, quint64 frame, qint32 instance, const MovieInput* input);
    // With collect, the items drawn in the pass come back as an overlay
    // (null when none was drawn).
    ScriptOverlayPointer collectOverlays(int kind, CoreHost& coreHost, quint64 frame, qint32 instance,
                                         const MovieInput* input = nullptr, bool collect = false,
                                         quint64 generation = 0);
    void runBeforeFrame(CoreHost& coreHost, quint64 frame, MovieInput& input);
    // Applies a panel event of the GUI and calls the panel's handler;
    // false when the event no longer fits the panel.
    bool handleUiEvent(const ScriptUiEvent& event, CoreHost& coreHost, quint64 frame, qint32 instance);
    // Every script's panels for the GUI.
    ScriptUiState collectPanelState() const;

    static constexpr qint64 kMaxSnapshotBytes = 0x4000000;
    static constexpr qint64 kMaxCaptureBytes = 0x2000000;
    // Wraps captured bytes so that they count in the snapshot total while a
    // save object or a queued restore holds them.
    std::shared_ptr<const QByteArray> keepSnapshot(QByteArray bytes);
    qint64 snapshotBytes() const { return m_snapshotBytes ? *m_snapshotBytes : 0; }

    // The port device codes of the present pass, read once per pass.
    const PortInputSnapshot& portDevices(CoreHost& coreHost);

    // Controls the scripts queued, and their fate.
    std::vector<ScriptControl> takeControls();
    bool hasControls() const { return !m_controls.empty(); }
    bool hasQueuedMovieAction() const;
    bool isRequestCurrent(const ScriptControl& control) const;
    void failRequest(const ScriptControl& control, const QString& text);
    void failMovieOperation(const ScriptControl& control, const QString& reason);
    void invalidateSaveRequests();
    void timelineChanged(bool dropSaves, quint64 keepSerial);

    // Access hooks.
    std::vector<CpuHookRange> collectCpuHooks() const;
    void armAccessHooks(CoreHost& coreHost, quint64 frame);
    void dispatchAccessEvent(const AccessEvent& event);
    void endAccessHookFrame();
    bool accessFrameArmed() const { return m_hookFrame.coreHost != nullptr; }

    // The scripts' timeline values a saved state carries.
    TimelineStore& timelineStore() { return m_timeline; }
    bool hasTimelineValues() const { return m_timeline.hasValues(); }
    QByteArray saveTimeline() const { return m_timeline.save(); }
    bool isTimelineBlobValid(const QByteArray& blob) const { return TimelineStore::isValidBlob(blob); }
    bool restoreTimeline(const QByteArray& blob) { return m_timeline.restore(blob); }
    void timelineResetStatus() { m_timeline.resetToDefaults(); }

    // The labels and watches of all scripts, for the debugger windows.
    ScriptAnnotations collectDebugAnnotations() const;
    ScriptAnnotationLedger annotations;

    // Serial of the script whose movie action the session carries out.
    quint64 movieOperationOwner = 0;
    quint64 hookGeneration = 0;
    quint64 uiGeneration = 0;
    quint64 annotationGeneration = 0;
    quint64 uiEpoch = 0;
    qint32 panelCount = 0;
    qint32 panelControlCount = 0;
    qint64 lastPanelId = 0;
    qint64 hookCount = 0;

private:
    friend class ScriptInstance;
    friend struct ScriptCalls;

    struct HookFrame {
        CoreHost* coreHost = nullptr;
        quint64 frame = 0;
        qint32 calls = 0;
        qint32 armedScripts = 0;
        qint64 nanoseconds = 0;
        bool failed = false;
    };

    void failStart(const ScriptCommand& command, const QString& text);
    bool checkStartLimits(const ScriptCommand& command, bool replacing, QString* error) const;
    void runStartedScript(std::unique_ptr<ScriptInstance> script, const QByteArray& source, CoreHost& coreHost,
                          qsizetype place);
    void removeScript(ScriptInstance* script);
    void removeFailed(std::vector<ScriptInstance*>& failed);
    void dropEmptyRuntime();
    void callHook(ScriptInstance& script, const AccessHook& hook, const AccessEvent& event);
    void mergeOverrides(ScriptInstance& script, CoreHost& coreHost, MovieInput& input, bool picoLoaded);

    ScriptContext m_context;
    ScriptHardwareProbe m_probe;
    std::vector<ScriptControl> m_controls;
    QList<ScriptMessage> m_messages;
    quint64 m_lastSerial = 0;
    quint64 m_requestGeneration = 0;
    HookFrame m_hookFrame;
    std::shared_ptr<qint64> m_snapshotBytes;
    TimelineStore m_timeline;
    QList<ScriptDrawItem> m_passItems;
    qsizetype m_lastPassItemCount = 0;
    std::unique_ptr<ScriptRuntime> m_runtime;
};

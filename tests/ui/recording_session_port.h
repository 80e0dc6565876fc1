/*
 * Stands in for the session behind the windows, so that a test can script what they are told and
 * check what they ask for. Queries are answered from public fields and queues that the test fills,
 * and leave no trace in calls. Commands arrive at divert, which notes their text, keeps a typed
 * copy of some payloads and answers whether the command was accepted. The take calls for snapshots
 * and frames use up one queued entry each, so a test queues as many as it wants delivered.
 */
#pragma once

#include "scripting/script_command.h"
#include "tests/support/recorded_calls.h"
#include "ui/session_port.h"

#include <QImage>
#include <QSet>
#include <QStringList>

#include <deque>
#include <utility>

// A session port for tests: records every call the windows make as text
// ("setRegion(2)"), refuses the commands named in refused, answers the
// session flags from its fields and hands out the frames queued in frames.
class RecordingSessionPort : public SessionPort {
public:
    explicit RecordingSessionPort(EmulationSession* session)
        : SessionPort(session)
    {
        // Switched on in the constructor, so a test has no step of its own to do before commands
        // are recorded.
        setDiverting(true);
    }

    // The defaults let a test queue an image alone: it then goes out at 4:3 with a null viewport.
    struct Frame {
        QImage image;
        double aspect = 4.0 / 3.0;
        QRectF viewport;
    };

    bool gameLoaded = false;
    bool movieRecording = false;
    bool unsavedRecording = false;
    bool movieFileOperationPending = false;
    bool tasProjectOpen = false;
    int networkMode = 0;
    int role = 0;
    // Holds bare call names, without arguments: "setRegion" refuses setRegion(2) and setRegion(0)
    // alike.
    QSet<QString> refused;
    std::deque<Frame> frames;
    std::deque<DebuggerSnapshot> debuggerViews;
    // Handed out by takeInspectionSnapshot; the requests posted, in order.
    std::deque<DebugInspectionSnapshot> inspections;
    QList<DebugInspectionRequest> postedInspections;
    // Handed out by the trace and coverage take calls; what was posted.
    std::deque<TraceSnapshot> traces;
    std::deque<CoverageSnapshot> coverages;
    QList<DebugTraceCommand> postedTraceCommands;
    QList<DebugCoverageCommand> postedCoverageCommands;
    QList<DebugMemoryWrite> postedMemoryWrites;
    // What the scripts published, handed out by the take calls.
    QList<ScriptMessage> scriptMessages;
    // Unlike scriptMessages, this and annotations are handed out as copies and stay, so each take
    // gives the same answer until the test changes them.
    ScriptUiState scriptUi;
    ScriptAnnotations annotations;
    quint64 context = 0;

    QStringList calls;
    // The lists of the setCheats calls, in order.
    QList<CheatList> postedCheats;
    // The commands and panel events posted, in order.
    QList<ScriptCommand> postedScripts;
    QList<ScriptUiEvent> postedUiEvents;

    // The recorded calls of one name, in order.
    QStringList callsNamed(const QString& name) const
    {
        return recordedCallsNamed(calls, name);
    }
    int count(const QString& name) const { return int(callsNamed(name).size()); }

    bool isGameLoaded() const override { return gameLoaded; }
    bool isMovieRecording() const override { return movieRecording; }
    bool hasUnsavedRecording() const override { return unsavedRecording; }
    bool isMovieFileOperationPending() const override { return movieFileOperationPending; }
    bool isTasProjectOpen() const override { return tasProjectOpen; }
    int networkSessionMode() const override { return networkMode; }
    int networkRole() const override { return role; }

    bool latestFrame(QImage& frame, double& aspect, QImage*, QRectF* viewport, ScriptOverlayPointer*) override
    {
        // With nothing queued the outputs keep their old values. A queued null image also ends in
        // false, but is used up and has by then overwritten them.
        if (frames.empty())
            return false;
        Frame next = frames.front();
        frames.pop_front();
        frame = next.image;
        aspect = next.aspect;
        if (viewport)
            *viewport = next.viewport;
        return !frame.isNull();
    }

    bool takeDebuggerSnapshot(DebuggerSnapshot& snapshot) override { return takeFront(debuggerViews, snapshot); }
    bool takeInspectionSnapshot(DebugInspectionSnapshot& snapshot) override { return takeFront(inspections, snapshot); }
    bool takeTraceSnapshot(TraceSnapshot& snapshot) override { return takeFront(traces, snapshot); }
    bool takeCoverageSnapshot(CoverageSnapshot& snapshot) override { return takeFront(coverages, snapshot); }

    // The exchange leaves the list empty, so a message is delivered once and the next call returns
    // nothing until the test adds more.
    QList<ScriptMessage> takeScripts() override { return std::exchange(scriptMessages, {}); }
    quint64 scriptContext() const override { return context; }
    ScriptUiState takeScriptUi() override { return scriptUi; }
    ScriptAnnotations takeScriptAnnotations() override { return annotations; }

private:
    // Shared by the snapshot queues: moves the oldest entry out, or returns false and leaves out
    // untouched when the queue is empty.
    template <typename T>
    static bool takeFront(std::deque<T>& queue, T& out)
    {
        if (queue.empty())
            return false;
        out = std::move(queue.front());
        queue.pop_front();
        return true;
    }

protected:
    bool divert(const SessionCall& call) override
    {
        // Recorded before the refusal is decided, so a refused command still shows up in calls and
        // in the typed lists below.
        calls.append(call.text());
        // The index in each of these branches is the payload's place among the call's arguments
        // and must follow the port's signatures. A wrong index or type raises no error: QVariant
        // then yields a default-constructed value, which is appended all the same.
        if (call.name == QLatin1String("setCheats"))
            postedCheats.append(call.arguments.value(0).value<CheatList>());
        if (call.name == QLatin1String("postScriptCommand"))
            postedScripts.append(call.arguments.value(3).value<ScriptCommand>());
        if (call.name == QLatin1String("postInspectionRequest"))
            postedInspections.append(call.arguments.value(3).value<DebugInspectionRequest>());
        if (call.name == QLatin1String("postTraceCommand"))
            postedTraceCommands.append(call.arguments.value(1).value<DebugTraceCommand>());
        if (call.name == QLatin1String("postCoverageCommand"))
            postedCoverageCommands.append(call.arguments.value(1).value<DebugCoverageCommand>());
        if (call.name == QLatin1String("postMemoryWrite"))
            postedMemoryWrites.append(call.arguments.value(4).value<DebugMemoryWrite>());
        if (call.name == QLatin1String("postScriptUiEvent"))
            postedUiEvents.append(call.arguments.value(3).value<ScriptUiEvent>());
        // False tells the caller that the command was refused. With "setCheats" in refused, its
        // list is still kept in postedCheats, yet the window sees a failure.
        return !refused.contains(call.name);
    }
};

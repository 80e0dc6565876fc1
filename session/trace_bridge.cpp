/*
 * Runs the trace window's queued commands on the debugger and sends back a snapshot of the trace.
 * Commands enter through EmulationSession and TraceChannel; runTraceCommands drains them, applies
 * or refuses each one, and ends in publish, which stores one snapshot and signals the window.
 * blocked() is the shared test: it decides refusals, what applyRestrictions shuts down and how
 * publish masks the snapshot.
 */
#include "session/trace_bridge.h"

#include "app/text_lookup.h"
#include "core/debug_entry_points.h"
#include "core/debugger_hooks.h"
#include "session/emulation_session.h"
#include "session/session_run_loop.h"

namespace {

QString blockedText()
{
    return translateText(QStringLiteral("Трассировка недоступна в Hardcore, сетевой игре и при экспорте видео."));
}

} // namespace

bool EmulationSession::postTraceCommand(const DebugTraceCommand& command)
{
    return traceChannel.post(command);
}

bool EmulationSession::takeTraceSnapshot(TraceSnapshot& snapshot)
{
    return traceChannel.take(snapshot);
}

bool TraceBridge::blocked() const
{
    return m_loop.hardcoreActive || m_loop.networkMode != 0 || m_loop.videoExportActive;
}

void TraceBridge::runTraceCommands()
{
    m_loop.session.traceChannel.takeCommands(m_batch);
    // Taken before the early return, so an exception stop with no queued commands still publishes.
    const bool exceptionStop = m_loop.coreHost.debugger().takeTraceExceptionStop();
    if (m_batch.empty() && !exceptionStop)
        return;
    QString lastError;
    for (const DebugTraceCommand& command : m_batch) {
        QString error;
        // Only commands that start, arm or export are refused; stopping and disarming still reach
        // the debugger while tracing is blocked.
        const bool arming = command.action == DebugTraceCommand::Start
            || (command.action == DebugTraceCommand::ExceptionStop && command.enabled);
        if ((arming || command.action == DebugTraceCommand::Export) && blocked())
            error = blockedText();
        else
            m_loop.coreHost.debugger().applyTraceCommand(command, error);
        if (!error.isEmpty())
            lastError = error;
    }
    // takeCommands swaps its queue with this deque, so leftovers would be queued again and run on
    // a later pass.
    m_batch.clear();
    publish(lastError);
}

void TraceBridge::applyRestrictions()
{
    if (!blocked())
        return;
    DebuggerHooks& debugger = m_loop.coreHost.debugger();
    if (debugger.isTraceExceptionStopArmed())
        debugger.disarmTraceExceptionStop();
    if (debugger.isTraceCapturing())
        debugger.stopTraceCapture();
    // The window shows the emptied history at once.
    if (debugger.clearTrace())
        publish(QString());
}

void TraceBridge::publish(const QString& error)
{
    TraceSnapshot snapshot = m_loop.coreHost.debugger().buildTraceSnapshot();
    if (!error.isEmpty())
        snapshot.message = error;
    // A specific error keeps precedence over the general blocked text; the availability flags are
    // cleared either way.
    if (blocked()) {
        if (error.isEmpty())
            snapshot.message = blockedText();
        snapshot.available = false;
        snapshot.historyMatchesGame = false;
        snapshot.exceptionStopSupported = false;
    } else if (!snapshot.available && snapshot.message.isEmpty() && m_loop.coreHost.gameLoaded
               && !coreOffersTracing(m_loop.coreHost.coreApi)) {
        snapshot.message = coreWithoutDebuggingText();
    }
    if (m_loop.session.traceChannel.publish(std::move(snapshot)))
        emit m_loop.session.traceReady();
}

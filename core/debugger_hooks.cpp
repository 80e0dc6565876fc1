/*
 * Ties a console to its debugger, trace and coverage objects, and routes the core's access
 * callback to them and to scripts. Commands enter through applyCommand, which has refreshTargets
 * create the debugger and list its processors before passing the command on. The debugger's hook
 * mask is merged with the scripts' mask and sent to each console, whose accepted mask is
 * remembered to skip needless calls. Accesses come back through coreAccessHook, where a linked
 * peer's reports are handled by the primary console's debugger. A suspended frame has to be run
 * out before the debugger or the peer goes.
 */
#include "core/debugger_hooks.h"

#include "app/text_lookup.h"
#include "core/core_debugger.h"
#include "core/core_host.h"
#include "core/debug_entry_points.h"
#include "core/debug_trace_buffer.h"
#include "core/debugger_view_builder.h"
#include "debug/debug_trace_types.h"
#include "debug/debugger_types.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// A mask with no kind in any slot means that the hook is to be removed, not connected with nothing
// to report.
bool isEmpty(const DebuggerHooks::ConsoleMask& mask)
{
    return std::all_of(mask.begin(), mask.end(), [](quint32 kinds) { return kinds == 0; });
}

// The position of a single CPU bit among the six, else -1.
int bitPosition(quint32 cpu)
{
    // Zero must be refused here because __builtin_ctz is undefined for it. 16 gives 4; 6 has two
    // bits set and gives -1.
    if (cpu == 0 || cpu > 32 || (cpu & (cpu - 1)) != 0)
        return -1;
    return __builtin_ctz(cpu);
}

} // namespace

DebuggerHooks::DebuggerHooks(CoreHost& host)
    : m_host(host)
{
}

DebuggerHooks::~DebuggerHooks() = default;

// The trace and coverage objects are created by their first command; until
// then there is nothing to record or to stop.
void DebuggerHooks::markDiscontinuity(int reason)
{
    if (m_traceBuffer)
        m_traceBuffer->markDiscontinuity(reason);
    m_coverage.markDiscontinuity();
}

void DebuggerHooks::stopTraceCapture()
{
    if (m_traceBuffer)
        m_traceBuffer->stopCapture();
}

void DebuggerHooks::stopCoverageCapture()
{
    m_coverage.stop();
}

// The order matters: the suspended frame is run out while the debugger and the hooks still exist,
// then the debugger is deleted, then the empty masks go to both consoles.
void DebuggerHooks::hardwareChanged()
{
    disarmTraceExceptionStop();
    if (m_coreDebugger && m_coreDebugger->frameActive())
        m_coreDebugger->abandonSuspendedFrame();
    m_connection.reset();
    m_coreDebugger.reset();
    m_host.debugAccess().dropCpuAccessHook();
    connectConsoleHooks(m_host, {});
    if (m_host.peer)
        connectConsoleHooks(*m_host.peer, {});
    // The core forgets its hook with the game.
    m_consoleMask = {};
    // With the remembered masks emptied, the next connection is not mistaken for an unchanged one
    // and skipped.
    if (m_host.peer)
        m_host.peer->debugger().m_consoleMask = {};
}

// Only the peer's side is let go; the debugger and this console's hooks stay. The suspended frame
// goes first, while the peer it may involve still exists.
void DebuggerHooks::resetPeer()
{
    if (!m_host.peer)
        return;
    if (m_coreDebugger)
        m_coreDebugger->abandonSuspendedFrame();
    connectConsoleHooks(*m_host.peer, {});
    unbindPeerTrace();
}

void DebuggerHooks::checkCaptureHardware()
{
    if (m_traceBuffer)
        checkTraceDevice();
    m_coverage.checkHardware();
}

// Needs an existing trace buffer, which checkCaptureHardware tests before the call.
void DebuggerHooks::checkTraceDevice()
{
    m_traceBuffer->checkDevice();
}

void DebuggerHooks::abandonSuspendedFrame()
{
    if (m_coreDebugger)
        m_coreDebugger->abandonSuspendedFrame();
}

void DebuggerHooks::disconnectTargets()
{
    connectConsoleHooks(m_host, {});
    if (m_host.peer)
        connectConsoleHooks(*m_host.peer, {});
}

// Without a hardware change the debugger's last mask is sent again, or an empty one if there is no
// debugger. connectTargets adds the script masks, so script hooks return in both cases.
void DebuggerHooks::release(bool hardwareChanged)
{
    if (!hardwareChanged) {
        connectTargets(m_coreDebugger ? m_coreDebugger->connectedMask() : HookMask {});
        return;
    }
    // Tested first because refreshTargets would otherwise create a debugger nobody asked for. Its
    // message is dropped, as there is no command to answer.
    if (m_coreDebugger) {
        QString dropped;
        refreshTargets(dropped);
    }
    m_host.debugAccess().reinstallCpuAccessHook();
}

bool DebuggerHooks::isFrameSuspended() const
{
    return m_frameSuspended || (m_coreDebugger && m_coreDebugger->frameActive());
}

// ---- Processor debugger -------------------------------------------------------------------------

bool DebuggerHooks::runDebugFrame(bool renderVideo, bool renderAudio)
{
    if (!m_coreDebugger) {
        m_host.runFrame(renderVideo, renderAudio);
        return true;
    }
    return m_coreDebugger->runFrame(renderVideo, renderAudio);
}

bool DebuggerHooks::holdsFrame() const
{
    return m_coreDebugger && m_coreDebugger->holdsFrame();
}

quint8 DebuggerHooks::pauseState() const
{
    return m_coreDebugger ? m_coreDebugger->pauseState() : 0;
}

const QImage* DebuggerHooks::suspendedFrameImage(int console) const
{
    return m_coreDebugger ? m_coreDebugger->suspendedFrameImage(console) : nullptr;
}

bool DebuggerHooks::gameMatches(const QString& identity) const
{
    // The identity is the full path, a line feed and the file name: /games/a.bin must arrive as
    // "/games/a.bin", line feed, "a.bin".
    return identity == m_host.gamePath + QLatin1Char('\n') + QFileInfo(m_host.gamePath).fileName();
}

// Hidden and LinkCable are finished here without a processor list. Other kinds go to the debugger
// once refreshTargets has succeeded, which also guarantees that m_coreDebugger is set.
bool DebuggerHooks::applyCommand(const DebuggerCommand& command, QString& message)
{
    message.clear();
    const bool hadDebugger = m_coreDebugger != nullptr;
    if (command.kind == DebuggerCommand::Hidden) {
        stopDebugging();
        return true;
    }
    if (command.kind == DebuggerCommand::LinkCable) {
        if (m_host.movieActive) {
            message = translateText(QStringLiteral("Изменение Link Cable недоступно при записи или воспроизведении ввода."));
            return false;
        }
        return m_host.setLinkCable(command.linkCable != 0, &message);
    }
    const bool breakpointKind =
        command.kind == DebuggerCommand::Breakpoints || command.kind == DebuggerCommand::ProjectBreakpoints;
    // Sequence 0 asks for no reply, so the stored one stays as it was.
    const bool viewReply = command.kind == DebuggerCommand::Refresh && command.sequence != 0;
    const bool breakpointReply = breakpointKind && command.sequence != 0;
    // The reply starts as a failure under the new sequence and gets the real outcome after the
    // command has run.
    if (viewReply)
        m_commandReply = {quint64(command.sequence), false, {}};
    if (breakpointReply)
        m_breakpointReply = {quint64(command.sequence), false, {}};
    bool done = false;
    // A mismatch is found before refreshTargets, so a request made for another game neither
    // creates a debugger nor changes breakpoints. An empty identity skips the comparison.
    if ((breakpointKind || viewReply) && !command.gameIdentity.isEmpty() && !gameMatches(command.gameIdentity))
        message = translateText(QStringLiteral("Игра изменилась. Обновите проект отладки."));
    else if (refreshTargets(message))
        done = m_coreDebugger->applyCommand(command, message);
    if (viewReply)
        m_commandReply = {quint64(command.sequence), done, message};
    if (breakpointReply)
        m_breakpointReply = {quint64(command.sequence), done, message};
    // A debugger created just for a project check is removed again; one that existed before is
    // kept.
    if (command.kind == DebuggerCommand::ProjectBreakpoints && !hadDebugger)
        stopDebugging();
    return done;
}

DebuggerSnapshot DebuggerHooks::buildView()
{
    return DebuggerViewBuilder(m_host).build();
}

// On success m_coreDebugger is set, with its targets listed and hooks connected, or with a
// suspended frame left as it is. Failing to list or hook the processors deletes the debugger, so
// no half-connected one remains.
bool DebuggerHooks::refreshTargets(QString& message)
{
    message.clear();
    if (!m_host.gameLoaded) {
        message = translateText(QStringLiteral("Игра не загружена."));
        return false;
    }
    if (m_coreDebugger) {
        if (m_host.machineEpoch != m_coreDebugger->seenStateGeneration)
            m_coreDebugger->seenStateGeneration = m_host.machineEpoch;
        // During a suspended frame the target list and hooks are left alone, since the rest of
        // that frame still runs with them.
        if (m_coreDebugger->frameActive())
            return true;
    } else {
        // std::make_unique would not fit here, because the pointer has its own deleter type.
        m_coreDebugger.reset(new CoreDebugger(m_host));
        m_coreDebugger->seenStateGeneration = m_host.machineEpoch;
    }
    m_coreDebugger->reloadTargets();
    const QList<DebugTargetRecord>& targets = m_coreDebugger->targets();
    // Peer ids start at 0x100, as the console number sits above the low byte.
    const bool peerListed =
        std::any_of(targets.begin(), targets.end(), [](const DebugTargetRecord& t) { return t.id > 0xFF; });
    // With a link, a list without any peer processor counts as a failure, even if this console's
    // own processors were found.
    if (targets.isEmpty() || (m_host.linkContext && !peerListed)) {
        stopDebugging();
        message = coreOffersProcessorDebugging(m_host.coreApi)
            ? translateText(QStringLiteral("Отладка процессоров этой системы пока недоступна."))
            : coreWithoutDebuggingText();
        return false;
    }
    if (!m_coreDebugger->refreshHookTargets()) {
        stopDebugging();
        message = translateText(QStringLiteral("Для отладчика требуется обновлённое ядро."));
        return false;
    }
    return true;
}

// The exception stop is disarmed even when there is no debugger. Otherwise the frame is run out
// before the deletion, and the empty debugger mask then leaves just the hooks that scripts want.
void DebuggerHooks::stopDebugging()
{
    disarmTraceExceptionStop();
    if (!m_coreDebugger)
        return;
    m_coreDebugger->abandonSuspendedFrame();
    m_coreDebugger.reset();
    connectTargets({});
}

// ---- Trace and the 68000 exception stop ----------------------------------------------------------

bool DebuggerHooks::applyTraceCommand(const DebugTraceCommand& command, QString& error)
{
    error.clear();
    // Stopping is handled before the creation below, so it never makes a trace buffer. Actions 1,
    // 3, 4 and 5 are the ones that reach the buffer.
    if (command.action == 2) {
        stopTraceCapture();
        return true;
    }
    if (command.action == 0)
        return true;
    if (command.action > 5)
        return false;
    if (!m_traceBuffer)
        m_traceBuffer.reset(new DebugTraceBuffer(m_host));
    return m_traceBuffer->applyCommand(command, error);
}

TraceSnapshot DebuggerHooks::buildTraceSnapshot()
{
    // The pointer is null until a trace command has created the buffer, so the static builder is
    // called instead of a method on it.
    return DebugTraceBuffer::buildSnapshot(m_host, m_traceBuffer.get());
}

bool DebuggerHooks::isTraceCapturing() const
{
    return m_traceBuffer && m_traceBuffer->isCapturing();
}

bool DebuggerHooks::isTraceExceptionStopArmed() const
{
    return m_traceBuffer && m_traceBuffer->exceptionStopArmed();
}

void DebuggerHooks::disarmTraceExceptionStop()
{
    if (m_traceBuffer)
        m_traceBuffer->disarmExceptionStop();
}

bool DebuggerHooks::takeTraceExceptionStop()
{
    return m_traceBuffer && m_traceBuffer->takeExceptionStop();
}

void DebuggerHooks::unbindPeerTrace()
{
    if (m_traceBuffer)
        m_traceBuffer->unbindPeer();
}

void DebuggerHooks::resetTraceHistory()
{
    if (m_traceBuffer)
        m_traceBuffer->resetHistory();
}

bool DebuggerHooks::clearTrace()
{
    return m_traceBuffer && m_traceBuffer->clearEverything();
}

// ---- Hook connection ------------------------------------------------------------------------------

DebuggerHooks::HookMask DebuggerHooks::scriptHookMask() const
{
    return m_host.debugAccess().scriptHookMask();
}

// Kinds are joined slot by slot: debugger kind 1 and script kind 4 in one slot connect as 5.
// Without a peer the upper six slots are not used and the call can still succeed.
bool DebuggerHooks::connectTargets(const HookMask& debuggerMask)
{
    const HookMask scripts = scriptHookMask();
    ConsoleMask own {}, peer {};
    for (int i = 0; i < 6; ++i) {
        own[i] = debuggerMask[i] | scripts[i];
        peer[i] = debuggerMask[6 + i] | scripts[6 + i];
    }
    // Copied before connecting, because a successful call overwrites m_consoleMask and the
    // rollback needs the earlier value.
    const ConsoleMask previous = m_consoleMask;
    if (!connectConsoleHooks(m_host, own))
        return false;
    if (m_host.peer && !connectConsoleHooks(*m_host.peer, peer)) {
        connectConsoleHooks(m_host, previous);
        return false;
    }
    return true;
}

// Works on the mask stored in the given console's own DebuggerHooks, so primary and peer are
// tracked apart. A core with neither connect function still succeeds when the mask is unchanged,
// for example empty at the start.
bool DebuggerHooks::connectConsoleHooks(CoreHost& console, const ConsoleMask& mask)
{
    ConsoleMask& connected = console.debugger().m_consoleMask;
    if (mask == connected)
        return true;
    const bool empty = isEmpty(mask);
    vcore_access_hook_t hook = empty ? nullptr : &DebuggerHooks::coreAccessHook;
    // The console itself is the user pointer; this is how coreAccessHook knows which one reported.
    void* user = empty ? nullptr : &console;
    bool accepted = false;
    {
        CurrentCoreHostScope scope(&console);
        // The first entry point takes all six masks, the other just those of slots 0 and 1.
        if (console.coreApi.debugConnectV2)
            accepted = console.coreApi.debugConnectV2(hook, user, empty ? nullptr : mask.data(), empty ? 0 : 6);
        else if (console.coreApi.debugConnect)
            accepted = console.coreApi.debugConnect(hook, user, mask[0], mask[1]);
        else
            return false;
    }
    // A refused mask is not remembered, so the same request reaches the core again next time.
    if (accepted)
        connected = mask;
    return accepted;
}

void DebuggerHooks::coreAccessHook(void* user, uint32_t cpu, uint32_t kind, uint32_t address, uint32_t value,
                                   uint32_t size)
{
    const int position = bitPosition(cpu);
    // An invalid CPU has to be dropped here, since position -1 would give a wrong slot and index
    // outside the masks.
    if (!user || position < 0 || (kind != 1 && kind != 2 && kind != 4 && kind != 8))
        return;
    // A console with an owner is the link peer. CPU 4 on it has position 2 and so slot 8, while
    // its target id is 256 + 4 = 0x104.
    CoreHost* const reporting = static_cast<CoreHost*>(user);
    CoreHost& primary = reporting->owner ? *reporting->owner : *reporting;
    const quint32 console = reporting->owner ? 1 : 0;
    const int slot = int(console) * 6 + position;
    CoreDebugger* const debugger = primary.debugger().m_coreDebugger.get();
    // While hooks are suppressed the access is dropped for scripts as well as for the debugger.
    if (debugger && debugger->hooksSuppressed())
        return;
    if (kind == 8) {
        // The exception stop: the address faulted, value is the handler and
        // size the vector.
        // The mask of a suspended frame may outlive a disarming until the frame ends.
        if (debugger && debugger->inFrameThread() && primary.suppressionDepth == 0
            && (debugger->connectedMask()[slot] & 8) && primary.debugger().isTraceExceptionStopArmed()) {
            // An armed stop implies that the trace buffer exists. The exception is captured before
            // the debugger is told to stop.
            primary.debugger().m_traceBuffer->captureException(console, cpu, address, value, size);
            debugger->stopOnException(console * 256 + cpu, address, value, size);
        }
        // Kind 8 ends here in each case, so it is never passed to scripts or tested as a
        // breakpoint.
        return;
    }
    if (primary.debugAccess().hasScriptHooks())
        primary.debugAccess().dispatchScriptAccess(slot, console, cpu, kind, address, value, size);
    // The core reports the union of both masks, so the debugger's own mask is tested again.
    // Without that, an access wanted only by a script could stop the frame.
    if (debugger && debugger->inFrameThread() && (debugger->connectedMask()[slot] & kind)
        && debugger->mayStop(slot, kind, address, size))
        debugger->onCoreAccess(slot, console, cpu, kind, address, value, size);
}

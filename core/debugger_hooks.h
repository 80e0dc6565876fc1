#pragma once

#include "core/coverage_capture.h"
#include "debug/debug_objects.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <memory>

class CoreHost;
class QImage;
struct DebuggerCommand;
struct DebuggerSnapshot;
struct DebugTraceCommand;
struct TraceSnapshot;

// What a console tells its debugger: discontinuities of the emulated time,
// captures to stop, hardware that changed, and targets to let go; and the
// processor debugger of a primary console with the hook connection of both
// consoles. The debugger creates its objects on demand; while one is
// absent, the hooks that serve it do nothing.
class DebuggerHooks {
public:
    using HookMask = std::array<quint32, 12>;
    using ConsoleMask = std::array<quint32, 6>;

    explicit DebuggerHooks(CoreHost& host);
    ~DebuggerHooks();

    void markDiscontinuity(int reason);
    void stopTraceCapture();
    void stopCoverageCapture();
    // The hardware changed or the game goes: any suspended frame is run
    // out, both consoles' hooks are let go and the debugger is deleted.
    void hardwareChanged();
    // Before each frame: the trace and coverage objects check the device
    // and hardware they record.
    void checkCaptureHardware();
    void abandonSuspendedFrame();
    // Before the link peer goes: a suspended frame is run out and the
    // peer's hooks are let go.
    void resetPeer();
    // Empty hook masks to this console and the peer (before a reset).
    void disconnectTargets();
    // Reconnects after a reset; with hardwareChanged the processors are
    // listed again first.
    void release(bool hardwareChanged);

    // True while a breakpoint or step holds a frame suspended mid-way
    // (tests may also set it).
    bool isFrameSuspended() const;
    void setFrameSuspended(bool suspended) { m_frameSuspended = suspended; }

    // ---- Processor debugger ------------------------------------------------------
    CoreDebugger* coreDebugger() const { return m_coreDebugger.get(); }
    // One frame, or the rest of the suspended one: true when it finished.
    bool runDebugFrame(bool renderVideo, bool renderAudio);
    bool holdsFrame() const;
    quint8 pauseState() const;
    // The picture of the suspended frame's start, console 1 or 2; null otherwise.
    const QImage* suspendedFrameImage(int console) const;
    // Executes a debugger command; false with a message when refused.
    bool applyCommand(const DebuggerCommand& command, QString& message);
    // The answer to the last sequenced refresh (command reply) or breakpoint
    // submission and project check (breakpoint reply).
    struct Reply {
        quint64 sequence = 0;
        bool ok = false;
        QString message;
    };
    const Reply& commandReply() const { return m_commandReply; }
    const Reply& breakpointReply() const { return m_breakpointReply; }
    // The CPU debugger window's view of this console and its peer.
    DebuggerSnapshot buildView();
    // Creates the debugger when needed and lists its processors.
    bool refreshTargets(QString& message);
    // Runs out a suspended frame and deletes the debugger; script hooks stay.
    void stopDebugging();

    // ---- Trace and the 68000 exception stop ------------------------------------------------
    // Executes a trace command (creating the trace buffer when it needs
    // one); false with a message when refused.
    bool applyTraceCommand(const DebugTraceCommand& command, QString& error);
    TraceSnapshot buildTraceSnapshot();
    DebugTraceBuffer* traceBuffer() const { return m_traceBuffer.get(); }
    bool isTraceCapturing() const;
    bool isTraceExceptionStopArmed() const;
    void disarmTraceExceptionStop();
    // True once after each captured exception.
    bool takeTraceExceptionStop();
    // Before the link peer goes: its trace binding and blocks are let go.
    void unbindPeerTrace();
    // The link cable switched: the trace history of the other wiring goes.
    void resetTraceHistory();
    // Clears the trace as its clear command does; true when anything was held.
    bool clearTrace();

    // ---- Code and data coverage ---------------------------------------------------------
    CoverageCapture& coverage() { return m_coverage; }
    const CoverageCapture& coverage() const { return m_coverage; }

    // ---- Hook connection ---------------------------------------------------------------
    // The debugger's mask merged with the scripts', to this console (slots
    // 0-5) and the peer (6-11); a refused peer rolls this console back.
    bool connectTargets(const HookMask& debuggerMask);
    // The 6 masks of one console, unless unchanged.
    static bool connectConsoleHooks(CoreHost& console, const ConsoleMask& mask);
    const ConsoleMask& connectedConsoleMask() const { return m_consoleMask; }
    // The callback the core calls with each reported access.
    static void coreAccessHook(void* user, uint32_t cpu, uint32_t kind, uint32_t address, uint32_t value,
                               uint32_t size);

private:
    void checkTraceDevice();
    HookMask scriptHookMask() const;
    bool gameMatches(const QString& identity) const;

    CoreHost& m_host;
    CoverageCapture m_coverage {m_host};
    std::unique_ptr<DebugTraceBuffer, DebugObjectDeleter> m_traceBuffer;
    std::unique_ptr<CoreDebugger, DebugObjectDeleter> m_coreDebugger;
    std::unique_ptr<DebuggerConnection, DebugObjectDeleter> m_connection;
    ConsoleMask m_consoleMask {};
    bool m_frameSuspended = false;
    Reply m_commandReply;
    Reply m_breakpointReply;
};

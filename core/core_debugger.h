#pragma once

#include "core/breakpoint_condition.h"
#include "core/debug_records.h"
#include "debug/debug_breakpoint.h"

#include <QImage>
#include <QList>
#include <QString>

#include <array>
#include <exception>
#include <memory>

class CoreHost;
struct DebuggerCommand;

namespace vc::platform {
class CooperativeThread;
}

// The processor debugger of a primary console (its link peer included):
// breakpoints, steps and pauses decided on every access the core reports,
// and frames run on a cooperative context of the emulation thread so that a
// stop can leave the core's frame frozen mid-way and a later runFrame
// continues it exactly where it stopped. Emulation thread only.
class CoreDebugger {
public:
    using HookMask = std::array<quint32, 12>; // per slot: console * 6 + bit position
    static constexpr int kMaxBreakpoints = 128;
    static constexpr std::size_t kFrameStackSize = 0x80000;

    explicit CoreDebugger(CoreHost& owner);
    ~CoreDebugger();
    CoreDebugger(const CoreDebugger&) = delete;
    CoreDebugger& operator=(const CoreDebugger&) = delete;

    // ---- Run control ---------------------------------------------------------------
    // Runs a frame or resumes the suspended one: true when it finished,
    // false when it stopped inside. Rethrows what the frame threw.
    bool runFrame(bool renderVideo, bool renderAudio);
    // Runs a suspended frame out with every hook silent, then clears any
    // stop and step and recomputes the hooks.
    void abandonSuspendedFrame();
    bool frameActive() const { return m_frameActive; }
    bool holdsFrame() const { return m_holdsFrame; }
    bool enabled() const { return m_enabled; }
    bool hooksSuppressed() const { return m_hooksSuppressed; }
    bool inFrameThread() const { return m_inFrameThread; }
    // Non-zero while a step or pause request waits for its stop.
    quint8 pauseState() const { return m_stepActive ? 1 : m_breakAtNextInstruction ? 1 : 0; }
    // The picture at the start of the suspended frame (console 1 this one,
    // 2 the peer); null when no frame is suspended.
    const QImage* suspendedFrameImage(int console) const;

    // ---- Targets and hooks ------------------------------------------------------------
    // The processors of both consoles (ids console * 256 + bit); drops
    // breakpoints of processors no longer listed.
    void reloadTargets();
    const QList<DebugTargetRecord>& targets() const { return m_targets; }
    const DebugTargetRecord* findTarget(quint32 id) const;
    // Recomputes the debugger's hook mask from breakpoints, step and pause,
    // and connects it; false (nothing changed) when the core refuses.
    bool refreshHookTargets();
    const HookMask& connectedMask() const { return m_connectedMask; }
    // The per-event decision for exec, read and write events of the
    // processor in hook slot (console * 6 + bit position).
    void onCoreAccess(int slot, quint32 console, quint32 cpu, quint32 kind, quint32 address, quint32 value,
                      quint32 size);
    // The cheap first test of such an event: false when no step waits and
    // the access lies outside what the slot's breakpoints cover (an access
    // wrapping past the top, or one of the SSP1601, is always decided in full).
    bool mayStop(int slot, quint32 kind, quint32 address, quint32 size) const
    {
        constexpr int kSspPosition = 5;
        if ((kind == 1 && (m_stepActive || m_breakAtNextInstruction)) || slot % 6 == kSspPosition)
            return true;
        const quint64 end = quint64(address) + (size ? size : 1) - 1;
        if (end > m_slotAddressMask[size_t(slot)])
            return m_slotAddressMask[size_t(slot)] != 0;
        const AddressSpan& span = m_breakpointSpans[size_t(slot)][kind == 1 ? 0 : kind == 2 ? 1 : 2];
        return address <= span.last && end >= span.first;
    }
    // A 68000 exception while the exception stop is armed: stops at once,
    // breakpoints and steps aside.
    void stopOnException(quint32 target, quint32 address, quint32 handler, quint32 vector);

    // ---- Commands -------------------------------------------------------------------------
    // Executes a debugger command between frames or while one is suspended.
    bool applyCommand(const DebuggerCommand& command, QString& message);
    const QList<DebugBreakpoint>& breakpoints() const { return m_breakpoints; }

    // ---- Stop record --------------------------------------------------------------------------
    quint32 stopTarget() const { return m_stopTarget; }
    quint32 stopKind() const { return m_stopKind; }
    quint32 stopAddress() const { return m_stopAddress; }
    quint32 stopValue() const { return m_stopValue; }
    quint32 stopSize() const { return m_stopSize; }
    quint32 selectedTarget() const { return m_selectedTarget; }
    bool followPc() const { return m_followPc; }
    quint32 viewAddress() const { return m_viewAddress; }
    quint64 seenStateGeneration = 0;

private:
    struct Instruction {
        quint32 address = 0, length = 0, flowFlags = 0, decoded = 0;
        quint8 bytes[16] = {};
        char text[160] = {};
    };
    static_assert(sizeof(Instruction) == 192);

    static void frameBody(void* argument);
    void appendConsoleTargets(quint32 console);
    void startFrame(bool renderVideo, bool renderAudio);
    void finishFrame();
    void stop(quint32 target, quint32 kind, quint32 address, quint32 value, quint32 size);
    void clearStepState();

    // Breakpoints and steps.
    bool matchBreakpoints(quint32 target, quint64 addressMask, quint32 kind, quint32 address, quint32 value,
                          quint32 size);
    // The addresses the enabled breakpoints of each slot and kind cover, in
    // one span: an access outside it matches none of them.
    void rebuildBreakpointSpans();
    bool outsideBreakpointSpan(int slot, quint32 kind, quint32 address, quint64 end) const;
    bool stepDecision(quint32 target, const DebugTargetRecord& record, quint32 address, bool hit);
    bool stepOutReturned(const DebugTargetRecord& record, quint32 flags);
    bool stepOverReturned(const DebugTargetRecord& record, quint32 address);
    bool loadAccessState(quint32 target);
    bool decode(quint32 target, quint32 address, Instruction& out) const;
    void noteFlowInstruction(const DebugTargetRecord& record, const Instruction& instruction);
    bool readState(quint32 target, DebugStateRecord& out) const;
    CoreHost* consoleOf(quint32 target) const;
    static quint32 addressMask(const DebugTargetRecord& record);

    // Commands.
    bool runControl(const DebuggerCommand& command, const DebugTargetRecord& target, const DebugStateRecord& state,
                    QString& message);
    void startStep(quint32 kind, const DebugTargetRecord& target, const DebugStateRecord& state);
    void armPause(quint32 target);
    bool setBreakpoints(const DebuggerCommand& command, QString& message);
    bool validBreakpoint(const DebugBreakpoint& breakpoint, bool check, QList<quint32>& seen,
                         BreakpointCondition& condition) const;
    bool setRegister(const DebuggerCommand& command, const DebugTargetRecord& target, const DebugStateRecord& state,
                     QString& message);
    bool checkLabel(const DebuggerCommand& command, const DebugTargetRecord& target, QString& message) const;

    CoreHost& m_owner;
    HookMask m_connectedMask {};
    vc::platform::CooperativeThread* m_hostContext = nullptr;
    std::unique_ptr<vc::platform::CooperativeThread> m_frameThread;
    vc::platform::CooperativeThread* m_resumeContext = nullptr;
    CoreHost* m_resumeCore = nullptr;
    QImage m_frameStartImage;
    QImage m_peerFrameStartImage;
    bool m_frameActive = false;
    bool m_inFrameThread = false;
    bool m_holdsFrame = false;
    bool m_hooksSuppressed = false;
    bool m_enabled = false;
    bool m_renderVideo = true;
    bool m_renderAudio = true;
    bool m_followPc = true;
    bool m_breakAtNextInstruction = false;
    bool m_stepActive = false;
    bool m_stepOver = false;
    bool m_stepOut = false;
    quint32 m_selectedTarget = CpuMain68000;
    quint32 m_stepTarget = CpuMain68000;
    quint32 m_stopTarget = 0, m_stopKind = 0, m_stopSize = 0, m_stopAddress = 0, m_stopValue = 0;
    quint32 m_viewAddress = 0;
    quint32 m_stepReturnAddress = 0, m_stepStackReference = 0, m_stepSkip = 0, m_callDepth = 0, m_lastFlowFlags = 0;
    bool m_delaySlotPending = false;
    quint32 m_delaySlotAddress = 0;
    QList<DebugTargetRecord> m_targets;
    // Per hook slot: the listed processor's address mask, 0 when none is listed.
    std::array<quint32, 12> m_slotAddressMask {};
    struct AddressSpan {
        quint32 first = 0xFFFFFFFFu;
        quint32 last = 0;
    };
    // Per hook slot and kind (exec, read, write).
    std::array<std::array<AddressSpan, 3>, 12> m_breakpointSpans {};
    QList<DebugBreakpoint> m_breakpoints;
    QList<BreakpointCondition> m_conditions;
    std::exception_ptr m_pendingException;

    // The state of the CPU of the event being decided, read at most once.
    DebugStateRecord m_accessState;
    qint8 m_accessStateLoaded = 0; // 0 not yet, 1 read, -1 unreadable
};

/*
 * Runs emulated frames on a cooperative thread of their own, so that a breakpoint or step can
 * freeze the core in the middle of a call and hand control back to the host. runFrame switches to
 * that thread; an access reported to onCoreAccess is tested against breakpoints and the current
 * step, and stop switches back, leaving the frame active for the next runFrame to resume.
 * reloadTargets must have listed the processors first, because accesses of unlisted slots are
 * ignored. refreshHookTargets then turns breakpoints and steps into the hook mask, and an empty
 * mask lets frames run directly on the host.
 */
#include "core/core_debugger.h"

#include "core/core_host.h"
#include "platform/cooperative_thread.h"

#include <algorithm>
#include <cstring>
#include <new>

using vc::platform::CooperativeThread;

namespace {

// kExec and kException are bits of the hook masks and of DebugBreakpoint::events. Of the flow
// bits, 0x100 is added by noteFlowInstruction, which masks it out of the core's own flags first.
constexpr quint32 kExec = 1;
constexpr quint32 kException = 8;
constexpr quint32 kFlowCall = 1;
constexpr quint32 kFlowReturn = 2;
constexpr quint32 kFlowDelaySlot = 4;
constexpr quint32 kFlowExceptionReturn = 0x100;
constexpr quint32 kCpuKindSh2 = 3;

// Accepts exactly one of the six lowest bits: 4 gives 2, while 0, 3 and 64 give -1.
int bitPosition(quint32 cpu)
{
    for (int i = 0; i < 6; ++i) {
        if (cpu == (1u << i))
            return i;
    }
    return -1;
}

// A target id is console * 256 plus one CPU bit. Target 0x102 is console 1, bit position 1, hence
// slot 1 * 6 + 1 = 7. The limit 0x1FF admits consoles 0 and 1, which keeps valid slots within 0 to
// 11.
int slotOf(quint32 target)
{
    const int position = bitPosition(target & 0xFF);
    return position < 0 || target > 0x1FF ? -1 : int(target >> 8) * 6 + position;
}

} // namespace

// Lets code that knows CoreDebugger by forward declaration alone destroy one, since the type is
// complete here.
void deleteCoreDebugger(CoreDebugger* debugger)
{
    delete debugger;
}

CoreDebugger::CoreDebugger(CoreHost& owner)
    : m_owner(owner)
{
}

CoreDebugger::~CoreDebugger() = default;

// ---- Run control ------------------------------------------------------------------------------

bool CoreDebugger::runFrame(bool renderVideo, bool renderAudio)
{
    // A suspended frame skips this block and is resumed with the settings it was started with.
    // With no hooks needed, a new frame takes the host's direct path and no thread switch happens.
    if (!m_frameActive) {
        if (!m_enabled) {
            m_owner.runFrame(renderVideo, renderAudio);
            return true;
        }
        if (!m_owner.gameLoaded)
            return true;
        startFrame(renderVideo, renderAudio);
    }
    // Taken anew on each call, because stop and frameBody both switch back to whichever context
    // called last.
    m_hostContext = CooperativeThread::active();
    if (!m_frameThread) {
        m_frameThread = CooperativeThread::create(&CoreDebugger::frameBody, this, kFrameStackSize);
        if (!m_frameThread)
            throw std::bad_alloc();
    }
    m_inFrameThread = true;
    m_pendingException = nullptr;
    {
        // A resumed frame needs the console that was current when it stopped, which may be the
        // link peer; a new frame begins with the owner.
        CurrentCoreHostScope scope(m_resumeCore ? m_resumeCore : &m_owner);
        CooperativeThread* const target = m_resumeContext ? m_resumeContext : m_frameThread.get();
        // Cleared before the switch: a further stop during this run stores a new resume point,
        // which clearing afterwards would lose.
        m_resumeContext = nullptr;
        m_resumeCore = nullptr;
        CooperativeThread::switchTo(target);
    }
    m_inFrameThread = false;
    // An exception cannot travel from one context's stack to another, so frameBody stores it and
    // it is thrown again here.
    if (m_pendingException)
        std::rethrow_exception(m_pendingException);
    // Still active means that stop switched back, not the end of the frame. The stop has cleared
    // the step state and may have used up one-shot breakpoints, so the mask is computed again.
    if (m_frameActive) {
        refreshHookTargets();
        return false;
    }
    finishFrame();
    return true;
}

// Each pass of the loop is one frame; the body never returns.
void CoreDebugger::frameBody(void* argument)
{
    auto* self = static_cast<CoreDebugger*>(argument);
    for (;;) {
        try {
            if (self->m_owner.linkContext)
                self->m_owner.runLinkedFrame(self->m_renderVideo, self->m_renderAudio);
            else
                self->m_owner.coreApi.run();
        } catch (const CooperativeThread::Unwind&) {
            // Unwinding has to pass through to the thread's own end; caught like other exceptions,
            // it would lead to another switch to the host.
            throw;
        } catch (...) {
            self->m_pendingException = std::current_exception();
        }
        // Must precede the switch, as runFrame tells a finished frame from a stopped one by this
        // flag.
        self->m_frameActive = false;
        CooperativeThread::switchTo(self->m_hostContext);
    }
}

// The host's own frame preparation, as a plain frame does it; the counter
// and time advance once the frame has finished.
void CoreDebugger::startFrame(bool renderVideo, bool renderAudio)
{
    m_owner.debugger().checkCaptureHardware();
    if (!renderVideo) {
        m_owner.spriteHintFrame = QImage();
        if (m_owner.peer)
            m_owner.peer->spriteHintFrame = QImage();
    }
    m_renderVideo = renderVideo;
    m_renderAudio = renderAudio;
    // Kept from before the frame runs, so that suspendedFrameImage has a complete picture while
    // the core is halted halfway through the next one.
    m_frameStartImage = m_owner.frameImage();
    m_peerFrameStartImage = m_owner.peer ? m_owner.peer->frameImage() : m_frameStartImage;
    m_owner.renderVideo = renderVideo;
    m_owner.renderAudio = renderAudio;
    m_owner.audioBuffer.resize(0);
    m_stopTarget = 0;
    m_stopKind = 0;
    m_frameActive = true;
}

void CoreDebugger::finishFrame()
{
    m_frameStartImage = QImage();
    m_peerFrameStartImage = QImage();
    m_owner.renderVideo = true;
    m_owner.renderAudio = true;
    m_owner.advanceFrameTime();
    if (m_owner.linkContext) {
        m_owner.peer->advanceFrameTime();
        m_owner.peer->forgetHardwareFactsOfOptionFrame();
    }
    m_owner.forgetHardwareFactsOfOptionFrame();
}

// A suspended frame cannot simply be dropped, as the core's call is still on the frozen stack, so
// it is run on with hooks suppressed. The suppression is lifted on the exception path too, before
// the exception goes on to the caller.
void CoreDebugger::abandonSuspendedFrame()
{
    if (m_frameActive) {
        m_hooksSuppressed = true;
        try {
            // Both arguments are ignored for an active frame; the values given to startFrame stay
            // in force.
            runFrame(true, true);
        } catch (...) {
            m_hooksSuppressed = false;
            clearStepState();
            m_holdsFrame = false;
            refreshHookTargets();
            throw;
        }
        m_hooksSuppressed = false;
    }
    clearStepState();
    m_holdsFrame = false;
    refreshHookTargets();
}

// Console 2 selects the peer here and any other number the host, unlike the 0 and 1 of target ids.
// The pointer leads to a member that finishFrame empties, so the picture lasts no longer than the
// suspended frame.
const QImage* CoreDebugger::suspendedFrameImage(int console) const
{
    if (!m_frameActive)
        return nullptr;
    return console == 2 ? &m_peerFrameStartImage : &m_frameStartImage;
}

// Leaves m_stepTarget, m_stepSkip and the stack and return references as they are; with both step
// flags off, onCoreAccess does not reach stepDecision.
void CoreDebugger::clearStepState()
{
    m_breakAtNextInstruction = false;
    m_stepActive = false;
    m_stepOver = false;
    m_stepOut = false;
    m_callDepth = 0;
    m_lastFlowFlags = 0;
    m_delaySlotPending = false;
}

// Runs on the frame context inside the core's access hook: the core's call
// stays frozen until runFrame switches back here.
void CoreDebugger::stop(quint32 target, quint32 kind, quint32 address, quint32 value, quint32 size)
{
    m_selectedTarget = target;
    m_stopTarget = target;
    m_stopKind = kind;
    m_stopSize = size;
    m_stopAddress = address;
    m_stopValue = value;
    m_holdsFrame = true;
    m_followPc = true;
    // Whatever caused the stop, a step in progress ends with it.
    clearStepState();
    // The active context is stored rather than the frame thread, so that execution continues
    // exactly where the access was reported.
    m_resumeContext = CooperativeThread::active();
    m_resumeCore = CoreHost::current();
    // The host side runs with the owner as current console. The scope ends only after runFrame has
    // switched back here, just before the core's call continues.
    CurrentCoreHostScope scope(&m_owner);
    CooperativeThread::switchTo(m_hostContext);
}

// An exception has no access value or size, so m_stopValue carries the handler address and
// m_stopSize the vector.
void CoreDebugger::stopOnException(quint32 target, quint32 address, quint32 handler, quint32 vector)
{
    stop(target, kException, address, handler, vector);
}

// ---- Targets and hooks --------------------------------------------------------------------------

void CoreDebugger::reloadTargets()
{
    m_targets.clear();
    for (quint32 console = 0; console < 2; ++console)
        appendConsoleTargets(console);
    // Walks backwards so that a removal does not shift entries still to be visited. m_conditions
    // runs parallel to m_breakpoints by index, so both lose the same entry.
    for (qsizetype i = m_breakpoints.size() - 1; i >= 0; --i) {
        if (!findTarget(m_breakpoints[i].target)) {
            m_breakpoints.removeAt(i);
            m_conditions.removeAt(i);
        }
    }
    if (!m_targets.isEmpty() && !findTarget(m_selectedTarget))
        m_selectedTarget = m_targets.first().id;
    if (!findTarget(m_stepTarget))
        clearStepState();
    // A mask of 0 marks a slot without a processor, which makes onCoreAccess ignore its accesses.
    m_slotAddressMask.fill(0);
    for (const DebugTargetRecord& record : m_targets) {
        if (const int slot = slotOf(record.id); slot >= 0)
            m_slotAddressMask[size_t(slot)] = addressMask(record);
    }
}

// The core's own listing when it has the full hook connection; else the
// built-in main 68000 and Z80 of a console that runs alone.
void CoreDebugger::appendConsoleTargets(quint32 console)
{
    CoreHost* const host = m_owner.debugAccess().debugConsole(console);
    if (!host || !host->coreApi.debugState || !host->coreApi.debugPeek || !host->coreApi.debugDisassemble)
        return;
    if (host->coreApi.debugTargetsV2 && host->coreApi.debugConnectV2) {
        // The list holds bare CPU bits; adding the console makes ids unique, so bit 2 of console 1
        // becomes 258.
        for (DebugTargetRecord record : m_owner.debugAccess().debugCpuList(console)) {
            record.id += console * 256;
            m_targets.append(record);
        }
        return;
    }
    if (console != 0 || m_owner.linkContext || !host->coreApi.debugConnect)
        return;
    // A processor counts as present when the core answers a state request for it.
    for (const quint32 id : {quint32(CpuMain68000), quint32(CpuZ80)}) {
        DebugStateRecord state;
        bool answered = false;
        {
            CurrentCoreHostScope scope(host);
            answered = host->coreApi.debugState(id, &state, sizeof state);
        }
        if (!answered)
            continue;
        DebugTargetRecord record;
        record.id = id;
        record.addressBits = id == CpuMain68000 ? 24 : 16;
        record.capabilities = 127;
        // A timing near 50 frames per second takes the first clock, one near 60 the second.
        record.clockHz = host->avInfo.timing.fps < 55 ? 53203424 : 53693175;
        record.cpuKind = id == CpuMain68000 ? 1 : 2;
        std::strcpy(record.name, id == CpuMain68000 ? "68000" : "Z80");
        m_targets.append(record);
    }
}

// The pointer leads into m_targets and dies when reloadTargets rebuilds the list.
const DebugTargetRecord* CoreDebugger::findTarget(quint32 id) const
{
    for (const DebugTargetRecord& record : m_targets) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}


void CoreDebugger::rebuildBreakpointSpans()
{
    // Each slot and kind gets one span enclosing all its enabled breakpoints. Ranges 0x100-0x1FF
    // and 0x8000-0x8001 give 0x100-0x8001, so an access at 0x4000 passes this coarse test and
    // matchBreakpoints turns it down.
    m_breakpointSpans = {};
    for (const DebugBreakpoint& breakpoint : m_breakpoints) {
        const int slot = slotOf(breakpoint.target);
        if (!breakpoint.enabled || slot < 0)
            continue;
        for (int kind = 0; kind < 3; ++kind) {
            if (!(breakpoint.events & (1u << kind)))
                continue;
            AddressSpan& span = m_breakpointSpans[size_t(slot)][size_t(kind)];
            span.first = std::min(span.first, breakpoint.first);
            span.last = std::max(span.last, breakpoint.last);
        }
    }
}

// Only for accesses that do not wrap past the top of the address space.
bool CoreDebugger::outsideBreakpointSpan(int slot, quint32 kind, quint32 address, quint64 end) const
{
    // Maps kinds 1, 2 and 4 to indices 0, 1 and 2, the order in which rebuildBreakpointSpans fills
    // them. The end is inclusive.
    const AddressSpan& span = m_breakpointSpans[size_t(slot)][kind == kExec ? 0 : kind == 2 ? 1 : 2];
    return address > span.last || end < span.first;
}

// Call after any change to breakpoints, steps or targets. If connecting fails, the previous
// m_connectedMask and m_enabled stay, though the spans are already new.
bool CoreDebugger::refreshHookTargets()
{
    rebuildBreakpointSpans();
    HookMask mask {};
    if ((m_breakAtNextInstruction || m_stepActive) && findTarget(m_stepTarget) && slotOf(m_stepTarget) >= 0)
        mask[slotOf(m_stepTarget)] |= kExec;
    for (const DebugBreakpoint& breakpoint : m_breakpoints) {
        if (breakpoint.enabled && findTarget(breakpoint.target) && slotOf(breakpoint.target) >= 0)
            mask[slotOf(breakpoint.target)] |= breakpoint.events;
    }
    if (m_owner.debugger().isTraceExceptionStopArmed()) {
        for (const DebugTargetRecord& target : m_targets) {
            if ((target.capabilities & DebugCanStopOnException) && slotOf(target.id) >= 0)
                mask[slotOf(target.id)] |= kException;
        }
    }
    if (!m_owner.debugger().connectTargets(mask))
        return false;
    m_connectedMask = mask;
    m_enabled = std::any_of(mask.begin(), mask.end(), [](quint32 kinds) { return kinds != 0; });
    return true;
}

CoreHost* CoreDebugger::consoleOf(quint32 target) const
{
    return m_owner.debugAccess().debugConsole(target >> 8);
}

// 16 bits give 0xFFFF. 32 is handled apart because shifting a 32-bit value by its full width is
// undefined.
quint32 CoreDebugger::addressMask(const DebugTargetRecord& record)
{
    return record.addressBits >= 32 ? 0xFFFFFFFFu : (1u << record.addressBits) - 1;
}

// The core is asked with the bare CPU bit, so the full target id is put back into the record.
bool CoreDebugger::readState(quint32 target, DebugStateRecord& out) const
{
    if (!m_owner.debugAccess().readDebugState(target >> 8, target & 0xFF, out))
        return false;
    out.cpu = target;
    return true;
}

// Reads the state at most once per access: 0 is not yet asked, 1 loaded, -1 failed, and a failure
// is not retried. The cache does not note its target, so onCoreAccess must reset it for each
// access.
bool CoreDebugger::loadAccessState(quint32 target)
{
    if (m_accessStateLoaded == 0)
        m_accessStateLoaded = readState(target, m_accessState) ? 1 : -1;
    return m_accessStateLoaded > 0;
}

bool CoreDebugger::decode(quint32 target, quint32 address, Instruction& out) const
{
    CoreHost* const console = consoleOf(target);
    if (!console || !console->coreApi.debugDisassemble)
        return false;
    out = Instruction {};
    CurrentCoreHostScope scope(console);
    return console->coreApi.debugDisassemble(target & 0xFF, address, &out, sizeof out);
}

// Remembers what the instruction about to run does to the call depth; stepDecision applies it at a
// later exec event. 0x002B is the SH-2's RTE, marked apart because it restores from the stack,
// unlike a plain return.
void CoreDebugger::noteFlowInstruction(const DebugTargetRecord& record, const Instruction& instruction)
{
    const quint32 flags = instruction.flowFlags;
    m_lastFlowFlags = flags & (kFlowCall | kFlowReturn);
    if ((flags & kFlowReturn) && record.cpuKind == kCpuKindSh2 && instruction.bytes[0] == 0x00
        && instruction.bytes[1] == 0x2B) {
        m_lastFlowFlags |= kFlowExceptionReturn;
        m_delaySlotPending = (flags & kFlowDelaySlot) != 0;
    } else {
        m_delaySlotPending = m_lastFlowFlags != 0 && (flags & kFlowDelaySlot) != 0;
    }
    // Converts the byte length into address units: 4 bytes at 0x10 with a shift of 1 lead to 0x12.
    // The mask wraps at the top of the address space.
    m_delaySlotAddress = (instruction.address + (instruction.length >> record.addressShift)) & addressMask(record);
}

void CoreDebugger::onCoreAccess(int slot, quint32 console, quint32 cpu, quint32 kind, quint32 address,
                                quint32 value, quint32 size)
{
    if (slot < 0 || slot >= int(m_slotAddressMask.size()) || m_slotAddressMask[size_t(slot)] == 0)
        return;
    const quint32 target = console * 256 + cpu;
    m_accessStateLoaded = 0;
    // The SSP1601 has two address widths, 16 bits for execution and 24 for other accesses, so the
    // slot's single mask does not fit it.
    const quint64 mask =
        cpu == CpuSsp1601 ? (kind == kExec ? 0xFFFF : 0xFFFFFF) : m_slotAddressMask[size_t(slot)];
    // A core may report the bus lines above the processor's address width.
    address &= quint32(mask);
    // Inclusive, with size 0 taken as 1, and 64 bits wide so that a wrap shows as an end above the
    // mask. Such an access skips the span test and goes straight to matchBreakpoints.
    const quint64 end = quint64(address) + std::max<quint32>(size, 1) - 1;
    const bool hit = !(end <= mask && outsideBreakpointSpan(slot, kind, address, end))
        && matchBreakpoints(target, mask, kind, address, value, size);
    bool halt = hit;
    if (kind == kExec && target == m_stepTarget && (m_stepActive || m_breakAtNextInstruction)) {
        // A copy: a stop may list the processors again before the step is decided.
        const DebugTargetRecord facts = *findTarget(target);
        halt = stepDecision(target, facts, address, hit);
    }
    if (halt)
        stop(target, kind, address, value, size);
}

// Visits every breakpoint even after a hit, so that each one touched by the access keeps its own
// count.
bool CoreDebugger::matchBreakpoints(quint32 target, quint64 mask, quint32 kind, quint32 address, quint32 value,
                                    quint32 size)
{
    bool hit = false;
    const quint64 end = quint64(address) + std::max<quint32>(size, 1) - 1;
    // Reading through the const pointer avoids copying a shared list when nothing matches.
    const DebugBreakpoint* all = m_breakpoints.constData();
    for (qsizetype i = 0; i < m_breakpoints.size(); ++i) {
        const DebugBreakpoint& candidate = all[i];
        if (!candidate.enabled || candidate.target != target || !(candidate.events & kind))
            continue;
        // With a 24-bit mask, 4 bytes at 0xFFFFFE end at 0x1000001, which wraps to 1: a breakpoint
        // matches if it reaches 0xFFFFFE or above, or begins at 0 or 1.
        const bool matches = end <= mask ? candidate.last >= address && end >= candidate.first
                                         : candidate.last >= address || (end & mask) >= candidate.first;
        if (!matches)
            continue;
        DebugBreakpoint& breakpoint = m_breakpoints[i]; // may detach a list a view still shares
        all = m_breakpoints.constData();
        // Stops at the highest value instead of wrapping to 0, which would start the ignore count
        // again. Hits are counted before the condition is tested; with ignoreHits 2, the third
        // match is the first that can stop.
        if (breakpoint.hits != ~quint64(0))
            ++breakpoint.hits;
        if (breakpoint.hits <= breakpoint.ignoreHits)
            continue;
        const BreakpointCondition& condition = m_conditions[i];
        quint64 operand = 0;
        bool known = true;
        switch (condition.operand) {
        case BreakpointCondition::Register:
            // Processor state is fetched just for register conditions. If it cannot be read or
            // lacks the register, the breakpoint does not stop.
            known = loadAccessState(target) && condition.registerIndex < m_accessState.registerCount;
            operand = known ? m_accessState.registers[condition.registerIndex].value : 0;
            break;
        case BreakpointCondition::Address:
            operand = address;
            break;
        case BreakpointCondition::Value:
            operand = value;
            break;
        case BreakpointCondition::Size:
            operand = size;
            break;
        case BreakpointCondition::Hit:
            operand = breakpoint.hits;
            break;
        default:
            break;
        }
        if (!known || !condition.holds(operand))
            continue;
        // Spent only once its condition holds, so ignored hits and failed conditions leave it
        // armed.
        if (breakpoint.oneShot)
            breakpoint.enabled = false;
        hit = true;
    }
    return hit;
}

// The step rules for an exec event of the stepped processor: true stops.
bool CoreDebugger::stepDecision(quint32 target, const DebugTargetRecord& record, quint32 address, bool hit)
{
    if (m_breakAtNextInstruction)
        return true;
    if (!m_stepActive)
        return hit;
    // m_stepSkip counts the exec events to let pass: with 2, the third one stops. A breakpoint hit
    // still stops during the skip.
    auto stepInto = [&]() {
        if (m_stepSkip == 0)
            return true;
        --m_stepSkip;
        return hit;
    };
    auto runOn = [&]() {
        if (hit)
            return true;
        // Step out, and step over on the SH-2, follow calls and returns by decoding each
        // instruction. Other processors step over by return address and stack pointer, without
        // decoding here.
        if (m_stepOut || (m_stepOver && record.cpuKind == kCpuKindSh2)) {
            Instruction instruction;
            if (decode(target, address, instruction))
                noteFlowInstruction(record, instruction);
        }
        return false;
    };
    // A delay slot runs before its branch takes effect, so the remembered flow flags are left for
    // the following event.
    if (m_delaySlotPending && address == m_delaySlotAddress) {
        m_delaySlotPending = false;
        return m_stepOver || m_stepOut ? hit : stepInto();
    }
    // These flags describe an earlier instruction and are consumed here, so that each call or
    // return counts once.
    const quint32 flags = m_lastFlowFlags;
    m_lastFlowFlags = 0;
    m_delaySlotPending = false;
    bool atStartDepth = false;
    // From depth 0, a call gives 1 and its return 0 again. A further return at 0 may leave the
    // routine where the step began, which step out then has to confirm.
    if (flags & kFlowReturn) {
        if (m_callDepth != 0) {
            m_callDepth = (flags & kFlowCall) ? m_callDepth + 1 : m_callDepth - 1;
        } else {
            if (flags & kFlowCall)
                m_callDepth = 1;
            atStartDepth = true;
        }
    } else if (flags & kFlowCall) {
        ++m_callDepth;
    }
    if (m_stepOver)
        return stepOverReturned(record, address) || runOn();
    if (atStartDepth) {
        if (!m_stepOut)
            return stepInto();
        if (stepOutReturned(record, flags))
            return true;
        loadAccessState(target);
        return runOn();
    }
    if (!m_stepOut)
        return stepInto();
    return runOn();
}

// A plain SH-2 return takes its address from a register, so the stack proves nothing and the
// return is accepted. Elsewhere the pointer must have passed the reference: growing down from
// 0x1000, a return that pops to 0x1004 counts, while a conditional return not taken stays at
// 0x1000 and does not.
bool CoreDebugger::stepOutReturned(const DebugTargetRecord& record, quint32 flags)
{
    if (record.cpuKind == kCpuKindSh2 && !(flags & kFlowExceptionReturn))
        return true;
    if (!loadAccessState(record.id))
        return false;
    const bool growsUp = (record.capabilities & DebugStackGrowsUp) != 0;
    return growsUp ? m_accessState.stackPointer < m_stepStackReference
                   : m_accessState.stackPointer > m_stepStackReference;
}

bool CoreDebugger::stepOverReturned(const DebugTargetRecord& record, quint32 address)
{
    // The address alone is not enough, as a recursive call can return to the same place with more
    // on the stack. With reference 0x1000 and a stack growing down, 0x0FF8 runs on and 0x1000 or
    // above stops.
    if (address != m_stepReturnAddress || m_callDepth != 0 || !loadAccessState(record.id))
        return false;
    const bool growsUp = (record.capabilities & DebugStackGrowsUp) != 0;
    return growsUp ? m_accessState.stackPointer <= m_stepStackReference
                   : m_accessState.stackPointer >= m_stepStackReference;
}

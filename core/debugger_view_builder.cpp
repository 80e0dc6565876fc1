/*
 * Assembles one DebuggerSnapshot per call from the host's counters, the debugger's state and the
 * core's debug entry points. build() first copies what needs no debugger, then reads the state of
 * the CPUs, and last adds the parts for the viewed CPU, which need its console, target record and
 * state together. Disassembly has to come before the line bindings, because the bindings are
 * looked up for the addresses of the lines just decoded. Target ids hold the CPU number in the low
 * byte and select the console with the bits above it; core calls get the low byte and run inside a
 * CurrentCoreHostScope for their console.
 */
#include "core/debugger_view_builder.h"

#include "core/core_debugger.h"
#include "core/core_host.h"

#include <QFileInfo>

#include <cstring>

namespace {

constexpr quint32 kCpuBitZ80 = 2;

// Shifting a 32-bit one by 32 is undefined, so widths of 32 and more take the full mask. With 16
// address bits the result is (1 << 16) - 1 = 0xFFFF.
quint32 addressMaskOf(const DebugTargetRecord& target)
{
    return target.addressBits >= 32 ? 0xFFFFFFFFu : (1u << target.addressBits) - 1;
}

} // namespace

// Ids below 0x100 belong to this host and higher ones to its peer: 0x002 gives m_host, 0x102 the
// peer. The result is null when there is no peer, so callers check it before use.
CoreHost* DebuggerViewBuilder::consoleOf(quint32 target) const
{
    return (target >> 8) == 0 ? &m_host : m_host.peer.get();
}

DebuggerSnapshot DebuggerViewBuilder::build() const
{
    DebuggerSnapshot view;
    view.generation = m_host.machineEpoch;
    view.frameNumber = m_host.frameCounter;
    // Both replies are copied before the test for a debugger, so the answer to a request reaches
    // the view even when no debugger exists.
    const DebuggerHooks::Reply& breakpointReply = m_host.debugger().breakpointReply();
    view.answeredBreakpointSequence = breakpointReply.sequence;
    view.breakpointsAccepted = breakpointReply.ok;
    view.breakpointMessage = breakpointReply.message;
    const DebuggerHooks::Reply& commandReply = m_host.debugger().commandReply();
    view.answeredCommandSequence = commandReply.sequence;
    view.commandSucceeded = commandReply.ok;
    view.commandMessage = commandReply.message;
    if (m_host.gameLoaded) {
        view.linkCableSupported = m_host.linkCableSupported();
        view.identityText = m_host.gamePath + QLatin1Char('\n') + QFileInfo(m_host.gamePath).fileName();
    }
    view.linkCableOn = m_host.linkContext != nullptr;

    const CoreDebugger* const debugger = m_host.debugger().coreDebugger();
    // Without a debugger the view ends here, with the counters, replies, game identity and link
    // flags alone.
    if (!debugger)
        return view;
    view.available = true;
    view.hasPosition = true;
    view.followPc = debugger->followPc();
    view.paused = debugger->holdsFrame();
    view.frameIncomplete = debugger->frameActive();
    view.viewAddress = debugger->viewAddress();
    view.viewCpu = debugger->selectedTarget();
    // The stopped CPU and the kind of stop are copied only while a frame is active; the address,
    // value and width below are copied regardless.
    if (debugger->frameActive()) {
        view.stopCpu = debugger->stopTarget();
        view.stopKind = debugger->stopKind();
    }
    view.stopAddress = debugger->stopAddress();
    view.stopValue = debugger->stopValue();
    view.stopWidth = debugger->stopSize();
    view.breakpoints = debugger->breakpoints();
    view.targets = debugger->targets();
    addCpuStates(view);

    const DebugTargetRecord* const target = debugger->findTarget(view.viewCpu);
    CoreHost* const console = consoleOf(view.viewCpu);
    const DebugStateRecord* state = nullptr;
    // state points into view.cpuStates, so that list must not grow or shrink while the pointer is
    // in use. The later steps fill other members only.
    for (const DebugStateRecord& record : view.cpuStates) {
        if (record.cpu == view.viewCpu)
            state = &record;
    }
    // The viewed CPU may have lost its console, have no target record, or have refused the state
    // read. The states of the other CPUs stay in the view.
    if (!console || !target || !state)
        return view;
    addDisassembly(view, *console, *target, *state);
    addLineBindings(view, *console, view.viewCpu & 0xFF);
    addMemorySources(view, *console);
    addWritableRegisters(view, *console, *state);
    addStack(view, *console, *target, *state);
    return view;
}

// A target without a console or with a failed read is skipped, so cpuStates can be shorter than
// targets. Look a state up by its cpu field, not by the target's position.
void DebuggerViewBuilder::addCpuStates(DebuggerSnapshot& view) const
{
    for (const DebugTargetRecord& target : view.targets) {
        CoreHost* const console = consoleOf(target.id);
        if (!console || !console->coreApi.debugState)
            continue;
        DebugStateRecord record;
        bool read = false;
        {
            CurrentCoreHostScope scope(console);
            read = console->coreApi.debugState(target.id & 0xFF, &record, sizeof record);
        }
        if (!read)
            continue;
        // The core saw only the low byte of the id, while build() compares record.cpu with a full
        // id; settle() therefore gets the full one.
        record.settle(target.id);
        view.cpuStates.append(record);
    }
}

// Decodes forward from the program counter or from the chosen view address. Each line starts where
// the one before it ended, and the mask wraps the address to 0 past the end of the CPU's address
// space.
void DebuggerViewBuilder::addDisassembly(DebuggerSnapshot& view, CoreHost& console, const DebugTargetRecord& target,
                                         const DebugStateRecord& state) const
{
    const quint32 mask = addressMaskOf(target);
    const quint32 cpu = target.id & 0xFF;
    quint32 address = (view.followPc ? state.programCounter : view.viewAddress) & mask;
    for (int line = 0; line < kMaxLines; ++line) {
        DebugInstructionRecord record;
        bool decoded = false;
        if (console.coreApi.debugDisassemble) {
            CurrentCoreHostScope scope(&console);
            decoded = console.coreApi.debugDisassemble(cpu, address, &record, sizeof record);
        }
        // An address the core cannot decode still gets a line, so that the listing can go on past
        // it.
        if (!decoded)
            record.address = address;
        record.text[sizeof record.text - 1] = 0;
        // A zero length would end the listing at the check below, so a missing length becomes one
        // byte for CPU 2 and two for the others.
        if (record.length == 0)
            record.length = cpu == kCpuBitZ80 ? 1 : 2;
        // Addresses advance in units of the target, not in the record's length: length 4 with
        // addressShift 1 moves the address by 2. Length 1 with the same shift gives 0 units, which
        // would decode the same address again, so the listing stops there.
        const quint32 units = record.length >> target.addressShift;
        if (record.length > 16 || units == 0)
            break;
        view.lines.append(record);
        address = (address + units) & mask;
    }
}

void DebuggerViewBuilder::addLineBindings(DebuggerSnapshot& view, CoreHost& console, quint32 cpu) const
{
    if (!console.coreApi.debugLocationsV1 || view.lines.isEmpty())
        return;
    // The array has room for the whole listing because addDisassembly() appends no more than
    // kMaxLines lines.
    quint32 addresses[kMaxLines] = {};
    const quint32 count = quint32(view.lines.size());
    for (quint32 i = 0; i < count; ++i)
        addresses[i] = view.lines[qsizetype(i)].address;
    QList<DebugLocationRecord> bindings(static_cast<qsizetype>(count));
    quint32 filled = 0;
    {
        CurrentCoreHostScope scope(&console);
        filled = console.coreApi.debugLocationsV1(1, cpu, addresses, bindings.data(), count, 1);
    }
    // The bindings are requested in line order, one for each line. If the core fills a different
    // number, they are dropped as a whole, so lineBindings is either complete or left as it was.
    if (filled == count)
        view.lineBindings = bindings;
}

void DebuggerViewBuilder::addMemorySources(DebuggerSnapshot& view, CoreHost& console) const
{
    if (!console.coreApi.coverageSourcesV1)
        return;
    QList<CoverageSourceDescriptor> sources(kMaxSources);
    quint32 count = 0;
    {
        CurrentCoreHostScope scope(&console);
        count = console.coreApi.coverageSourcesV1(1, sources.data(), kMaxSources);
    }
    // The reported count may exceed the room given: 80 sources for 64 slots keep 64, while a count
    // of 5 shrinks the list to 5.
    sources.resize(qMin<qsizetype>(count, kMaxSources));
    // The name is a fixed array filled by the core; the forced zero lets it be read as a C string
    // even when the core used every byte.
    for (CoverageSourceDescriptor& source : sources)
        source.name[sizeof source.name - 1] = 0;
    view.memorySources = sources;
}

void DebuggerViewBuilder::addWritableRegisters(DebuggerSnapshot& view, CoreHost& console,
                                               const DebugStateRecord& state) const
{
    // The pointer needs no check here, since build() returns early when there is no debugger.
    const CoreDebugger& debugger = *m_host.debugger().coreDebugger();
    // Registers are offered between frames, or inside a frame only when the selected CPU is itself
    // the stopped one with stop kind 1. An active movie rules them out in both cases.
    const bool beforeOwnInstruction = debugger.holdsFrame() && debugger.stopTarget() == debugger.selectedTarget()
        && debugger.stopKind() == 1;
    if (m_host.movieActive || !console.coreApi.debugRegisterWritableV2 || !console.coreApi.debugWriteRegisterV2
        || (debugger.frameActive() && !beforeOwnInstruction))
        return;
    CurrentCoreHostScope scope(&console);
    for (quint32 i = 0; i < state.registerCount; ++i) {
        const char* const name = state.registers[i].name;
        // The name is bounded to 12 characters, so a name that fills them all needs no terminating
        // zero here.
        if (console.coreApi.debugRegisterWritableV2(view.viewCpu & 0xFF, name))
            view.writableRegisters.append(QString::fromLatin1(name, qsizetype(strnlen(name, 12))));
    }
    view.registersWritable = !view.writableRegisters.isEmpty();
}

void DebuggerViewBuilder::addStack(DebuggerSnapshot& view, CoreHost& console, const DebugTargetRecord& target,
                                   const DebugStateRecord& state) const
{
    if (!(target.capabilities & DebugHasStackView))
        return;
    // The base is set before the test for debugPeek, so the view shows where the stack is even if
    // its bytes cannot be read.
    view.stackBase = state.stackPointer & addressMaskOf(target);
    if (!console.coreApi.debugPeek)
        return;
    view.stackBytes = QByteArray(kStackBytes, 0);
    view.stackValidity = QByteArray(kStackBytes, 0);
    quint32 count = 0;
    {
        CurrentCoreHostScope scope(&console);
        count = console.coreApi.debugPeek(target.id & 0xFF, view.stackBase,
                                          reinterpret_cast<quint8*>(view.stackBytes.data()),
                                          reinterpret_cast<quint8*>(view.stackValidity.data()), kStackBytes);
    }
    // Bytes and validity flags are cut to the same length, which keeps index i of one describing
    // index i of the other.
    const qsizetype kept = qMin<qsizetype>(count, kStackBytes);
    view.stackBytes.truncate(kept);
    view.stackValidity.truncate(kept);
}

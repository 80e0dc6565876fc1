// The debugger's commands: run control, steps, breakpoint lists, register
// writes and view requests, each checked with its message.
#include "core/core_debugger.h"

#include "app/text_lookup.h"
#include "core/core_host.h"
#include "debug/debugger_types.h"

namespace {

// Counted in UTF-16 units by QString::size(), so 256 units pass and 257 are refused.
constexpr qsizetype kMaxConditionLength = 256;

QString message(const char* source)
{
    return translateText(QString::fromUtf8(source));
}

// Checks the form of a target id for a processor that is not listed now: console 0 or 1 above the
// low byte, and exactly one CPU bit in it. 0x100 fails for having no bit, 0x103 for having two.
bool isWellFormedTarget(quint32 target)
{
    const quint32 bit = target & 0xFF;
    return target < 512 && bit != 0 && bit <= CpuSsp1601 && (bit & (bit - 1)) == 0;
}

} // namespace

// Settles the target and reads its state before any kind is looked at, so even Sync fails when the
// processor cannot be read. The handlers below rely on both being valid.
bool CoreDebugger::applyCommand(const DebuggerCommand& command, QString& out)
{
    out.clear();
    const DebugTargetRecord* found = findTarget(command.target);
    // A register write must not fall back to another processor as the other commands do below, or
    // the value would land in the wrong CPU.
    if (!found && command.kind == DebuggerCommand::SetRegister) {
        out = message("Процессор больше недоступен.");
        return false;
    }
    if (!found)
        found = findTarget(m_selectedTarget);
    // The order of fallback is the command's target, the selected one, then the first listed.
    if (!found && !m_targets.isEmpty())
        found = &m_targets.first();
    if (!found) {
        out = message("Процессор больше недоступен.");
        return false;
    }
    // A copy, so that nothing below depends on a pointer into the target list.
    const DebugTargetRecord target = *found;
    DebugStateRecord state;
    if (!readState(target.id, state)) {
        out = message("Не удалось прочитать состояние процессора.");
        return false;
    }
    switch (command.kind) {
    case DebuggerCommand::Shown:
    case DebuggerCommand::Refresh:
        // The label is checked first, so a refused request leaves the selected target and the view
        // as they were.
        if (!checkLabel(command, target, out))
            return false;
        m_selectedTarget = target.id;
        m_viewAddress = command.viewAddress;
        m_followPc = command.followPc;
        return true;
    case DebuggerCommand::Sync:
        return true;
    case DebuggerCommand::Breakpoints:
        m_selectedTarget = target.id;
        return setBreakpoints(command, out);
    // A project check installs nothing and therefore leaves the selected target alone.
    case DebuggerCommand::ProjectBreakpoints:
        return setBreakpoints(command, out);
    case DebuggerCommand::SetRegister:
        m_selectedTarget = target.id;
        return setRegister(command, target, state, out);
    default:
        m_selectedTarget = target.id;
        return runControl(command, target, state, out);
    }
}

// Resolves the view address again and compares the result with the place saved in the label. With
// banked memory the same address can show other data by now. A labelLocation of 0 means that the
// command carries no label.
bool CoreDebugger::checkLabel(const DebuggerCommand& command, const DebugTargetRecord& target, QString& out) const
{
    if (command.labelLocation == 0)
        return true;
    DebugLocationRecord location;
    if (!consoleOf(target.id)) {
        out = message("Процессор больше недоступен.");
        return false;
    }
    // The id packs the console above the CPU bit: 0x102 is console 1, CPU 2.
    if (!m_owner.debugAccess().resolveDebugLocation(target.id >> 8, target.id & 0xFF, command.viewAddress, location)
        || location.source != command.labelLocation || location.offset != command.labelOffset) {
        out = message("Банк этой метки сейчас не подключён по сохранённому адресу.");
        return false;
    }
    return true;
}

bool CoreDebugger::runControl(const DebuggerCommand& command, const DebugTargetRecord& target,
                              const DebugStateRecord& state, QString& out)
{
    switch (command.kind) {
    case DebuggerCommand::Pause:
        // Between frames, a step or pause that is still armed becomes a hold at the frame boundary
        // at once. A second Pause thus takes effect even if the first has met no instruction to
        // stop at.
        if (!m_frameActive && (m_stepActive || m_breakAtNextInstruction)) {
            clearStepState();
            m_holdsFrame = true;
        } else {
            armPause(target.id);
        }
        break;
    case DebuggerCommand::Continue:
        clearStepState();
        m_holdsFrame = false;
        break;
    case DebuggerCommand::StepInto:
    case DebuggerCommand::StepOver:
    case DebuggerCommand::StepOut: {
        const quint32 needed = command.kind == DebuggerCommand::StepInto ? DebugCanStepInto
            : command.kind == DebuggerCommand::StepOver                  ? DebugCanStepOver
                                                                         : DebugCanStepOut;
        if (!(target.capabilities & needed)) {
            out = message("Этот процессор не поддерживает выбранный шаг.");
            return false;
        }
        // A step is accepted between frames or in a held frame, but not while an active frame is
        // running on. Both refusals come before any step state is touched.
        if (!m_holdsFrame && m_frameActive) {
            out = message("Сначала остановите выполнение.");
            return false;
        }
        startStep(quint32(command.kind), target, state);
        break;
    }
    default:
        break;
    }
    // The new run state can change which accesses must be reported, so the hooks are refreshed for
    // each accepted run command.
    if (!refreshHookTargets()) {
        out = message("Не удалось обновить точки остановки для текущих процессоров.");
        return false;
    }
    return true;
}

// Arms a stop at the target's next instruction. The hold is let go because the emulation has to
// run on to reach that instruction.
void CoreDebugger::armPause(quint32 target)
{
    m_stepTarget = target;
    m_breakAtNextInstruction = true;
    m_holdsFrame = false;
}

void CoreDebugger::startStep(quint32 kind, const DebugTargetRecord& target, const DebugStateRecord& state)
{
    // Both flags are taken before m_holdsFrame is cleared below; read later, they would always be
    // false.
    const bool stoppedAtTarget = m_frameActive && m_holdsFrame && m_stopTarget == target.id;
    const bool beforeInstruction = stoppedAtTarget && m_stopKind == 1;
    m_stepSkip = stoppedAtTarget ? 0 : 1;
    m_stepTarget = target.id;
    m_stepStackReference = state.stackPointer;
    clearStepState();
    m_holdsFrame = false;
    m_stepActive = true;
    Instruction instruction;
    const bool decoded = decode(target.id, state.programCounter, instruction);
    // Without a decoded instruction that has flow flag 1, a step over stays a plain single step:
    // only m_stepActive is set.
    if (kind == DebuggerCommand::StepOver && decoded && (instruction.flowFlags & 1)) {
        m_stepOver = true;
        // Flow flag 4 adds two bytes to skip. The shift turns bytes into the processor's address
        // units, and the mask wraps the end of its address space. With a shift of 1, length 4 at
        // 0x100 returns to 0x102; with flag 4 set it returns to 0x103.
        const quint32 length = (instruction.flowFlags & 4) ? instruction.length + 2 : instruction.length;
        m_stepReturnAddress = (state.programCounter + (length >> target.addressShift)) & addressMask(target);
        if (beforeInstruction && target.cpuKind == 3)
            noteFlowInstruction(target, instruction);
    } else if (kind == DebuggerCommand::StepOut) {
        m_stepOut = true;
        if (decoded && beforeInstruction)
            noteFlowInstruction(target, instruction);
    }
}

// Checks one breakpoint and fills its parsed condition. The caller shares seen across the whole
// list, which is how a duplicate id is found; id 0 is refused too.
bool CoreDebugger::validBreakpoint(const DebugBreakpoint& breakpoint, bool check, QList<quint32>& seen,
                                   BreakpointCondition& condition) const
{
    if (breakpoint.id == 0 || seen.contains(breakpoint.id) || breakpoint.condition.size() > kMaxConditionLength)
        return false;
    seen.append(breakpoint.id);
    const quint32 bit = breakpoint.target & 0xFF;
    const DebugTargetRecord* const record = findTarget(breakpoint.target);
    quint32 mask = 0xFFFFFFFFu;
    // The address limit here depends on the events: event 1 alone reaches 0xFFFF, events without
    // it reach 0xFFFFFF. A mixture such as 3 gets mask 0 and is refused below, as no single range
    // fits both.
    if (bit == CpuSsp1601)
        mask = breakpoint.events == 1 ? 0xFFFF : (breakpoint.events & 1) ? 0 : 0xFFFFFF;
    else if (record)
        mask = addressMask(*record);
    else if (bit == CpuZ80)
        mask = 0xFFFF;
    else if (bit == CpuMain68000 || bit == CpuSub68000)
        mask = 0xFFFFFF;
    if (mask == 0 || breakpoint.first > breakpoint.last || breakpoint.last > mask)
        return false;
    if (breakpoint.events < 1 || breakpoint.events > 7)
        return false;
    // An unlisted processor has no state to parse the condition against. A project check accepts a
    // well-formed id and leaves the condition unparsed; a list to be installed is refused.
    if (!record)
        return check && isWellFormedTarget(breakpoint.target);
    // Capabilities use the same bits as events, and each requested event must be offered.
    if ((record->capabilities & breakpoint.events) != breakpoint.events)
        return false;
    DebugStateRecord state;
    return readState(record->id, state) && parseBreakpointCondition(condition, breakpoint.condition, state);
}

// Replaces the whole list or nothing: one bad entry refuses the command before the current list is
// touched.
bool CoreDebugger::setBreakpoints(const DebuggerCommand& command, QString& out)
{
    const bool check = command.kind == DebuggerCommand::ProjectBreakpoints;
    if (command.breakpoints.size() > kMaxBreakpoints) {
        out = message("Не более 128 точек остановки.");
        return false;
    }
    QList<quint32> seen;
    QList<BreakpointCondition> conditions;
    for (const DebugBreakpoint& breakpoint : command.breakpoints) {
        BreakpointCondition condition;
        if (!validBreakpoint(breakpoint, check, seen, condition)) {
            out = message("Неверная точка остановки или условие.");
            return false;
        }
        // Conditions are matched to breakpoints by index, so both lists are built and swapped
        // together.
        conditions.append(condition);
    }
    if (check)
        return true;
    QList<DebugBreakpoint> list = command.breakpoints;
    for (DebugBreakpoint& breakpoint : list) {
        breakpoint.hits = 0;
        if (command.resetHits)
            continue;
        // A breakpoint whose id and rule are unchanged keeps its hits, and its enabled state
        // unless it is the one being edited. If old id 3 is disabled with 5 hits and the edit
        // concerns id 7, a submitted enabled 3 stays disabled with 5 hits.
        for (const DebugBreakpoint& old : m_breakpoints) {
            if (old.id != breakpoint.id || !old.sameRule(breakpoint))
                continue;
            breakpoint.hits = old.hits;
            if (breakpoint.id != command.editedBreakpoint)
                breakpoint.enabled = old.enabled;
        }
    }
    // After the swaps the local lists hold the previous contents, ready to be put back if the
    // hooks are refused.
    list.swap(m_breakpoints);
    conditions.swap(m_conditions);
    if (refreshHookTargets())
        return true;
    list.swap(m_breakpoints);
    conditions.swap(m_conditions);
    // The refused attempt is followed by a refresh for the restored list, so that the hooks match
    // it again.
    refreshHookTargets();
    out = message("Не удалось обновить точки остановки для текущих процессоров.");
    return false;
}

// Merges the masked bits into the register's present value and writes the result. An unknown name
// and a write refused by the core end in the same message.
bool CoreDebugger::setRegister(const DebuggerCommand& command, const DebugTargetRecord& target,
                               const DebugStateRecord& state, QString& out)
{
    CoreHost* const console = consoleOf(target.id);
    const bool beforeInstruction = m_holdsFrame && m_stopTarget == target.id && m_stopKind == 1;
    if (m_owner.movieActive) {
        out = message("Изменение регистров недоступно при записи или воспроизведении ввода.");
        return false;
    }
    // Inside a frame a write is accepted only when the stop is before an instruction of this same
    // processor; a stop on another CPU does not count.
    if (!console || !console->coreApi.debugRegisterWritableV2 || !console->coreApi.debugWriteRegisterV2
        || (m_frameActive && !beforeInstruction)) {
        out = message("Регистр можно изменить на границе кадра или перед инструкцией этого процессора.");
        return false;
    }
    const QByteArray name = command.registerName.trimmed().toUpper().toLatin1();
    // The count comes with the state record and is capped to keep the loop inside the register
    // array.
    const quint32 count = std::min(state.registerCount, DebugStateRecord::kMaxRegisters);
    for (quint32 i = 0; i < count; ++i) {
        if (name != QByteArray(state.registers[i].name))
            continue;
        // Bits outside the mask keep their value: 0x1234 with mask 0xFF and new value 0x56 becomes
        // 0x1256.
        const quint32 value = (command.registerValue & command.registerMask)
            | (state.registers[i].value & ~command.registerMask);
        if (m_owner.debugAccess().writeRegister(target.id >> 8, target.id & 0xFF, name.constData(), value))
            return true;
        break;
    }
    out = message("Ядро отклонило значение регистра.");
    return false;
}

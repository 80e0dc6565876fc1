// The debug entry points over the loaded machine: processors that run, their
// registers, peeks through the CPU buses (which have no read side effects),
// one-instruction decoding and the access hook.
#include "testcore/standin_core.h"
#include "testcore/vt_isa.h"

#include <cstdio>
#include <cstring>

namespace vcstandin {

namespace {

constexpr uint32_t kTargetRecordSize = 56;
constexpr uint32_t kStateRecordSize = 664;
constexpr uint32_t kInstructionRecordSize = 192;
constexpr uint32_t kCanStop = 1 | 2 | 4;
constexpr uint32_t kCanStep = 8 | 16 | 32;
constexpr uint32_t kHasStack = 64;
constexpr uint32_t kCanStopOnException = 256;
constexpr int kRegisterCount = 18; // r0-r15, PC, SR

struct TargetRecord {
    uint32_t id, addressBits, addressShift, capabilities, clockHz, cpuKind;
    char name[32];
};
struct RegisterEntry {
    char name[12];
    uint32_t value, hexDigits;
};
struct StateRecord {
    uint32_t cpu, programCounter, stackPointer, registerCount;
    uint64_t frameCycles;
    RegisterEntry registers[32];
};
struct InstructionRecord {
    uint32_t address, length, flowFlags, decoded;
    uint8_t bytes[16];
    char text[160];
};
// The host reads these structures as raw bytes, so their sizes are fixed at compile time: 24 + 32
// = 56, 24 + 32 * 20 = 664 and 32 + 160 = 192. The four words before frameCycles keep it aligned
// without padding.
static_assert(sizeof(TargetRecord) == kTargetRecordSize && sizeof(StateRecord) == kStateRecordSize
              && sizeof(InstructionRecord) == kInstructionRecordSize);

int slotOf(uint32_t cpu)
{
    return DebugPort::slotOf(cpu);
}

bool is68000(uint32_t cpu)
{
    return cpu == kCpuMain68000 || cpu == kCpuSub68000;
}

// Indexes 0-15 are the general registers, 16 is PC and 17 is SR. On a 68000 index 10 becomes A2,
// on the Z80 it becomes R10. debugState shows these names and registerIndex matches against them,
// so a name that is shown can also be written.
void registerName(uint32_t cpu, int index, char (&out)[12])
{
    if (index == 16)
        std::snprintf(out, sizeof out, "PC");
    else if (index == 17)
        std::snprintf(out, sizeof out, "SR");
    else if (is68000(cpu))
        std::snprintf(out, sizeof out, "%c%d", index < 8 ? 'D' : 'A', index & 7);
    else
        std::snprintf(out, sizeof out, "R%d", index);
}

} // namespace

// The Z80 bit is set whether it is the main processor or the sound processor. Without a game the
// mask is 0, which the other debug methods rely on to reject every processor.
uint32_t StandInCore::debugCpus() const
{
    if (!gameLoaded())
        return 0;
    const FamilyTraits& traits = m_machine->traits();
    uint32_t cpus = traits.mainIs68000 ? uint32_t(kCpuMain68000) : 0;
    if (!traits.mainIs68000 || traits.hasSoundZ80)
        cpus |= kCpuZ80;
    return cpus;
}

// Null covers an unknown processor, one this machine does not run, and no game at all, so callers
// need no other check before they use m_machine. The pointer leads into the machine and is valid
// only as long as that machine exists.
CpuState* StandInCore::debugCpuState(uint32_t cpu)
{
    const int slot = slotOf(cpu);
    if (slot < 0 || !(debugCpus() & cpu))
        return nullptr;
    return &m_machine->cpu[slot];
}

// The search builds each name and compares it exactly, so "pc" does not match "PC". A null or
// unknown name gives -1.
int StandInCore::registerIndex(uint32_t cpu, const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < kRegisterCount; ++i) {
        char entry[12];
        registerName(cpu, i, entry);
        if (std::strcmp(entry, name) == 0)
            return i;
    }
    return -1;
}

uint32_t StandInCore::debugTargets(uint32_t version, void* records, uint32_t capacity)
{
    syncFrame();
    uint32_t count = 0;
    // A core that lists no processor for this hardware.
    const bool none = m_controls.active(ControlKey::TargetsEmpty) && m_controls.number(ControlKey::TargetsEmpty) != 0;
    if (version == 2 && records && !none) {
        for (const uint32_t cpu : {uint32_t(kCpuMain68000), uint32_t(kCpuZ80)}) {
            // The order is fixed, with the main 68000 first. The result counts records written,
            // not processors present: a machine with both processors answers 1 when the capacity
            // is 1.
            if (!(debugCpus() & cpu) || count >= capacity)
                continue;
            // Clearing the record leaves addressShift at 0 and keeps stray stack bytes out of the
            // rest of the name.
            TargetRecord record {};
            record.id = cpu;
            record.addressBits = cpu == kCpuZ80 ? 16 : 24;
            // The bits add up to 7 + 56 + 64 = 127 for the Z80, and 127 + 256 = 383 for the 68000.
            record.capabilities = kCanStop | kCanStep | kHasStack | (is68000(cpu) ? kCanStopOnException : 0);
            record.clockHz = cpu == kCpuZ80 ? 3579545 : 7670453;
            record.cpuKind = cpu == kCpuZ80 ? 2 : 1;
            std::snprintf(record.name, sizeof record.name, "%s", cpu == kCpuZ80 ? "Z80" : "Main 68000");
            std::memcpy(static_cast<uint8_t*>(records) + count * kTargetRecordSize, &record, sizeof record);
            ++count;
        }
    }
    m_log.write("retro_vimocorvisio_debug_targets_v2 %u %u -> %u", version, capacity, count);
    return count;
}

bool StandInCore::debugState(uint32_t cpu, void* out, uint32_t size)
{
    const CpuState* state = debugCpuState(cpu);
    // The size must match exactly, because the whole record is copied out in one piece.
    if (!state || !out || size != kStateRecordSize)
        return false;
    StateRecord record {};
    record.cpu = cpu;
    record.programCounter = state->pc;
    // The stack pointer is one of the general registers, so the same value also appears in the
    // register list.
    record.stackPointer = state->r[vt::kStackRegister];
    record.registerCount = kRegisterCount;
    // Test control: a count past the 32 entries, or the CPU field of another processor.
    if (m_controls.textIs(ControlKey::DebugStateOdd, "count:40"))
        record.registerCount = 40;
    else if (m_controls.textIs(ControlKey::DebugStateOdd, "echo"))
        record.cpu = cpu == 1 ? 2 : 1;
    record.frameCycles = state->cyclesThisFrame;
    for (int i = 0; i < kRegisterCount; ++i) {
        RegisterEntry& entry = record.registers[i];
        registerName(cpu, i, entry.name);
        entry.value = i < 16 ? state->r[i] : i == 16 ? state->pc : state->sr;
        // SR is 4 digits wide on both processors. The other registers take 4 digits on the Z80 and
        // 8 on the 68000.
        entry.hexDigits = i == 17 ? 4 : cpu == kCpuZ80 ? 4 : 8;
    }
    std::memcpy(out, &record, sizeof record);
    return true;
}

uint32_t StandInCore::debugPeek(uint32_t cpu, uint32_t address, uint8_t* bytes, uint8_t* validity, uint32_t length)
{
    // The state itself is not needed; the call only checks that the processor runs here. The
    // validity array is optional, the byte buffer is not.
    if (!debugCpuState(cpu) || !bytes)
        return 0;
    const uint32_t mask = personalityOf(cpu).addressMask;
    CpuBus& bus = m_machine->busOf(cpu);
    for (uint32_t i = 0; i < length; ++i) {
        // The mask is applied after the addition, so a peek that runs past the top wraps to the
        // bottom: under a 16-bit mask, two bytes from 0xFFFF come from 0xFFFF and 0x0000.
        bytes[i] = bus.read8((address + i) & mask);
        if (validity)
            validity[i] = 1;
    }
    return length;
}

bool StandInCore::debugDisassemble(uint32_t cpu, uint32_t address, void* out, uint32_t size)
{
    if (!debugCpuState(cpu) || !out || size != kInstructionRecordSize)
        return false;
    const uint32_t mask = personalityOf(cpu).addressMask;
    CpuBus& bus = m_machine->busOf(cpu);
    InstructionRecord record {};
    record.address = address & mask;
    const uint8_t opcode = bus.read8(record.address);
    // The opcode byte alone decides the length.
    record.length = vt::instructionLength(opcode);
    // The copy stops at the 16 bytes the record can hold; bytes beyond the instruction stay zero
    // from the initialisation.
    for (uint32_t i = 0; i < record.length && i < 16; ++i)
        record.bytes[i] = bus.read8((record.address + i) & mask);
    // Flag 1 marks a call and 2 a return. Returns share the kSystem opcode and differ in the
    // second byte, so the bytes must be read before this test.
    if (opcode == vt::kCall || opcode == vt::kCallIndirect)
        record.flowFlags = 1;
    else if (opcode == vt::kSystem && (record.bytes[1] == vt::kRts || record.bytes[1] == vt::kRte))
        record.flowFlags = 2;
    record.decoded = 1;
    std::snprintf(record.text, sizeof record.text, "op %02X", opcode);
    std::memcpy(out, &record, sizeof record);
    return true;
}

bool StandInCore::debugRegisterWritable(uint32_t cpu, const char* name)
{
    return debugCpuState(cpu) && registerIndex(cpu, name) >= 0;
}

bool StandInCore::debugWriteRegister(uint32_t cpu, const char* name, uint32_t value)
{
    CpuState* state = debugCpuState(cpu);
    const int index = registerIndex(cpu, name);
    if (!state || index < 0)
        return false;
    const Personality& p = personalityOf(cpu);
    // The value is cut to what the register holds instead of being rejected: writing 0x12345 to SR
    // stores 0x2345. The log line below shows the value as it was given.
    if (index < 16)
        state->r[index] = value & p.valueMask;
    else if (index == 16)
        state->pc = value & p.addressMask;
    else
        state->sr = value & 0xFFFF;
    m_log.write("retro_vimocorvisio_debug_write_register_v2 %u %s 0x%X", cpu, name, value);
    return true;
}

bool StandInCore::debugConnect(vcore_access_hook_t hook, void* user, const uint32_t* masks, uint32_t count)
{
    syncFrame();
    // A refusing core turns connections down; letting go always works.
    const bool refused = count != 0 && m_controls.take(ControlKey::DebugConnectRefuse);
    // A connection needs exactly six masks, one for each slot of the port, and a hook to call.
    const bool accepted = gameLoaded() && !refused && (count == 0 || (count == 6 && masks && hook));
    if (accepted) {
        DebugPort& port = m_machine->debugPort;
        port.hook = count ? hook : nullptr;
        port.user = count ? user : nullptr;
        for (int i = 0; i < 6; ++i)
            port.masks[i] = count ? masks[i] : 0;
    }
    m_log.write("retro_vimocorvisio_debug_connect_v2 0x%X 0x%X -> %d", count ? masks[0] : 0, count ? masks[1] : 0,
                accepted ? 1 : 0);
    return accepted;
}

bool StandInCore::debugConnectLegacy(vcore_access_hook_t hook, void* user, uint32_t main68kMask, uint32_t z80Mask)
{
    syncFrame();
    // This older call has no count, so a release is recognised by a null hook with both masks
    // zero. A null hook with a mask set is turned down.
    const bool release = !hook && main68kMask == 0 && z80Mask == 0;
    const bool refused = !release && m_controls.take(ControlKey::DebugConnectRefuse);
    const bool accepted = gameLoaded() && !refused && (release || hook);
    if (accepted) {
        DebugPort& port = m_machine->debugPort;
        port.hook = release ? nullptr : hook;
        port.user = release ? nullptr : user;
        // All slots are cleared first, so masks left by a debugConnect call do not stay active for
        // processors this call cannot name.
        for (uint32_t& mask : port.masks)
            mask = 0;
        if (!release) {
            port.masks[slotOf(kCpuMain68000)] = main68kMask;
            port.masks[slotOf(kCpuZ80)] = z80Mask;
        }
    }
    m_log.write("retro_vimocorvisio_debug_connect 0x%X 0x%X -> %d", main68kMask, z80Mask, accepted ? 1 : 0);
    return accepted;
}

// traceBind also uses this answer to limit the groups it binds, so the control changes both what
// is reported and what can be traced.
uint32_t StandInCore::traceCapabilities()
{
    if (!gameLoaded())
        return 0;
    return uint32_t(m_controls.number(ControlKey::TraceCaps, 3));
}

bool StandInCore::traceBind(uint32_t version, uint32_t cpus, uint32_t groups, vcore_trace_event_t callback,
                            void* context)
{
    syncFrame();
    const bool release = cpus == 0 && groups == 0 && !callback;
    const bool refused = !release && m_controls.take(ControlKey::TraceBindRefuse);
    const bool accepted = version == 1 && gameLoaded() && (release || callback) && !refused;
    if (accepted) {
        DebugPort& port = m_machine->debugPort;
        // The host's callback and context stay in the core, while the port gets countTraceEvent
        // with the core as its context. Both pairs must change together, because countTraceEvent
        // calls the host's callback without testing it.
        m_hostTrace = release ? nullptr : callback;
        m_hostTraceContext = release ? nullptr : context;
        port.trace = release ? nullptr : &StandInCore::countTraceEvent;
        port.traceContext = release ? nullptr : this;
        // Processors that do not run here and groups not offered are dropped silently, and the
        // call still succeeds: with capabilities 3, a request for groups 7 binds 3. The log keeps
        // the masks as requested.
        port.traceCpus = release ? 0 : cpus & debugCpus();
        port.traceGroups = release ? 0 : groups & traceCapabilities();
    }
    m_log.write("retro_vimocorvisio_trace_bind_v1 %u 0x%X 0x%X -> %d", version, cpus, groups, accepted ? 1 : 0);
    return accepted;
}

void StandInCore::countTraceEvent(void* core, const void* event)
{
    auto* self = static_cast<StandInCore*>(core);
    self->m_log.count(Counter::TraceEvents);
    self->m_hostTrace(self->m_hostTraceContext, event);
}

bool StandInCore::traceRecent(uint32_t version, uint32_t cpu, void* block, uint32_t size)
{
    syncFrame();
    const bool release = !block && size == 0;
    // debugCpus never reports the sub 68000, so of the two 68000s only the main one gets through.
    const bool accepted = version == 1 && gameLoaded() && is68000(cpu) && (debugCpus() & cpu)
        && (release || (block && size == kRecentBlockSize));
    if (accepted) {
        DebugPort& port = m_machine->debugPort;
        // The port keeps the host's pointer and not a copy, so the block must stay valid until it
        // is released with a null block and size 0, or replaced.
        port.recent[slotOf(cpu)] = static_cast<uint8_t*>(block);
        port.recentBad = m_controls.textIs(ControlKey::RecentBad, "count:200") ? 1
            : m_controls.textIs(ControlKey::RecentBad, "head:300")             ? 2
                                                                               : 0;
    }
    m_log.write("retro_vimocorvisio_trace_recent_v1 %u %u %s %u -> %d", version, cpu, block ? "block" : "null", size,
                accepted ? 1 : 0);
    return accepted;
}

// The toy instruction set has no mnemonics: the text names the opcode byte.
bool StandInCore::traceDecode(uint32_t cpu, uint32_t address, const uint8_t* bytes, uint32_t count, void* output,
                              uint32_t size)
{
    // The bytes come from the caller, so memory is not read, and the address is used only in the
    // log. The limit of 192 covers the last write: 160 bytes of text from offset 32.
    const bool accepted = gameLoaded() && (debugCpus() & cpu) && bytes && count != 0 && count <= 16 && output
        && size >= 192;
    if (accepted) {
        uint8_t* const out = static_cast<uint8_t*>(output);
        const uint32_t length = vt::instructionLength(bytes[0]);
        // Length at 4 and text at 32 are the same offsets as in InstructionRecord. The remaining
        // fields are left as the caller had them. Copying avoids any alignment demand on the
        // output.
        std::memcpy(out + 4, &length, 4);
        std::snprintf(reinterpret_cast<char*>(out + 32), 160, "op.%02X", bytes[0]);
    }
    m_log.write("retro_vimocorvisio_trace_decode_v1 %u 0x%X %u -> %d", cpu, address, count, accepted ? 1 : 0);
    return accepted;
}

} // namespace vcstandin

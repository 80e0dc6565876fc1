/*
 * Interprets the VT instruction set for several CPU types, with a personality row supplying
 * register width, address mask, return address size and timing. runLine calls step until a line's
 * cycle budget is gone or a WAIT stops it; step reports the instruction to the debug port, decodes
 * it, executes it through the bus and settles the next PC at its end. The run state, including a
 * pending delay slot and the cycle debt, lives in the CpuState passed in by reference. powerOn has
 * to run before the first line, because it clears that state and sets the PC.
 */
#include "testcore/toy_cpu.h"
#include "testcore/vt_isa.h"

#include <cstring>

namespace vcstandin {

namespace {

const Personality kPersonalities[] = {
    {kCpuMain68000, 0xFFFFFF, 0xFFFFFFFF, 4, true, false, false, 488},
    {kCpuZ80, 0xFFFF, 0xFFFF, 2, false, false, false, 228},
    {kCpuSub68000, 0xFFFFFF, 0xFFFFFFFF, 4, true, false, false, 488},
    {kCpuSh2Master, 0xFFFFFFFF, 0xFFFFFFFF, 4, false, true, false, 1464},
    {kCpuSh2Slave, 0xFFFFFFFF, 0xFFFFFFFF, 4, false, true, false, 1464},
    {kCpuSvp, 0xFFFF, 0xFFFF, 2, false, false, true, 976},
};

int16_t signed16(uint32_t value)
{
    return int16_t(uint16_t(value));
}

} // namespace

const Personality& personalityOf(uint32_t cpu)
{
    for (const Personality& p : kPersonalities) {
        if (p.cpu == cpu)
            return p;
    }
    // An unknown CPU value gets the first row, so the reference is always valid.
    return kPersonalities[0];
}

ToyCpu::ToyCpu(CpuState& state, const Personality& personality, CpuBus& bus)
    : m_s(state)
    , m_p(personality)
    , m_bus(bus)
{
}

void ToyCpu::powerOn(uint32_t entry)
{
    m_s = CpuState {};
    m_s.present = 1;
    m_s.sr = vt::kStatusSupervisor;
    if (m_p.exceptions68000) {
        m_s.ssp = read32(0) & m_p.addressMask;
        m_s.r[vt::kStackRegister] = m_s.ssp;
        m_s.pc = entry ? entry : read32(4) & m_p.addressMask;
    } else {
        m_s.pc = entry & m_p.addressMask;
    }
}

uint32_t ToyCpu::read16(uint32_t address)
{
    // Both bytes are masked on their own, so a word at the top of the address space wraps: with
    // mask 0xFFFF, address 0xFFFF takes its low byte from 0.
    const uint32_t high = m_bus.read8(address & m_p.addressMask);
    return high << 8 | m_bus.read8((address + 1) & m_p.addressMask);
}

uint32_t ToyCpu::read32(uint32_t address)
{
    return read16(address) << 16 | read16(address + 2);
}

void ToyCpu::write16(uint32_t address, uint32_t value)
{
    m_bus.write8(address & m_p.addressMask, uint8_t(value >> 8));
    m_bus.write8((address + 1) & m_p.addressMask, uint8_t(value));
}

void ToyCpu::write32(uint32_t address, uint32_t value)
{
    write16(address, value >> 16);
    write16(address + 2, value);
}

void ToyCpu::push(uint32_t value, unsigned bytes)
{
    // The stack grows down: with SP 0x1000, a 4-byte push stores at 0x0FFC and leaves SP there.
    const uint32_t sp = (m_s.r[vt::kStackRegister] - bytes) & m_p.addressMask;
    if (bytes == 4)
        write32(sp, value);
    else
        write16(sp, value);
    setReg(vt::kStackRegister, sp);
}

uint32_t ToyCpu::pop(unsigned bytes)
{
    const uint32_t sp = m_s.r[vt::kStackRegister] & m_p.addressMask;
    const uint32_t value = bytes == 4 ? read32(sp) : read16(sp);
    setReg(vt::kStackRegister, sp + bytes);
    return value;
}

void ToyCpu::raise(uint32_t level, uint32_t handlerAddress)
{
    // There is one slot, so a second raise before the first is taken replaces it.
    m_s.irqLevel = level;
    m_s.irqHandler = handlerAddress & m_p.addressMask;
}

bool ToyCpu::takePending()
{
    const uint32_t level = m_s.irqLevel;
    // The level must be above the mask: level 4 is taken at mask 3 but not at mask 4. A refused
    // interrupt stays pending.
    if (!level || ((m_s.sr & vt::kStatusIplMask) >> vt::kStatusIplShift) >= level)
        return false;
    // The PC goes first and SR second, the reverse of the order in which RTE pops them. Both are
    // pushed before SR changes, so the interrupted mask comes back on return.
    push(m_s.pc, m_p.returnBytes);
    push(m_s.sr, 2);
    m_s.sr = (m_s.sr & ~vt::kStatusIplMask) | level << vt::kStatusIplShift | vt::kStatusSupervisor;
    m_s.pc = m_s.irqHandler;
    m_s.irqLevel = 0;
    m_s.waiting = 0;
    // Entry costs 16 cycles, which runLine charges to the line only when the interrupt is taken
    // inside step.
    m_s.cyclesThisFrame += 16;
    m_s.localTicks += 16;
    return true;
}

void ToyCpu::exception(uint32_t vector, uint32_t faultPc)
{
    // Builds the same frame as an interrupt but leaves the interrupt mask alone. step passes the
    // PC of the faulting instruction, so a plain RTE runs it again.
    push(faultPc, m_p.returnBytes);
    push(m_s.sr, 2);
    m_s.sr |= vt::kStatusSupervisor;
    m_s.pc = read32(vector * 4) & m_p.addressMask;
    // Reported once the handler is entered: faulting address, handler, vector.
    if (m_port)
        m_port->report(m_p.cpu, 8, faultPc, m_s.pc, vector);
}

void ToyCpu::runLine()
{
    if (m_s.waiting)
        takePending();
    // Cleared whether or not an interrupt was taken: a WAIT lasts at most until the next line.
    m_s.waiting = 0;
    // An overrun is paid back by the next line: at 488 cycles a line, using 494 leaves a debt of 6
    // and a budget of 482.
    const int budget = m_p.cyclesPerLine - m_s.cycleDebt;
    int used = 0;
    m_s.cycleDebt = 0;
    while (used < budget && !m_s.waiting) {
        const uint64_t before = m_s.cyclesThisFrame;
        step();
        used += int(m_s.cyclesThisFrame - before);
    }
    // A CPU that stopped at WAIT carries no debt, even when the WAIT itself ran past the budget.
    if (!m_s.waiting && used > budget)
        m_s.cycleDebt = used - budget;
}

uint32_t ToyCpu::fetch8(uint32_t offset)
{
    // Word-addressed code sits at twice the PC, so PC 0x0100 fetches from byte 0x0200. The mask is
    // one bit wider there, as 65,536 words span 128 KiB.
    const uint32_t unit = m_p.wordAddressed ? 2 : 1;
    return m_bus.read8((m_s.pc * unit + offset) & (m_p.wordAddressed ? 0x1FFFF : m_p.addressMask));
}

void ToyCpu::setLogicFlags(uint32_t result)
{
    m_s.sr &= ~(vt::kFlagC | vt::kFlagV | vt::kFlagZ | vt::kFlagN);
    if ((result & m_p.valueMask) == 0)
        m_s.sr |= vt::kFlagZ;
    if (result & signBit())
        m_s.sr |= vt::kFlagN;
}

uint32_t ToyCpu::alu(uint8_t opcode, uint32_t a, uint32_t b)
{
    const uint32_t mask = m_p.valueMask;
    a &= mask;
    b &= mask;
    uint32_t result = 0;
    bool carry = false;
    bool overflow = false;
    switch (opcode) {
    case vt::kAdd:
    case vt::kAddi:
        // In 16 bits, 0x7FFF + 1 gives 0x8000 with V and N set and C clear, while 0xFFFF + 1 gives
        // 0 with C and Z set. The carry test adds in 64 bits because a 32-bit sum would lose the
        // carry of 32-bit registers.
        result = (a + b) & mask;
        carry = uint64_t(a) + b > mask;
        overflow = ((~(a ^ b) & (a ^ result)) & signBit()) != 0;
        break;
    case vt::kSub:
    case vt::kCmp:
    case vt::kCmpi:
        result = (a - b) & mask;
        // Carry means borrow, so after a compare BCS branches when a is below b as unsigned
        // numbers.
        carry = a < b;
        overflow = (((a ^ b) & (a ^ result)) & signBit()) != 0;
        break;
    case vt::kAnd:
    case vt::kTsti:
        result = a & b;
        break;
    case vt::kOr:
        result = a | b;
        break;
    case vt::kXor:
        result = a ^ b;
        break;
    default:
        break;
    }
    // This clears C and V as well, so they are set after it.
    setLogicFlags(result);
    if (carry)
        m_s.sr |= vt::kFlagC;
    if (overflow)
        m_s.sr |= vt::kFlagV;
    return result;
}

// A hook may change the PC (a register write at a stop): the instruction
// then reported is the one at the new PC.
void ToyCpu::reportExec()
{
    if (!m_port)
        return;
    // Reports again while hooks keep moving the PC, but stops after four rounds so that a hook
    // which moves it each time can't hang the CPU.
    for (int round = 0; round < 4 && m_port->wants(m_p.cpu, 1); ++round) {
        const uint32_t pc = m_s.pc;
        m_port->report(m_p.cpu, 1, pc, 0, 0);
        if (m_s.pc == pc)
            return;
    }
}

uint32_t ToyCpu::loadData(uint32_t address, unsigned size)
{
    uint32_t value = 0;
    if (size == 1)
        value = m_bus.read8(address & m_p.addressMask);
    else if (size == 2)
        value = read16(address);
    else
        value = read32(address);
    if (m_port) {
        m_port->reportCoverage(m_p.cpu, 2, address & m_p.addressMask, size);
        m_port->report(m_p.cpu, 2, address & m_p.addressMask, value, size);
    }
    return value;
}

void ToyCpu::storeData(uint32_t address, uint32_t value, unsigned size)
{
    if (size == 1)
        m_bus.write8(address & m_p.addressMask, uint8_t(value));
    else if (size == 2)
        write16(address, value);
    else
        write32(address, value);
    if (m_port) {
        const uint32_t mask = size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
        m_port->report(m_p.cpu, 4, address & m_p.addressMask, value & mask, size);
    }
}

void ToyCpu::recordExecuted()
{
    if (!m_port)
        return;
    uint8_t* const block = m_port->recentBlock(m_p.cpu);
    const bool traced = m_port->tracesInstructions(m_p.cpu);
    if (!block && !traced)
        return;
    TraceEventRecord event {};
    event.mclk = m_port->mclkBase + int64_t(m_s.localTicks);
    event.localTicks = int64_t(m_s.localTicks);
    event.cpu = m_p.cpu;
    event.kind = 1;
    event.address = m_s.pc;
    event.length = uint8_t(vt::instructionLength(uint8_t(fetch8(0))));
    for (unsigned i = 0; i < event.length && i < 16; ++i)
        event.bytes[i] = uint8_t(fetch8(i));
    if (traced)
        m_port->trace(m_port->traceContext, &event);
    if (!block)
        return;
    uint32_t head = 0, count = 0;
    uint64_t frame = 0;
    std::memcpy(&head, block + kRecentHeadOffset, 4);
    std::memcpy(&count, block + kRecentCountOffset, 4);
    std::memcpy(&frame, block + kRecentFrameOffset, 8);
    head %= kRecentEntries;
    std::memcpy(block + head * kRecentEntrySize, &event, sizeof event);
    std::memcpy(block + head * kRecentEntrySize + sizeof event, &frame, 8);
    // head names the slot to write next, so once count reaches kRecentEntries the newest entry
    // replaces the oldest.
    head = (head + 1) % kRecentEntries;
    count = count < kRecentEntries ? count + 1 : kRecentEntries;
    if (m_port->recentBad == 1)
        count = 200;
    else if (m_port->recentBad == 2)
        head = 300;
    std::memcpy(block + kRecentHeadOffset, &head, 4);
    std::memcpy(block + kRecentCountOffset, &count, 4);
}

void ToyCpu::step()
{
    reportExec();
    recordExecuted();
    if (m_port && m_port->coverage)
        m_port->reportCoverage(m_p.cpu, 1, m_s.pc, vt::instructionLength(uint8_t(fetch8(0))));
    const uint32_t pc = m_s.pc;
    const uint8_t opcode = uint8_t(fetch8(0));
    const uint8_t fields = uint8_t(fetch8(1));
    const unsigned length = vt::instructionLength(opcode);
    uint32_t immediate = 0;
    for (unsigned i = 2; i < length; ++i)
        immediate = immediate << 8 | fetch8(i);
    const int rd = fields >> 4;
    const int rs = fields & 15;
    const uint32_t units = m_p.wordAddressed ? length / 2 : length;
    const uint32_t next = (pc + units) & m_p.addressMask;
    const bool inDelaySlot = m_s.delayPending != 0;
    uint32_t target = next;
    bool delayedBranch = false;
    // A 4-byte instruction costs 10 cycles, or 12 when it branches; memory and port accesses add
    // more below.
    unsigned cycles = 2 * length + 2;

    auto branchTo = [&](uint32_t address) {
        target = address & m_p.addressMask;
        delayedBranch = m_p.delaySlots;
        cycles += 2;
    };
    auto relative = [&]() {
        // Offsets are signed and count from the following instruction: 0xFFFE goes back 2 from
        // next.
        return (next + uint32_t(int32_t(signed16(immediate)))) & m_p.addressMask;
    };

    switch (opcode) {
    case vt::kSystem:
        switch (fields) {
        case vt::kNop:
            break;
        case vt::kRts:
            branchTo(pop(m_p.returnBytes));
            break;
        case vt::kRte: {
            const uint32_t sr = pop(2);
            const uint32_t returnPc = pop(m_p.returnBytes);
            m_s.sr = sr;
            branchTo(returnPc);
            break;
        }
        case vt::kWait:
            m_s.pc = next; // an interrupt taken here returns past the WAIT
            // takePending has moved the PC to the handler; target must follow, or the end of step
            // would overwrite it.
            if (takePending())
                target = m_s.pc;
            else
                m_s.waiting = 1;
            break;
        default:
            if (m_p.exceptions68000) {
                // exception has already set the PC, so this path books its cycles and returns
                // before the common ending can replace it.
                exception(vt::kVectorIllegal, pc);
                m_s.cyclesThisFrame += cycles;
                m_s.localTicks += cycles;
                return;
            }
            break;
        }
        break;
    case vt::kMovi:
        setReg(rd, immediate);
        break;
    case vt::kMoviW:
        setReg(rd, uint32_t(int32_t(signed16(immediate))));
        break;
    case vt::kMov:
        setReg(rd, m_s.r[rs]);
        break;
    case vt::kLdb:
        setReg(rd, loadData(immediate, 1));
        cycles += 4;
        break;
    case vt::kLdw:
        setReg(rd, loadData(immediate, 2));
        cycles += 4;
        break;
    case vt::kLdl:
        setReg(rd, loadData(immediate, 4));
        cycles += 8;
        break;
    case vt::kLdwa:
        // Only this load checks alignment; the other word accesses accept odd addresses, and so do
        // CPUs without 68000 exceptions.
        if (m_p.exceptions68000 && (immediate & 1)) {
            exception(vt::kVectorAddressError, pc);
            m_s.cyclesThisFrame += cycles;
            m_s.localTicks += cycles;
            return;
        }
        setReg(rd, loadData(immediate, 2));
        cycles += 4;
        break;
    case vt::kStb:
        storeData(immediate, m_s.r[rd], 1);
        cycles += 4;
        break;
    case vt::kStw:
        storeData(immediate, m_s.r[rd], 2);
        cycles += 4;
        break;
    case vt::kStl:
        storeData(immediate, m_s.r[rd], 4);
        cycles += 8;
        break;
    case vt::kLdbIndirect:
        setReg(rd, loadData(m_s.r[rs], 1));
        cycles += 4;
        break;
    case vt::kLdwIndirect:
        setReg(rd, loadData(m_s.r[rs], 2));
        cycles += 4;
        break;
    case vt::kStbIndirect:
        storeData(m_s.r[rs], m_s.r[rd], 1);
        cycles += 4;
        break;
    case vt::kStwIndirect:
        storeData(m_s.r[rs], m_s.r[rd], 2);
        cycles += 4;
        break;
    case vt::kAdd:
    case vt::kSub:
    case vt::kAnd:
    case vt::kOr:
    case vt::kXor:
        setReg(rd, alu(opcode, m_s.r[rd], m_s.r[rs]));
        break;
    case vt::kCmp:
        alu(opcode, m_s.r[rd], m_s.r[rs]);
        break;
    case vt::kAddi:
        setReg(rd, alu(opcode, m_s.r[rd], uint32_t(int32_t(signed16(immediate)))));
        break;
    case vt::kCmpi:
        alu(opcode, m_s.r[rd], uint32_t(int32_t(signed16(immediate))));
        break;
    case vt::kTsti:
        // The operand is zero-extended here, unlike in CMPI and ADDI, so 0x8000 tests bit 15
        // alone.
        alu(opcode, m_s.r[rd], immediate & 0xFFFF);
        break;
    case vt::kBra:
        branchTo(relative());
        break;
    case vt::kBeq:
        if (m_s.sr & vt::kFlagZ)
            branchTo(relative());
        break;
    case vt::kBne:
        if (!(m_s.sr & vt::kFlagZ))
            branchTo(relative());
        break;
    case vt::kBcs:
        if (m_s.sr & vt::kFlagC)
            branchTo(relative());
        break;
    case vt::kJmp:
        branchTo(immediate);
        break;
    case vt::kCall:
        push(next, m_p.returnBytes);
        branchTo(immediate);
        break;
    case vt::kCallIndirect:
        push(next, m_p.returnBytes);
        branchTo(m_s.r[rs]);
        break;
    case vt::kOut:
        m_bus.out(uint16_t(immediate), m_s.r[rd]);
        cycles += 4;
        break;
    case vt::kIn:
        setReg(rd, m_bus.in(uint16_t(immediate)));
        cycles += 4;
        break;
    default:
        if (m_p.exceptions68000) {
            exception((opcode & 0xF0) == 0xF0 ? vt::kVectorLineF : vt::kVectorIllegal, pc);
            m_s.cyclesThisFrame += cycles;
            m_s.localTicks += cycles;
            return;
        }
        break; // other personalities skip what they cannot decode
    }

    // With delay slots, a taken 4-byte branch at 0x100 to 0x200 first sets the PC to 0x104 and
    // stores 0x200; the step for 0x104 then ends here and goes to 0x200. This case comes first, so
    // a branch inside the slot doesn't take effect. The pending target is part of the state, so a
    // save between the two steps loses nothing.
    if (inDelaySlot) {
        m_s.pc = m_s.delayTarget;
        m_s.delayPending = 0;
    } else if (delayedBranch) {
        m_s.delayPending = 1;
        m_s.delayTarget = target;
        m_s.pc = next;
    } else {
        m_s.pc = target;
    }
    m_s.cyclesThisFrame += cycles;
    m_s.localTicks += cycles;
}

} // namespace vcstandin

#pragma once

#include "testcore/debug_port.h"
#include "testcore/family.h"

#include <cstdint>

namespace vcstandin {

// Registers and run state of one toy CPU, exactly as serialized (256 bytes,
// every byte defined).
struct CpuState {
    uint32_t r[16];
    uint32_t pc;
    uint32_t sr;
    uint32_t usp;
    uint32_t ssp;
    uint32_t present;
    uint32_t waiting;       // executed WAIT; resumes at the next line
    uint32_t delayPending;  // SH-2: a taken branch waits for its delay slot
    uint32_t delayTarget;
    int32_t cycleDebt;      // cycles run past the last line's budget
    uint32_t reserved0;
    uint64_t cyclesThisFrame;
    uint64_t localTicks;    // cycles since power-on
    uint32_t irqLevel;      // raised interrupt not yet taken (0 = none)
    uint32_t irqHandler;
    uint32_t reserved[32];
};
static_assert(sizeof(CpuState) == 256, "CpuState is one 256-byte state block");

// What differs between the CPUs that run VT code.
struct Personality {
    uint32_t cpu;          // CpuBit
    uint32_t addressMask;
    uint32_t valueMask;    // register width
    unsigned returnBytes;  // size of a pushed return address
    bool exceptions68000;  // vector table and exception frames
    bool delaySlots;       // SH-2 branches run the next instruction first
    bool wordAddressed;    // SVP: PC and branches count 16-bit words
    int cyclesPerLine;
};
const Personality& personalityOf(uint32_t cpu);

// The memory and I/O a CPU sees.
class CpuBus {
public:
    virtual uint8_t read8(uint32_t address) = 0;
    virtual void write8(uint32_t address, uint8_t value) = 0;
    virtual uint32_t in(uint16_t port) = 0;
    virtual void out(uint16_t port, uint32_t value) = 0;

protected:
    ~CpuBus() = default;
};

// The VT interpreter. It keeps nothing between calls but what is in the
// CpuState, so a frame may leave it at any instruction boundary.
class ToyCpu {
public:
    ToyCpu(CpuState& state, const Personality& personality, CpuBus& bus);

    // Power-on: the 68000 personalities load SSP and PC from the vector
    // table (PC from entry when it is not 0); the others start at entry.
    void powerOn(uint32_t entry);
    // Runs until the budget is used or the CPU executes WAIT.
    void runLine();
    // Raises an interrupt. A CPU takes it when it waits (at WAIT, or at the
    // start of a line while it waits) and its mask allows the level.
    void raise(uint32_t level, uint32_t handlerAddress);
    uint32_t read32(uint32_t address);
    // Accesses are reported here: exec before each instruction, data reads
    // and writes after the access.
    void setDebugPort(const DebugPort* port) { m_port = port; }

private:
    void reportExec();
    // The instruction about to run, into the recent-history block and the
    // trace callback when the host asked for them.
    void recordExecuted();
    uint32_t loadData(uint32_t address, unsigned size);
    void storeData(uint32_t address, uint32_t value, unsigned size);
    void step();
    bool takePending();
    void exception(uint32_t vector, uint32_t faultPc);
    uint32_t fetch8(uint32_t offset);
    uint32_t read16(uint32_t address);
    void write16(uint32_t address, uint32_t value);
    void write32(uint32_t address, uint32_t value);
    void push(uint32_t value, unsigned bytes);
    uint32_t pop(unsigned bytes);
    void setReg(int index, uint32_t value) { m_s.r[index] = value & m_p.valueMask; }
    uint32_t alu(uint8_t opcode, uint32_t a, uint32_t b);
    void setLogicFlags(uint32_t result);
    uint32_t signBit() const { return (m_p.valueMask >> 1) + 1; }

    CpuState& m_s;
    const Personality& m_p;
    CpuBus& m_bus;
    const DebugPort* m_port = nullptr;
};

} // namespace vcstandin

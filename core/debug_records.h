#pragma once

#include <QtGlobal>

#include <cstddef>
#include <type_traits>

// Records exchanged byte for byte with the core's debug and inspection entry
// points (little-endian, the layouts the core writes). Every fixed-size name
// the core fills is terminated by the host before use.

// CPU target bits as the core names its processors.
enum CpuTargetBit : quint32 {
    CpuMain68000 = 1,
    CpuZ80 = 2,
    CpuSub68000 = 4,
    CpuSh2Master = 8,
    CpuSh2Slave = 16,
    CpuSsp1601 = 32,
};

// Bits of DebugTargetRecord::capabilities.
enum DebugTargetCapability : quint32 {
    DebugCanStopOnExecute = 1,
    DebugCanStopOnRead = 2,
    DebugCanStopOnWrite = 4,
    DebugCanStepInto = 8,
    DebugCanStepOver = 16,
    DebugCanStepOut = 32,
    DebugHasStackView = 64,
    DebugStackGrowsUp = 128,
    DebugCanStopOnException = 256,
};

// One processor of a console (56 bytes).
struct DebugTargetRecord {
    quint32 id = 0; // CPU target bit; in a debugger's list console * 256 + bit
    quint32 addressBits = 0; // 1 to 32
    quint32 addressShift = 0; // log2 of the bytes per address unit, 0 or 1
    quint32 capabilities = 0; // DebugTargetCapability bits
    quint32 clockHz = 0;
    quint32 cpuKind = 0; // 1 68000, 2 Z80, 3 SH-2, 4 SSP1601
    char name[32] = {};
};

// One register of a processor state (20 bytes).
struct DebugRegisterEntry {
    char name[12] = {}; // Latin-1
    quint32 value = 0;
    quint32 hexDigits = 0; // 0 shows the value in decimal
};

// A processor's register state (664 bytes).
struct DebugStateRecord {
    static constexpr quint32 kMaxRegisters = 32;

    quint32 cpu = 0; // the processor asked for
    quint32 programCounter = 0;
    quint32 stackPointer = 0;
    quint32 registerCount = 0; // valid entries, at most 32
    quint64 frameCycles = 0;
    DebugRegisterEntry registers[kMaxRegisters] = {};

    // Settles a record as the core filled it: the processor asked for, at
    // most 32 registers, and every name ending within its field.
    void settle(quint32 askedCpu)
    {
        cpu = askedCpu;
        registerCount = registerCount < kMaxRegisters ? registerCount : kMaxRegisters;
        for (DebugRegisterEntry& entry : registers)
            entry.name[sizeof entry.name - 1] = 0;
    }
};

// One disassembled instruction (192 bytes).
struct DebugInstructionRecord {
    quint32 address = 0;
    quint32 length = 0; // bytes
    quint32 flowFlags = 0;
    quint32 decoded = 0; // non-zero when text holds the core's decoding
    quint8 bytes[16] = {};
    char text[160] = {}; // Latin-1
};

// One physical memory source of a console as the core describes it (76
// bytes); the last byte of name is forced to 0 before use.
struct CoverageSourceDescriptor {
    quint32 id = 0; // 1 to 63 can be recorded
    quint32 size = 0; // bytes, never 0
    quint32 execCpuMask = 0; // CPU target bits that execute from it
    quint32 readCpuMask = 0; // CPU target bits that read data from it
    quint32 flags = 0; // the core's; 4 marks a source covered in part
    quint32 inspectDomain = 0; // inspection domain showing its bytes, 0 none
    quint32 inspectOffset = 0; // where its first byte lies in that domain
    char name[48] = {}; // UTF-8
};

// One access the core reports to the coverage callback (20 bytes).
struct CoverageAccessEvent {
    quint32 cpuMask = 0; // CPU target bit of the accessing processor
    quint32 kind = 0; // 1 execution, 2 data read
    quint32 sourceId = 0;
    quint32 offset = 0;
    quint32 length = 0;
};

// The physical place of a processor address (8 bytes); source 0 is none.
struct DebugLocationRecord {
    quint32 source = 0;
    quint32 offset = 0;
};

// One memory domain of the inspection info (64 bytes).
struct InspectDomainDescriptor {
    quint32 id = 0;
    quint32 size = 0; // bytes
    quint32 base = 0; // where the domain is mapped for its processor
    quint32 byteOrder = 0; // non-zero: multi-byte values are big-endian
    char name[48] = {}; // Latin-1
};

// One device state field of the inspection info (96 bytes).
struct InspectStateField {
    quint32 groups = 0; // 2 video registers, 4 audio state, 8 hardware state
    quint32 digits = 0; // hex digits; 0 shows decimal
    quint64 value = 0;
    char device[32] = {}; // UTF-8
    char name[48] = {}; // UTF-8
};

// What the core's inspection info reports (39024 bytes).
struct InspectInfoRecord {
    static constexpr quint32 kVersion = 1;
    static constexpr quint32 kSize = 39024;
    static constexpr quint32 kMaxDomains = 32;
    static constexpr quint32 kMaxFields = 384;

    quint32 version = 0;
    quint32 size = 0;
    // The core's own; the first word names the hardware the scripts compare.
    quint32 systemValues[4] = {};
    quint32 domainCount = 0;
    quint32 fieldCount = 0;
    char systemName[48] = {}; // Latin-1
    quint8 videoRegisters[32] = {};
    InspectDomainDescriptor domains[kMaxDomains] = {};
    InspectStateField fields[kMaxFields] = {};

    quint32 hardwareWord() const { return systemValues[0]; }
    quint32 hardwareFlags() const { return systemValues[0]; }
    quint32 videoKind() const { return systemValues[1]; } // 1 Mode 5, 2 Mode 4, 3 TMS9918, 4 Firecore
    quint32 activeWidth() const { return systemValues[2]; }
    quint32 activeHeight() const { return systemValues[3]; }
};

// A range of processor accesses a script wants to see (20 bytes).
struct CpuAccessHookRequest {
    quint32 console = 0; // 0 this console, 1 the link peer
    quint32 target = 0; // CPU target bit
    quint32 kind = 0; // exactly one of 1 exec, 2 read, 4 write
    quint32 first = 0;
    quint32 last = 0;
};

// One access inside a hooked range, as the script host receives it.
struct CpuAccessEvent {
    quint32 console = 0;
    quint32 cpu = 0; // CPU target bit
    quint32 kind = 0; // 1 exec, 2 read, 4 write
    quint32 address = 0;
    quint32 value = 0;
    quint32 size = 0; // bytes
};

// Runs the scripts' handlers for one access; owner is what the installer gave.
using CpuAccessCallback = void (*)(void* owner, const CpuAccessEvent& event);

static_assert(sizeof(DebugTargetRecord) == 56 && offsetof(DebugTargetRecord, name) == 24);
static_assert(sizeof(DebugRegisterEntry) == 20);
static_assert(sizeof(DebugStateRecord) == 664 && offsetof(DebugStateRecord, registers) == 24);
static_assert(sizeof(DebugLocationRecord) == 8);
static_assert(sizeof(DebugInstructionRecord) == 192 && sizeof(CoverageSourceDescriptor) == 76);
static_assert(offsetof(CoverageSourceDescriptor, name) == 28 && sizeof(CoverageAccessEvent) == 20);
static_assert(sizeof(InspectDomainDescriptor) == 64);
static_assert(sizeof(InspectStateField) == 96 && offsetof(InspectStateField, device) == 16);
static_assert(sizeof(InspectInfoRecord) == InspectInfoRecord::kSize);
static_assert(offsetof(InspectInfoRecord, domainCount) == 24 && offsetof(InspectInfoRecord, systemName) == 32);
static_assert(offsetof(InspectInfoRecord, domains) == 112 && offsetof(InspectInfoRecord, fields) == 2160);
static_assert(sizeof(CpuAccessHookRequest) == 20 && sizeof(CpuAccessEvent) == 24);
static_assert(std::is_standard_layout_v<InspectInfoRecord> && std::is_standard_layout_v<DebugStateRecord>);

#pragma once

// Synthetic trace snapshots for the trace window and its table.
#include "core/debug_records.h"
#include "debug/debug_trace_types.h"

#include <cstring>

namespace trace_fixture {

constexpr quint32 kExec = 1;
constexpr quint32 kVdpWrite = 2;
constexpr quint32 kDiscontinuity = 9;
// CpuMain68000 and CpuZ80 under the names the trace table and screen tests
// use.
constexpr quint32 kMain68000 = CpuMain68000;
constexpr quint32 kZ80 = CpuZ80;
constexpr quint32 kAllGroups = 127;

// The core's 56-byte target record: id, address bits, capabilities, name.
inline TraceCpuRecord cpuTarget(quint32 id, quint32 addressBits, const char* name, quint32 capabilities = 0)
{
    TraceCpuRecord record;
    std::memcpy(record.bytes, &id, 4);
    std::memcpy(record.bytes + 4, &addressBits, 4);
    std::memcpy(record.bytes + 12, &capabilities, 4);
    std::strncpy(reinterpret_cast<char*>(record.bytes + 24), name, 32);
    return record;
}

inline TraceCpuRecord mainCpu(quint32 console = 0)
{
    return cpuTarget(console * 256 + CpuMain68000, 24, "Main 68000", 0x100);
}

inline TraceCpuRecord z80Cpu(quint32 console = 0)
{
    return cpuTarget(console * 256 + CpuZ80, 16, "Z80");
}

inline DebugTraceRow traceRow(quint64 sequence, quint32 kind, quint32 cpu = CpuMain68000, quint32 address = 0)
{
    DebugTraceRow row;
    row.record.sequence = sequence;
    row.record.frame = 100 + sequence / 10;
    row.record.event.kind = kind;
    row.record.event.cpu = cpu;
    row.record.event.address = address;
    row.record.event.mclk = qint64(sequence) * 7;
    return row;
}

// An EXEC row with four valid instruction bytes 4E 71 12 34.
inline DebugTraceRow execRow(quint64 sequence, quint32 cpu = CpuMain68000, quint32 address = 0x200)
{
    DebugTraceRow row = traceRow(sequence, kExec, cpu, address);
    const quint8 bytes[] = {0x4E, 0x71, 0x12, 0x34};
    std::memcpy(row.record.event.instructionBytes, bytes, sizeof bytes);
    row.record.event.instructionLength = sizeof bytes;
    row.text = QStringLiteral("nop");
    return row;
}

// An available, stopped trace of console A's main 68000 and Z80 with
// count EXEC rows numbered first, first + 1, ...
inline TraceSnapshot traceSnapshot(int count = 0, quint64 first = 1, quint64 capture = 1)
{
    TraceSnapshot snapshot;
    snapshot.available = true;
    snapshot.historyMatchesGame = true;
    snapshot.exceptionStopSupported = true;
    snapshot.supportedEvents = kAllGroups;
    snapshot.captureNumber = capture;
    snapshot.cpus = {mainCpu(), z80Cpu()};
    snapshot.capturedCpus = snapshot.cpus;
    for (int i = 0; i < count; ++i)
        snapshot.rows.append(execRow(first + quint64(i), CpuMain68000, 0x200 + 2 * quint32(i)));
    snapshot.recordCount = quint64(count);
    snapshot.capacity = quint32(count);
    return snapshot;
}

} // namespace trace_fixture

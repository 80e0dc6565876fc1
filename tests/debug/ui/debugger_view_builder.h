/*
 * Builds debugger snapshots and the records that go into them from a few plain arguments.
 * machineView gives a machine with two processors, and stoppedAt starts from it and adds a stop;
 * instruction lines and register states are made separately, for a test to place in a view itself.
 * Texts are cut to leave the last byte of their field untouched, so the records must start out
 * zeroed.
 */
#pragma once

// Synthetic view data for the CPU debugger window's tests.
#include "debug/debugger_types.h"

#include <cstring>

namespace debugger_views {

inline DebugTargetRecord target(quint32 id, quint32 addressBits, quint32 capabilities, const char* name,
                                quint32 cpuKind = 0, quint32 addressShift = 0)
{
    DebugTargetRecord record;
    record.id = id;
    record.addressBits = addressBits;
    record.addressShift = addressShift;
    record.capabilities = capabilities;
    record.cpuKind = cpuKind;
    std::strncpy(record.name, name, sizeof record.name - 1);
    return record;
}

// A Mega Drive's main 68000 (every capability) and Z80 (no step out, no stack).
inline DebuggerSnapshot machineView(bool paused, quint64 frame = 42)
{
    DebuggerSnapshot view;
    view.available = true;
    view.paused = paused;
    view.frameNumber = frame;
    view.generation = 1;
    view.identityText = QStringLiteral("/games/demo.md\ndemo.md");
    // The second mask, 0x1F, lacks the bits 0x20 and 0x40 that 0x7F has.
    view.targets = {target(1, 24, 0x7F, "Main 68000", 1), target(2, 16, 0x1F, "Z80", 2)};
    return view;
}

inline DebuggerSnapshot stoppedAt(quint32 cpu, quint32 kind, quint32 address, quint32 value = 0, quint32 width = 0)
{
    DebuggerSnapshot view = machineView(true);
    view.stopCpu = cpu;
    view.stopKind = kind;
    view.stopAddress = address;
    view.stopValue = value;
    view.stopWidth = width;
    // The view shows the processor that stopped, so its id must be one of the two in machineView,
    // 1 or 2.
    view.viewCpu = cpu;
    return view;
}

inline DebugInstructionRecord line(quint32 address, const QByteArray& bytes, const char* text, bool decoded = true)
{
    DebugInstructionRecord record;
    record.address = address;
    record.length = quint32(bytes.size());
    record.decoded = decoded ? 1 : 0;
    // The copy is limited to the record's array, while length keeps the full count of bytes given.
    std::memcpy(record.bytes, bytes.constData(), std::min<size_t>(size_t(bytes.size()), sizeof record.bytes));
    std::strncpy(record.text, text, sizeof record.text - 1);
    return record;
}

inline DebugStateRecord state(quint32 cpu, quint32 pc, std::initializer_list<DebugRegisterEntry> registers)
{
    DebugStateRecord record;
    record.cpu = cpu;
    record.programCounter = pc;
    // The count doubles as the write index, so it must start at zero, and the list must fit the
    // record's register array.
    for (const DebugRegisterEntry& entry : registers)
        record.registers[record.registerCount++] = entry;
    return record;
}

inline DebugRegisterEntry reg(const char* name, quint32 value, quint32 hexDigits)
{
    DebugRegisterEntry entry;
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    entry.value = value;
    entry.hexDigits = hexDigits;
    return entry;
}

} // namespace debugger_views

#pragma once

#include "debug/debugger_types.h"

#include <QString>

// Texts and limits of the CPU debugger's registers and stack tabs.
namespace ProcessorStateText {

// The view's state record of cpu, or nullptr.
const DebugStateRecord* findState(const DebuggerSnapshot& view, quint32 cpu);

// The register's Latin-1 name up to its terminator or the field's end.
QString registerName(const DebugRegisterEntry& entry);

// "0x" and hex to the register's width (at most 8 digits), or decimal for
// width 0.
QString registerValueText(const DebugRegisterEntry& entry);

// Hex digits an edited value may have: the register's width, 8 for a
// decimal register or one wider than 8.
int editDigits(const DebugRegisterEntry& entry);
// The largest value those digits hold.
quint32 editLimit(const DebugRegisterEntry& entry);

// A hex dump, eight bytes a line, each line led by its address
// (((i >> shift) + base) & mask to digits); invalid bytes read "??". No
// line feed after the last line.
QString stackText(const QByteArray& bytes, const QByteArray& validity, quint32 base, quint32 shift, quint32 mask,
                  int digits);

} // namespace ProcessorStateText

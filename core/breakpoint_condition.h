#pragma once

#include "core/debug_records.h"

#include <QString>
#include <QtGlobal>

// The parsed form of a breakpoint condition: "[operand] [& mask] op number",
// where the operand is ADDR, VALUE, SIZE, HIT or a register of the CPU.
struct BreakpointCondition {
    enum Operand : qint32 { None = 0, Register = 1, Address = 2, Value = 3, Size = 4, Hit = 5 };
    enum Comparison : quint32 { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

    qint32 operand = None;
    quint32 registerIndex = 0;
    quint32 comparison = Equal;
    quint64 mask = ~quint64(0);
    quint64 value = 0;

    // Compares an operand's value; None always holds.
    bool holds(quint64 operandValue) const;
};

// An empty text gives the default (always true); a register name is looked
// up among the state's registers. False on any text outside the grammar.
bool parseBreakpointCondition(BreakpointCondition& out, const QString& text, const DebugStateRecord& state);
// "$hex", "0xhex" or decimal, fitting 64 bits.
bool parseConditionNumber(const QString& text, quint64& out);

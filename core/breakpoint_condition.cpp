/*
 * Parses the text of a breakpoint condition into a small record and evaluates that record against
 * a number. A regular expression checks the grammar, then the name is resolved to a built-in
 * operand or a register index, so holds needs no text at run time. For example, "d0 & $FF >= 16"
 * becomes a register operand with mask 255, comparison 5 and value 16; holds(0x1210) masks to 16
 * and is true.
 */
#include "core/breakpoint_condition.h"

#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

const QRegularExpression& conditionPattern()
{
    // Capture 1 is the operand, 2 the optional mask, 3 the operator and 4 the number. The
    // apostrophe lets primed register names through.
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*([A-Za-z][A-Za-z0-9']*)\\s*(?:&\\s*(\\$[0-9a-fA-F]+|0[xX][0-9a-fA-F]+|[0-9]+))?\\s*"
        "(==|!=|<=|>=|<|>)\\s*(\\$[0-9a-fA-F]+|0[xX][0-9a-fA-F]+|[0-9]+)\\s*$"));
    return pattern;
}

bool findRegister(const QString& name, const DebugStateRecord& state, quint32& index)
{
    const QByteArray wanted = name.toLatin1();
    // The record's own count is capped, so the loop stays inside the registers array.
    const quint32 count = std::min(state.registerCount, DebugStateRecord::kMaxRegisters);
    for (quint32 i = 0; i < count; ++i) {
        const char* entry = state.registers[i].name;
        if (qstrlen(entry) < sizeof state.registers[i].name && wanted == QByteArray(entry)) {
            index = i;
            return true;
        }
    }
    return false;
}

qint32 namedOperand(const QString& name)
{
    if (name == QLatin1String("ADDR"))
        return BreakpointCondition::Address;
    if (name == QLatin1String("VALUE"))
        return BreakpointCondition::Value;
    if (name == QLatin1String("SIZE"))
        return BreakpointCondition::Size;
    if (name == QLatin1String("HIT"))
        return BreakpointCondition::Hit;
    return BreakpointCondition::None;
}

} // namespace

bool BreakpointCondition::holds(quint64 operandValue) const
{
    // Without an operand there is nothing to compare, so mask and value are ignored.
    if (operand == None)
        return true;
    const quint64 left = operandValue & mask;
    switch (comparison) {
    case Equal:
        return left == value;
    case NotEqual:
        return left != value;
    case Less:
        return left < value;
    case LessOrEqual:
        return left <= value;
    case Greater:
        return left > value;
    case GreaterOrEqual:
        return left >= value;
    default:
        return false;
    }
}

bool parseConditionNumber(const QString& text, quint64& out)
{
    QString digits = text;
    int base = 10;
    if (digits.startsWith(QLatin1Char('$'))) {
        digits.remove(0, 1);
        base = 16;
    } else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits.remove(0, 2);
        base = 16;
    }
    if (digits.isEmpty())
        return false;
    // Signs, spaces and a second prefix, as in "0x0x10", are refused here rather than left to the
    // conversion.
    for (const QChar c : digits) {
        const bool digit = base == 16 ? isxdigit(c.unicode()) != 0 && c.unicode() < 128 : c.isDigit() && c.unicode() < 128;
        if (!digit)
            return false;
    }
    bool ok = false;
    const quint64 value = digits.toULongLong(&ok, base);
    // Fails when the number exceeds 64 bits; out then keeps its old value.
    if (!ok)
        return false;
    out = value;
    return true;
}

bool parseBreakpointCondition(BreakpointCondition& out, const QString& text, const DebugStateRecord& state)
{
    // Reset before parsing, so after a failure out is the always-true default and the caller must
    // look at the result.
    out = BreakpointCondition {};
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    const QRegularExpressionMatch match = conditionPattern().match(trimmed);
    if (!match.hasMatch())
        return false;
    BreakpointCondition parsed;
    // Upper-casing lets "d0" match a register listed as "D0". Built-in names are tried first and
    // hide a register of the same name.
    const QString name = match.captured(1).toUpper();
    parsed.operand = namedOperand(name);
    if (parsed.operand == BreakpointCondition::None) {
        if (!findRegister(name, state, parsed.registerIndex))
            return false;
        parsed.operand = BreakpointCondition::Register;
    }
    // Without a mask the capture is empty and the default of all ones stays.
    if (match.capturedLength(2) > 0 && !parseConditionNumber(match.captured(2), parsed.mask))
        return false;
    if (!parseConditionNumber(match.captured(4), parsed.value))
        return false;
    // Must stay in the order of BreakpointCondition::Comparison, because the index is stored as
    // the comparison.
    static const char* const kOperators[] = {"==", "!=", "<", "<=", ">", ">="};
    const QString op = match.captured(3);
    for (quint32 i = 0; i < 6; ++i) {
        if (op == QLatin1String(kOperators[i]))
            parsed.comparison = i;
    }
    out = parsed;
    return true;
}

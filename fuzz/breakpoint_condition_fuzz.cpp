// Feeds arbitrary text to the breakpoint condition parser against a state
// with a few register names. Any text may be refused, never with a crash;
// an accepted one names a known operand and comparison, a register only
// among the state's, and its numbers print back to what was parsed.
#include "core/breakpoint_condition.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

DebugStateRecord registers()
{
    DebugStateRecord state;
    const char* const names[] = {"D0", "A7", "PC", "SR", "R'", "X"};
    state.registerCount = 6;
    for (int i = 0; i < 6; ++i)
        std::strcpy(state.registers[i].name, names[i]);
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const DebugStateRecord state = registers();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    BreakpointCondition condition;
    if (parseBreakpointCondition(condition, text, state)) {
        require(condition.operand >= BreakpointCondition::None && condition.operand <= BreakpointCondition::Hit);
        require(condition.comparison <= BreakpointCondition::GreaterOrEqual);
        require(condition.operand != BreakpointCondition::Register || condition.registerIndex < state.registerCount);
        require(condition.operand != BreakpointCondition::None || text.trimmed().isEmpty());
        quint64 again = 0;
        require(parseConditionNumber(QString::number(condition.value), again) && again == condition.value);
        require(parseConditionNumber(QStringLiteral("$") + QString::number(condition.mask, 16), again)
                && again == condition.mask);
    }
    quint64 number = 0;
    if (parseConditionNumber(text, number)) {
        quint64 again = 0;
        require(parseConditionNumber(QStringLiteral("0x") + QString::number(number, 16), again) && again == number);
    }
    return 0;
}

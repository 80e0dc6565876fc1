/*
 * Maps a processor kind to its status flags: a fixed table gives the bit behind each of eight
 * boxes, and a name search finds the register that holds them. flagOf and flagRegisterIndex belong
 * together: the bit from one counts in the register found by the other, so both need the same
 * kind. Unknown kinds yield nullptr, -1 or an empty text.
 */
#include "debug/ui/processor_flags.h"

#include "debug/ui/processor_state_text.h"

#include <algorithm>

namespace ProcessorFlags {

namespace {

enum CpuKind : quint32 {
    Kind68000 = 1,
    KindZ80 = 2,
    KindSh2 = 3,
    KindSvp = 4,
};

// The null name marks a box without a flag; flagOf turns it into nullptr.
constexpr Flag kNone {nullptr, 0};

constexpr Flag k68000Flags[kBoxCount] = {{"T", 15}, {"S", 13}, {"X", 4}, {"N", 3}, {"Z", 2}, {"V", 1}, {"C", 0}, kNone};
constexpr Flag kZ80Flags[kBoxCount] = {{"S", 7}, {"Z", 6}, {"Y", 5}, {"H", 4}, {"X", 3}, {"P/V", 2}, {"N", 1}, {"C", 0}};
constexpr Flag kSh2Flags[kBoxCount] = {{"T", 0}, {"S", 1}, {"Q", 8}, {"M", 9}, kNone, kNone, kNone, kNone};
constexpr Flag kSvpFlags[kBoxCount] = {{"N", 15}, {"V", 14}, {"Z", 13}, {"L", 12}, kNone, kNone, kNone, kNone};

const Flag* tableOf(quint32 cpuKind)
{
    switch (cpuKind) {
    case Kind68000:
        return k68000Flags;
    case KindZ80:
        return kZ80Flags;
    case KindSh2:
        return kSh2Flags;
    case KindSvp:
        return kSvpFlags;
    default:
        return nullptr;
    }
}

int registerIndex(const DebugStateRecord& state, const QString& name)
{
    // Caps the stored count so that the loop stays inside registers.
    const int count = int(std::min(state.registerCount, DebugStateRecord::kMaxRegisters));
    for (int i = 0; i < count; ++i) {
        if (ProcessorStateText::registerName(state.registers[i]) == name)
            return i;
    }
    return -1;
}

} // namespace

const Flag* flagOf(quint32 cpuKind, int box)
{
    const Flag* table = tableOf(cpuKind);
    if (!table || box < 0 || box >= kBoxCount || !table[box].name)
        return nullptr;
    return &table[box];
}

int flagRegisterIndex(const DebugStateRecord& state, quint32 cpuKind)
{
    switch (cpuKind) {
    case Kind68000:
    case KindSh2:
        return registerIndex(state, QStringLiteral("SR"));
    case KindZ80: {
        const int af = registerIndex(state, QStringLiteral("AF"));
        // F is the low byte of AF, so the Z80 table's bits 0-7 fit either register.
        return af >= 0 ? af : registerIndex(state, QStringLiteral("F"));
    }
    case KindSvp:
        return registerIndex(state, QStringLiteral("ST"));
    default:
        return -1;
    }
}

QString titleSuffix(quint32 cpuKind, quint32 value)
{
    // An SR of 0x2700 gives (0x2700 >> 8) & 7 = 7.
    if (cpuKind == Kind68000)
        return QStringLiteral(" · IPL %1").arg((value >> 8) & 7u);
    if (cpuKind == KindSh2)
        return QStringLiteral(" · I %1").arg((value >> 4) & 15u);
    return QString();
}

} // namespace ProcessorFlags

// The work RAM copy the RAM search compares between its steps.
#include "core/core_host.h"

#include "app/text_lookup.h"
#include "cheats/cheat_codes.h"

namespace {

constexpr quint64 kEightBitRamLimit = 8192;
constexpr quint64 kMegaDriveRamLimit = 65536;
constexpr quint32 kEightBitRamBase = 0xC000;
constexpr quint32 kMegaDriveRamBase = 0xFF0000;

} // namespace

bool CoreHost::snapshotSearchMemory(QByteArray* memory, quint32* base, bool* bigEndian, QString* error,
                                    quint32* domain)
{
    if (error)
        error->clear();
    if (domain)
        *domain = 0;
    const auto unavailable = [error] {
        if (error)
            *error = translateText(QStringLiteral("Память игры недоступна для поиска."));
        return false;
    };
    if (!supportsCheats() || !coreApi.getMemoryData || !coreApi.getMemorySize)
        return unavailable();

    const bool eightBit = cheatSystem() == kCheatSystem8Bit;
    CurrentCoreHostScope scope(this);
    const auto* ram = static_cast<const char*>(coreApi.getMemoryData(VCORE_MEMORY_SYSTEM_RAM));
    const quint64 limit = eightBit ? kEightBitRamLimit : kMegaDriveRamLimit;
    const quint64 size = qMin<quint64>(coreApi.getMemorySize(VCORE_MEMORY_SYSTEM_RAM), limit);
    if (!ram || size == 0)
        return unavailable();

    QByteArray copy(qsizetype(size), Qt::Uninitialized);
    for (qsizetype i = 0; i < copy.size(); ++i) {
        const qsizetype source = eightBit ? i : i ^ 1;
        copy[i] = source < copy.size() ? ram[source] : '\0';
    }
    *memory = std::move(copy);
    *base = eightBit ? kEightBitRamBase : kMegaDriveRamBase;
    *bigEndian = !eightBit;
    return true;
}

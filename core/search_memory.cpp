// The work RAM copy the RAM search compares between its steps.
#include "core/core_host.h"

#include "app/text_lookup.h"
#include "cheats/cheat_codes.h"
#include "core/debug_state_capture.h"

namespace {

// Each limit goes with its base below: 8192 bytes cover 0xC000 to 0xDFFF, and 65536 bytes cover
// 0xFF0000 to 0xFFFFFF.
constexpr quint64 kEightBitRamLimit = 8192;
constexpr quint64 kMegaDriveRamLimit = 65536;
constexpr quint32 kEightBitRamBase = 0xC000;
constexpr quint32 kMegaDriveRamBase = 0xFF0000;
constexpr quint32 kEightBitRamDomain = 3;
constexpr quint32 kMegaDriveRamDomain = 2;

// The inspection domain that holds the same bytes as the copy, or 0.
quint32 matchingDomain(CoreHost& host, bool eightBit, quint32 base, qsizetype size, bool bigEndian)
{
    DebugInspectionRequest request;
    request.captureMask = 1;
    request.pageLength = 0;
    const DebugInspectionSnapshot snapshot = DebugInspection(host).capture(request);
    if (!snapshot.errorText.isEmpty())
        return 0;
    const quint32 wanted = eightBit ? kEightBitRamDomain : kMegaDriveRamDomain;
    // Identity, base and byte order must all agree, and the domain may be larger than the copy but
    // not smaller. Otherwise an address found in the copy would name a different byte in the
    // domain.
    for (quint32 i = 0; i < snapshot.info->domainCount; ++i) {
        const InspectDomainDescriptor& domain = snapshot.info->domains[i];
        if (domain.id == wanted && domain.base == base && domain.size >= quint64(size)
            && (domain.byteOrder != 0) == bigEndian)
            return domain.id;
    }
    return 0;
}

} // namespace

// memory, base and bigEndian are written only on success, so a failed call leaves the caller's
// previous copy intact; domain is reset to 0 in either case.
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
    // A core reporting more memory than the limit is cut to the part the base address covers.
    const quint64 size = qMin<quint64>(coreApi.getMemorySize(VCORE_MEMORY_SYSTEM_RAM), limit);
    if (!ram || size == 0)
        return unavailable();

    QByteArray copy(qsizetype(size), Qt::Uninitialized);
    for (qsizetype i = 0; i < copy.size(); ++i) {
        // Mega Drive bytes are swapped within each 16-bit word: copy 0 comes from source 1 and
        // copy 1 from source 0. With an odd size of 5, copy 4 would need source 5, so it becomes
        // zero.
        const qsizetype source = eightBit ? i : i ^ 1;
        copy[i] = source < copy.size() ? ram[source] : '\0';
    }
    // Taken before the move, after which copy no longer has a dependable size.
    const qsizetype copied = copy.size();
    *memory = std::move(copy);
    *base = eightBit ? kEightBitRamBase : kMegaDriveRamBase;
    *bigEndian = !eightBit;
    if (domain)
        *domain = matchingDomain(*this, eightBit, *base, copied, *bigEndian);
    return true;
}

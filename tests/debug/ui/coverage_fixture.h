#pragma once

// Coverage snapshots shaped like the stand-in core's: a Mega Drive game with
// its ROM, 68000 RAM, Z80 RAM and mapper registers as memory sources and the
// main 68000 and the Z80 as processors.
#include "debug/debug_coverage_types.h"

#include <cstring>

namespace coverage_fixture {

inline constexpr quint32 kRom = 1;
inline constexpr quint32 kRam68000 = 2;
inline constexpr quint32 kRamZ80 = 3;
inline constexpr quint32 kMapper = 6;
inline constexpr quint32 kRomSize = 0x20000;

inline DebugCoverageSource source(quint32 id, quint32 size, const char* name, quint32 flags = 0)
{
    DebugCoverageSource result;
    result.id = id;
    result.size = size;
    result.flags = flags;
    std::strncpy(result.name, name, sizeof result.name - 1);
    return result;
}

inline DebugTargetRecord cpu(quint32 id, const char* name)
{
    DebugTargetRecord result;
    result.id = id;
    std::strncpy(result.name, name, sizeof result.name - 1);
    return result;
}

// Console A with a game and no map yet.
inline CoverageSnapshot ready()
{
    CoverageSnapshot snapshot;
    snapshot.available = true;
    snapshot.consoles = {0};
    snapshot.execCpuUnion = CpuMain68000 | CpuZ80;
    snapshot.readCpuUnion = CpuMain68000 | CpuZ80;
    snapshot.cpus = {cpu(CpuMain68000, "Main 68000"), cpu(CpuZ80, "Z80")};
    snapshot.sources = {source(kRom, kRomSize, "ROM"), source(kRam68000, 65536, "68000 RAM"),
                        source(kRamZ80, 8192, "Z80 RAM"), source(kMapper, 16, "Mapper registers")};
    return snapshot;
}

// The first page of a source: 16 code bytes, 16 read bytes, 2 of both, the
// rest never seen (cut to the source's size).
inline QByteArray firstPage(quint32 size = 256)
{
    QByteArray page(qsizetype(qMin(size, 256u)), '\0');
    for (qsizetype i = 0; i < page.size(); ++i)
        page[i] = char(i < 16 ? 1 : i < 32 ? 2 : i < 34 ? 3 : 0);
    return page;
}

// A map of console A being recorded, the page at offset of source shown.
inline CoverageSnapshot recording(quint64 mapId = 1, quint32 shown = kRom, quint32 offset = 0)
{
    CoverageSnapshot snapshot = ready();
    snapshot.active = true;
    snapshot.hasDataset = true;
    snapshot.datasetId = mapId;
    snapshot.mapBytes = 1234567;
    snapshot.gameName = QStringLiteral("Stand-in Demo");
    for (DebugCoverageSource& source : snapshot.sources) {
        if (source.id == kRom) {
            source.code = 18;
            source.data = 18;
            source.both = 2;
        }
    }
    snapshot.viewSource = shown;
    snapshot.pageOffset = offset;
    quint32 size = 0;
    for (const DebugCoverageSource& source : snapshot.sources) {
        if (source.id == shown)
            size = source.size;
    }
    snapshot.page = firstPage(size - offset);
    if (shown == kRom) {
        snapshot.memoryLinkValid = true;
        snapshot.memoryDomain = 8;
        snapshot.memoryOffset = offset;
    } else if (shown == kRam68000) {
        snapshot.memoryLinkValid = true;
        snapshot.memoryDomain = 2;
        snapshot.memoryOffset = offset;
    }
    return snapshot;
}

} // namespace coverage_fixture

// The coverage map over arbitrary descriptors and access events: no cell
// outside the store is touched (the sanitizers watch), a page never passes
// its source, and the counters stay within the sources (both within code
// and data, each within the size).
#include "fuzz_input.h"
#include "debug/debug_coverage_map.h"

#include <cstdint>

namespace {

void requireCountersFit(const DebugCoverageMap& map)
{
    for (const DebugCoverageSource& source : map.sources()) {
        require(source.both <= source.code && source.both <= source.data);
        require(source.code <= source.size && source.data <= source.size);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    DebugCoverageMap map;
    for (int round = 0; round < 2; ++round) {
        QList<CoverageSourceDescriptor> descriptors(input.byte() % 70);
        for (CoverageSourceDescriptor& descriptor : descriptors) {
            descriptor.id = input.byte();
            // Sizes up to 16 MiB keep one input's store small; the shift
            // reaches the 64 MiB refusal now and then.
            descriptor.size = input.u32() >> (8 + input.byte() % 24);
            descriptor.execCpuMask = input.byte();
            descriptor.readCpuMask = input.byte();
        }
        QString error;
        const bool allocated = map.allocate(descriptors, QString(), QByteArray(), error);
        require(allocated == error.isEmpty());
        if (allocated) {
            quint64 cells = 0;
            for (const DebugCoverageSource& source : map.sources())
                cells += (quint64(source.size) + 3) / 4;
            require(cells == map.cells().size() && cells <= DebugCoverageMap::kMaxCellBytes);
        }
        const int events = input.byte() * 4;
        for (int i = 0; i < events; ++i) {
            CoverageAccessEvent event;
            event.cpuMask = input.byte();
            event.kind = input.byte() % 4;
            event.sourceId = input.byte();
            event.offset = input.u32() >> (input.byte() % 32);
            event.length = input.u32() >> (input.byte() % 32);
            map.recordAccess(event);
        }
        requireCountersFit(map);
        for (const DebugCoverageSource& source : map.sources()) {
            const quint32 offset = input.u32() % (source.size + 1);
            const QByteArray page = map.pageBytes(source.id, offset, input.u32());
            require(page.size() <= 256 && quint64(offset) + quint64(page.size()) <= source.size);
            for (const char cell : page)
                require(quint8(cell) <= 3);
        }
        if (input.byte() & 1)
            map.clear();
    }
    return 0;
}

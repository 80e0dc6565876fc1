#pragma once

#include "core/abi/vcore_abi.h"

#include <cstdint>

namespace vcstandin {

// The size of one recent-history block: 128 entries of an event and its
// frame, then the host's frame word, then head and count.
constexpr uint32_t kRecentBlockSize = 9232;
constexpr uint32_t kRecentEntries = 128;
constexpr uint32_t kRecentEntrySize = 72;
constexpr uint32_t kRecentFrameOffset = 9216;
constexpr uint32_t kRecentHeadOffset = 9224;
constexpr uint32_t kRecentCountOffset = 9228;

// The 64-byte event of the trace callback and the recent-history blocks.
struct TraceEventRecord {
    int64_t mclk, localTicks;
    uint32_t cpu, kind, device, address, value, aux, flags;
    uint8_t bytes[16];
    uint8_t length, width;
    uint16_t unused;
};
static_assert(sizeof(TraceEventRecord) == 64);

// The host's access hook and the kinds it asked for per CPU (kind bits:
// 1 exec, 2 read, 4 write, 8 exception), its trace callback and the
// recent-history blocks it registered. The interpreter reads all of them
// again at every access, so a hook may reconnect from inside a call.
struct DebugPort {
    vcore_access_hook_t hook = nullptr;
    void* user = nullptr;
    uint32_t masks[6] = {};

    vcore_trace_event_t trace = nullptr;
    void* traceContext = nullptr;
    uint32_t traceCpus = 0;
    uint32_t traceGroups = 0;
    // Master-clock time of the frame's start: frame number * 2^31, so that
    // traces pass 2^32 from frame 2 on.
    int64_t mclkBase = 0;

    // The coverage callback, the CPUs whose fetches and reads it wants, and
    // where a CPU's address lies in the coverage sources.
    vcore_coverage_event_t coverage = nullptr;
    void* coverageUser = nullptr;
    uint32_t coverageExec = 0;
    uint32_t coverageRead = 0;
    bool (*locate)(const void* machine, uint32_t cpu, uint32_t address, uint32_t& source, uint32_t& offset) = nullptr;
    const void* locateContext = nullptr;

    uint8_t* recent[6] = {};
    // Test control: 1 leaves a count of 200, 2 a head of 300 in every block
    // written, for the host to clamp.
    uint32_t recentBad = 0;

    static int slotOf(uint32_t cpu)
    {
        for (int slot = 0; slot < 6; ++slot) {
            if (cpu == (1u << slot))
                return slot;
        }
        return -1;
    }
    bool wants(uint32_t cpu, uint32_t kind) const
    {
        if (!hook)
            return false;
        const int slot = slotOf(cpu);
        return slot >= 0 && (masks[slot] & kind) != 0;
    }
    void report(uint32_t cpu, uint32_t kind, uint32_t address, uint32_t value, uint32_t size) const
    {
        if (wants(cpu, kind))
            hook(user, cpu, kind, address, value, size);
    }
    uint8_t* recentBlock(uint32_t cpu) const
    {
        const int slot = slotOf(cpu);
        return slot >= 0 ? recent[slot] : nullptr;
    }
    // Kind 1 an instruction fetch, 2 a data read, of length bytes at address.
    void reportCoverage(uint32_t cpu, uint32_t kind, uint32_t address, uint32_t length) const
    {
        if (!coverage || !(cpu & (kind == 1 ? coverageExec : coverageRead)) || !locate)
            return;
        uint32_t source = 0, offset = 0;
        if (!locate(locateContext, cpu, address, source, offset))
            return;
        const uint32_t event[5] = {cpu, kind, source, offset, length};
        coverage(coverageUser, event);
    }
    bool tracesInstructions(uint32_t cpu) const { return trace && (traceCpus & cpu) && (traceGroups & 1); }
    bool tracesGroup(uint32_t group) const { return trace && (traceGroups & group); }
};

} // namespace vcstandin

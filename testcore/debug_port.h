#pragma once

#include "core/abi/vcore_abi.h"

#include <cstdint>

namespace vcstandin {

// The host's access hook and the kinds it asked for per CPU (kind bits:
// 1 exec, 2 read, 4 write). The interpreter reads the masks again at every
// access, so a hook may reconnect from inside a call.
struct DebugPort {
    vcore_access_hook_t hook = nullptr;
    void* user = nullptr;
    uint32_t masks[6] = {};

    bool wants(uint32_t cpu, uint32_t kind) const
    {
        if (!hook)
            return false;
        for (int slot = 0; slot < 6; ++slot) {
            if (cpu == (1u << slot))
                return (masks[slot] & kind) != 0;
        }
        return false;
    }
    void report(uint32_t cpu, uint32_t kind, uint32_t address, uint32_t value, uint32_t size) const
    {
        if (wants(cpu, kind))
            hook(user, cpu, kind, address, value, size);
    }
};

} // namespace vcstandin

#pragma once

// The libretro helpers of rcheevos that its package ships without a header:
// the memory regions of a console and the settings hardcore mode forbids.
// The record's layout is pinned by tests/core/achievement_memory_test.cpp.

#include "core/abi/vcore_abi.h"

#include <cstddef>
#include <cstdint>

extern "C" {

inline constexpr int kRcLibretroMaxMemoryRegions = 32;

struct rc_libretro_memory_regions_t {
    uint8_t* data[kRcLibretroMaxMemoryRegions];
    size_t size[kRcLibretroMaxMemoryRegions];
    size_t total_size;
    uint32_t count;
};

struct rc_libretro_core_memory_info_t {
    uint8_t* data;
    size_t size;
};

typedef void (*rc_libretro_get_core_memory_info_func)(uint32_t id, rc_libretro_core_memory_info_t* info);

int rc_libretro_memory_init(rc_libretro_memory_regions_t* regions, const struct retro_memory_map* mmap,
                            rc_libretro_get_core_memory_info_func get_core_memory_info, uint32_t console_id);
void rc_libretro_memory_destroy(rc_libretro_memory_regions_t* regions);
uint32_t rc_libretro_memory_read(const rc_libretro_memory_regions_t* regions, uint32_t address, uint8_t* buffer,
                                 uint32_t num_bytes);

struct rc_disallowed_setting_t {
    const char* setting;
    const char* value;
};

const rc_disallowed_setting_t* rc_libretro_get_disallowed_settings(const char* library_name);
int rc_libretro_is_setting_allowed(const rc_disallowed_setting_t* disallowed_settings, const char* setting,
                                   const char* value);
}

#pragma once

#include "core/abi/vcore_abi.h"

// Frame sizes the host accepts from the core, in either dimension.
inline constexpr unsigned kMaxFrameSide = 4096;

// A geometry the host can present: base size 1..4096 in both dimensions and
// a finite aspect of 0..10 (0: taken from the base size). The maximum sizes
// are not looked at.
bool isValidGeometry(const retro_game_geometry& geometry);

// A valid geometry with a finite frame rate of 1..240 and a finite sample
// rate of 8000..192000.
bool isValidAvInfo(const retro_system_av_info& info);

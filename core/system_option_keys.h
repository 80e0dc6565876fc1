// Keys of the core options that choose the console itself: its region, video
// timing and the 32X add-on.
#pragma once

inline constexpr char kRegionKey[] = "genesis_plus_gx_region_detect";
inline constexpr char kVdpModeKey[] = "genesis_plus_gx_vdp_mode";
inline constexpr char k32xAddOnKey[] = "genesis_plus_gx_32x_add_on";

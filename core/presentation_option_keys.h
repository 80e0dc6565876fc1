// Keys of the core options that change only how the picture and sound are
// presented; recordings and clean frames treat them apart from the others.
#pragma once

inline constexpr char kLcdFilterKey[] = "genesis_plus_gx_lcd_filter";
inline constexpr char kOverscanKey[] = "genesis_plus_gx_overscan";
inline constexpr char kAudioFilterKey[] = "genesis_plus_gx_audio_filter";
inline constexpr char kNtscFilterKey[] = "genesis_plus_gx_blargg_ntsc_filter";
inline constexpr char kGunCursorKey[] = "genesis_plus_gx_gun_cursor";

#pragma once

// The program's version text, as the window, the command line and the
// recording descriptions name it.
inline constexpr char kProgramVersionText[] = "0.51.0";

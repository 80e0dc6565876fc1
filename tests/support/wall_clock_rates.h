#pragma once

#include <gtest/gtest.h>

// ThreadSanitizer slows the emulation several times over, so a test that
// counts frames against the wall clock can only check its races there.
#if defined(__SANITIZE_THREAD__)
#define VC_SKIP_WALL_CLOCK_RATES_UNDER_TSAN() \
    GTEST_SKIP() << "wall-clock rates are not measured under ThreadSanitizer"
#else
#define VC_SKIP_WALL_CLOCK_RATES_UNDER_TSAN() static_cast<void>(0)
#endif

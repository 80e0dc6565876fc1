#include <gtest/gtest.h>

#include <cstdlib>

// The software renderer's setting is in the environment before main: a write
// once threads run could move the environment under another thread's getenv.
TEST(OpenGlProbe, TheSoftwareRendererSettingIsMadeBeforeMain)
{
    EXPECT_NE(std::getenv("LP_NUM_THREADS"), nullptr);
}

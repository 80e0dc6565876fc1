// The set-1 scan codes of the native key events of each platform.
#include "platform/keyboard_scan_code.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyboardScanCode, TakesTheMainBlockAndTheKeypadFromX11Keycodes)
{
    const struct {
        std::uint32_t keycode;
        std::uint32_t expected;
    } cases[] = {
        {9, 1},          // Escape
        {24, 16},        // Q
        {79, 71},        // keypad 7
        {96, 88},        // F12, the last key of the main block
        {104, 0xE01C},   // keypad Enter
        {106, 0xE035},   // keypad /
        {105, 0},        // right Control: extended, taken by its meaning
        {113, 0},        // left arrow
        {8, 0},          // no key below the offset
        {0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keycode);
        EXPECT_EQ(setOneScanCode(c.keycode, NativeScanCodeSource::XKeycode), c.expected);
    }
}

TEST(KeyboardScanCode, KnowsWhichPlatformsGiveUsableCodes)
{
    EXPECT_EQ(scanCodeSourceOfPlatform("xcb"), NativeScanCodeSource::XKeycode);
    EXPECT_EQ(scanCodeSourceOfPlatform("windows"), NativeScanCodeSource::SetOne);
    EXPECT_EQ(scanCodeSourceOfPlatform("offscreen"), NativeScanCodeSource::None);
    EXPECT_EQ(scanCodeSourceOfPlatform("wayland"), NativeScanCodeSource::None);
    EXPECT_EQ(scanCodeSourceOfPlatform(nullptr), NativeScanCodeSource::None);
    EXPECT_EQ(setOneScanCode(0xE01C, NativeScanCodeSource::SetOne), 0xE01Cu);
    EXPECT_EQ(setOneScanCode(24, NativeScanCodeSource::None), 0u);
}

} // namespace

#include "platform/keyboard_scan_code.h"

#include <cstring>

namespace {

constexpr std::uint32_t kXKeycodeOffset = 8;
// Escape (1) to F12 (88): the main block, the function keys and the keypad.
constexpr std::uint32_t kLastMainBlockCode = 88;
constexpr std::uint32_t kEvdevKeypadEnter = 96;
constexpr std::uint32_t kEvdevKeypadSlash = 98;
constexpr std::uint32_t kSetOneKeypadEnter = 0xE01C;
constexpr std::uint32_t kSetOneKeypadSlash = 0xE035;

std::uint32_t fromXKeycode(std::uint32_t keycode)
{
    if (keycode <= kXKeycodeOffset)
        return 0;
    const std::uint32_t evdev = keycode - kXKeycodeOffset;
    if (evdev <= kLastMainBlockCode)
        return evdev;
    if (evdev == kEvdevKeypadEnter)
        return kSetOneKeypadEnter;
    if (evdev == kEvdevKeypadSlash)
        return kSetOneKeypadSlash;
    return 0;
}

} // namespace

NativeScanCodeSource scanCodeSourceOfPlatform(const char* platformName)
{
    if (!platformName)
        return NativeScanCodeSource::None;
    if (std::strcmp(platformName, "xcb") == 0)
        return NativeScanCodeSource::XKeycode;
    if (std::strcmp(platformName, "windows") == 0)
        return NativeScanCodeSource::SetOne;
    return NativeScanCodeSource::None;
}

std::uint32_t setOneScanCode(std::uint32_t nativeScanCode, NativeScanCodeSource source)
{
    switch (source) {
    case NativeScanCodeSource::SetOne:
        return nativeScanCode;
    case NativeScanCodeSource::XKeycode:
        return fromXKeycode(nativeScanCode);
    case NativeScanCodeSource::None:
        break;
    }
    return 0;
}

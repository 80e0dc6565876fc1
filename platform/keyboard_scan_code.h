#pragma once

#include <cstdint>

// Where a key event's native scan code comes from.
enum class NativeScanCodeSource {
    // PC set-1 scan codes, 0xE0xx for extended keys.
    SetOne,
    // X11 keycodes: the evdev code + 8.
    XKeycode,
    // Nothing the key tables can use.
    None,
};

// The source for a Qt platform plugin name ("xcb", "windows", …).
NativeScanCodeSource scanCodeSourceOfPlatform(const char* platformName);

// The set-1 scan code of a native scan code, or 0 when there is none. From
// X keycodes only the main block and the keypad are taken (their evdev codes
// equal the set-1 codes), plus keypad Enter (0xE01C) and keypad / (0xE035);
// the other extended keys give 0 and are taken by their layout meaning.
std::uint32_t setOneScanCode(std::uint32_t nativeScanCode, NativeScanCodeSource source);

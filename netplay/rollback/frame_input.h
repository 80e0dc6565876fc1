#pragma once

#include <QtGlobal>

#include <array>

class CoreHost;

// The input of one frame for all ports, as the run loop builds it from the
// held input and as netplay exchanges it.
struct FrameInput {
    static constexpr int kPadCount = 8;
    static constexpr int kDeviceCount = 3;
    static constexpr int kPicoSize = 32;

    // Low 16 bits: libretro joypad buttons of ports 0..7.
    std::array<quint16, kPadCount> pads {};
    // Pointer slots 0..2: x in bits 0-15, y in bits 16-31 (signed), the
    // light gun's off-screen flag in bit 32.
    std::array<quint64, kDeviceCount> devices {};
    // The Pico pen, keys and page record; byte 0 is 1 when present.
    std::array<quint8, kPicoSize> pico {};

    bool hasPico() const { return pico[0] == 1; }
    bool operator==(const FrameInput&) const = default;
};

// Hands the input to the console: the pad words to its ports, each pointer
// word to its pointer record (as an analog value for the mouse, paddle and
// Sports Pad kinds), and a Pico record to the core's Pico entry point.
void applyFrameInput(CoreHost& coreHost, const FrameInput& input);

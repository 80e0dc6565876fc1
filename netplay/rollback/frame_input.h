#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>

class CoreHost;

using PicoInputRecord = std::array<quint8, 32>;

// The input of one frame for all ports, as the run loop builds it from the
// held input and as netplay exchanges it.
struct FrameInput {
    static constexpr int kPadCount = 8;
    static constexpr int kDeviceCount = 3;
    static constexpr int kPicoSize = 32;
    // Bit 32 alone: the flag set, x = y = 0.
    static constexpr quint64 kDeviceFlag = quint64(1) << 32;
    // Every decoder refuses a device word from here on.
    static constexpr quint64 kDeviceLimit = quint64(1) << 33;

    // Low 16 bits: libretro joypad buttons of ports 0..7.
    std::array<quint16, kPadCount> pads {};
    // Pointer slots 0..2: x in bits 0-15, y in bits 16-31 (signed), the
    // light gun's off-screen flag in bit 32.
    std::array<quint64, kDeviceCount> devices {};
    // The Pico pen, keys and page record; byte 0 is 1 when present.
    PicoInputRecord pico {};

    bool hasPico() const { return pico[0] == 1; }
    bool operator==(const FrameInput&) const = default;
};

// Kind 0 with every byte zero (absent), or kind 1 within the ranges the
// core's Pico entry point takes.
bool isValidPicoRecord(const PicoInputRecord& record);

// The 40-byte packet (8 big-endian pad words, 3 big-endian device words), or
// 72 bytes with the Pico record behind when the record is present.
QByteArray encodeFrameInput(const FrameInput& input);
// False, input untouched, unless the bytes are such a packet with device
// words below 2^33 and, in the 72-byte form, a valid present record.
bool decodeFrameInput(const QByteArray& packet, FrameInput& input);
// The frame and a value as big-endian 64-bit words, the packet, then the
// digest when it has exactly 32 bytes.
QByteArray encodeFramedFrameInput(quint64 frame, quint64 value, const FrameInput& input, const QByteArray& digest);

// Hands the input to the console: the pad words to its ports, each pointer
// word to its pointer record (as an analog value for the mouse, paddle and
// Sports Pad kinds), and a Pico record to the core's Pico entry point.
void applyFrameInput(CoreHost& coreHost, const FrameInput& input);

#pragma once

#include "netplay/rollback/frame_input.h"

#include <QJsonObject>

#include <span>

// What one rollback player contributes to a frame: 7 bytes (big-endian pad
// word, the low 32 bits of the device word big-endian, the device flag), or
// 39 with the Pico record behind for a Pico game.
namespace PlayerInputBytes {
inline constexpr int kPlainSize = 7;
inline constexpr int kPicoSize = kPlainSize + FrameInput::kPicoSize;
} // namespace PlayerInputBytes

// One rollback player's decoded input with its roster role (0..8).
struct RollbackPlayerInput {
    int role = 0;
    FrameInput input;
};

// Writes inputSize (7 or 39) bytes of the local input of the given port
// (0..2); the record part stays zero when the local record is absent.
void encodePlayerInput(const FrameInput& local, int port, int inputSize, quint8* out);
// A player's bytes as a FrameInput carrying them in its first pad and first
// device word; the other device words read "no value" (2^32). Throws
// std::runtime_error "Invalid Pico network input" for a 39-byte input whose
// record is not valid.
FrameInput decodePlayerInput(const quint8* bytes, int inputSize);

// The frame's input from every player's: buttons ORed into the port of the
// role, relative motion of ports in relativeMask summed and clamped to
// -255..255, the last absolute device word and Pico record winning, and
// opposing directions cancelled.
FrameInput mergeFrameInputs(std::span<const RollbackPlayerInput> players, quint32 relativeMask);

// The local controller port (0..2) whose input netplay player number player
// sends, from a controller topology ("adapter", "controllers" with "kind" and
// "connected").
int inputPortForPlayer(int player, const QJsonObject& topology);

#pragma once

#include <QtGlobal>

#include <array>

// The input of one recorded frame as movies, the TAS editor and the rewind
// history keep it.
struct MovieInput {
    // Pad button masks of ports 1-8.
    std::array<quint16, 8> buttons {};
    // Ports 1-3: bits 0-15 x, 16-31 y (signed 16-bit), bit 32 the pointer button.
    std::array<quint64, 3> devices {};
    // The Pico record of the frame; byte 0 is its kind (0 absent, 1 present).
    std::array<quint8, 32> extension {};
    // Bit 0: the console is soft-reset before the frame.
    quint8 events = 0;

    bool operator==(const MovieInput&) const = default;

    bool isValid() const;
};

struct FrameInput;

// The live input of the run loop as a recorded frame, without events.
MovieInput movieInputOf(const FrameInput& input);

// Frames [previous run's end, end) all carry input.
struct MovieInputRun {
    MovieInput input;
    quint64 end = 0;
};

#pragma once

#include <QtGlobal>

#include <array>

// The input of one recorded frame as movies, the TAS editor and the rewind
// history keep it.
struct MovieInput {
    std::array<quint16, 8> pads {};
    std::array<quint64, 3> devices {};
    // The Pico record of the frame, zero without one.
    std::array<quint8, 32> extension {};
    // Bit 0: the console was reset before the frame.
    quint8 events = 0;

    bool operator==(const MovieInput&) const = default;
};

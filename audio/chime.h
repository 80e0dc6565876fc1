#pragma once

#include <QtGlobal>

#include <array>

// The notification chime: E5 then B5, 250 ms of mono samples at 48 kHz with
// a 6 ms attack and a quadratic decay, peak 2600.
constexpr int kChimeSampleRate = 48000;
constexpr int kChimeLength = 12000;

using ChimeSamples = std::array<qint16, kChimeLength>;

ChimeSamples synthesizeChime();

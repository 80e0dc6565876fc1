/*
 * Turns live run-loop input into a recorded frame, and checks that a frame's device words, events
 * and Pico record stay within their allowed ranges.
 */
#include "recording/movie_input.h"

#include "netplay/rollback/frame_input.h"

#include <algorithm>

bool MovieInput::isValid() const
{
    return std::all_of(devices.begin(), devices.end(), [](quint64 word) { return word < FrameInput::kDeviceLimit; })
        && events <= 1 && isValidPicoRecord(extension);
}

MovieInput movieInputOf(const FrameInput& input)
{
    MovieInput record;
    record.buttons = input.pads;
    record.devices = input.devices;
    record.extension = input.pico;
    return record;
}

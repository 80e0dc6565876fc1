#include "recording/movie_input.h"

#include "netplay/rollback/frame_input.h"

#include <algorithm>

namespace {

bool isValidPicoRecord(const std::array<quint8, 32>& e)
{
    const auto restZero = [&e](int from) { return std::all_of(e.begin() + from, e.end(), [](quint8 b) { return b == 0; }); };
    if (e[0] == 0)
        return restZero(1);
    if (e[0] != 1)
        return false;
    return (e[1] <= 7 || e[1] == 255) && e[2] <= 31 && e[3] <= 15 && e[5] <= 3 && e[7] <= 3 && e[10] <= 31
        && e[11] == 0 && e[16] <= 7 && e[19] <= 10 && e[20] <= 1 && restZero(21);
}

} // namespace

bool MovieInput::isValid() const
{
    constexpr quint64 deviceLimit = quint64(1) << 33;
    return std::all_of(devices.begin(), devices.end(), [](quint64 word) { return word < deviceLimit; })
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

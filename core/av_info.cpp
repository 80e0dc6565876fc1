/*
 * Accepts or rejects geometry and timing values by fixed ranges with both bounds included;
 * isValidAvInfo builds on isValidGeometry, so a single value out of range rejects the whole
 * record.
 */
#include "core/av_info.h"

#include <cmath>

namespace {

bool finiteWithin(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

bool sideWithin(unsigned side)
{
    return side >= 1 && side <= kMaxFrameSide;
}

} // namespace

bool isValidGeometry(const retro_game_geometry& geometry)
{
    return sideWithin(geometry.base_width) && sideWithin(geometry.base_height)
        && finiteWithin(geometry.aspect_ratio, 0.0, 10.0);
}

bool isValidAvInfo(const retro_system_av_info& info)
{
    return isValidGeometry(info.geometry) && finiteWithin(info.timing.fps, 1.0, 240.0)
        && finiteWithin(info.timing.sample_rate, 8000.0, 192000.0);
}

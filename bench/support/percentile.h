#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The sample at the fraction (0 to 1) of the sorted samples; -1 when there
// are none.
inline double percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return -1;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, std::size_t(fraction * double(samples.size())))];
}

#include "audio/chime.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kToneA = 4142.189913758142; // 2 pi x 659.25 Hz
constexpr double kToneB = 6206.34195087278;  // 2 pi x 987.77 Hz
constexpr double kToneBStart = 0.075;
constexpr double kAttack = 0.006;
constexpr double kPeak = 2600.0;

double envelopeA(double t)
{
    if (t >= 0.19)
        return 0.0;
    const double decay = 1.0 - t / 0.19;
    return std::min(t / kAttack, 1.0) * decay * decay;
}

double envelopeB(double t)
{
    if (t < kToneBStart || t >= 0.25)
        return 0.0;
    const double since = t - kToneBStart;
    const double decay = 1.0 - since / 0.175;
    return std::min(since / kAttack, 1.0) * decay * decay;
}

} // namespace

// Where the notes overlap their sum exceeds either envelope, so the mix is
// scaled to make its loudest sample the peak.
ChimeSamples synthesizeChime()
{
    std::array<double, kChimeLength> mix {};
    double loudest = 0.0;
    for (int i = 0; i < kChimeLength; ++i) {
        const double t = double(i) / kChimeSampleRate;
        mix[size_t(i)] = envelopeA(t) * std::sin(kToneA * t) + envelopeB(t) * std::sin(kToneB * (t - kToneBStart));
        loudest = std::max(loudest, std::abs(mix[size_t(i)]));
    }
    const double gain = loudest > 1.0 ? kPeak / loudest : kPeak;
    ChimeSamples samples {};
    for (int i = 0; i < kChimeLength; ++i)
        samples[size_t(i)] = qint16(std::lround(mix[size_t(i)] * gain));
    return samples;
}

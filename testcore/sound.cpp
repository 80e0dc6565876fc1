/*
 * Generates the sound of one video frame with integer arithmetic only, so equal state and input
 * give equal samples. framesThisFrame must run first, since it decides how many samples the frame
 * owes and carries the fraction on; synthesize then advances the oscillators by that count and can
 * mix them to stereo. What SoundState holds moves the same way whether or not output is wanted,
 * while mute, gain and the output filter touch only the delivered samples.
 */
#include "testcore/sound.h"

#include <algorithm>
#include <array>

namespace vcstandin {

namespace {

constexpr int kSineSize = 256;

// A sine wave from Bhaskara's rational approximation, in integers only.
constexpr std::array<int16_t, kSineSize> makeSine()
{
    // At u = 64 both top and bottom are 65536, so entry 64 is 32767 and entry 192, in the negated
    // half, is -32767. At u = 32 it is 49152 * 32767 / 69632 = 23129.
    std::array<int16_t, kSineSize> table {};
    for (int i = 0; i < kSineSize; ++i) {
        const int u = i % 128; // position in the half period, 0..127 of 128
        const int64_t top = 16 * int64_t(u) * (128 - u);
        const int64_t bottom = 5 * 128 * 128 - 4 * int64_t(u) * (128 - u);
        const int64_t value = top * 32767 / bottom;
        table[size_t(i)] = int16_t(i < 128 ? value : -value);
    }
    return table;
}

constexpr std::array<int16_t, kSineSize> kSine = makeSine();

bool isSquare(int channel)
{
    return channel < 4;
}

// With all channels at 100 percent the peak is 4 * 1500 + 36 * 600 = 27600, which fits 16 bits;
// gains above 100 can pass the limit, hence clamp16.
int32_t amplitude(int channel)
{
    return isSquare(channel) ? 1500 : 600;
}

int16_t clamp16(int32_t value)
{
    return int16_t(std::clamp(value, -32768, 32767));
}

} // namespace

uint32_t SoundSynth::defaultFrequency(int channel)
{
    return channel == kChannelPsgTone1 ? 440u : 110u * uint32_t(channel + 1);
}

unsigned SoundSynth::framesThisFrame(SoundState& state, uint32_t rate, uint64_t fpsNumerator,
                                     uint64_t fpsDenominator)
{
    // Zero would be a division by zero below; the frame then gets no samples and the remainder
    // stays.
    if (!fpsNumerator)
        return 0;
    // The remainder counts in units of 1/fpsNumerator sample. At 44100 Hz and 59922743/1000000 fps
    // the first frame gets 735 samples and keeps 56783895; the second gets 736.
    const uint64_t total = state.sampleRemainder + uint64_t(rate) * fpsDenominator;
    const uint64_t frames = total / fpsNumerator;
    state.sampleRemainder = total - frames * fpsNumerator;
    return unsigned(frames);
}

void SoundSynth::synthesize(SoundState& state, const SoundMix& mix, uint32_t rate, unsigned frames, int16_t* out,
                            int32_t outputLowPass[2])
{
    int channels[kChannelCount];
    uint32_t steps[kChannelCount];
    int count = 0;
    for (int c = 0; c < kChannelCount; ++c) {
        if (!(mix.available >> c & 1))
            continue;
        const uint32_t frequency = state.channels[c].frequency ? state.channels[c].frequency : defaultFrequency(c);
        channels[count] = c;
        // The phase is a 32-bit fraction of a period that wraps by itself. 440 Hz at 44100 Hz
        // steps by 42852281, so it wraps about every 100 samples.
        steps[count] = rate ? uint32_t((uint64_t(frequency) << 32) / rate) : 0;
        ++count;
    }

    for (unsigned i = 0; i < frames; ++i) {
        int32_t hardwareLeft = 0, hardwareRight = 0;
        int32_t left = 0, right = 0;
        for (int k = 0; k < count; ++k) {
            const int c = channels[k];
            SoundState::Channel& channel = state.channels[c];
            channel.phase += steps[k];
            // The top bit of the phase selects the half of a square wave; the top eight bits index
            // the 256 sine entries.
            const int32_t value = isSquare(c) ? ((channel.phase >> 31) ? amplitude(c) : -amplitude(c))
                                              : kSine[channel.phase >> 24] * amplitude(c) / 32767;
            const bool toLeft = c != kChannelPwmRight && c != 33;
            const bool toRight = c != kChannelPwmLeft && c != 32;
            // Summed before mute and gain, so the low-pass values in the state don't depend on the
            // host's mixer settings.
            hardwareLeft += toLeft ? value : 0;
            hardwareRight += toRight ? value : 0;
            if (!out || (mix.muted >> c & 1))
                continue;
            const int32_t gained = mix.gains ? value * mix.gains[c] / 100 : value;
            left += toLeft ? gained : 0;
            right += toRight ? gained : 0;
        }
        if (mix.lowPass) {
            // Moves a quarter of the way to the input. From 0 towards 1000 it gives 250, 437, 577;
            // the division truncates, so it rests once the distance is below 4.
            state.lowPassLeft += (hardwareLeft - state.lowPassLeft) / 4;
            state.lowPassRight += (hardwareRight - state.lowPassRight) / 4;
        }
        if (!out)
            continue;
        if (mix.lowPass) {
            outputLowPass[0] += (left - outputLowPass[0]) / 4;
            outputLowPass[1] += (right - outputLowPass[1]) / 4;
            left = outputLowPass[0];
            right = outputLowPass[1];
        }
        out[2 * i] = clamp16(left);
        out[2 * i + 1] = clamp16(right);
    }
}

} // namespace vcstandin

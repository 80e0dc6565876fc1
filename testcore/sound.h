#pragma once

#include "testcore/family.h"

#include <cstdint>

namespace vcstandin {

// Sound registers as serialized (640 bytes): per channel the oscillator
// phase and the tone register, the low-pass accumulators and the fraction
// of a sample carried from frame to frame.
struct SoundState {
    struct Channel {
        uint32_t phase;
        uint32_t frequency; // Hz; 0 = the channel's default tone
    };
    Channel channels[kChannelCount];
    int32_t lowPassLeft;
    int32_t lowPassRight;
    uint64_t sampleRemainder;
    uint32_t reserved[76];
};
static_assert(sizeof(SoundState) == 640, "SoundState is one 640-byte state block");

// What the host and the options decide about the sound of a frame; none of
// it is emulation state.
struct SoundMix {
    uint64_t available = 0;
    uint64_t muted = 0;
    const uint8_t* gains = nullptr; // 40 percent values
    bool lowPass = false;
};

// Integer synthesis of the toy channels: every available channel is a
// square (PSG) or sine tone; channel c sounds at 110 Hz × (c + 1), PSG
// tone 1 at 440 Hz, unless the program set its tone register.
class SoundSynth {
public:
    // Stereo frames in this video frame (rate / fps with the remainder kept).
    static unsigned framesThisFrame(SoundState& state, uint32_t rate, uint64_t fpsNumerator, uint64_t fpsDenominator);
    // Advances every channel by `frames` samples. With `out` it also writes
    // the stereo mix; `outputLowPass` is the presentation filter's memory.
    static void synthesize(SoundState& state, const SoundMix& mix, uint32_t rate, unsigned frames, int16_t* out,
                           int32_t outputLowPass[2]);
    static uint32_t defaultFrequency(int channel);
};

} // namespace vcstandin

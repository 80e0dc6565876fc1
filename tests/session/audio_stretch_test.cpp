// Speed change of the frame audio.
#include "session/audio_stretch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Stretches ramps of stereo 16-bit PCM and compares frame counts and samples with results worked
// out by hand. One helper builds the ramp and the other unpacks the left channel, so an expected
// list reads as positions on the ramp. A test that needs continuity passes the same
// AudioStretchState to consecutive calls, because the state carries the phase between them.
QByteArray stereoRamp(int frames, int start = 0, int step = 100)
{
    QByteArray pcm(frames * 4, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        const qint16 samples[2] = {qint16(start + i * step), qint16(-(start + i * step))};
        std::memcpy(pcm.data() + i * 4, samples, 4);
    }
    return pcm;
}

std::vector<qint16> leftSamples(const QByteArray& pcm)
{
    std::vector<qint16> left;
    // Four bytes make one stereo frame; a trailing partial frame is left out.
    for (int i = 0; i + 4 <= pcm.size(); i += 4) {
        qint16 sample = 0;
        std::memcpy(&sample, pcm.constData() + i, 2);
        left.push_back(sample);
    }
    return left;
}

TEST(StretchAudio, OutputLengthFollowsTheSpeed)
{
    struct Case {
        int speed;
        int frames;
    };
    const Case cases[] = {{50, 1600}, {100, 800}, {200, 400}, {5, 16000}};
    for (const Case& c : cases) {
        AudioStretchState state;
        EXPECT_EQ(stretchAudio(state, stereoRamp(800), c.speed).size(), c.frames * 4) << c.speed;
    }
    AudioStretchState state;
    // Three bytes are less than one frame, so nothing comes out and the state stays unprimed.
    EXPECT_TRUE(stretchAudio(state, QByteArray(3, '\1'), 50).isEmpty());
    EXPECT_FALSE(state.primed);
}

TEST(StretchAudio, SeventyFivePercentAveragesOutOverConsecutiveFrames)
{
    AudioStretchState state;
    qint64 total = 0;
    std::vector<qsizetype> sizes;
    for (int frame = 0; frame < 3; ++frame) {
        sizes.push_back(stretchAudio(state, stereoRamp(800), 75).size() / 4);
        total += sizes.back();
    }
    // 800 frames at 75 % would be 1066.67; the carried fraction makes three calls add up to 2400 /
    // 0.75 = 3200.
    EXPECT_EQ(sizes, (std::vector<qsizetype> {1067, 1067, 1066}));
    EXPECT_EQ(total, 3200);
}

TEST(StretchAudio, InterpolatesAndKeepsThePhaseAcrossCalls)
{
    AudioStretchState state;
    const QByteArray slow = stretchAudio(state, stereoRamp(3), 50);
    // The first frame primes the state with itself, then halfway steps.
    EXPECT_EQ(leftSamples(slow), (std::vector<qint16> {0, 0, 0, 50, 100, 150}));

    // One call over eight frames equals two calls over four each.
    const QByteArray whole = stereoRamp(8);
    AudioStretchState once;
    const QByteArray inOne = stretchAudio(once, whole, 75);
    AudioStretchState twice;
    QByteArray inTwo = stretchAudio(twice, whole.left(16), 75);
    inTwo += stretchAudio(twice, whole.mid(16), 75);
    EXPECT_EQ(inOne, inTwo);
    EXPECT_EQ(once.phase, twice.phase);

    // Above 100 % every other frame is skipped.
    AudioStretchState fast;
    // The primed copy of frame 0 is position 0 and frame n is position n + 1, so steps of two read
    // positions 0, 2 and 4: samples 0, 100 and 300.
    EXPECT_EQ(leftSamples(stretchAudio(fast, stereoRamp(6), 200)), (std::vector<qint16> {0, 100, 300}));
}

TEST(StretchAudio, ReusedBufferGrowsOnce)
{
    AudioStretchState state;
    QByteArray out;
    const QByteArray pcm = stereoRamp(800);
    stretchAudioInto(state, pcm, 50, out);
    // constData() does not detach, so an equal pointer later means the storage was kept.
    const char* storage = out.constData();
    for (int i = 0; i < 10; ++i)
        stretchAudioInto(state, pcm, 50, out);
    EXPECT_EQ(out.constData(), storage);
    EXPECT_EQ(out.size(), 6400);
}

} // namespace

/*
 * Checks the arithmetic around rewinding and the wrapper that joins a core state with achievement
 * progress. The playback functions choose how many states to step, turn counts into times and
 * reverse a frame's audio, with the last frame played carried from call to call so that blocks
 * join smoothly. The wrapper functions must give back what was joined and refuse data whose
 * lengths do not match.
 */
#include "session/rewind_playback.h"
#include "session/rewind_state_blob.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Elapsed times are in nanoseconds.
constexpr qint64 kSecond = 1000000000;

TEST(RewindPlayback, StepFactorDoublesEveryTwoSecondsUpToSixteen)
{
    struct Case {
        int setting;
        qint64 elapsed;
        int factor;
    };
    // Setting 0 derives the factor from the elapsed time, doubling at 2, 4, 6 and 8 seconds and
    // then staying at 16. Any other setting listed is returned as it is, whatever the time.
    const Case cases[] = {
        {0, 0, 1},           {0, 2 * kSecond - 1, 1}, {0, 2 * kSecond, 2}, {0, 4 * kSecond, 4},
        {0, 6 * kSecond, 8}, {0, 8 * kSecond - 1, 8}, {0, 8 * kSecond, 16}, {0, 9 * kSecond, 16},
        {0, 600 * kSecond, 16}, {3, 9 * kSecond, 3}, {16, 0, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RewindPlayback::stepFactor(c.setting, c.elapsed), c.factor) << c.setting << " " << c.elapsed;
}

TEST(RewindPlayback, TimesRoundHalvesAwayFromZero)
{
    const double at60 = 1000.0 / 60.0;
    // The current state is not counted: 301 states leave 300 steps, 300 x 16.67 ms = 5000 ms. A
    // count of 0 gives 0 and not a negative time.
    EXPECT_EQ(RewindPlayback::remainingMilliseconds(301, at60), 5000);
    EXPECT_EQ(RewindPlayback::remainingMilliseconds(1, at60), 0);
    EXPECT_EQ(RewindPlayback::remainingMilliseconds(0, at60), 0);
    EXPECT_EQ(RewindPlayback::milliseconds(1, 2.5), 3);
    EXPECT_EQ(RewindPlayback::milliseconds(2, at60), 33);
}

// Left and right get different slopes and signs, so a sample shows both its frame and its channel,
// and swapped channels are noticed. Each frame takes 4 bytes.
QByteArray stereo(int frames)
{
    QByteArray pcm(frames * 4, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        const qint16 samples[2] = {qint16(i * 10), qint16(-i * 20)};
        std::memcpy(pcm.data() + i * 4, samples, 4);
    }
    return pcm;
}

StereoFrame frameAt(const QByteArray& pcm, int index)
{
    qint16 samples[2];
    std::memcpy(samples, pcm.constData() + index * 4, 4);
    return {samples[0], samples[1]};
}

TEST(RewindPlayback, AudioPlaysBackwardsWithAFadeFromTheLastFrame)
{
    const QByteArray pcm = stereo(800);
    StereoFrame last {1000, -1000};
    QByteArray out;
    ASSERT_TRUE(RewindPlayback::reverseAudio(pcm, 48000, last, out));
    ASSERT_EQ(out.size(), pcm.size());
    // 48 frames fade in; frame k mixes (47 - k) / 48 of the last frame.
    for (int k = 0; k < 48; ++k) {
        const StereoFrame reversed = frameAt(pcm, 799 - k);
        const int weight = 47 - k;
        // For k = 0 the weight is 47 and the source is frame 799: (1000 x 47 + 7990) / 48 = 1145,
        // the integer division dropping the rest. At k = 47 the weight is 0 and the fade is over.
        EXPECT_EQ(frameAt(out, k).left, (1000 * weight + reversed.left * (48 - weight)) / 48) << k;
        EXPECT_EQ(frameAt(out, k).right, (-1000 * weight + reversed.right * (48 - weight)) / 48) << k;
    }
    for (int k = 48; k < 800; ++k)
        ASSERT_EQ(frameAt(out, k).left, frameAt(pcm, 799 - k).left) << k;
    // The last frame played is frame 0 of the input, which is silent here. It replaces the old
    // value as the start of the next fade.
    EXPECT_EQ(last.left, 0);
    EXPECT_EQ(last.right, 0);

    // A fade shorter than the frame count is cut to the frames there are.
    last = {100, 100};
    ASSERT_TRUE(RewindPlayback::reverseAudio(stereo(3), 8000, last, out));
    // Three frames give the weights 2, 1 and 0, and the first frame out is number 2 with left 20:
    // 220 / 3 = 73.
    EXPECT_EQ(frameAt(out, 0).left, (100 * 2 + 20) / 3);
}

TEST(RewindPlayback, UnplayableAudioIsDroppedAndTheFadeStartsFromSilence)
{
    struct Case {
        const char* name;
        QByteArray pcm;
        int rate;
    };
    const Case cases[] = {
        {"over 50 ms", stereo(801), 16000},
        {"empty", QByteArray(), 48000},
        {"not whole frames", stereo(10).left(39), 48000},
        {"rate below 8 kHz", stereo(10), 7999},
        {"rate above 192 kHz", stereo(10), 192001},
    };
    for (const Case& c : cases) {
        StereoFrame last {5, 5};
        QByteArray out;
        EXPECT_FALSE(RewindPlayback::reverseAudio(c.pcm, c.rate, last, out)) << c.name;
        // Cleared on failure, so the next block does not fade from a sound that was cut off
        // earlier.
        EXPECT_EQ(last.left, 0) << c.name;
    }
    StereoFrame last;
    QByteArray out;
    // 800 frames at 16000 Hz last exactly 50 ms and pass, while 801 were refused above.
    EXPECT_TRUE(RewindPlayback::reverseAudio(stereo(800), 16000, last, out));
}

// Builds the 16-byte header by hand: 8 bytes of mark and two big-endian lengths. The body size is
// separate, so the lengths can be made to disagree with it.
QByteArray wrapper(quint32 coreLength, quint32 achievementLength, qsizetype bodySize)
{
    QByteArray blob("VCACHRW1");
    blob.resize(16);
    qToBigEndian(coreLength, blob.data() + 8);
    qToBigEndian(achievementLength, blob.data() + 12);
    return blob + QByteArray(bodySize, 'z');
}

TEST(RewindStateBlob, WrapsOnlyWithAchievementProgress)
{
    const QByteArray core("VCREW001-core-state");
    EXPECT_EQ(RewindStateBlob::wrap(core, QByteArray()), core);
    const QByteArray blob = RewindStateBlob::wrap(core, QByteArray("progress"));
    EXPECT_EQ(blob.size(), 16 + core.size() + 8);
    EXPECT_TRUE(blob.startsWith("VCACHRW1"));

    QByteArray coreOut;
    QByteArray achievements;
    ASSERT_TRUE(RewindStateBlob::split(blob, coreOut, achievements));
    EXPECT_EQ(coreOut, core);
    EXPECT_EQ(achievements, QByteArray("progress"));
    // Data without the mark counts as a bare core state, and the achievements left from the split
    // before must be emptied.
    ASSERT_TRUE(RewindStateBlob::split(core, coreOut, achievements));
    EXPECT_EQ(coreOut, core);
    EXPECT_TRUE(achievements.isEmpty());
}

TEST(RewindStateBlob, RefusesWrappersThatDoNotAddUp)
{
    QByteArray core;
    QByteArray achievements;
    // Exactly 2 MiB of achievement progress passes, and one byte more does not, although its
    // lengths add up.
    EXPECT_TRUE(RewindStateBlob::split(wrapper(4, 2097152, 4 + 2097152), core, achievements));
    EXPECT_FALSE(RewindStateBlob::split(wrapper(4, 2097153, 4 + 2097153), core, achievements));
    // The lengths ask for 6 bytes of body. Both 5 and 7 are refused, so missing and surplus bytes
    // are treated alike.
    EXPECT_FALSE(RewindStateBlob::split(wrapper(4, 2, 5), core, achievements));
    EXPECT_FALSE(RewindStateBlob::split(wrapper(4, 2, 7), core, achievements));
    EXPECT_FALSE(RewindStateBlob::split(QByteArray("VCACHRW1abcd"), core, achievements));
    // Lengths whose sum wraps around 32 bits do not pass either.
    EXPECT_FALSE(RewindStateBlob::split(wrapper(0xFFFFFFFFu, 2, 1), core, achievements));
}

} // namespace

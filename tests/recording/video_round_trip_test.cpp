// The stand-in's clean frames and sound through the recorder and back out
// of the MOV file with libavformat and libavcodec.
#include "mov_probe.h"
#include "recorder_test_support.h"

#include "core/standin_console.h"
#include "recording/video_recorder.h"
#include "support/emulation_thread.h"
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(VideoRoundTrip, StandInFramesComeBackPixelEqualWithAllTheirSound)
{
    StandInModule module;
    ASSERT_TRUE(module.isOpen());
    QTemporaryDir data;
    const QString path = data.filePath(QStringLiteral("clip.mov"));
    // Kept as RGB888 to match the RGB24 pictures read back from the file, so the two can be
    // compared directly.
    std::vector<QImage> delivered;
    qint64 deliveredSamples = 0;
    // Set inside the lambda and needed after it to work out the expected duration.
    double fps = 0;
    runOnEmulationThread([&] {
        StandInConsole console(data.path());
        ASSERT_TRUE(console.loadGame(vcstandin::buildToyRom({})));
        ASSERT_TRUE(console.host.recordingFrames().setVideo(true));
        fps = console.host.avInfo.timing.fps;
        const int rate = int(console.host.avInfo.timing.sample_rate);
        ASSERT_EQ(rate, 44100);
        VideoRecorder recorder;
        QString error;
        ASSERT_TRUE(recorder.start(path, error)) << error.toStdString();
        for (int frame = 0; frame < 120; ++frame) {
            console.host.runFrame(true, true);
            const QImage image = console.host.recordingFrames().frame();
            ASSERT_FALSE(image.isNull());
            ASSERT_EQ(image.size(), QSize(320, 224));
            const QByteArray& audio = console.host.frameAudio();
            // Four bytes make one stereo sample pair, so this counts pairs, the same unit as the
            // probe's decoded samples.
            deliveredSamples += audio.size() / 4;
            delivered.push_back(image.convertToFormat(QImage::Format_RGB888));
            // The console can run faster than the encoder, so each submit waits for room; a
            // refused frame would be missing from the comparison.
            ASSERT_TRUE(submitWaiting(recorder, image, audio, rate, console.host.avInfo.timing.fps));
        }
        recorder.stop();
        ASSERT_TRUE(waitFinished(recorder));
        EXPECT_TRUE(recorder.result().error.isEmpty()) << recorder.result().error.toStdString();
        EXPECT_EQ(recorder.result().frames, 120u);
    });
    // An ASSERT that fails inside the lambda leaves only the lambda. This check stops the test
    // before it probes an incomplete recording.
    ASSERT_EQ(delivered.size(), 120u);

    const MovProbe probe = probeMov(path, MovPictures::Images);
    ASSERT_TRUE(probe.opened) << probe.error.toStdString();
    EXPECT_EQ(probe.videoStreams, 1);
    EXPECT_EQ(probe.videoCodec, AV_CODEC_ID_PNG);
    EXPECT_EQ(probe.videoFormat, AV_PIX_FMT_RGB24);
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 224);
    EXPECT_EQ(probe.videoPackets, 120);
    EXPECT_EQ(probe.zeroDurationPackets, 0);
    // The tolerance is one tick of a 60000 time scale, as the end of the track is rounded to whole
    // ticks.
    EXPECT_NEAR(probe.videoSeconds(), 120.0 / fps, 1.0 / 60000);
    EXPECT_EQ(probe.audioStreams, 1);
    EXPECT_EQ(probe.audioCodec, AV_CODEC_ID_AAC);
    EXPECT_EQ(probe.channels, 2);
    EXPECT_EQ(probe.sampleRate, 44100);
    // AAC is lossy and works in frames of 1024, so the sound is compared by length only, to within
    // one such frame.
    EXPECT_NEAR(double(probe.decodedSamples), double(deliveredSamples), 1024.0);
    ASSERT_EQ(probe.pictures.size(), delivered.size());
    // PNG is lossless, so every picture must come back exactly equal and in the order it was
    // delivered.
    for (size_t i = 0; i < delivered.size(); ++i)
        ASSERT_EQ(probe.pictures[i], delivered[i]) << "frame " << i;
}

} // namespace

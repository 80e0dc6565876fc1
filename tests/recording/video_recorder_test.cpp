/*
 * Takes a VideoRecorder through whole recordings as a caller would: start with a path, submit
 * frames with their sound, stop, then read the result and probe the MOV files on disk. Encoding
 * goes on apart from the submitting call, so frame counts and files are looked at after
 * waitFinished or after the recorder's destruction. Where a test depends on what the encoder has
 * done so far, a frame hook with a semaphore holds or reports it instead of a sleep. The last
 * three tests leave the recorder out and call MovSegmentWriter directly in the order open,
 * writeFrame, finish, close.
 */
#include "mov_probe.h"
#include "recorder_test_support.h"

#include "recording/mov_segment_writer.h"
#include "recording/video_recorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <semaphore>
#include <stdexcept>

namespace {

// The invalid cases all end with this one text, so the case name in the trace is what tells them
// apart.
const QString kInvalidFrame = QStringLiteral("Неверный исходный кадр видео или стереозвука.");

// The fields are in the order tests override them: Format {32, 32} changes the picture only and
// keeps 44100 Hz and 60 fps.
struct Format {
    int width = 64;
    int height = 48;
    int sampleRate = 44100;
    double fps = 60.0;
};

class VideoRecorderTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // Submits count frames of format, numbered from first, with the sound
    // of one frame each.
    void submit(VideoRecorder& recorder, const Format& format, int count, int first = 0)
    {
        // Rounded down to whole sample pairs; the formats submitted here divide evenly, as 44100 /
        // 60 = 735 and 44100 / 50 = 882.
        const int pairs = int(format.sampleRate / format.fps);
        // Picture number and sound offset both follow first + i, so a second run goes on where the
        // first ended: with first = 10 and 735 pairs a frame, the tone resumes at pair 7350. A
        // failed ASSERT leaves only this helper, not the test that called it.
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(submitWaiting(recorder, patternFrame(format.width, format.height, first + i),
                                      toneAudio(pairs, (first + i) * pairs), format.sampleRate, format.fps));
    }

    // Makes one recording out of several runs without any call between them, so the recorder
    // learns of a format change only from the arguments of the next frame.
    VideoRecordingResult record(const QString& name, const std::vector<std::pair<Format, int>>& runs)
    {
        VideoRecorder recorder;
        QString error;
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(recorder.start(path(name), error)) << error.toStdString();
        int first = 0;
        for (const auto& [format, count] : runs) {
            submit(recorder, format, count, first);
            first += count;
        }
        recorder.stop();
        EXPECT_TRUE(waitFinished(recorder));
        return recorder.result();
    }

    // Each test gets a fixture of its own, so names such as clip.mov can be used again. Recorders
    // are locals of the test bodies and are gone before the directory is removed.
    QTemporaryDir dir;
};

TEST_F(VideoRecorderTest, AFormatChangeContinuesInTheNextPart)
{
    struct Case {
        const char* name;
        Format second;
    };
    // Each case differs from the default format in one property, which shows that this property
    // alone is enough to begin a new part.
    const Case cases[] = {
        {"frame size", Format {80, 48, 44100, 60.0}},
        {"frame rate", Format {64, 48, 44100, 50.0}},
        {"sample rate", Format {64, 48, 48000, 60.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory and start() refuses an existing file, so each needs its
        // own name: "frame size" becomes frame-size.mov.
        const QString name = QStringLiteral("%1.mov").arg(QString::fromUtf8(c.name).replace(u' ', u'-'));
        const VideoRecordingResult result = record(name, {{Format {}, 10}, {c.second, 15}});
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        EXPECT_EQ(result.frames, 25u);
        const QString base = QFileInfo(path(name)).completeBaseName();
        // The first part has the requested name and counts as number one, so the numbered names
        // begin at 002.
        ASSERT_EQ(result.files, (QStringList {path(name), path(base + QStringLiteral(".part002.mov"))}));
        const MovProbe first = probeMov(result.files[0]);
        const MovProbe second = probeMov(result.files[1]);
        EXPECT_EQ(first.videoPackets, 10);
        EXPECT_EQ(second.videoPackets, 15);
        EXPECT_EQ(second.width, c.second.width);
        EXPECT_EQ(second.sampleRate, c.second.sampleRate);
        // The second part has to be timed by its own rate: 15 frames last 0.3 s at 50 fps but 0.25
        // s at 60 fps.
        EXPECT_NEAR(second.videoSeconds(), 15 / c.second.fps, 1e-6);
    }
}

TEST_F(VideoRecorderTest, APartNameOfAnyOtherSuffixStillEndsInMov)
{
    // Only the last suffix is replaced, so the dot inside take.one survives in the part name.
    const VideoRecordingResult result = record(QStringLiteral("take.one.avi"), {{Format {}, 2}, {Format {32, 32}, 2}});
    ASSERT_EQ(result.files.size(), 2);
    EXPECT_EQ(result.files[1], path(QStringLiteral("take.one.part002.mov")));
}

TEST_F(VideoRecorderTest, The257thPartEndsTheRecordingAndKeeps256Files)
{
    VideoRecorder recorder;
    QString error;
    ASSERT_TRUE(recorder.start(path(QStringLiteral("clip.mov")), error));
    // The limit may show as a refused frame or as an error found after the queue has taken it.
    // Both are accepted, so a refusal leaves the loop without failing the test.
    for (int i = 0; i < 257 && recorder.isRecording(); ++i) {
        // The width alternates between 16 and 18, so every frame differs in format from the one
        // before and opens a part of its own.
        const Format format {16 + 2 * (i % 2), 16};
        if (!submitWaiting(recorder, patternFrame(format.width, format.height, i), toneAudio(735, 0), 44100, 60.0))
            break;
    }
    recorder.stop();
    // An explicit limit, as 256 files have to be opened and finished before the recording ends.
    ASSERT_TRUE(waitFinished(recorder, 240000));
    const VideoRecordingResult result = recorder.result();
    EXPECT_EQ(result.error, QStringLiteral("Слишком много изменений видеоформата. Начните новую видеозапись."));
    EXPECT_EQ(result.files.size(), 256);
    EXPECT_EQ(result.frames, 256u);
    // Counts the files on disk as well, since the result's list alone would not show a 257th file
    // left behind.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.mov")}, QDir::Files).size(), 256);
    // clip.mov is the first of the 256, so the last number is 256 and not 255.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("clip.part256.mov"))));
    EXPECT_EQ(probeMov(path(QStringLiteral("clip.part256.mov"))).videoPackets, 1);
}

TEST_F(VideoRecorderTest, AnExistingPartNameEndsTheRecordingAndKeepsTheEarlierPart)
{
    QFile blocker(path(QStringLiteral("clip.part002.mov")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("keep");
    blocker.close();
    // The first format records normally; only the change to 80 pixels makes the recorder want the
    // name that is taken.
    const VideoRecordingResult result = record(QStringLiteral("clip.mov"), {{Format {}, 10}, {Format {80, 48}, 3}});
    // Only the beginning is compared, because a reason follows the colon.
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("Не удалось создать видеофайл: "))) << result.error.toStdString();
    // The part that could not be created is not listed, though its name exists on disk.
    EXPECT_EQ(result.files, QStringList {path(QStringLiteral("clip.mov"))});
    EXPECT_EQ(probeMov(path(QStringLiteral("clip.mov"))).videoPackets, 10);
    ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
    EXPECT_EQ(blocker.readAll(), QByteArray("keep")) << "the existing file is not touched";
}

TEST_F(VideoRecorderTest, AnInvalidFrameOrSoundEndsTheRecording)
{
    struct Case {
        const char* name;
        QSize size;
        int audioBytes;
        int rate;
        double fps;
    };
    // Each case spoils one value and keeps the others valid; 2940 bytes are 735 sample pairs of 4
    // bytes. Most sit just past a limit that the next test accepts: 513 rows against 512, 262148
    // bytes against 262144, 7999 and 192001 Hz against 8000 and 192000, 0.5 and 1000.5 fps against
    // 1 and 1000. Six bytes are no whole number of pairs.
    const Case cases[] = {
        {"2048x513", {2048, 513}, 2940, 44100, 60.0},   {"audio 262148 bytes", {64, 48}, 262148, 44100, 60.0},
        {"audio 6 bytes", {64, 48}, 6, 44100, 60.0},    {"7999 Hz", {64, 48}, 2940, 7999, 60.0},
        {"192001 Hz", {64, 48}, 2940, 192001, 60.0},    {"0.5 fps", {64, 48}, 2940, 44100, 0.5},
        {"1000.5 fps", {64, 48}, 2940, 44100, 1000.5},  {"null image", {0, 0}, 2940, 44100, 60.0},
        {"infinite fps", {64, 48}, 2940, 44100, INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoRecorder recorder;
        QString error;
        ASSERT_TRUE(recorder.start(path(QStringLiteral("bad%1.mov").arg(&c - cases)), error));
        // Two valid frames go first, so the test also shows that the invalid one does not discard
        // them.
        submit(recorder, Format {}, 2);
        QImage image;
        // The 0x0 case keeps the image null. Other images are filled, as QImage leaves new pixels
        // uninitialised.
        if (!c.size.isEmpty()) {
            image = QImage(c.size, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
        }
        EXPECT_FALSE(recorder.submitFrame(image, QByteArray(c.audioBytes, 0), c.rate, c.fps));
        EXPECT_FALSE(recorder.isRecording());
        // There is no stop() before this wait: the invalid frame alone has to bring the recording
        // to its end.
        ASSERT_TRUE(waitFinished(recorder));
        EXPECT_EQ(recorder.result().error, kInvalidFrame);
        EXPECT_EQ(recorder.result().frames, 2u) << "what was queued before is still encoded";
    }
}

TEST_F(VideoRecorderTest, TheLargestFrameIsAccepted)
{
    VideoRecorder recorder;
    QString error;
    ASSERT_TRUE(recorder.start(path(QStringLiteral("wide.mov")), error));
    QImage wide(2048, 512, QImage::Format_RGB32);
    wide.fill(Qt::darkRed);
    // The upper limits of sound size and frame rate come first, then the lowest sample rate and
    // frame rate with no sound at all. Two frames cannot fill the queue, which takes eight, so
    // submitFrame needs no waiting for room.
    EXPECT_TRUE(recorder.submitFrame(wide, QByteArray(262144, 0), 48000, 1000.0));
    EXPECT_TRUE(recorder.submitFrame(wide, QByteArray(), 8000, 1.0));
    recorder.stop();
    ASSERT_TRUE(waitFinished(recorder));
    EXPECT_TRUE(recorder.result().error.isEmpty()) << recorder.result().error.toStdString();
    EXPECT_EQ(recorder.result().files.size(), 2) << "1000 fps and 1 fps are two formats";
    EXPECT_EQ(probeMov(path(QStringLiteral("wide.mov"))).width, 2048);

    // 192 kHz passes the recorder's check; FFmpeg's AAC encoder stops at 96 kHz.
    ASSERT_TRUE(recorder.start(path(QStringLiteral("rate.mov")), error));
    // The submit succeeds because the encoder is opened later; the failure is seen only in the
    // result.
    EXPECT_TRUE(recorder.submitFrame(wide, QByteArray(), 192000, 60.0));
    recorder.stop();
    ASSERT_TRUE(waitFinished(recorder));
    EXPECT_TRUE(recorder.result().error.startsWith(QStringLiteral("Не удалось открыть кодировщик AAC: ")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("rate.mov"))));
}

TEST_F(VideoRecorderTest, StartRefusesAnExistingFileAnEmptyPathAndARecordingStillFinishing)
{
    VideoRecorder recorder;
    // One string goes through all the calls, so each check also shows that the text before it was
    // replaced or cleared.
    QString error = QStringLiteral("stale");
    QFile existing(path(QStringLiteral("there.mov")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    EXPECT_FALSE(recorder.start(path(QStringLiteral("there.mov")), error));
    EXPECT_EQ(error, QStringLiteral("Файл для записи видео уже существует."));
    EXPECT_FALSE(recorder.start(QString(), error));
    EXPECT_EQ(error, QStringLiteral("Выберите файл для записи видео."));
    EXPECT_FALSE(recorder.isBusy());

    std::binary_semaphore release {0};
    // Holds the encoder once one frame is encoded. Two of the three frames are then still pending
    // at stop(), so the recorder is certain to be busy when the next start() is tried.
    recorder.setFrameHook([&](quint64 encoded) {
        if (encoded == 1)
            release.acquire();
    });
    ASSERT_TRUE(recorder.start(path(QStringLiteral("first.mov")), error));
    EXPECT_TRUE(error.isEmpty()) << "cleared on success";
    submit(recorder, Format {}, 3);
    recorder.stop();
    EXPECT_FALSE(recorder.start(path(QStringLiteral("second.mov")), error));
    EXPECT_EQ(error, QStringLiteral("Предыдущая видеозапись ещё завершается."));
    // Must come after the refused start, or the first recording could end before the refusal is
    // tested, and before the wait, which could not succeed with the encoder held.
    release.release();
    ASSERT_TRUE(waitFinished(recorder));
    EXPECT_EQ(recorder.result().frames, 3u) << "the finishing recording is left as it was";
    EXPECT_EQ(recorder.result().path, path(QStringLiteral("first.mov")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("second.mov"))));

    // Left in place, the hook could block again on the semaphore, whose one release is used up.
    recorder.setFrameHook({});
    ASSERT_TRUE(recorder.start(path(QStringLiteral("second.mov")), error)) << "the thread is kept for the next one";
    // Starting clears the finished state of the first recording, so the wait below is for the
    // second one.
    EXPECT_FALSE(recorder.hasFinished());
    submit(recorder, Format {}, 1);
    recorder.stop();
    ASSERT_TRUE(waitFinished(recorder));
    EXPECT_EQ(recorder.result().files, QStringList {path(QStringLiteral("second.mov"))});
}

TEST_F(VideoRecorderTest, AStopBeforeAnyFrameLeavesNoFile)
{
    VideoRecorder recorder;
    QString error;
    // start() gets no picture size or rates, as these come with a frame. It therefore succeeds
    // here, and the lack of frames is reported only at the end.
    ASSERT_TRUE(recorder.start(path(QStringLiteral("empty.mov")), error));
    recorder.stop();
    ASSERT_TRUE(waitFinished(recorder));
    EXPECT_EQ(recorder.result().error, QStringLiteral("Видеозапись не содержит кадров."));
    EXPECT_TRUE(recorder.result().files.isEmpty());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("empty.mov"))));
}

TEST_F(VideoRecorderTest, DestroyingTheRecorderMidRecordingLeavesAFinishedFile)
{
    {
        // The inner scope destroys the recorder without stop(). The file is probed right after, so
        // the destructor has to encode all 20 accepted frames and finish the file before it
        // returns.
        VideoRecorder recorder;
        QString error;
        ASSERT_TRUE(recorder.start(path(QStringLiteral("cut.mov")), error));
        submit(recorder, Format {}, 20);
    }
    const MovProbe probe = probeMov(path(QStringLiteral("cut.mov")));
    ASSERT_TRUE(probe.opened) << probe.error.toStdString();
    EXPECT_EQ(probe.videoPackets, 20);
}

TEST_F(VideoRecorderTest, WithTheEncoderHeldTheNinthFrameIsRefusedAndTheRecordingGoesOn)
{
    VideoRecorder recorder;
    std::binary_semaphore release {0};
    // Holds the encoder before its first frame, so nothing leaves the queue and its capacity of
    // eight can be counted exactly.
    recorder.setFrameHook([&](quint64 encoded) {
        if (encoded == 0)
            release.acquire();
    });
    QString error;
    ASSERT_TRUE(recorder.start(path(QStringLiteral("held.mov")), error));
    const QImage image = patternFrame(64, 48, 0);
    const QByteArray audio = toneAudio(735, 0);
    // Calls submitFrame directly, since waiting for room would be in vain while the encoder is
    // held.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(recorder.submitFrame(image, audio, 44100, 60.0)) << i;
    EXPECT_FALSE(recorder.canAcceptFrame());
    EXPECT_FALSE(recorder.submitFrame(image, audio, 44100, 60.0));
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_TRUE(recorder.result().error.isEmpty()) << "a full queue is no error of the recorder";
    release.release();
    recorder.stop();
    ASSERT_TRUE(waitFinished(recorder));
    // The refused ninth frame is dropped and not kept for later, so eight frames reach the file.
    EXPECT_EQ(recorder.result().frames, 8u);
    EXPECT_EQ(probeMov(path(QStringLiteral("held.mov"))).videoPackets, 8);
}

TEST_F(VideoRecorderTest, AThrowInTheEncoderStillFinishesTheOpenPart)
{
    VideoRecorder recorder;
    // The number passed in is the count of frames encoded so far, so the throw comes with five
    // frames in the part.
    recorder.setFrameHook([](quint64 encoded) {
        if (encoded == 5)
            throw std::runtime_error("encoder seam");
    });
    QString error;
    ASSERT_TRUE(recorder.start(path(QStringLiteral("thrown.mov")), error));
    submit(recorder, Format {}, 8);
    // fail() ends the recording too, which is why no stop() comes before the wait.
    recorder.fail(QStringLiteral("not the first error"));
    ASSERT_TRUE(waitFinished(recorder));
    const VideoRecordingResult result = recorder.result();
    // fail() may come before the throw; only one of the two texts is kept.
    EXPECT_TRUE(result.error == QStringLiteral("Не удалось завершить запись видео.")
                || result.error == QStringLiteral("not the first error"))
        << result.error.toStdString();
    EXPECT_FALSE(recorder.isBusy());
    const MovProbe probe = probeMov(path(QStringLiteral("thrown.mov")));
    ASSERT_TRUE(probe.opened) << "the part keeps its trailer";
    // The file is compared with the reported count, so the two must agree whichever error came
    // first.
    EXPECT_EQ(probe.videoPackets, int(result.frames));
}

TEST_F(VideoRecorderTest, AThrowBeforeTheStopIsReportedAsAnUnfinishedRecording)
{
    VideoRecorder recorder;
    std::binary_semaphore thrown {0};
    recorder.setFrameHook([&](quint64 encoded) {
        if (encoded == 3) {
            // Released before the throw, because nothing after the throw would run.
            thrown.release();
            throw std::runtime_error("encoder seam");
        }
    });
    QString error;
    ASSERT_TRUE(recorder.start(path(QStringLiteral("thrown.mov")), error));
    submit(recorder, Format {}, 3);
    // Waits until the encoder has reached the throw. The test calls neither stop() nor fail(), so
    // the error can only come from the throw itself.
    thrown.acquire();
    ASSERT_TRUE(waitFinished(recorder));
    EXPECT_EQ(recorder.result().error, QStringLiteral("Не удалось завершить запись видео."));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(probeMov(path(QStringLiteral("thrown.mov"))).videoPackets, 3);
}

TEST(MovSegmentWriter, AFailedOpenAfterTheFileWasCreatedLeavesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.mov"));
    MovSegmentWriter writer;
    // The first frame only tells the writer its format: picture size, sample rate and the frame
    // rate as a fraction, here 60/1. Its sound is left empty.
    QueuedVideoFrame first {patternFrame(32, 32, 0), {}, 1000, AVRational {60, 1}};
    QString error;
    EXPECT_FALSE(writer.open(path, first, error)) << "AAC has no 1000 Hz";
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось открыть кодировщик AAC: "))) << error.toStdString();
    // The file is created before the AAC encoder is opened and outlives the failed open; it is
    // close() that removes it.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(writer.finish(error)) << "no header, nothing to finish";
    writer.close();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(MovSegmentWriter, AWriterFinishedWithoutAFrameLeavesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.mov"));
    MovSegmentWriter writer;
    QueuedVideoFrame first {patternFrame(32, 32, 0), {}, 48000, AVRational {50, 1}};
    QString error;
    // open() takes the format from the first frame but does not write it, so the writer still has
    // no frame when it is finished.
    ASSERT_TRUE(writer.open(path, first, error)) << error.toStdString();
    EXPECT_TRUE(writer.finish(error)) << error.toStdString();
    writer.close();
    EXPECT_FALSE(QFile::exists(path)) << "a header without a fragment plays nothing";
}

TEST(MovSegmentWriter, SoundCarriesOverAndTheRemainderEndsAsAShortFrame)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sound.mov"));
    MovSegmentWriter writer;
    QueuedVideoFrame first {patternFrame(32, 32, 0), {}, 48000, AVRational {50, 1}};
    QString error;
    ASSERT_TRUE(writer.open(path, first, error)) << error.toStdString();
    // 960 sample pairs a frame: never a whole AAC frame of 1024 at once.
    qint64 delivered = 0;
    // The sound adds up to 7 * 960 = 6720 pairs. The first call stays below 1024, the second
    // reaches 1920 and leaves 896 over, and so on; after six whole AAC frames 576 pairs remain for
    // finish() to write.
    for (int i = 0; i < 7; ++i) {
        const QImage rgb = patternFrame(32, 32, i).convertToFormat(QImage::Format_RGB888);
        ASSERT_TRUE(writer.writeFrame(rgb, toneAudio(960, i * 960), error)) << error.toStdString();
        delivered += 960;
    }
    ASSERT_TRUE(writer.finish(error)) << error.toStdString();
    EXPECT_TRUE(writer.finish(error)) << "a second finish does nothing";
    writer.close();
    const MovProbe probe = probeMov(path);
    EXPECT_EQ(probe.videoPackets, 7);
    // The tolerance is one AAC frame, as the codec works in blocks of 1024 and may add or trim
    // some samples at the ends.
    EXPECT_NEAR(double(probe.decodedSamples), double(delivered), 1024.0);
    EXPECT_EQ(probe.zeroDurationPackets, 0);
    // One frame lasts 60000 / 50 = 1200 ticks, so the last one has to end at 8400.
    EXPECT_EQ(probe.videoEnd, 7 * 1200) << "7 frames of 1/50 s at the track's 60000 time scale";
}

} // namespace

// Live video recording in the run loop: the commands, the capture after each
// frame, the report when the recorder has finished, and what ends a
// recording. The loop runs on the test thread while the session's own
// thread is held.
#include "recording/mov_probe.h"
#include "standin_loop_test.h"

#include <QFile>

#include <chrono>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

// One text serves each refused start, whether a game is missing or a recording, an export or an
// open movie is in the way.
const QString kRefusal = QStringLiteral("Сначала откройте игру и завершите текущую запись или сетевую сессию.");

// The arguments of one videoRecordingChanged signal, kept in order of arrival so that tests can
// check the start and the end separately.
struct VideoChange {
    bool active;
    bool exporting;
    QString path;
};

// Collects the session's signals in lists. A refused start is reported through finished as well,
// so that list can hold entries before a recording has ended.
class VideoRecordingTest : public StandInLoopTest {
protected:
    void SetUp() override
    {
        StandInLoopTest::SetUp();
        QObject::connect(session.get(), &EmulationSession::videoRecordingChanged, &context,
                         [this](bool active, bool exporting, const QString& path) {
                             changes.push_back({active, exporting, path});
                         });
        QObject::connect(session.get(), &EmulationSession::videoRecordingFinished, &context,
                         [this](const QString& path, const QString& error) { finished.push_back({path, error}); });
        QObject::connect(session.get(), &EmulationSession::notification, &context,
                         [this](const QString& text) { notices << text; });
    }

    // Hides the base helper of the same name, which only builds a record; this one also executes
    // it. The path stays empty for commands that need none.
    void command(qint32 kind, const QString& path = {})
    {
        SessionCommand command;
        command.kind = kind;
        command.path = path;
        loop->executeCommand(command);
    }

    // Counts console frames and not passes, since a pass may run no frame. There is no limit on
    // passes, so a game must be loaded and running or the loop does not end.
    void runFrames(int count)
    {
        const quint64 target = loop->coreHost.frameCounter + quint64(count);
        while (loop->coreHost.frameCounter < target)
            loop->runPass();
    }

    // Passes until the video has ended and its result was reported.
    bool runUntilFinished()
    {
        using namespace std::chrono_literals;
        // The recorder finishes its file after the stop, and the loop reports the result in a
        // later pass, so passes must go on. The limit turns a recorder that never finishes into a
        // false result.
        for (int i = 0; i < 3000 && loop->videoRecordingActive; ++i) {
            loop->runPass();
            // Sleeping only while the recorder is busy gives the encoder time without slowing the
            // other passes.
            if (loop->videoRecorder.isBusy())
                std::this_thread::sleep_for(1ms);
        }
        return !loop->videoRecordingActive && !finished.empty();
    }

    QString clip(const QString& name = QStringLiteral("clip.mov")) const { return data.filePath(name); }

    std::vector<VideoChange> changes;
    std::vector<std::pair<QString, QString>> finished;
    QStringList notices;
};

TEST_F(VideoRecordingTest, ARecordingTakesEveryFrameUntilTheStop)
{
    loadToyGame();
    command(CommandKind::VideoRecord, clip());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].active);
    EXPECT_FALSE(changes[0].exporting);
    runFrames(30);
    command(CommandKind::VideoStop);
    ASSERT_TRUE(runUntilFinished());
    EXPECT_EQ(finished.back(), std::make_pair(clip(), QString()));
    // Exactly two changes are expected, one for the start and one for the end, and the last one
    // still names the file.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FALSE(changes[1].active);
    EXPECT_EQ(changes[1].path, clip());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_FALSE(loop->videoRecordingActive);
    const MovProbe probe = probeMov(clip());
    // Thirty frames run between the two commands and thirty packets come out, so neither the first
    // nor the last frame is lost.
    EXPECT_EQ(probe.videoPackets, 30);
    EXPECT_EQ(probe.width, 320);
    EXPECT_FALSE(loop->coreHost.recordingFrames().isVideoOn()) << "the clean video is off again";
}

TEST_F(VideoRecordingTest, AFormatChangeSplitsTheRecordingWithANotice)
{
    loadToyGame();
    // The change is set relative to the current counter, so it falls inside the 25 recorded frames
    // however many have run before.
    const quint64 at = loop->coreHost.frameCounter + 10;
    ASSERT_EQ(module.control("set_av_at=" + std::to_string(at) + ":50:48000"), 1);
    command(CommandKind::VideoRecord, clip());
    runFrames(25);
    command(CommandKind::VideoStop);
    ASSERT_TRUE(runUntilFinished());
    EXPECT_TRUE(finished.back().second.isEmpty()) << finished.back().second.toStdString();
    EXPECT_EQ(notices, QStringList {QStringLiteral("Размер кадра изменился: видео сохранено в 2 частях.")});
    ASSERT_TRUE(QFile::exists(clip(QStringLiteral("clip.part002.mov"))));
    const MovProbe first = probeMov(clip());
    const MovProbe second = probeMov(clip(QStringLiteral("clip.part002.mov")));
    // The parts together must hold all 25 frames: none may be lost or written twice where the file
    // is split.
    EXPECT_EQ(first.videoPackets + second.videoPackets, 25);
    EXPECT_EQ(second.sampleRate, 48000);
}

TEST_F(VideoRecordingTest, StartsAreRefusedWithoutAGameOrWhileAVideoRuns)
{
    // No game is loaded yet, so the start is refused within the command and no pass is needed for
    // the report.
    command(CommandKind::VideoRecord, clip());
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0], std::make_pair(clip(), kRefusal));
    SessionCommand exportCommand;
    exportCommand.kind = CommandKind::VideoExport;
    exportCommand.path = clip();
    // An export carries two paths: the output file in path and the movie, as UTF-8, in bytes.
    exportCommand.bytes = data.filePath(QStringLiteral("run.vcm")).toUtf8();
    loop->executeCommand(exportCommand);
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[1], std::make_pair(clip(), kRefusal));

    loadToyGame();
    command(CommandKind::VideoRecord, clip());
    runFrames(2);
    // The refusal names the second file, not the one being recorded, and that second file must not
    // be created.
    command(CommandKind::VideoRecord, clip(QStringLiteral("second.mov")));
    ASSERT_EQ(finished.size(), 3u);
    EXPECT_EQ(finished[2], std::make_pair(clip(QStringLiteral("second.mov")), kRefusal));
    EXPECT_TRUE(loop->videoRecorder.isRecording()) << "the first recording goes on";
    command(CommandKind::VideoStop);
    ASSERT_TRUE(runUntilFinished());
    EXPECT_TRUE(finished.back().second.isEmpty());
    EXPECT_FALSE(QFile::exists(clip(QStringLiteral("second.mov"))));
}

TEST_F(VideoRecordingTest, TheCoreMustDeliverCleanFrames)
{
    struct Case {
        const char* control;
        const char* error;
    };
    const Case cases[] = {
        {"recording_video_refuse=1", "Ядро не поддерживает запись исходного изображения."},
        {"recording_frame=null", "Не удалось получить исходный кадр игры."},
    };
    loadToyGame();
    // Each case makes the core fail in a different way, and the recording must end with the
    // matching error without leaving a file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_EQ(module.control(c.control), 1);
        // The part before the equals sign names the file: "recording_frame=null" gives
        // "recording_frame.mov". Each case thus has its own path, and a file left by one cannot
        // affect the other.
        const QString path = clip(QString::fromUtf8(c.control).section(u'=', 0, 0) + QStringLiteral(".mov"));
        command(CommandKind::VideoRecord, path);
        runFrames(2);
        ASSERT_TRUE(runUntilFinished());
        EXPECT_EQ(finished.back(), std::make_pair(path, QString::fromUtf8(c.error)));
        EXPECT_FALSE(QFile::exists(path)) << "no frame, no file";
        // Returns the module to its normal behaviour, so the next case meets only its own fault.
        ASSERT_EQ(module.control("reset"), 1);
    }
}

TEST_F(VideoRecordingTest, AnEncoderThatFallsBehindEndsTheRecordingAndKeepsThePart)
{
    // Starts at zero, so the hook blocks the encoder at its first frame until the test releases
    // it. The hook holds a reference to this local, so the recording must be finished before the
    // test returns.
    std::binary_semaphore release {0};
    loop->videoRecorder.setFrameHook([&](quint64 encoded) {
        if (encoded == 0)
            release.acquire();
    });
    loadToyGame();
    command(CommandKind::VideoRecord, clip());
    // With the encoder held, eight frames are accepted and the ninth has no room. A live game does
    // not wait for the encoder, so the recording ends there.
    runFrames(9);
    EXPECT_FALSE(loop->videoRecorder.isRecording()) << "the 9th frame found the queue full";
    // This has to come before the wait below; an encoder still blocked could not finish its file.
    release.release();
    ASSERT_TRUE(runUntilFinished());
    EXPECT_EQ(finished.back().second,
              QStringLiteral("Запись видео остановлена: кодирование или диск не успевают за игрой. Записанная часть "
                             "сохранена."));
    // The frames accepted before the overflow are encoded and kept; only the ninth is missing.
    EXPECT_EQ(probeMov(clip()).videoPackets, 8);
    EXPECT_FALSE(loop->coreHost.recordingFrames().isVideoOn());
}

TEST_F(VideoRecordingTest, ClosingTheGameStopsTheRecording)
{
    loadToyGame();
    command(CommandKind::VideoRecord, clip());
    runFrames(5);
    // No stop command is given. Closing the game ends the capture at once, while the file with its
    // five frames is completed in the passes that follow.
    command(CommandKind::CloseGame);
    EXPECT_FALSE(loop->videoRecorder.isRecording());
    ASSERT_TRUE(runUntilFinished());
    EXPECT_TRUE(finished.back().second.isEmpty()) << finished.back().second.toStdString();
    EXPECT_EQ(probeMov(clip()).videoPackets, 5);
}


// Movie export: the movie replayed unpaced into MOV files.
class VideoExportTest : public VideoRecordingTest {
protected:
    void SetUp() override
    {
        VideoRecordingTest::SetUp();
        QObject::connect(session.get(), &EmulationSession::videoExportProgress, &context,
                         [this](qulonglong done, qulonglong total) { progress.push_back({done, total}); });
        // Loaded as the game commands load it, so that the movie can take
        // its start state.
        const QString rom = data.filePath(QStringLiteral("toy.md"));
        ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(rom).toStdString(), {}));
        QString error;
        ASSERT_TRUE(loop->coreHost.load(&error)) << error.toStdString();
        ASSERT_TRUE(loop->coreHost.loadRom(rom, &error)) << error.toStdString();
        loop->restartPacing();
    }

    // A movie of count frames of the toy game, recorded unpaced.
    void recordMovie(int count)
    {
        QString error;
        ASSERT_TRUE(loop->movieSession.startRecording(movie, error, true)) << error.toStdString();
        // A factor of 0 with fast forward held runs the frames without pacing, so a long movie
        // does not take its playing time to record.
        session->setFastForwardFactor(0);
        session->setFastForwardHeld(true);
        // With a count of 0 this returns at once, and the result is a valid movie file without
        // frames.
        runFrames(count);
        session->setFastForwardHeld(false);
        ASSERT_TRUE(loop->movieSession.stop(false, error)) << error.toStdString();
        ASSERT_TRUE(QFile::exists(movie));
    }

    void exportMovie()
    {
        SessionCommand command;
        command.kind = CommandKind::VideoExport;
        command.path = clip();
        command.bytes = movie.toUtf8();
        loop->executeCommand(command);
    }

    // Plays the movie again frame by frame: the digest of each clean frame
    // and the sound delivered.
    void replay(std::vector<QByteArray>& digests, qint64& samples)
    {
        QString error;
        // An exported movie stays open in the Finished mode, so it is closed before it is opened
        // again for playback.
        ASSERT_TRUE(loop->movieSession.stop(false, error)) << error.toStdString();
        ASSERT_TRUE(loop->movieSession.openMovie(movie, false, error)) << error.toStdString();
        ASSERT_TRUE(loop->coreHost.recordingFrames().setVideo(true));
        while (loop->movieSession.mode == MovieSession::Playing) {
            // The movie's input must be applied before the frame runs, and the position moves on
            // only after picture and sound were read; otherwise each frame would play with the
            // wrong input.
            ASSERT_TRUE(loop->movieSession.processFrameInput(MovieInput {}, error, nullptr));
            loop->coreHost.runFrame(true, true);
            const QImage frame = loop->coreHost.recordingFrames().frame();
            // Converting to one pixel format makes the digest depend on the picture and not on the
            // format the core delivers.
            digests.push_back(pictureDigest(frame.convertToFormat(QImage::Format_RGB888)));
            samples += loop->coreHost.frameAudio().size() / 4;
            loop->movieSession.advanceFrame();
        }
    }

    QString movie = data.filePath(QStringLiteral("run.vcm"));
    std::vector<std::pair<qulonglong, qulonglong>> progress;
};

TEST_F(VideoExportTest, AMovieExportsEveryFrameAndLeavesTheGamePausedAtItsEnd)
{
    recordMovie(600);
    exportMovie();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].active && changes[0].exporting);
    EXPECT_TRUE(loop->paused);
    ASSERT_TRUE(runUntilFinished());
    EXPECT_EQ(finished.back(), std::make_pair(clip(), QString()));
    ASSERT_FALSE(progress.empty());
    // Progress starts at 0 of 600, before the first frame, and ends at 600 of 600.
    EXPECT_EQ(progress.front(), std::make_pair(qulonglong(0), qulonglong(600)));
    EXPECT_EQ(progress.back(), std::make_pair(qulonglong(600), qulonglong(600)));
    EXPECT_TRUE(loop->paused);
    EXPECT_EQ(loop->movieSession.mode, MovieSession::Finished);
    EXPECT_FALSE(loop->videoExportActive);

    std::vector<QByteArray> played;
    qint64 playedSamples = 0;
    // The replay closes and reopens the movie, so it comes after the checks on the state the
    // export left behind.
    replay(played, playedSamples);
    const MovProbe probe = probeMov(clip(), MovPictures::Digests);
    EXPECT_EQ(probe.videoPackets, 600);
    ASSERT_EQ(played.size(), 600u);
    EXPECT_TRUE(probe.pictureDigests == played) << "the export shows what the playback shows";
    // The pictures must match exactly, but the decoded sound may differ in length by up to 1024
    // samples.
    EXPECT_NEAR(double(probe.decodedSamples), double(playedSamples), 1024.0);
}

TEST_F(VideoExportTest, AnExportWaitsForAHeldEncoderAndDropsNoFrame)
{
    recordMovie(30);
    std::binary_semaphore release {0};
    loop->videoRecorder.setFrameHook([&](quint64 encoded) {
        if (encoded == 0)
            release.acquire();
    });
    exportMovie();
    // Forty passes would be enough for all 30 frames, so stopping at frame 8 shows that the export
    // is waiting and has not just run out of passes.
    for (int pass = 0; pass < 40; ++pass)
        loop->runPass();
    EXPECT_EQ(loop->movieSession.currentFrame, 8u) << "eight frames wait; the export waits with them";
    EXPECT_TRUE(loop->videoRecorder.isRecording());
    release.release();
    ASSERT_TRUE(runUntilFinished());
    EXPECT_TRUE(finished.back().second.isEmpty()) << finished.back().second.toStdString();
    // Unlike a live recording, which ends when the queue is full, the export resumes after the
    // release and delivers all 30 frames.
    EXPECT_EQ(probeMov(clip()).videoPackets, 30);
}

TEST_F(VideoExportTest, AnEmptyMovieEndsAtOnceAndAMovieOrAVideoRunningRefusesTheExport)
{
    recordMovie(0);
    exportMovie();
    // The progress of 0 of 0 is reported within the command, before any pass has run.
    EXPECT_EQ(progress, (std::vector<std::pair<qulonglong, qulonglong>> {{0, 0}}));
    ASSERT_TRUE(runUntilFinished());
    EXPECT_EQ(finished.back().second, QStringLiteral("Видеозапись не содержит кадров."));
    EXPECT_TRUE(loop->paused);
    EXPECT_EQ(loop->movieSession.mode, MovieSession::Finished);

    // The empty movie has ended but is still open in the Finished mode, and that alone is enough
    // to refuse another export.
    exportMovie();
    EXPECT_EQ(finished.back(), std::make_pair(clip(), kRefusal)) << "the movie is still open";
}

} // namespace

// Video recording through the whole program on an X server: the "Видео"
// menu of a window on a real session with the stand-in core, answered by
// scripted prompts, and the MOV file read back with libavformat.
#include "recording/mov_probe.h"
#include "session/emulation_session.h"
#include "support/gui_thread_spy.h"
#include "tests/ui/screen_support.h"
#include "tests/ui/scripted_prompts.h"
#include "ui/main_window.h"
#include "ui/session_port.h"
#include "video/game_view.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// The order of the members matters: the session takes its folder from data, the port and the spies
// take the session, and the window is declared last so that it is destroyed before the port and
// prompts it refers to.
class VideoScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = data.filePath(QStringLiteral("demo.md"));
        ASSERT_TRUE(writeBuiltInGame(game));
        window = std::make_unique<MainWindow>(port, prompts, data.path(), false);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // A direct connection runs the lambda on the thread that emits the frame, without waiting
        // for the event loop, which is why the counter is atomic.
        QObject::connect(
            &session, &EmulationSession::videoFrame, &session, [this] { ++frames; }, Qt::DirectConnection);
        window->openGame(game, true);
        ASSERT_TRUE(waitFor([&] { return loaded.count() > 0; }));
        // Some frames have to pass first, so that a test starts with a game that is really
        // running.
        ASSERT_TRUE(waitFor([&] { return frames.load() > 10; }));
    }

    QAction* named(const char* name) const { return window->findChild<QAction*>(QString::fromUtf8(name)); }
    QString videos() const { return QDir(data.path()).filePath(QStringLiteral("videos")); }
    const ToastEntry& lastToast() const
    {
        return window->findChild<GameView*>()->toastBoard().toasts().last();
    }

    QTemporaryDir data;
    QString game;
    EmulationSession session {QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), data.path()};
    SessionPort port {&session};
    ScriptedPrompts prompts;
    GuiThreadSpy loaded {&session, &EmulationSession::gameLoaded};
    GuiThreadSpy changed {&session, &EmulationSession::videoRecordingChanged};
    GuiThreadSpy finished {&session, &EmulationSession::videoRecordingFinished};
    std::atomic<int> frames {0};
    std::unique_ptr<MainWindow> window;
};

TEST_F(VideoScreen, RecordsTheRunningGameFromTheVideoMenu)
{
    // The folder is made by hand because the file that blocks the first name has to exist before
    // any recording.
    QDir().mkpath(videos());
    QFile taken(QDir(videos()).filePath(QStringLiteral("taken.mov")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    prompts.fileAnswers = {taken.fileName()};
    named("videoRecord")->trigger();
    EXPECT_EQ(prompts.warnings, QStringList {QStringLiteral("Файл уже существует. Выберите новое имя: %1")
                                                 .arg(QDir::toNativeSeparators(taken.fileName()))});
    // The proposed name starts with the game's file name, here demo.
    ASSERT_TRUE(prompts.fileRequests.last().directory.startsWith(videos() + QStringLiteral("/demo_")));

    const QString clip = QDir(videos()).filePath(QStringLiteral("clip.mov"));
    prompts.fileAnswers = {clip};
    named("videoRecord")->trigger();
    ASSERT_TRUE(waitFor([&] { return changed.count() == 1; }));
    // The session's signal may be seen before the window has handled it, so the title is waited
    // for as well.
    EXPECT_TRUE(waitFor([&] { return window->windowTitle().endsWith(QStringLiteral(" — запись видео")); }));
    // The count starts after the recording was reported, so at least 120 frames fall inside it,
    // and the probe below expects at least as many packets.
    const int start = frames.load();
    ASSERT_TRUE(waitFor([&] { return frames.load() >= start + 120; }));
    named("videoStop")->trigger();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(finished[0][1].toString(), QString());
    // Gives the window time to show its toast, since the spy can see the end first.
    QTest::qWait(20);
    EXPECT_EQ(lastToast().text, QStringLiteral("Видео сохранено: %1").arg(QDir::toNativeSeparators(clip)));
    EXPECT_EQ(lastToast().key, QStringLiteral("video"));
    EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("запись видео")));

    const MovProbe probe = probeMov(clip);
    ASSERT_TRUE(probe.opened);
    EXPECT_GE(probe.videoPackets, 120);
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 224);
    EXPECT_EQ(probe.zeroDurationPackets, 0);
    EXPECT_EQ(probe.audioCodec, AV_CODEC_ID_AAC);
}


TEST_F(VideoScreen, ExportsA600FrameMovieWithProgressWhileTheWindowIsLocked)
{
    const QString movie = data.filePath(QStringLiteral("run.vcm"));
    GuiThreadSpy status(&session, &EmulationSession::movieStatusChanged);
    ASSERT_TRUE(session.startMovieRecording(movie));
    // In the status signal, argument 0 is 1 while recording and 0 after the end, and argument 2 is
    // the frame count. The movie is recorded at the session's own pace, hence the long limit of 60
    // seconds.
    ASSERT_TRUE(waitFor(
        [&] { return !status.isEmpty() && status.last()[0].toInt() == 1 && status.last()[2].toULongLong() >= 600; },
        60000));
    ASSERT_TRUE(session.stopMovie());
    // The export reads this file, so three things must hold: the file exists, no file operation is
    // pending, and the last status reports the end.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(movie) && !session.isMovieFileOperationPending()
                                  && !status.isEmpty() && status.last()[0].toInt() == 0; }));

    QStringList labels;
    bool lockedThroughout = true;
    // With the window as context the lambda runs on the window's thread, where its widgets may be
    // read, and the connection ends with the window.
    QObject::connect(&session, &EmulationSession::videoExportProgress, window.get(), [&] {
        if (const auto* dialog = window->findChild<QProgressDialog*>(QStringLiteral("videoExportProgress")))
            labels << dialog->labelText();
        // One report with the menu entry enabled is enough to turn the flag false for good.
        lockedThroughout = lockedThroughout && !menuAction(*window, QStringLiteral("Открыть игру…"))->isEnabled();
    });
    GuiThreadSpy progress(&session, &EmulationSession::videoExportProgress);
    const QString out = QDir(videos()).filePath(QStringLiteral("run.mov"));
    // The movie to read comes first, the file to write second.
    prompts.fileAnswers = {movie, out};
    ASSERT_TRUE(waitFor([&] { return named("videoExport")->isEnabled(); })) << "the window saw the movie end";
    named("videoExport")->trigger();
    ASSERT_NE(window->findChild<QProgressDialog*>(QStringLiteral("videoExportProgress")), nullptr)
        << prompts.warnings.join(u'\n').toStdString() << " requests " << prompts.fileRequests.size();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 120000));
    EXPECT_EQ(finished[0][1].toString(), QString());
    QTest::qWait(20);
    ASSERT_FALSE(progress.isEmpty());
    // The movie ran on until the stop took effect, so the total may exceed 600 and is taken from
    // the last report.
    const qulonglong total = progress.last()[1].toULongLong();
    EXPECT_GE(total, 600u);
    EXPECT_EQ(progress.last()[0].toULongLong(), total);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.last(), QStringLiteral("Экспорт: %1 / %1 кадров").arg(total));
    EXPECT_TRUE(lockedThroughout);
    EXPECT_EQ(window->findChild<QProgressDialog*>(QStringLiteral("videoExportProgress")), nullptr);
    EXPECT_EQ(lastToast().text, QStringLiteral("Видео сохранено: %1").arg(QDir::toNativeSeparators(out)));
    EXPECT_TRUE(menuAction(*window, QStringLiteral("Открыть игру…"))->isEnabled());

    const MovProbe probe = probeMov(out);
    // The file has to hold one video packet for every frame of the movie.
    EXPECT_EQ(qulonglong(probe.videoPackets), total);
    // Samples divided by the rate give seconds; the tolerance of 0.05 s is about three frames at
    // 60 per second.
    EXPECT_NEAR(double(probe.decodedSamples) / probe.sampleRate, probe.videoSeconds(), 0.05)
        << "the sound lasts as long as the picture";
}

} // namespace

int main(int argc, char** argv)
{
    // Widgets need an application object, so it is created before any fixture builds a window and
    // lives until the tests have returned.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

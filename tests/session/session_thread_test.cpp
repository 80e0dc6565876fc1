// The emulation thread with a stand-in game: held input and reads from other
// threads while frames run, and the teardown when the session stops.
#include "running_standin_session.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

class SessionThreadTest : public RunningStandInSessionTest {
protected:
    // Opens a toy game with save RAM and waits until frames come.
    void startGame()
    {
        module.clearLog();
        openToyGame(QStringLiteral("toy.md"), 10);
    }
};

TEST_F(SessionThreadTest, StoppingUnloadsTheRunningGameLastAndEndsTheThread)
{
    startGame();
    session->stop();
    EXPECT_TRUE(session->isFinished());
    EXPECT_FALSE(session->isGameLoaded());

    const std::vector<std::string> lines = module.logLines();
    std::ptrdiff_t lastRun = -1;
    std::ptrdiff_t unload = -1;
    for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(lines.size()); ++i) {
        if (lines[size_t(i)].find(" retro_run") != std::string::npos)
            lastRun = i;
        if (lines[size_t(i)].find(" retro_unload_game") != std::string::npos)
            unload = i;
    }
    ASSERT_GE(lastRun, 0);
    EXPECT_GT(unload, lastRun);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("retro_deinit"), std::string::npos) << lines.back();
}

// Other threads write held input, the audio feedback and the Pico record,
// post commands and read the published records while frames run.
TEST_F(SessionThreadTest, OtherThreadsFeedAndReadTheRunningLoop)
{
    startGame();
    std::atomic<bool> running {true};
    std::thread audio([&] {
        while (running.load()) {
            session->onAudioClockFeedback(40000, 40000, true);
            std::this_thread::sleep_for(1ms);
        }
    });
    QByteArray pico(32, '\0');
    for (int round = 0; round < 200; ++round) {
        session->setPadState(0, quint32(round));
        session->setPadButton(1, quint32(round % 16), round % 2 == 0);
        session->addPointerMotion(0, 3, -3);
        session->setGunAim(1, round, -round, 0);
        session->setAnalogAxis(2, round);
        session->setPicoInput(pico);
        session->setSpeedPercent(round % 50 == 0 ? 50 : 100);
        session->setFastForwardHeld(round % 40 > 30);
        if (round % 60 == 0)
            session->setPaused(round % 120 == 0);
        QImage frame;
        double aspect = 0.0;
        QImage spriteHint;
        QRectF viewport;
        session->latestFrame(frame, aspect, &spriteHint, &viewport);
        session->takeInputDisplay();
        if (round % 25 == 0)
            session->bumpInputGeneration();
        std::this_thread::sleep_for(2ms);
    }
    session->setPaused(false);
    session->setFastForwardHeld(false);
    waitForFrames(5);
    running = false;
    audio.join();
    session->stop();
    EXPECT_TRUE(session->isFinished());
}

// The GUI reads the frame it took while the session goes on drawing frames
// into reused images: what it holds stays as it was taken, and the frames
// still change.
TEST_F(SessionThreadTest, AFrameTheGuiHoldsIsNeverDrawnOver)
{
#if defined(__SANITIZE_THREAD__)
    // The hand-over of an image goes through its reference count inside the
    // uninstrumented Qt library, which ThreadSanitizer cannot see: it takes
    // the reader's copy and the freeing or redrawing of the image for a race.
    GTEST_SKIP() << "an image's hand-over through Qt's reference count is invisible to ThreadSanitizer";
#endif
    startGame();
    QImage held;
    QImage taken;
    int changed = 0;
    for (int round = 0; round < 40; ++round) {
        QImage frame;
        double aspect = 0.0;
        if (!session->latestFrame(frame, aspect)) {
            std::this_thread::sleep_for(2ms);
            continue;
        }
        if (!held.isNull()) {
            ASSERT_EQ(held, taken) << "round " << round;
            changed += frame == held ? 0 : 1;
        }
        held = frame;
        taken = frame.copy();
        // Long enough for the session to draw several frames meanwhile.
        std::this_thread::sleep_for(40ms);
    }
    EXPECT_GT(changed, 10);
}

} // namespace

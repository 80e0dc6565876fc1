// The run loop with a stand-in game: idle passes, frame rates at each speed
// and fast-forward factor, slowed audio, pause and frame advance. The loop
// runs on the test thread while the session's own thread is held.
#include "standin_loop_test.h"

#include "platform/monotonic_clock.h"
#include "support/wall_clock_rates.h"

#include <QFile>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr qint64 kSecond = 1000000000;

class RunLoopTest : public StandInLoopTest {
protected:
    void SetUp() override
    {
        StandInLoopTest::SetUp();
        QObject::connect(session.get(), &EmulationSession::videoFrameReady, &context, [this] {
            ++readySignals;
            QImage frame;
            double aspect = 0.0;
            session->latestFrame(frame, aspect);
        });
        QObject::connect(session.get(), &EmulationSession::videoFrame, &context, [this] { ++framesShown; });
        QObject::connect(session.get(), &EmulationSession::audioSamples, &context,
                         [this](const QByteArray& pcm, int) { audioBytes += pcm.size(); });
    }

    // Runs passes for the given time; returns the frames run meanwhile.
    quint64 runFor(qint64 nanoseconds)
    {
        const quint64 before = loop->coreHost.frameCounter;
        readySignals = 0;
        framesShown = 0;
        audioBytes = 0;
        const qint64 end = vc::platform::monotonicNanoseconds() + nanoseconds;
        while (vc::platform::monotonicNanoseconds() < end)
            loop->runPass();
        return loop->coreHost.frameCounter - before;
    }

    int readySignals = 0;
    int framesShown = 0;
    qint64 audioBytes = 0;
};

TEST_F(RunLoopTest, WithoutAGameAPassSleepsFourMilliseconds)
{
    const qint64 start = vc::platform::monotonicNanoseconds();
    for (int pass = 0; pass < 10; ++pass)
        loop->runPass();
    const qint64 perPass = (vc::platform::monotonicNanoseconds() - start) / 10;
    EXPECT_GE(perPass, 4000000);
    EXPECT_LT(perPass, 8000000);
    EXPECT_EQ(module.counter("retro_run"), 0u);
}

TEST_F(RunLoopTest, AnOpenCommandTakesEffectInTheNextPass)
{
    const QString path = data.filePath(QStringLiteral("toy.md"));
    ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), {}));
    QStringList loaded;
    QObject::connect(session.get(), &EmulationSession::gameLoaded, &context,
                     [&](const QString& gamePath) { loaded << gamePath; });

    loop->runPass();
    ASSERT_TRUE(session->openGame(path, -1, true));
    loop->runPass();
    EXPECT_TRUE(loop->coreHost.gameLoaded);
    EXPECT_TRUE(session->isGameLoaded());
    EXPECT_EQ(loaded, QStringList {path});
    EXPECT_GT(runFor(kSecond / 10), 3u);

    // A file that does not open leaves the running game running.
    QStringList errors;
    int closed = 0;
    QObject::connect(session.get(), &EmulationSession::errorOccurred, &context,
                     [&](const QString& text) { errors << text; });
    QObject::connect(session.get(), &EmulationSession::gameClosed, &context, [&] { ++closed; });
    ASSERT_TRUE(session->openGame(data.filePath(QStringLiteral("missing.md")), -1, true));
    loop->runPass();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(session->isGameLoaded());
    EXPECT_GT(runFor(kSecond / 10), 3u);

    ASSERT_TRUE(session->closeGame());
    loop->runPass();
    EXPECT_FALSE(loop->coreHost.gameLoaded);
    EXPECT_FALSE(session->isGameLoaded());
    QImage frame;
    double aspect = 0.0;
    EXPECT_FALSE(session->latestFrame(frame, aspect));
}

TEST_F(RunLoopTest, RunsAtTheGamesRateScaledByTheSpeed)
{
    VC_SKIP_WALL_CLOCK_RATES_UNDER_TSAN();
    loadToyGame();
    struct Case {
        int speed;
        quint64 frames;
        quint64 tolerance;
    };
    // 735 stereo frames of 44.1 kHz audio per 60 Hz frame.
    const double audioPerFrame = 735.0 * 4;
    for (const Case& c : {Case {100, 180, 9}, Case {50, 90, 5}, Case {200, 360, 18}}) {
        session->setSpeedPercent(c.speed);
        runFor(kSecond / 4);
        const quint64 frames = runFor(3 * kSecond);
        EXPECT_NEAR(double(frames), double(c.frames), double(c.tolerance)) << c.speed << " %";
        EXPECT_EQ(quint64(framesShown), frames) << c.speed << " %";
        EXPECT_NEAR(double(audioBytes) / double(frames), audioPerFrame * 100 / c.speed, audioPerFrame * 0.06)
            << c.speed << " %";
    }
    // Hardcore allows no slow motion.
    loop->hardcoreActive = true;
    session->setSpeedPercent(50);
    runFor(kSecond / 4);
    EXPECT_NEAR(double(runFor(kSecond)), 60.0, 3.0);
}

TEST_F(RunLoopTest, FastForwardMultipliesTheRateAndUnlimitedIsUnpaced)
{
    VC_SKIP_WALL_CLOCK_RATES_UNDER_TSAN();
    loadToyGame();
    session->setFastForwardHeld(true);
    session->setFastForwardFactor(4);
    runFor(kSecond / 4);
    const quint64 fourTimes = runFor(kSecond);
    EXPECT_NEAR(double(fourTimes), 240.0, 24.0);
    // Fast-forwarded frames bring no audio and are shown at most 60 times a
    // second.
    EXPECT_EQ(audioBytes, 0);
    EXPECT_LE(framesShown, 61);

    session->setFastForwardFactor(0);
    const quint64 unlimited = runFor(kSecond);
    EXPECT_GT(unlimited, 300u);
    EXPECT_LE(readySignals, 61);
    EXPECT_GE(readySignals, 20);
    EXPECT_EQ(audioBytes, 0);

    session->setFastForwardHeld(false);
    runFor(kSecond / 4);
    EXPECT_NEAR(double(runFor(kSecond)), 60.0, 3.0);
}

TEST_F(RunLoopTest, PausedGamesRunOnlyTheFramesAdvancedByHand)
{
    loadToyGame();
    QList<bool> pauses;
    QObject::connect(session.get(), &EmulationSession::effectivePauseChanged, &context,
                     [&](bool paused) { pauses << paused; });
    session->setPaused(true);
    EXPECT_EQ(runFor(kSecond / 5), 0u);
    EXPECT_EQ(pauses, QList<bool> {true});

    session->frameAdvance();
    session->frameAdvance();
    EXPECT_EQ(runFor(kSecond / 10), 2u);
    EXPECT_EQ(framesShown, 2);

    // Held: the next frame 350 ms later, then one every 33.3 ms.
    session->frameAdvance();
    session->setFrameAdvanceHeld(true);
    EXPECT_EQ(runFor(kSecond * 3 / 10), 1u);
    EXPECT_NEAR(double(runFor(kSecond * 7 / 10)), 20.0, 2.0);
    session->setFrameAdvanceHeld(false);
    EXPECT_EQ(runFor(kSecond / 5), 0u);

    session->setPaused(false);
    EXPECT_GT(runFor(kSecond / 5), 6u);
    // A held suspension pauses as well, and frames cannot be advanced then.
    session->setSuspendHeld(true);
    session->frameAdvance();
    EXPECT_EQ(runFor(kSecond / 5), 0u);
    session->setSuspendHeld(false);
    EXPECT_GT(runFor(kSecond / 5), 6u);
    EXPECT_EQ(pauses, (QList<bool> {true, false, true, false}));
}

// Without input the peers agreed on, no network frame runs: neither a normal
// frame nor an advanced one falls back to the held local input.
TEST_F(RunLoopTest, NetworkFramesNeverRunOnLocalInput)
{
    loadToyGame();
    session->setPadState(0, 1u << 7);
    for (const qint32 mode : {1, 2}) {
        SCOPED_TRACE(mode);
        loop->networkMode = mode;
        const MovieInput record = loop->frameRecord;
        EXPECT_FALSE(loop->prepareFrameInput());
        EXPECT_EQ(runFor(kSecond / 20), 0u);
        session->setPaused(true);
        session->frameAdvance();
        EXPECT_EQ(runFor(kSecond / 20), 0u);
        session->setPaused(false);
        EXPECT_EQ(module.counter("retro_run"), 0u);
        EXPECT_EQ(std::memcmp(&loop->frameRecord, &record, sizeof record), 0);
    }
    loop->networkMode = 0;
    EXPECT_GT(runFor(kSecond / 10), 0u);
}

} // namespace

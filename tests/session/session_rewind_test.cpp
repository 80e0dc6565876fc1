// Rewind in the run loop with the stand-in game: the held rewind's progress
// and accelerating steps, reversed audio, the paused step back with its
// replayed picture, and the failures that switch rewind off. The loop runs
// on the test thread while the session's own thread is held.
#include "standin_loop_test.h"

#include "app/text_lookup.h"
#include "platform/monotonic_clock.h"
#include "support/wall_clock_rates.h"
#include "testcore/fixture/rom_writer.h"

#include <QRandomGenerator>

#include <functional>
#include <vector>

// Reaches into the history to damage an entry.
class RewindHistoryTestAccess {
public:
    // Returns a reference, so a test changes the stored entry itself and not a copy. The class
    // stands outside the anonymous namespace because a class of that name inside it would be a
    // different type to the rest of the program.
    static auto& entries(RewindHistory& history) { return history.m_entries; }
};

namespace {

// In nanoseconds, the unit monotonicNanoseconds() returns.
constexpr qint64 kSecond = 1000000000;
constexpr quint32 kPadRight = 1u << 7;

// Records what the session signals into plain containers. A test sets something on the session,
// runs one or more passes of the loop itself, then reads the containers straight away, with no
// event loop in between.
class SessionRewindTest : public StandInLoopTest {
protected:
    void SetUp() override
    {
        // Must come first: the session and the context object used by the connections below belong
        // to the base fixture.
        StandInLoopTest::SetUp();
        QObject::connect(session.get(), &EmulationSession::videoFrame, &context,
                         [this](const QImage& frame, double) { shown.push_back(frame); });
        QObject::connect(session.get(), &EmulationSession::audioSamples, &context,
                         [this](const QByteArray& pcm, int) { audio.push_back(pcm); });
        QObject::connect(session.get(), &EmulationSession::rewindProgress, &context,
                         [this](qlonglong remaining, qlonglong total) {
                             // The time is taken on receipt, so the gap between two reports can be
                             // measured slightly shorter than the gap the loop kept.
                             progress.push_back({remaining, total, vc::platform::monotonicNanoseconds()});
                         });
        QObject::connect(session.get(), &EmulationSession::rewindingChanged, &context,
                         [this](bool on) { rewindingSignals.push_back(on); });
        QObject::connect(session.get(), &EmulationSession::notification, &context,
                         [this](const QString& text) { notifications << text; });
        QObject::connect(session.get(), &EmulationSession::errorOccurred, &context,
                         [this](const QString& text) { errors << text; });
        QObject::connect(session.get(), &EmulationSession::actionNotice, &context,
                         [this](const QString& text) { notices << text; });
    }

    void loadGame(quint8 videoMode = vcstandin::ToyHeader::kVideoDefault)
    {
        vcstandin::RomRecipe recipe;
        recipe.header.videoMode = videoMode;
        loadToyGame(recipe);
    }

    // Frames with their captures, unpaced.
    void captureFrames(int frames)
    {
        // On a fresh history this leaves one state more than the frames run: the first anchor adds
        // the starting state, later anchors add none, and each frame adds its own. 3000 frames
        // give 3001 states. A failed ASSERT here leaves only this helper, not the calling test.
        for (int frame = 0; frame < frames; ++frame) {
            ASSERT_TRUE(loop->captureRewindAnchor());
            ASSERT_TRUE(loop->prepareFrameInput());
            loop->coreHost.runFrame(true, true);
            ASSERT_TRUE(loop->captureRewindState());
        }
    }

    // A pass is not the same as a frame: depending on the session it runs the game forward, steps
    // back through the history, or draws nothing while paused.
    void runPasses(int passes)
    {
        for (int pass = 0; pass < passes; ++pass)
            loop->runPass();
    }

    // The remaining and total times are in milliseconds, the time of receipt in nanoseconds.
    struct Progress {
        qint64 remaining;
        qint64 total;
        qint64 time;
    };

    // These containers grow over the whole test, so tests clear one just before the part they
    // measure.
    std::vector<QImage> shown;
    std::vector<QByteArray> audio;
    std::vector<Progress> progress;
    std::vector<bool> rewindingSignals;
    QStringList notifications;
    QStringList errors;
    QStringList notices;
};

// Runs in real time for about nine seconds, because both the step factor and the spacing of the
// reports depend on the clock.
TEST_F(SessionRewindTest, HeldRewindReportsItsTimeAndAccelerates)
{
    VC_SKIP_WALL_CLOCK_RATES_UNDER_TSAN();
    loadGame();
    captureFrames(3000);
    ASSERT_EQ(loop->rewindHistory.count(), 3001u);

    session->setRewindHeld(true);
    struct Pass {
        qint64 before;
        qint64 after;
        quint64 steps;
    };
    std::vector<Pass> passes;
    const qint64 start = vc::platform::monotonicNanoseconds();
    // The moment the rewind began is not visible from here; it lies somewhere between the start
    // and the end of the first pass. Both ends are kept as bounds for it.
    qint64 firstPassEnd = 0;
    // The history has to outlast these nine seconds even at the highest factor. Once it ran out, a
    // pass would remove fewer states than its factor and fail the check below.
    while (vc::platform::monotonicNanoseconds() - start < 9 * kSecond) {
        const quint64 count = loop->rewindHistory.count();
        const qint64 before = vc::platform::monotonicNanoseconds();
        loop->runPass();
        const qint64 after = vc::platform::monotonicNanoseconds();
        if (firstPassEnd == 0)
            firstPassEnd = after;
        // The steps of a pass are the states it took off the history. The subtraction is unsigned,
        // so a pass that added states would give a huge number and fail.
        passes.push_back({before, after, count - loop->rewindHistory.count()});
    }
    EXPECT_EQ(rewindingSignals, std::vector<bool> {true});
    ASSERT_FALSE(progress.empty());
    // 3001 states are 3000 steps apart, and at 60 frames a second that is 50 seconds.
    EXPECT_EQ(progress.front().remaining, 50000);
    EXPECT_EQ(progress.front().total, 50000);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // The factor a pass used lies between what its earliest and latest
    // possible elapsed time give.
    std::vector<int> seen;
    for (const Pass& pass : passes) {
        // The shortest possible elapsed time runs from the end of the first pass to the start of
        // this one, the longest from the overall start to the end of this one. For the first pass
        // the shorter figure is not above zero.
        const int low = RewindPlayback::stepFactor(0, pass.before - firstPassEnd);
        const int high = RewindPlayback::stepFactor(0, pass.after - start);
        EXPECT_TRUE(pass.steps == quint64(low) || pass.steps == quint64(high))
            << pass.steps << " steps at " << (pass.before - start) / 1000000 << " ms";
        // Passes whose two bounds disagree lie close to a change of factor and are left out.
        // Repeats collapse, so the list holds the order of the factors and would show a skipped
        // one or a fall back.
        if (low == high && (seen.empty() || seen.back() != low))
            seen.push_back(low);
    }
    EXPECT_EQ(seen, (std::vector<int> {1, 2, 4, 8, 16}));
    // About 60 passes a second.
    EXPECT_NEAR(double(passes.size()), 540.0, 40.0);

    // Progress at most every 100 ms, counting down.
    for (size_t i = 1; i < progress.size(); ++i) {
        // The 2 ms allow for the time being taken on receipt.
        EXPECT_GE(progress[i].time - progress[i - 1].time, 100000000 - 2000000) << i;
        EXPECT_LT(progress[i].remaining, progress[i - 1].remaining) << i;
        EXPECT_EQ(progress[i].total, 50000);
    }
    // Nine seconds at one report every 100 ms allow about 90; this lower bound catches reports
    // that come too rarely.
    EXPECT_GT(progress.size(), 70u);

    // Releasing only takes effect in the next pass, which then signals the end.
    session->setRewindHeld(false);
    loop->runPass();
    EXPECT_EQ(rewindingSignals, (std::vector<bool> {true, false}));
}

// The first report is made before the first step: it shows all 300 steps, 5000 ms, although the
// same pass already takes the history from 301 states to 300.
TEST_F(SessionRewindTest, RewindStartsWithTheWholeHeldTime)
{
    loadGame();
    captureFrames(300);
    // With these settings each pass takes back exactly one state, however long the rewind is held.
    session->setRewindSpeed(false, 1);
    session->setRewindHeld(true);
    loop->runPass();
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].remaining, 5000);
    EXPECT_EQ(progress[0].total, 5000);
    EXPECT_EQ(loop->rewindHistory.count(), 300u);
}

TEST_F(SessionRewindTest, HeldRewindPlaysEachFramesAudioBackwards)
{
    loadGame();
    session->setPadState(0, kPadRight);
    runPasses(20);
    ASSERT_GE(audio.size(), 19u);
    // A copy, since the list is cleared before the rewind is recorded.
    const std::vector<QByteArray> played = audio;
    const int rate = int(loop->coreHost.avInfo.timing.sample_rate);

    session->setRewindSpeed(false, 1);
    session->setRewindHeld(true);
    audio.clear();
    runPasses(3);
    ASSERT_EQ(audio.size(), 3u);
    StereoFrame last;
    for (size_t step = 0; step < 3; ++step) {
        QByteArray expected;
        // The newest chunk belongs to the state being left and is not played. With 20 chunks the
        // three steps play numbers 18, 17 and 16. The same last sample is handed from call to
        // call, so each chunk's expected start depends on the end of the one before.
        ASSERT_TRUE(RewindPlayback::reverseAudio(played[played.size() - 2 - step], rate, last, expected));
        EXPECT_EQ(audio[step], expected) << step;
    }

    // A pause ends the rewind; the next one fades in from silence again.
    session->setPaused(true);
    // The pass is needed for the loop to see the pause; rewind stays held throughout, so resuming
    // starts a second rewind.
    loop->runPass();
    session->setPaused(false);
    audio.clear();
    runPasses(2);
    ASSERT_EQ(audio.size(), 2u);
    last = StereoFrame {};
    for (size_t step = 0; step < 2; ++step) {
        QByteArray expected;
        // The second rewind goes on where the first stopped: after chunks 18, 17 and 16 of 20 come
        // 15 and 14.
        ASSERT_TRUE(RewindPlayback::reverseAudio(played[played.size() - 5 - step], rate, last, expected));
        EXPECT_EQ(audio[step], expected) << "second rewind, step " << step;
    }

    // Without rewind audio nothing is played.
    session->setRewindAudio(false);
    // Rewind is still held, so these passes go on stepping back, only silently.
    audio.clear();
    runPasses(3);
    EXPECT_TRUE(audio.empty());
}

TEST_F(SessionRewindTest, StepBackWhilePausedShowsThePreviousPictures)
{
    struct Case {
        const char* name;
        quint8 videoMode;
        // How often the core must run to rebuild one earlier picture from a state.
        quint64 framesPerStep;
    };
    for (const Case c : {Case {"plain", vcstandin::ToyHeader::kVideoDefault, 1},
                         Case {"tall", vcstandin::ToyHeader::kVideoTall, 2}}) {
        SCOPED_TRACE(c.name);
        // The old loop is destroyed before the new one is built; assignment alone would have both
        // alive on the same session for a moment. The new loop brings an empty history to each
        // case.
        loop.reset();
        loop = std::make_unique<SessionRunLoop>(*session);
        loadGame(c.videoMode);
        session->setPadState(0, kPadRight);
        shown.clear();
        runPasses(8);
        ASSERT_GE(shown.size(), 8u);
        // If neighbouring pictures were equal, the comparisons below could pass without any step
        // back.
        ASSERT_NE(shown[shown.size() - 1], shown[shown.size() - 2]);
        const std::vector<QImage> before = shown;
        const quint64 states = loop->rewindHistory.count();

        session->setPaused(true);
        loop->runPass();
        for (size_t step = 1; step <= 4; ++step) {
            const quint64 runs = module.counter("retro_run");
            session->stepBackFrame();
            loop->runPass();
            EXPECT_EQ(module.counter("retro_run") - runs, c.framesPerStep) << step;
            // One picture per step, even where the core runs two frames for it; the extra frame
            // must not be shown.
            ASSERT_EQ(shown.size(), before.size() + step);
            // With 8 pictures, numbered from 0, the four steps show numbers 6, 5, 4 and 3.
            EXPECT_EQ(shown.back(), before[before.size() - 1 - step]) << step;
            EXPECT_EQ(loop->coreHost.frameImage(), shown.back());
        }
        EXPECT_EQ(loop->rewindHistory.count(), states - 4);
        EXPECT_TRUE(notices.isEmpty());

        // A frame advance goes forward again from the stepped-back state.
        session->frameAdvance();
        loop->runPass();
        // From picture 3 of 8 the advance gives picture 4 again, because the pad is still held as
        // it was the first time.
        EXPECT_EQ(shown.back(), before[before.size() - 4]);

        // Back to the first state, then nothing is left.
        for (quint64 step = 1; step < states - 3; ++step) {
            session->stepBackFrame();
            loop->runPass();
        }
        EXPECT_EQ(loop->rewindHistory.count(), 1u);
        EXPECT_TRUE(notices.isEmpty());
        // The last state has nothing before it, so this step only gives the notice and keeps the
        // state.
        session->stepBackFrame();
        loop->runPass();
        EXPECT_EQ(notices, QStringList {translateText(QStringLiteral("Нет предыдущего кадра"))});
        notices.clear();
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        // Both cases share the session, so pause and pad are put back for the next one.
        session->setPaused(false);
        session->setPadState(0, 0);
    }
}

TEST_F(SessionRewindTest, StepBackNeedsAPausedGame)
{
    loadGame();
    runPasses(5);
    const quint64 states = loop->rewindHistory.count();
    session->stepBackFrame();
    loop->runPass();
    // The request is dropped without a notice. The count may grow, since the pass still runs a
    // normal frame.
    EXPECT_GE(loop->rewindHistory.count(), states);
    EXPECT_TRUE(notices.isEmpty());

    // Rewind off: a frame advance still keeps a state to step back to, and
    // the next normal frame forgets it.
    session->setRewindEnabled(false);
    session->setPaused(true);
    loop->runPass();
    EXPECT_EQ(loop->rewindHistory.count(), 0u);
    session->frameAdvance();
    loop->runPass();
    // The state before the advanced frame and the one after it.
    EXPECT_EQ(loop->rewindHistory.count(), 2u);
    session->stepBackFrame();
    loop->runPass();
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(loop->rewindHistory.count(), 1u);
    session->setPaused(false);
    runPasses(3);
    EXPECT_EQ(loop->rewindHistory.count(), 0u);
}

TEST_F(SessionRewindTest, RewindIsRefusedWhilePausedOrSuspended)
{
    loadGame();
    runPasses(10);
    const quint64 states = loop->rewindHistory.count();
    // Held and paused are both set before a pass runs, so the loop never sees the hold without the
    // pause.
    session->setRewindHeld(true);
    session->setPaused(true);
    runPasses(3);
    EXPECT_EQ(loop->rewindHistory.count(), states);
    EXPECT_TRUE(rewindingSignals.empty());

    session->setPaused(false);
    loop->rewindSuspended = true;
    const quint64 runs = module.counter("retro_run");
    loop->runPass();
    EXPECT_TRUE(rewindingSignals.empty());
    // The hold is ignored rather than stalling the game: the pass runs one ordinary frame forward.
    EXPECT_EQ(module.counter("retro_run") - runs, 1u);

    // Hardcore goes further than suspension and also empties the history.
    loop->hardcoreActive = true;
    runPasses(3);
    EXPECT_TRUE(rewindingSignals.empty());
    EXPECT_EQ(loop->rewindHistory.count(), 0u);
}

TEST_F(SessionRewindTest, StatesThatCannotBeHeldSwitchCapturesOffUntilReset)
{
    struct Case {
        const char* name;
        std::string control;
        int memoryMiB;
    };
    // Each case hits a different limit. 70000000 bytes exceed 64 MiB (67108864) but fit the 128
    // MiB budget; 17000000 bytes are under 64 MiB but exceed the 16 MiB budget (16777216).
    const Case cases[] = {
        {"state over 64 MiB", "state_padding=70000000", 128},
        {"budget below one state", "state_padding=17000000", 16},
    };
    const QString unavailable = translateText(QStringLiteral("История перемотки недоступна для текущей игры."));
    loadGame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notifications.clear();
        session->setRewindMemoryMiB(c.memoryMiB);
        ASSERT_EQ(module.control(c.control), 1);
        runPasses(4);
        // Exactly one message over four passes, not one per frame.
        EXPECT_EQ(notifications, QStringList {unavailable});
        EXPECT_EQ(loop->rewindHistory.count(), 0u);

        // Back to a small state, captures stay off until the history is
        // reset.
        ASSERT_EQ(module.control("state_padding=0"), 1);
        runPasses(3);
        EXPECT_EQ(loop->rewindHistory.count(), 0u);
        // Switching rewind off and on is the reset. The pass in between lets the loop act on the
        // off state before it is switched on again.
        session->setRewindEnabled(false);
        loop->runPass();
        session->setRewindEnabled(true);
        runPasses(3);
        EXPECT_GE(loop->rewindHistory.count(), 2u);
        EXPECT_EQ(notifications.size(), 1);
    }
}

TEST_F(SessionRewindTest, AStateThatDoesNotComeBackResetsTheHistory)
{
    struct Case {
        const char* name;
        // Held as a function because the damage can only be done once the history has been filled,
        // inside the loop below.
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"undecodable entry",
         [this] {
             RewindEntry& entry = RewindHistoryTestAccess::entries(loop->rewindHistory).back();
             // The compressed part unpacks without error, but to only 8 bytes, so the failure has
             // to be noticed after decompression.
             entry.state.data = QByteArray(1, '\x01') + qCompress(QByteArray(8, '\0'), 1);
             entry.state.delta = true;
         }},
        // The replay's state is the first one loaded.
        {"core refuses the replay state",
         [this] { ASSERT_EQ(module.control("unserialize_refuse=1@1"), 1); }},
        {"core refuses every state", [this] { ASSERT_EQ(module.control("unserialize_refuse=1@2"), 1); }},
    };
    const QString rejected = translateText(QStringLiteral("Ядро отклонило состояние перемотки. История очищена."));
    loadGame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed case leaves captures off, so each case starts with this reset and fills a new
        // history.
        session->setRewindEnabled(false);
        loop->runPass();
        session->setRewindEnabled(true);
        runPasses(6);
        errors.clear();
        c.damage();
        session->setPaused(true);
        loop->runPass();
        session->stepBackFrame();
        loop->runPass();
        EXPECT_EQ(errors, QStringList {rejected});
        // A rejected state is reported as an error and must not be taken for a history with no
        // earlier frame.
        EXPECT_TRUE(notices.isEmpty());
        EXPECT_EQ(loop->rewindHistory.count(), 0u);
        session->setPaused(false);
        runPasses(3);
        // Running on does not refill the history; captures stay off after the failure.
        EXPECT_EQ(loop->rewindHistory.count(), 0u);
    }
}

// Closing the game while rewinding leaves nothing of that rewind behind: the
// indicator goes out, the next game runs forward though the key was held,
// and its own rewind starts afresh from its own history.
TEST_F(SessionRewindTest, ClosingTheGameForgetsTheRewindInProgress)
{
    loadGame();
    captureFrames(30);
    session->setRewindSpeed(false, 1);
    session->setRewindHeld(true);
    runPasses(2);
    ASSERT_EQ(rewindingSignals, std::vector<bool> {true});
    // Cleared so that the reports checked below can only come from closing the game.
    progress.clear();
    session->closeGame();
    loop->runPass();
    EXPECT_EQ(rewindingSignals, (std::vector<bool> {true, false}));
    ASSERT_FALSE(progress.empty());
    // A report of zero out of zero follows the close, so a display of the remaining time is not
    // left at its last value.
    EXPECT_EQ(progress.back().remaining, 0);
    EXPECT_EQ(progress.back().total, 0);

    loadGame();
    progress.clear();
    shown.clear();
    // Taken as the baseline, so the check does not depend on how many states loading itself
    // leaves.
    const quint64 loaded = loop->rewindHistory.count();
    runPasses(5);
    EXPECT_EQ(rewindingSignals.size(), 2u) << "no rewind in the next game";
    EXPECT_TRUE(progress.empty());
    EXPECT_FALSE(shown.empty());
    EXPECT_GT(loop->rewindHistory.count(), loaded) << "the game runs forward";

    captureFrames(10);
    const quint64 states = loop->rewindHistory.count();
    // The hold is set again without having been released; this new request is what starts the
    // rewind, as the earlier one was dropped with the closed game.
    session->setRewindHeld(true);
    loop->runPass();
    EXPECT_EQ(rewindingSignals, (std::vector<bool> {true, false, true}));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().total, RewindPlayback::remainingMilliseconds(states, 1000.0 / 60));
    EXPECT_EQ(progress.front().remaining, progress.front().total);
    EXPECT_EQ(loop->rewindHistory.count(), states - 1) << "one step back on the first pass";
}

TEST_F(SessionRewindTest, LessMemoryWhileRewindingShrinksTheReportedTotal)
{
    loadGame();
    // The fixed seed makes each run the same. Random bytes hardly compress, so each state really
    // takes about 1 MiB and the smaller budget below must drop some.
    QRandomGenerator random(7);
    loop->rewindHistory.setBudget(qint64(128) << 20);
    for (int n = 0; n < 40; ++n) {
        QByteArray state(1 << 20, Qt::Uninitialized);
        // The length is counted in 32-bit words, hence the division by four.
        random.fillRange(reinterpret_cast<quint32*>(state.data()), state.size() / 4);
        ASSERT_TRUE(loop->rewindHistory.pushWithoutPicture(state, 1.0, MovieInput {}, nullptr, false, {}));
    }
    const quint64 before = loop->rewindHistory.count();
    // The rewind is set up by hand with a round total, so only the change of budget can alter the
    // figures.
    loop->rewinding = true;
    loop->rewindTotalMs = 1000;
    // Paused, so that no frame adds a state.
    session->setPaused(true);
    session->setRewindMemoryMiB(16);
    loop->runPass();
    ASSERT_EQ(progress.size(), 1u);
    const quint64 after = loop->rewindHistory.count();
    ASSERT_LT(after, before);
    const double perState = 1000.0 / loop->coreHost.avInfo.timing.fps;
    const qint64 remaining = RewindPlayback::remainingMilliseconds(after, perState);
    EXPECT_EQ(progress[0].remaining, remaining);
    // The total loses the time of the dropped states but never falls below what remains. At 60
    // frames a second, dropping 24 states takes 400 ms off the 1000 and leaves 600.
    EXPECT_EQ(progress[0].total,
              qMax<qint64>(1000 - RewindPlayback::milliseconds(before - after, perState), remaining));
}

} // namespace

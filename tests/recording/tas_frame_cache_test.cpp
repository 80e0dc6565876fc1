/*
 * Checks that a seek ends in the state linear play reaches, and which saved states the frame cache
 * keeps, thins out or drops. Tests create a project on a console, open the cache, fill it by
 * playing or seeking, and then look at the marks or at the list of cached frames. Edits go to the
 * console's editor directly, and the cache takes notice of them at the next seek() or settle().
 */
#include "tas_cache_console.h"

#include "support/emulation_thread.h"

#include <QRandomGenerator>

namespace {

struct FrameCacheTest : ::testing::Test {
    QTemporaryDir games;
    QTemporaryDir data;
    StandInModule module;
    QString error;
};

// Linear play from frame 0: the mark after each frame.
std::vector<FrameMark> linearPlay(TasConsole& console, quint64 frames)
{
    // The first mark is taken before any frame runs, so marks[n] is the state after n frames and
    // can be indexed directly by a seek target.
    std::vector<FrameMark> marks {console.mark()};
    for (quint64 f = 0; f < frames; ++f) {
        // EXPECT is used because ASSERT cannot appear in a function that returns a value.
        EXPECT_TRUE(console.playFrame());
        marks.push_back(console.mark());
    }
    return marks;
}

} // namespace

struct RandomSeeks : FrameCacheTest, ::testing::WithParamInterface<bool> {};

TEST_P(RandomSeeks, EndWhereLinearPlayEnds)
{
    const bool tall = GetParam();
    {
        runOnEmulationThread([&] {
            TasConsole console(data.path(), toyGame(games, tall));
            ASSERT_TRUE(console.loaded);
            console.project(3000);
            ASSERT_TRUE(console.cache->open(&error)) << error.toStdString();
            const std::vector<FrameMark> linear = linearPlay(console, 3000);
            ASSERT_TRUE(console.seekTo(0, &error));
            // Fixed seeds give the same targets in each run, so a failing frame can be reproduced.
            QRandomGenerator random(tall ? 11 : 5);
            for (int i = 0; i < 50; ++i) {
                // The upper bound is exclusive: targets run from 0 to 3000, the end position
                // included.
                const quint64 target = random.bounded(3001u);
                ASSERT_TRUE(console.seekTo(target, &error)) << error.toStdString();
                ASSERT_EQ(console.session->currentFrame, target);
                const FrameMark mark = console.mark();
                EXPECT_EQ(mark.ram, linear[target].ram) << "tall " << tall << " frame " << target;
                // At frame 0 only RAM is compared, because a seek there replaces the picture with
                // a 1 x 1 image, as a test further down checks.
                if (target > 0) {
                    EXPECT_EQ(mark.picture, linear[target].picture) << "tall " << tall << " frame " << target;
                }
                EXPECT_LE(console.cache->status().bytesUsed, 67108864u);
                EXPECT_LE(console.cache->status().entryCount, 4096u);
            }
            // A one-frame step forward has the picture of linear play too.
            ASSERT_TRUE(console.seekTo(1500, &error));
            ASSERT_TRUE(console.seekTo(1501, &error));
            EXPECT_EQ(console.mark(), linear[1501]);
        });
    }
}

INSTANTIATE_TEST_SUITE_P(NormalAndTallVideo, RandomSeeks, ::testing::Bool());

TEST_F(FrameCacheTest, EditsDropTheStatesAfterTheirFrame)
{
    runOnEmulationThread([&] {
        TasConsole console(data.path(), toyGame(games, false));
        console.project(1000);
        ASSERT_TRUE(console.cache->open(&error));
        linearPlay(console, 1000);
        // With a point every 60 frames, the last one within 1000 frames is 16 * 60 = 960.
        EXPECT_EQ(console.cache->entryFrames().back(), 960u);
        ASSERT_TRUE(console.editor.setButtons(600, 10, 0, 0x40, true, &error));
        // seek() alone is enough to make the cache react to the edit; no frame has to be run
        // before the list is read.
        ASSERT_TRUE(console.cache->seek(700, &error));
        std::vector<quint64> frames = console.cache->entryFrames();
        // The state at 600 is the one before frame 600 is played, so an edit starting there leaves
        // it valid. Later ones were reached with the old input and must go.
        EXPECT_EQ(frames.back(), 600u);
        ASSERT_TRUE(console.seekTo(1000, &error));
        EXPECT_EQ(console.cache->entryFrames().back(), 960u);

        ASSERT_TRUE(console.editor.setButtons(100, 1, 0, 0x40, true, &error));
        // Two edits pass before the cache looks again, and the editor's last change describes just
        // the newer one. Trusting it would keep states between 100 and 900 that the first edit
        // made stale, so everything is dropped, even the point at 60.
        ASSERT_TRUE(console.editor.setButtons(900, 1, 0, 0x40, true, &error));
        ASSERT_TRUE(console.cache->settle(&error));
        EXPECT_TRUE(console.cache->entryFrames().empty());
        EXPECT_EQ(console.cache->status().furthestFrame, 0u);
    });
}

// Near the reference every point stays; the density halves each time the
// distance doubles.
TEST_F(FrameCacheTest, ThinningKeepsTheRuleSet)
{
    runOnEmulationThread([&] {
        TasConsole console(data.path(), toyGame(games, false));
        console.project(6001);
        ASSERT_TRUE(console.cache->open(&error));
        // Seeking captures every point on the way, thinned around the target.
        ASSERT_TRUE(console.seekTo(6000, &error));
        std::vector<quint64> expected;
        for (quint64 k = 1; k <= 100; ++k) {
            // d is the distance from the target in points, not frames. Walking back from point
            // 100: 92 (d = 8) stays, 91 (d = 9, odd) goes, 90 stays, 82 (d = 18, not a multiple of
            // 4) goes, 80 stays.
            const quint64 d = 100 - k;
            const bool kept = d <= 8 || (d <= 17 && k % 2 == 0) || (d <= 35 && k % 4 == 0)
                || (d <= 71 && k % 8 == 0) || (d <= 143 && k % 16 == 0);
            if (kept)
                expected.push_back(k * 60);
        }
        EXPECT_EQ(console.cache->entryFrames(), expected);
    });
}

TEST_F(FrameCacheTest, BudgetAndEntryLimits)
{
    runOnEmulationThread([&] {
        TasConsole console(data.path(), toyGame(games, false));
        // An interval of 1 makes every frame a possible point, which puts far more pressure on the
        // limits than the usual 60.
        console.project(2000, 67108864, 1);
        ASSERT_TRUE(console.cache->open(&error));
        ASSERT_TRUE(console.seekTo(2000, &error));
        EXPECT_LE(console.cache->status().entryCount, 4096u);
        const std::vector<quint64> frames = console.cache->entryFrames();
        EXPECT_EQ(frames.back(), 2000u);
        const quint64 half = console.cache->status().bytesUsed / 2;
        // Lowering the budget frees states at once, without waiting for the next seek.
        console.cache->setBudget(qint64(half));
        EXPECT_LE(console.cache->status().bytesUsed, half);
        console.cache->setBudget(0);
        EXPECT_EQ(console.cache->status().entryCount, 0u);
        // With no room for any state a seek still arrives, by running the frames instead.
        ASSERT_TRUE(console.seekTo(100, &error));
        EXPECT_EQ(console.cache->status().entryCount, 0u);
    });
}

TEST_F(FrameCacheTest, ASeekToFrameZeroShowsBlackAtOnce)
{
    runOnEmulationThread([&] {
        TasConsole console(data.path(), toyGame(games, false));
        console.project(300);
        ASSERT_TRUE(console.cache->open(&error));
        linearPlay(console, 200);
        ASSERT_TRUE(console.cache->seek(0, &error));
        // The seek is finished when seek() returns; advanceSeek() is not needed.
        EXPECT_EQ(console.cache->status().seeking, 0);
        EXPECT_EQ(console.host->frameImage().size(), QSize(1, 1));
        // 300 is the end position of this project, so 301 is the first invalid target.
        EXPECT_FALSE(console.cache->seek(301, &error));
        EXPECT_EQ(error, QStringLiteral("Некорректный диапазон кадров TAS."));
    });
}

TEST_F(FrameCacheTest, OpeningAndAChangedStartAreRefused)
{
    runOnEmulationThread([&] {
        TasConsole console(data.path(), toyGame(games, false));
        console.project(300);
        console.host->debugger().setFrameSuspended(true);
        EXPECT_FALSE(console.cache->open(&error));
        EXPECT_EQ(error, QStringLiteral("Завершите текущий кадр отладчика перед открытием TAS."));
        console.host->debugger().setFrameSuspended(false);
        ASSERT_TRUE(console.cache->open(&error));
        EXPECT_FALSE(console.cache->open(&error));
        EXPECT_EQ(error, QStringLiteral("Сначала откройте игру и закончите текущую запись."));

        // 130 frames pass the points at 60 and 120, so the cache has something to drop before its
        // count is checked for 0.
        linearPlay(console, 130);
        MovieTape other = tas_test::tapeOf({{tas_test::pad(1), 300}});
        ASSERT_TRUE(console.editor.importTape(other, &error));
        EXPECT_FALSE(console.cache->seek(10, &error));
        EXPECT_EQ(error, QStringLiteral("Начало записи TAS изменилось. Откройте её заново."));
        EXPECT_EQ(console.cache->status().entryCount, 0u);
        // Closing must still work after the start has changed, and it hands the session back idle.
        ASSERT_TRUE(console.cache->close(&error, false));
        EXPECT_EQ(console.session->mode, MovieSession::Idle);
    });
}

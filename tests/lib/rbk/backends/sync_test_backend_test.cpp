/*
 * Runs a one-player toy game under the sync test session, which replays frames and prints whether
 * the checksums agree, and counts those printed lines. One test expects a deterministic game to
 * match throughout; the other keeps a counter outside the saved state and expects each frame to be
 * reported and logged.
 */
#include "tests/lib/rbk/backends/toy_game.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace rbk::test {
namespace {

// Lines of the form "Checksum %08d for frame %d matches."
int matchLines(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        int checksum = 0;
        int frame = 0;
        char tail[16] {};
        // A mismatch line has no number after "Checksum", so it already fails at the first %d.
        if (std::sscanf(line.c_str(), "Checksum %d for frame %d %15s", &checksum, &frame, tail) == 3
            && std::string(tail) == "matches.")
            ++count;
    }
    return count;
}

// Lines of the form "Checksum for frame %d does not match saved (%d != %d)"
int mismatchLines(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        int frame = 0;
        int replayed = 0;
        int saved = 0;
        // sscanf returns 3 once the last number is read, whether or not the bracket follows, so
        // the closing character is checked separately.
        if (std::sscanf(line.c_str(), "Checksum for frame %d does not match saved (%d != %d)", &frame, &replayed, &saved)
                == 3
            && replayed != saved && line.back() == ')')
            ++count;
    }
    return count;
}

std::string runSyncTest(ToyGame& game, int frames)
{
    const SessionCallbacks callbacks = ToyGame::callbacks();
    // ToyGame assumes two players unless told otherwise, and emulate() sizes its input by this
    // count.
    game.playerCount = 1;
    ToyGame::current = &game;
    EXPECT_EQ(rbkStartSyncTest(&game.session, &callbacks, "toy", 1, 2, 1), Ok);
    SessionPlayer player;
    player.playerNumber = 1;
    PlayerHandle handle = -1;
    EXPECT_EQ(rbkAddPlayer(game.session, &player, &handle), Ok);
    EXPECT_EQ(handle, 0);
    // Captured from here on, so the text holds what the frames and not the setup printed.
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < frames; ++frame) {
        const uint16_t input = uint16_t(frame * 37);
        EXPECT_TRUE(game.step(handle, &input)) << frame;
    }
    const std::string output = testing::internal::GetCapturedStdout();
    rbkCloseSession(game.session);
    return output;
}

TEST(SyncTestBackend, ADeterministicGameMatchesOnEveryFrame)
{
    ToyGame game;
    const std::string output = runSyncTest(game, 600);
    EXPECT_EQ(matchLines(output), 600) << output.substr(0, 400);
    EXPECT_NE(output.find(" for frame 1 matches.\n"), std::string::npos);
    EXPECT_NE(output.find(" for frame 600 matches.\n"), std::string::npos);
    EXPECT_EQ(output.find("does not match"), std::string::npos);
    // One replay for each of the 600 frames.
    EXPECT_EQ(game.advances, 600);
    EXPECT_TRUE(game.logNames.empty());
    EXPECT_EQ(game.count(EventRunning), 1);
}

TEST(SyncTestBackend, StateOutsideTheSaveIsReportedWithBothLogs)
{
    ToyGame game;
    // Loading a state does not rewind the counter: frame 1 mixes in 1 when first run and 2 when
    // replayed, so its checksums differ.
    game.leaky = true;
    const std::string output = runSyncTest(game, 3);
    EXPECT_EQ(mismatchLines(output), 3) << output;
    const std::vector<std::string> expected { "synclogs/state-0001-original.log", "synclogs/state-0001-replay.log",
        "synclogs/state-0002-original.log", "synclogs/state-0002-replay.log", "synclogs/state-0003-original.log",
        "synclogs/state-0003-replay.log" };
    EXPECT_EQ(game.logNames, expected);
}

} // namespace
} // namespace rbk::test

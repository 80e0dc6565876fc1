/*
 * Drives the library's public entry points the way a host program would and checks the result
 * codes, the handles given out and what a refused or closed session leaves behind. The callback
 * table is obtained without naming a game, so each session start is preceded by setting
 * ToyGame::current to the game under test. Tests run without a network through silent transport
 * hooks, except where a refusal itself depends on the hooks or on a real socket. Sessions that did
 * start are closed by the test body, not by a fixture.
 */
#include "tests/lib/rbk/backends/toy_game.h"
#include "tests/lib/rbk/report_capture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rbk::test {
namespace {

// Returning the full size tells the caller that the whole datagram went out, so sending does not
// look like a failure.
int sendNowhere(void*, uint32_t, uint16_t, const char*, int size) { return size; }
int receiveNothing(void*, uint32_t*, uint16_t*, char*, int) { return 0; }

// Installs hooks that send nowhere for the sessions started while alive.
struct SilentHooks {
    SilentHooks()
    {
        const TransportHooks hooks { nullptr, &sendNowhere, &receiveNothing };
        rbkSetTransportHooks(&hooks);
    }
    // Hooks are global, so they must be cleared here: the test that holds a real port needs later
    // sessions to open real sockets again.
    ~SilentHooks() { rbkSetTransportHooks(nullptr); }
};

// A two-byte peer session for one player, the local one, on silent hooks.
class EntryPointsOneLocalPlayer : public ::testing::Test {
protected:
    // Needs no peer: the only player is local, so a single rbkIdle() or step is enough to get the
    // game running. The tests close game.session themselves, as there is no TearDown.
    void SetUp() override
    {
        game.playerCount = 1;
        ToyGame::current = &game;
        ASSERT_EQ(rbkStartPeerSession(&game.session, &callbacks, "game", 1, 2, 0, nullptr, 0), Ok);
        SessionPlayer local;
        local.playerNumber = 1;
        ASSERT_EQ(rbkAddPlayer(game.session, &local, &handle), Ok);
    }

    const SessionCallbacks callbacks = ToyGame::callbacks();
    ToyGame game;
    SilentHooks hooks;
    PlayerHandle handle = 0;
};

TEST(EntryPoints, PeerSessionArgumentLimits)
{
    struct Case {
        int players;
        int inputSize;
        int verificationSize;
        int result;
    };
    // One byte more than the largest accepted size, so the case that passes 257 still points at
    // that many real bytes.
    const uint8_t verification[257] {};
    const SessionCallbacks callbacks = ToyGame::callbacks();
    SilentHooks hooks;
    // Two separate limits show here. 32 x 8 is refused for its total of 256 bytes although 32
    // players and 8 bytes pass on their own, while 2 x 40 is only 80 bytes in total and is refused
    // for the size per player. 32 x 7 = 224 still fits.
    for (const Case& c : { Case { 32, 7, 0, Ok }, Case { 1, 39, 256, Ok }, Case { 32, 8, 0, InvalidRequest },
             Case { 33, 1, 0, InvalidRequest }, Case { 0, 1, 0, InvalidRequest }, Case { 2, 0, 0, InvalidRequest },
             Case { 2, 40, 0, InvalidRequest }, Case { 2, 2, 257, InvalidRequest },
             Case { 2, 2, -1, InvalidRequest } }) {
        ToyGame game;
        ToyGame::current = &game;
        RbkSession* session = nullptr;
        EXPECT_EQ(rbkStartPeerSession(&session, &callbacks, "game", c.players, c.inputSize, 0, verification,
                      c.verificationSize),
            c.result)
            << c.players << " x " << c.inputSize << ", verification " << c.verificationSize;
        EXPECT_EQ(session != nullptr, c.result == Ok);
        // For the refused cases this passes null, which returns InvalidSession and does nothing
        // else the test depends on.
        rbkCloseSession(session);
    }
}

TEST(EntryPoints, RefusedStartsCreateNothing)
{
    const SessionCallbacks callbacks = ToyGame::callbacks();
    ToyGame game;
    ToyGame::current = &game;
    // A marker that is compared but never dereferenced. A start that wrote even null to its output
    // before failing would change it.
    RbkSession* untouched = reinterpret_cast<RbkSession*>(0x1);
    EXPECT_EQ(rbkStartSpectating(&untouched, &callbacks, "game", 2, 2, 0, nullptr, 7000, nullptr, 0), InvalidRequest);
    EXPECT_EQ(untouched, reinterpret_cast<RbkSession*>(0x1));

    // A send hook without a receive hook is refused only after the back-end has its state slots,
    // which is why ten frees are expected below. The report list stays empty because a caller's
    // mistake is answered with a code, not with an assertion.
    TransportHooks half { nullptr, &sendNowhere, nullptr };
    rbkSetTransportHooks(&half);
    ReportCapture reports;
    EXPECT_EQ(rbkStartPeerSession(&untouched, &callbacks, "game", 2, 2, 0, nullptr, 0), InvalidRequest);
    rbkSetTransportHooks(nullptr);
    EXPECT_EQ(untouched, reinterpret_cast<RbkSession*>(0x1));
    EXPECT_EQ(game.frees, 10) << "the half-built back-end returned its state slots";
    EXPECT_TRUE(reports.reports().empty());

    EXPECT_EQ(rbkCloseSession(nullptr), InvalidSession);
    EXPECT_EQ(rbkIdle(nullptr, 0), InvalidSession);
    EXPECT_EQ(rbkSendUserMessage(nullptr, "x", 1, false), InvalidSession);
}

TEST(EntryPoints, APortHeldWithoutAddressReuseFailsTheTransport)
{
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    // The zeroed address and port let the system pick a free port on all interfaces, and
    // getsockname() then tells which one. A fixed number could clash with another process.
    sockaddr_in local {};
    local.sin_family = AF_INET;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&local), &length), 0);

    const SessionCallbacks callbacks = ToyGame::callbacks();
    ToyGame game;
    ToyGame::current = &game;
    RbkSession* session = nullptr;
    // No hooks are installed here, so the session binds a real UDP socket. The port goes in as a
    // host-order number, hence ntohs().
    EXPECT_EQ(rbkStartPeerSession(&session, &callbacks, "game", 2, 2, ntohs(local.sin_port), nullptr, 0),
        TransportFailure);
    EXPECT_EQ(session, nullptr);
    ::close(holder);
}

TEST_F(EntryPointsOneLocalPlayer, ClosingFreesTenSlotsWithNullForUnusedOnes)
{
    EXPECT_EQ(handle, 1);
    const uint16_t input = 3;
    // Three steps take the game from frame 0 to frame 3. The starting state is saved as well,
    // which makes four filled slots out of ten and leaves six to be freed as null.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(game.step(handle, &input));
    EXPECT_EQ(game.count(EventRunning), 1);
    EXPECT_EQ(game.frees, 0);
    EXPECT_EQ(rbkCloseSession(game.session), Ok);
    EXPECT_EQ(game.frees, 10);
    EXPECT_EQ(game.nullFrees, 10 - 4) << "frames 0 to 3 were saved";
}

TEST_F(EntryPointsOneLocalPlayer, ABrokenLocalInvariantReturnsMinusOneAndReportsOnce)
{
    // Gets the game running first, so that the zero size below is what fails and not a session
    // that is still starting.
    ASSERT_EQ(rbkIdle(game.session, 0), Ok);

    ReportCapture reports;
    const uint16_t input = 0;
    EXPECT_EQ(rbkAddLocalInput(game.session, handle, &input, 0), GeneralFailure);
    ASSERT_EQ(reports.reports().size(), 1u);
    // rfind() with position 0 can match only at the start of the string, so this is a prefix test.
    // The rest of the report holds the source file and line.
    EXPECT_EQ(reports.reports()[0].rfind("Assertion: inputSize @ ", 0), 0u) << reports.reports()[0];
    EXPECT_NE(reports.reports()[0].find("game_input.cpp:"), std::string::npos);
    rbkCloseSession(game.session);
}

TEST_F(EntryPointsOneLocalPlayer, TheFrameDelayStaysWithinFourFrames)
{
    struct Case {
        int frames;
        int result;
    };
    ReportCapture reports;
    const uint16_t input = 1;
    // The refused values come first and must leave the session playable. The accepted ones then
    // shrink the delay from 4 to 0 and grow it from 0 to 2, and a step has to succeed after both
    // kinds of change.
    for (const Case& c : { Case { -1, InvalidRequest }, Case { 5, InvalidRequest }, Case { 200, InvalidRequest },
             Case { 4, Ok }, Case { 0, Ok }, Case { 2, Ok } }) {
        EXPECT_EQ(rbkSetFrameDelay(game.session, handle, c.frames), c.result) << c.frames;
        EXPECT_TRUE(game.step(handle, &input)) << "after a delay of " << c.frames;
    }
    EXPECT_TRUE(reports.reports().empty());
    rbkCloseSession(game.session);
}

TEST(EntryPoints, ConfirmedFrameQueries)
{
    const SessionCallbacks callbacks = ToyGame::callbacks();
    ToyGame game;
    ToyGame::current = &game;
    SilentHooks hooks;
    RbkSession* syncTest = nullptr;
    ASSERT_EQ(rbkStartSyncTest(&syncTest, &callbacks, "game", 1, 2, 1), Ok);
    int frame = 99;
    EXPECT_EQ(rbkGetConfirmedFrame(syncTest, &frame), Unsupported);
    // The null output is caught before the session kind is looked at, otherwise this would be
    // Unsupported like the call above.
    EXPECT_EQ(rbkGetConfirmedFrame(syncTest, nullptr), InvalidRequest);
    EXPECT_EQ(rbkGetConfirmedFrame(nullptr, &frame), InvalidSession);
    rbkCloseSession(syncTest);

    RbkSession* peer = nullptr;
    ASSERT_EQ(rbkStartPeerSession(&peer, &callbacks, "game", 2, 2, 0, nullptr, 0), Ok);
    EXPECT_EQ(rbkGetConfirmedFrame(peer, &frame), Ok);
    // Minus one means that no frame is confirmed yet; the 99 left from above shows that the call
    // really wrote the value.
    EXPECT_EQ(frame, -1);
    rbkCloseSession(peer);
}

TEST(EntryPoints, ThirtyTwoPlayersAndThirtyTwoSpectatorsSetUpEveryLink)
{
    const SessionCallbacks callbacks = ToyGame::callbacks();
    ToyGame game;
    ToyGame::current = &game;
    SilentHooks hooks;
    ReportCapture reports;
    // Seven bytes is the largest input size accepted with 32 players.
    ASSERT_EQ(rbkStartPeerSession(&game.session, &callbacks, "game", 32, 7, 0, nullptr, 0), Ok);
    for (int number = 1; number <= 32; ++number) {
        SessionPlayer player;
        // One local player leaves 31 remote ones, and with the 32 spectators that makes 63 links
        // for the session to set up.
        player.kind = number == 1 ? LocalPlayer : RemotePlayer;
        player.playerNumber = number;
        std::snprintf(player.address, sizeof player.address, "10.0.0.%d", number);
        player.port = 7000;
        PlayerHandle handle = 0;
        ASSERT_EQ(rbkAddPlayer(game.session, &player, &handle), Ok) << number;
        EXPECT_EQ(handle, number);
    }
    for (int index = 0; index < 32; ++index) {
        SessionPlayer spectator;
        spectator.kind = SpectatorPlayer;
        std::snprintf(spectator.address, sizeof spectator.address, "10.1.0.%d", index + 1);
        spectator.port = 7000;
        // Starts at a value that is no valid handle, so a call that returned Ok without writing it
        // would be noticed.
        PlayerHandle handle = -5;
        ASSERT_EQ(rbkAddPlayer(game.session, &spectator, &handle), Ok) << index;
        EXPECT_EQ(handle, kSpectatorHandleBase + index) << "a spectator's handle follows the order of adding";
    }
    SessionPlayer extra;
    extra.kind = SpectatorPlayer;
    EXPECT_EQ(rbkAddPlayer(game.session, &extra, nullptr), TooManySpectators);
    EXPECT_EQ(rbkIdle(game.session, 0), Ok);
    EXPECT_TRUE(reports.reports().empty());
    rbkCloseSession(game.session);
}

TEST_F(EntryPointsOneLocalPlayer, SpectatorsJoinOnlyBeforeTheGameRuns)
{
    ASSERT_EQ(rbkIdle(game.session, 0), Ok);
    ASSERT_EQ(game.count(EventRunning), 1);
    SessionPlayer spectator;
    spectator.kind = SpectatorPlayer;
    EXPECT_EQ(rbkAddPlayer(game.session, &spectator, nullptr), InvalidRequest);
    // The literal holds two bytes, so a size of 513 has to be refused before the data is read.
    EXPECT_EQ(rbkSendUserMessage(game.session, "x", 513, false), InvalidRequest);
    rbkCloseSession(game.session);
}

} // namespace
} // namespace rbk::test

/*
 * Puts a real session against a remote player written by the test and checks that extreme or
 * contradictory traffic drops the link or a message without raising a report. HostileMatch ties
 * the session to a LinkEnd through two in-memory queues and finishes the handshake in its
 * constructor. The protocol tests then call start(), queue forged datagrams in toSession and pump
 * with rbkIdle(). The time-sync tests keep the real link talking through exchange() under a pinned
 * clock.
 */
#include "tests/lib/rbk/backends/toy_game.h"
#include "tests/lib/rbk/network/link_pair.h"
#include "tests/lib/rbk/report_capture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace rbk::test {
namespace {

constexpr uint32_t kPeerAddress = 0x0a000002;

// A two-player session whose remote player is the test: a link of its own
// that passes a real handshake, then writes what it likes.
struct HostileMatch {
    ToyGame game;
    std::deque<Datagram> toSession;
    std::deque<Datagram> fromSession;
    LinkEnd peer { "10.0.0.1" };
    SessionCallbacks callbacks = ToyGame::callbacks();

    static int send(void* user, uint32_t, uint16_t, const char* data, int size)
    {
        static_cast<HostileMatch*>(user)->fromSession.emplace_back(data, data + size);
        return size;
    }
    static int receive(void* user, uint32_t* address, uint16_t* port, char* buffer, int capacity)
    {
        auto& inbox = static_cast<HostileMatch*>(user)->toSession;
        if (inbox.empty())
            return 0;
        const Datagram datagram = inbox.front();
        inbox.pop_front();
        *address = kPeerAddress;
        *port = 7000;
        // A datagram longer than the buffer is cut to capacity, and its tail is lost because the
        // whole entry is already popped.
        const int size = std::min(capacity, int(datagram.size()));
        std::copy(datagram.begin(), datagram.begin() + size, buffer);
        return size;
    }

    HostileMatch()
    {
        ToyGame::current = &game;
        // The hooks carry this object's address, so a HostileMatch must stay where it was built.
        // They are installed only around the session's start, yet exchange() relies on them later,
        // so the session must pick them up there.
        const TransportHooks hooks { this, &send, &receive };
        rbkSetTransportHooks(&hooks);
        EXPECT_EQ(rbkStartPeerSession(&game.session, &callbacks, "toy", 2, 1, 0, nullptr, 0), Ok);
        rbkSetTransportHooks(nullptr);
        game.inputSize = 1;
        SessionPlayer local;
        local.playerNumber = 1;
        SessionPlayer remote;
        remote.kind = RemotePlayer;
        remote.playerNumber = 2;
        std::snprintf(remote.address, sizeof remote.address, "10.0.0.2");
        remote.port = 7000;
        PlayerHandle handle = 0;
        EXPECT_EQ(rbkAddPlayer(game.session, &local, &handle), Ok);
        EXPECT_EQ(rbkAddPlayer(game.session, &remote, &handle), Ok);

        peer.link.synchronize();
        for (int i = 0; i < 50 && game.count(EventRunning) == 0; ++i)
            exchange();
        EXPECT_EQ(game.count(EventRunning), 1);
        EXPECT_TRUE(peer.link.isRunning());
        peer.events();
    }
    ~HostileMatch()
    {
        ToyGame::current = &game;
        rbkCloseSession(game.session);
    }

    // Delivers the peer's datagrams, pumps the session, then hands the session's output to the
    // peer. What the peer answers stays in its outbox until the next call, so a full request and
    // reply can take two calls.
    void exchange()
    {
        while (!peer.outbox.empty()) {
            toSession.push_back(peer.outbox.front());
            lastPeerDatagram = peer.outbox.front();
            peer.outbox.pop_front();
        }
        ToyGame::current = &game;
        EXPECT_EQ(rbkIdle(game.session, 0), Ok);
        while (!fromSession.empty()) {
            peer.link.onMessage(fromSession.front().data(), int(fromSession.front().size()));
            fromSession.pop_front();
        }
    }

    // Steps before returning: if the last real datagram had sequence 12, the first forged one gets
    // 13. Call start() after the last exchange(), or the numbers no longer follow the real link's.
    uint16_t nextSequence() { return ++sequence; }
    void start() { sequence = sequenceOf(lastPeerDatagram); }

    Datagram lastPeerDatagram;
    uint16_t sequence = 0;
};

// Sends frames 0-49, 50-99 and 100-149 while the session plays none, so the peer runs further
// ahead with each pump. rbkIdle() must return Ok even on the pump that drops the link.
TEST(HostilePeer, RunningFarPastTheConfirmedFrameEndsItsLink)
{
    ReportCapture reports;
    HostileMatch match;
    match.start();
    const uint16_t magic = magicOf(match.lastPeerDatagram);
    for (int start = 0; start < 150; start += 50) {
        InputDatagram input;
        input.magic = magic;
        input.sequence = match.nextSequence();
        input.startFrame = start;
        input.changedBits.assign(50, {});
        // Status entries count from zero, so index 1 is player 2. The frame is the block's last:
        // start 50 gives 99.
        input.status[1] = ConnectStatus::make(false, start + 49);
        match.toSession.push_back(input.bytes());
        ToyGame::current = &match.game;
        EXPECT_EQ(rbkIdle(match.game.session, 0), Ok) << start;
    }
    const auto dropped = std::find_if(match.game.events.begin(), match.game.events.end(),
        [](const SessionEvent& e) { return e.code == EventDisconnectedFromPeer; });
    ASSERT_NE(dropped, match.game.events.end());
    EXPECT_EQ(dropped->data[0], 2);
    EXPECT_TRUE(reports.reports().empty());

    // The local player plays on alone.
    const uint8_t input = 1;
    EXPECT_TRUE(match.game.step(1, &input));
    EXPECT_EQ(match.game.lastDisconnectMask, 0) << "its frames up to the drop are still played";
}

TEST(HostilePeer, SixtyFourUserMessagesInOnePumpOverflowNothing)
{
    ReportCapture reports;
    HostileMatch match;
    match.start();
    const uint16_t magic = magicOf(match.lastPeerDatagram);
    for (int i = 0; i < 64; ++i) {
        const uint16_t sequence = match.nextSequence();
        // Magic and sequence go low byte first: sequence 0x0102 becomes 02 01. The last byte
        // numbers the message.
        match.toSession.push_back(
            { uint8_t(magic), uint8_t(magic >> 8), uint8_t(sequence), uint8_t(sequence >> 8), 8, 1, 0, 0, uint8_t(i) });
    }
    ToyGame::current = &match.game;
    EXPECT_EQ(rbkIdle(match.game.session, 0), Ok);
    EXPECT_EQ(match.game.userMessages, 63) << "the one without room is dropped";
    EXPECT_TRUE(match.toSession.empty()) << "64 datagrams are read in one pump";
    EXPECT_TRUE(reports.reports().empty());
}

// Plays frames 0 to 3 on predicted remote input, then delivers the real frames and the end of the
// link in one pump. The replay must start at frame 0, not at frame 3, the first one without input
// from the peer.
TEST(HostilePeer, ADisconnectInThePumpThatFindsAWrongPredictionReplaysFromTheWrongFrame)
{
    struct Case {
        const char* name;
        bool disconnectRequested; // with the frames, as an honest peer leaving
        bool statusGoesBack;      // in a second datagram, as a hostile peer
    };
    const Case cases[] = {
        { "an honest disconnect with new frames", true, false },
        { "a fault after the frames", false, true },
    };
    for (const Case& item : cases) {
        ReportCapture reports;
        HostileMatch match;
        const uint8_t none = 0;
        for (int frame = 0; frame < 4; ++frame)
            ASSERT_TRUE(match.game.step(1, &none)) << item.name;
        // Index 1 is the state once frame 0 has been played, here with the predicted remote input.
        const uint64_t predicted = match.game.hashAfterFrame[1];
        match.start();
        InputDatagram frames;
        frames.magic = magicOf(match.lastPeerDatagram);
        frames.sequence = match.nextSequence();
        frames.changedBits = { { 0 }, {}, {} }; // frame 0 differs from the prediction
        frames.status[1] = ConnectStatus::make(false, 2);
        frames.disconnect = item.disconnectRequested;
        match.toSession.push_back(frames.bytes());
        if (item.statusGoesBack) {
            // Claims last frame 1 after the first datagram claimed 2. It needs its own sequence
            // number to follow that datagram, and carries no frames.
            InputDatagram back = frames;
            back.sequence = match.nextSequence();
            back.changedBits.clear();
            back.status[1] = ConnectStatus::make(false, 1);
            match.toSession.push_back(back.bytes());
        }
        ToyGame::current = &match.game;
        EXPECT_EQ(rbkIdle(match.game.session, 0), Ok) << item.name;
        EXPECT_TRUE(reports.reports().empty()) << item.name << ": " << (reports.reports().empty() ? "" : reports.reports()[0]);
        EXPECT_EQ(match.game.count(EventDisconnectedFromPeer), 1) << item.name;
        EXPECT_NE(match.game.hashAfterFrame[1], predicted) << item.name << ": frame 0 is replayed";
        // This plays frame 4, past the peer's last frame 2, so player 2 now counts as
        // disconnected: bit 1, value 2.
        EXPECT_TRUE(match.game.step(1, &none)) << item.name;
        EXPECT_EQ(match.game.lastDisconnectMask, 2) << item.name;
    }
}

// The peer's input arrives before each local frame, so waiting for it does not hold the game back;
// what grows is the session's unacknowledged output. When that is full the link ends, and the game
// must still play all 120 frames.
TEST(HostilePeer, APlayerThatNeverAcknowledgesLosesItsLinkWhenItsOutputIsFull)
{
    ReportCapture reports;
    HostileMatch match;
    match.start();
    const uint16_t magic = magicOf(match.lastPeerDatagram);
    const uint8_t none = 0;
    int played = 0;
    for (int frame = 0; frame < 120; ++frame) {
        InputDatagram input; // every frame in time, none acknowledged
        input.magic = magic;
        input.sequence = match.nextSequence();
        input.startFrame = frame;
        input.changedBits = { {} };
        input.status[1] = ConnectStatus::make(false, frame);
        match.toSession.push_back(input.bytes());
        ToyGame::current = &match.game;
        ASSERT_EQ(rbkIdle(match.game.session, 0), Ok) << frame;
        const int added = rbkAddLocalInput(match.game.session, 1, &none, 1);
        // PredictionThreshold is tolerated here so that a stall shows in the played count, which
        // still has to reach 120.
        ASSERT_TRUE(added == Ok || added == PredictionThreshold) << "frame " << frame << ": " << added;
        if (added == Ok) {
            ASSERT_EQ(match.game.emulate(), Ok) << frame;
            ++played;
        }
    }
    EXPECT_EQ(played, 120) << "its inputs came in time until its link ended";
    const auto dropped = std::find_if(match.game.events.begin(), match.game.events.end(),
        [](const SessionEvent& e) { return e.code == EventDisconnectedFromPeer; });
    ASSERT_NE(dropped, match.game.events.end());
    EXPECT_EQ(dropped->data[0], 2);
    EXPECT_EQ(match.game.count(EventDisconnectedFromPeer), 1);
    EXPECT_EQ(match.game.lastDisconnectMask, 2);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(reports.reports().empty()) << reports.reports().front();
}

// The peer's own word going back ends its link; one about this side is a
// word about another player, which the link ignores from then on.
TEST(HostilePeer, ThePeersOwnConnectStatusGoingBackEndsItsLinkUnlessItWasCutOffEarlier)
{
    // Two successive datagrams carry `first` and then `later` in status entry `about`: 1 is the
    // peer itself, 0 this side. Going back can mean a lower frame, 5 to 4, or only the flag: cut
    // off at 5, then connected at 6, ends the link although the frame rises.
    struct Case {
        const char* name;
        uint32_t later;
        int disconnects;
        uint32_t first = ConnectStatus::make(false, 5);
        int about = 1;
    };
    const Case cases[] = {
        { "connected, lower", ConnectStatus::make(false, 4), 1 },
        { "connected, same", ConnectStatus::make(false, 5), 0 },
        { "cut off, then connected again", ConnectStatus::make(false, 6), 1, ConnectStatus::make(true, 5) },
        { "this side, connected, lower", ConnectStatus::make(false, 4), 0, ConnectStatus::make(false, 5), 0 },
        { "this side, cut off, lower", ConnectStatus::make(true, 4), 0, ConnectStatus::make(true, 5), 0 },
        { "this side, cut off, before any frame", ConnectStatus::make(true, -1), 0, ConnectStatus::make(false, 5), 0 },
        { "this side, cut off, then connected again", ConnectStatus::make(false, 6), 0, ConnectStatus::make(true, 5),
            0 },
    };
    for (const Case& item : cases) {
        ReportCapture reports;
        HostileMatch match;
        match.start();
        const uint16_t magic = magicOf(match.lastPeerDatagram);
        InputDatagram forward;
        forward.magic = magic;
        forward.sequence = match.nextSequence();
        forward.status[item.about] = item.first;
        match.toSession.push_back(forward.bytes());
        InputDatagram back = forward;
        back.sequence = match.nextSequence();
        back.status[item.about] = item.later;
        match.toSession.push_back(back.bytes());
        ToyGame::current = &match.game;
        EXPECT_EQ(rbkIdle(match.game.session, 0), Ok) << item.name;
        EXPECT_EQ(match.game.count(EventDisconnectedFromPeer), item.disconnects) << item.name;
        EXPECT_TRUE(reports.reports().empty()) << item.name;
    }
}

} // namespace
} // namespace rbk::test

namespace rbk::test {
namespace {

// The peer reports itself ahead by `gap` frames every frame while both play
// in step; returns the time-sync events (wait, frame raised at).
std::vector<std::pair<int, int>> timeSyncEvents(int gap, int frames)
{
    // Each pass sends the peer's input, carries it over with the exchanges and only then steps the
    // session, so the remote input is there before the frame is played.
    HostileMatch match;
    uint32_t time = vc::platform::monotonicMilliseconds32();
    vc::platform::setMonotonicMilliseconds32(time);
    int peerLastReceived = -1;
    std::vector<std::pair<int, int>> raised;
    for (int frame = 0; frame < frames; ++frame) {
        time += 1001; // a quality report from each side every frame
        vc::platform::setMonotonicMilliseconds32(time);
        GameInput input;
        const uint8_t value = uint8_t(frame / 7);
        input.init(frame, &value, 1);
        match.peer.link.sendInput(input);
        // Lies `gap` frames below the newest input received from the session: with frame 30
        // received and a gap of 20, the link is told 10.
        match.peer.link.setLocalFrameNumber(peerLastReceived - gap);
        match.peer.link.onLoop();
        match.exchange();
        match.exchange(); // the replies to quality reports arrive at once: no round-trip time
        for (const UdpProtocol::Event& event : match.peer.events()) {
            if (event.type == UdpProtocol::Event::Input)
                peerLastReceived = event.input.frame;
        }
        // Only events added during step() are examined. An index stays valid when the vector
        // grows, unlike an iterator.
        const size_t before = match.game.events.size();
        const uint8_t local = 1;
        EXPECT_TRUE(match.game.step(1, &local)) << frame;
        for (size_t i = before; i < match.game.events.size(); ++i) {
            if (match.game.events[i].code == EventTimeSync)
                raised.emplace_back(match.game.events[i].data[0], frame);
        }
    }
    // The pinned clock is process-wide; left in place, it would freeze time for later tests.
    vc::platform::setMonotonicMilliseconds32(std::nullopt);
    return raised;
}

// The expected waits fit half the gap within bounds: 4 gives 2 and no event, 6 gives 3, and 20
// gives 10 but 9 is expected.
TEST(TimeSyncEvents, APeerAheadIsWaitedForAtMostOncePer240Frames)
{
    EXPECT_TRUE(timeSyncEvents(4, 300).empty()) << "a gap of 4 frames is not worth a wait";

    const auto six = timeSyncEvents(6, 600);
    ASSERT_FALSE(six.empty());
    for (const auto& [wait, frame] : six)
        EXPECT_EQ(wait, 3) << "at frame " << frame;

    const auto twenty = timeSyncEvents(20, 600);
    // At 240 frames apart, 600 frames hold at most three waits, such as at 0, 240 and 480.
    // Comparing neighbours needs two.
    ASSERT_GE(twenty.size(), 2u);
    EXPECT_EQ(twenty.back().first, 9);
    for (size_t i = 1; i < twenty.size(); ++i)
        EXPECT_GE(twenty[i].second - twenty[i - 1].second, 240);
}

} // namespace
} // namespace rbk::test

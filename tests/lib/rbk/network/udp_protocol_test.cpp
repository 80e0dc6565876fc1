/*
 * Feeds exchanged and hand-built datagrams to a pair of UdpProtocol links, a and b, and checks the
 * events, replies and statistics that result. Tests move the clock with advance and then call
 * onLoop, which raises the timer events, while onMessage raises those of a datagram. events()
 * hands over what has gathered since the last call, so earlier events must be taken before a test
 * counts its own. Many tests start from RunningPair, where sequenceA is the sequence b took last
 * and new datagrams are numbered from there.
 */
#include "lib/rbk/network/udp_msg.h"
#include "tests/lib/rbk/network/link_pair.h"
#include "tests/lib/rbk/report_capture.h"

#include <gtest/gtest.h>

namespace rbk::test {
namespace {

using Event = UdpProtocol::Event;

GameInput frameInput(int frame, uint8_t value)
{
    GameInput input;
    input.init(frame, &value, 1);
    return input;
}

std::vector<Event::Type> typesOf(const std::vector<Event>& events)
{
    std::vector<Event::Type> types;
    for (const Event& event : events)
        types.push_back(event.type);
    return types;
}

Datagram keepAlive(uint16_t magic, uint16_t sequence)
{
    // The common start of a datagram: magic and sequence, low byte first, then the type. A
    // keep-alive ends here, so tests get other types by changing byte 4 and appending a body.
    return { uint8_t(magic), uint8_t(magic >> 8), uint8_t(sequence), uint8_t(sequence >> 8), 6 };
}

// A running pair with the handshake's events taken, b watching for silence.
struct RunningPair : LinkPair {
    RunningPair()
    {
        handshake();
        a->events();
        b->events();
        // The waits in the tests below are chosen around these two limits: 750 ms of silence for
        // the interruption, 5000 ms for the disconnect.
        b->link.setDisconnectTimeout(5000);
        b->link.setDisconnectNotifyStart(750);
        // a's running side is heard: b's timers count from here.
        feedB(keepAlive(magicA, ++sequenceA));
    }

    void feedB(const Datagram& datagram) { b->link.onMessage(datagram.data(), int(datagram.size())); }

    // Whether b's receive time stayed where the handshake left it: 760 ms on
    // it notices the silence.
    bool silenceNoticedAfter(const Datagram& datagram)
    {
        // An accepted datagram restarts the count, so onLoop sees 60 ms of silence. A dropped one
        // leaves 700 + 60 = 760 ms, past the 750 ms mark.
        advance(700);
        feedB(datagram);
        advance(60);
        b->link.onLoop();
        const std::vector<Event> events = b->events();
        // Exactly one event is asked for, so a datagram that raised an event of its own also gives
        // false.
        return events.size() == 1 && events[0].type == Event::NetworkInterrupted;
    }
};

TEST(UdpProtocol, HandshakeRaisesConnectedFourProgressStepsAndSynchronized)
{
    LinkPair pair;
    pair.handshake();
    for (LinkEnd* end : { pair.a.get(), pair.b.get() }) {
        const std::vector<Event> events = end->events();
        ASSERT_EQ(events.size(), 6u);
        EXPECT_EQ(events[0].type, Event::Connected);
        // Only steps 1 to 4 of 5 are reported as progress; Synchronized stands for the fifth.
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(events[i].type, Event::Synchronizing);
            EXPECT_EQ(events[i].count, i);
            EXPECT_EQ(events[i].total, 5);
        }
        EXPECT_EQ(events[5].type, Event::Synchronized);
        EXPECT_TRUE(end->link.isRunning());
    }
}

// a's first request is lost, and b asks every 400 ms, so a's replies keep its
// link from ever falling quiet for the 500 ms retry interval: a asks again
// once its own request is twice the interval old, and again after that.
TEST(UdpProtocol, AnsweringThePeersRequestsPutsOffThisSidesOwnRequestAtMostTwiceTheInterval)
{
    LinkPair pair;
    pair.a->link.synchronize();
    // Clearing the outbox is the loss: the request a sent at time 0 never reaches b.
    pair.a->outbox.clear();
    pair.b->link.synchronize();
    Datagram request = pair.b->outbox.front();
    pair.b->outbox.clear();

    std::vector<int> requestsAt;
    for (int step = 1; step * 400 <= 3200; ++step) {
        pair.advance(400);
        // Each copy gets a rising sequence, so none falls behind the one before it.
        request[2] = uint8_t(step);
        pair.a->link.onMessage(request.data(), int(request.size()));
        pair.a->link.onLoop();
        // The outbox also holds a's replies; the type in byte 4 tells its own requests apart.
        for (const Datagram& sent : pair.a->outbox)
            if (sent[4] == wire::SyncRequest)
                requestsAt.push_back(step * 400);
        pair.a->outbox.clear();
    }
    // At 400 and 800 ms a's request is younger than 1000 ms, and the replies keep the link busy.
    // At 1200 ms it is old enough and goes out again, which restarts its age: the next one follows
    // at 2400, and at 3200 that one is only 800 ms old.
    EXPECT_EQ(requestsAt, (std::vector<int> { 1200, 2400 }));
}

TEST(UdpProtocol, DifferentVerificationDataFailsOnBothSides)
{
    LinkPair pair;
    // Both sides use the same length, so the content alone makes the mismatch.
    pair.a->link.setVerification("abc", 3);
    pair.b->link.setVerification("abd", 3);
    pair.a->link.synchronize();
    ReportCapture reports;
    try {
        pair.deliver(*pair.a, *pair.b);
        FAIL() << "the receiving side accepted other verification data";
    } catch (const RbkException& failure) {
        EXPECT_EQ(failure.code(), VerificationFailed);
        EXPECT_STREQ(failure.what(), "Verification mismatch");
    }
    // b queues its reply before the exception leaves onMessage, and a learns of the mismatch from
    // that reply.
    ASSERT_EQ(pair.b->outbox.size(), 1u) << "the failure reply goes out first";
    try {
        pair.deliver(*pair.b, *pair.a);
        FAIL() << "the requesting side ignored the failure reply";
    } catch (const RbkException& failure) {
        EXPECT_EQ(failure.code(), VerificationFailed);
        EXPECT_STREQ(failure.what(), "Peer reported verification failure");
    }
    EXPECT_TRUE(reports.reports().empty());
}

TEST(UdpProtocol, TwoFramesMakeAByteExactInputDatagram)
{
    LinkPair pair;
    pair.handshake();
    pair.a->status[0] = ConnectStatus::make(false, 1);
    pair.a->outbox.clear();
    pair.a->link.sendInput(frameInput(0, 0x01));
    pair.a->link.sendInput(frameInput(1, 0x03));
    ASSERT_EQ(pair.a->outbox.size(), 2u);
    const Datagram& datagram = pair.a->outbox.back();

    // 148 bytes: 5 of header, 32 status words of 4, start frame and ack of 4 each, a 2-byte bit
    // count, 1 byte of input size and 4 bytes that hold the 30 bits. Bytes not set below must be
    // 0.
    Datagram expected(148, 0);
    expected[0] = datagram[0]; // own magic
    expected[1] = datagram[1];
    expected[2] = datagram[2]; // sequence
    expected[3] = datagram[3];
    expected[4] = 3;
    for (int i = 0; i < 32; ++i) {
        // A status word has the disconnect flag in bit 0 and the frame above it: connected at
        // frame 1 gives 1 << 1 = 2, and frame -1 gives 0xfffffffe.
        const uint32_t word = i == 0 ? 2u : 0xfffffffeu; // frame 1, else none
        for (int b = 0; b < 4; ++b)
            expected[5 + 4 * i + b] = uint8_t(word >> (8 * b));
    }
    // start_frame 0; ack -1 shifted past the disconnect bit; 30 bits; size 1
    for (int b = 0; b < 4; ++b)
        expected[137 + b] = uint8_t(0xfffffffeu >> (8 * b));
    expected[141] = 30;
    expected[143] = 1;
    // frame 0: 1, set, index 0, end; frame 1: 1, set, index 1, end
    expected[144] = 0x03;
    // Frame 0 takes 15 bits, 0 to 14, so the leading 1 of frame 1 is bit 15, the top bit of this
    // byte.
    expected[145] = 0x80;
    // Bit 16 is frame 1's new value and bit 17 the lowest bit of index 1. The rest of the index
    // and the end bit are 0, up to bit 29.
    expected[146] = 0x03;
    EXPECT_EQ(datagram, expected);
    // The cast keeps the difference at 1 when the sequence wraps from 65535 to 0.
    EXPECT_EQ(uint16_t(sequenceOf(datagram) - sequenceOf(pair.a->outbox.front())), 1);

    pair.b->events();
    pair.deliver(*pair.a, *pair.b);
    const std::vector<Event> events = pair.b->events();
    // Frame 0 is unacknowledged and so stands in both of a's datagrams, yet each frame must raise
    // just one event.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].input.frame, 0);
    EXPECT_EQ(events[0].input.bits[0], 0x01);
    EXPECT_EQ(events[1].input.frame, 1);
    EXPECT_EQ(events[1].input.bits[0], 0x03);
}

TEST(UdpProtocol, MalformedDatagramsAreDroppedWithoutEventOrReceiveTime)
{
    struct Case {
        const char* name;
        // Each case builds its datagram only when called, because magic and sequence belong to the
        // pair made for that case.
        Datagram (*build)(uint16_t magic, uint16_t sequence);
    };
    const Case cases[] = {
        { "sync request of 11 bytes",
            [](uint16_t magic, uint16_t sequence) {
                // One byte less than the 12-byte request that the late-duplicate test below uses.
                Datagram d(11, 0);
                d[0] = uint8_t(magic), d[1] = uint8_t(magic >> 8), d[2] = uint8_t(sequence), d[4] = 1;
                return d;
            } },
        { "sync request of 269 bytes",
            [](uint16_t magic, uint16_t sequence) {
                Datagram d(269, 0);
                d[0] = uint8_t(magic), d[1] = uint8_t(magic >> 8), d[2] = uint8_t(sequence), d[4] = 1;
                return d;
            } },
        { "input of 65 frames",
            [](uint16_t magic, uint16_t sequence) {
                InputDatagram input;
                input.magic = magic, input.sequence = sequence;
                // Frames without changes are a lone 0 bit each, so the frame count is what is
                // wrong here; 64 frames in one datagram are still taken.
                input.changedBits.assign(65, {});
                return input.bytes();
            } },
        { "index of size x 8",
            [](uint16_t magic, uint16_t sequence) {
                InputDatagram input;
                input.magic = magic, input.sequence = sequence;
                // A one-byte input has bits 0 to 7, so 8 is the first index outside it.
                input.changedBits = { { 8 } };
                return input.bytes();
            } },
        { "missing final 0 bit",
            [](uint16_t magic, uint16_t sequence) {
                InputDatagram input;
                input.magic = magic, input.sequence = sequence;
                input.changedBits = { { 1 }, { 2 } };
                input.dropFinalZero = true;
                return input.bytes();
            } },
        { "32769 bits",
            [](uint16_t magic, uint16_t sequence) {
                InputDatagram input;
                input.magic = magic, input.sequence = sequence;
                input.changedBits = { {} };
                input.bitCountOverride = 32769;
                Datagram d = input.bytes();
                // The body grows to 4097 bytes, enough for 32769 bits, so the datagram isn't too
                // short for its count and the bit limit itself is tested.
                d.resize(144 + 4097, 0);
                return d;
            } },
        { "sequence 32769 ahead",
            [](uint16_t magic, uint16_t sequence) { return keepAlive(magic, uint16_t(sequence + 32768)); } },
        { "other magic", [](uint16_t magic, uint16_t sequence) { return keepAlive(uint16_t(magic + 1), sequence); } },
        { "type 9",
            [](uint16_t magic, uint16_t sequence) {
                Datagram d = keepAlive(magic, sequence);
                d[4] = 9;
                return d;
            } },
    };
    for (const Case& c : cases) {
        // A fresh pair for each case keeps one datagram's effect on window or timers out of the
        // next.
        RunningPair pair;
        ReportCapture reports;
        EXPECT_TRUE(pair.silenceNoticedAfter(c.build(pair.magicA, uint16_t(pair.sequenceA + 1)))) << c.name;
        EXPECT_TRUE(reports.reports().empty()) << c.name;
    }
}

TEST(UdpProtocol, SequenceSteps)
{
    struct Case {
        int step;
        bool accepted;
    };
    // Distances are taken modulo 65536: 0 to 32768 pass, while -1 reads as 65535 ahead and counts
    // as behind.
    for (const Case& c : { Case { 0, true }, Case { 1, true }, Case { 32768, true }, Case { 32769, false },
             Case { -1, false } }) {
        RunningPair pair;
        EXPECT_EQ(!pair.silenceNoticedAfter(keepAlive(pair.magicA, uint16_t(pair.sequenceA + c.step))), c.accepted)
            << c.step;
    }
}

TEST(UdpProtocol, ALateDuplicateOfASyncMessageMovesNothingBack)
{
    struct Case {
        const char* name;
        uint8_t type;
        int size;
    };
    for (const Case& c : { Case { "request", 1, 12 }, Case { "reply", 2, 10 } }) {
        RunningPair pair;
        Datagram late(size_t(c.size), 0);
        // If a message this old moved the window back to itself, the keep-alive below, one behind
        // b's real position, would look nine ahead and be accepted.
        const uint16_t old = uint16_t(pair.sequenceA - 10);
        late[0] = uint8_t(pair.magicA);
        late[1] = uint8_t(pair.magicA >> 8);
        late[2] = uint8_t(old);
        late[3] = uint8_t(old >> 8);
        late[4] = c.type;
        pair.feedB(late);
        // Behind the last one: dropped, as long as the window stayed.
        EXPECT_TRUE(pair.silenceNoticedAfter(keepAlive(pair.magicA, uint16_t(pair.sequenceA - 1)))) << c.name;
    }
}

TEST(UdpProtocol, SilenceRaisesOneInterruptionAndTheNextMessageOneResumption)
{
    RunningPair pair;
    // 751 ms is just past the 750 ms mark. The second onLoop, at 851 ms, finds the silence already
    // announced and must add nothing.
    pair.advance(751);
    pair.b->link.onLoop();
    pair.advance(100);
    pair.b->link.onLoop();
    std::vector<Event> events = pair.b->events();
    ASSERT_EQ(typesOf(events), std::vector<Event::Type> { Event::NetworkInterrupted });
    // The event carries the time left from the notice to the disconnect, 4250 ms.
    EXPECT_EQ(events[0].disconnectTimeout, 5000 - 750);

    // The first message ends the silence; the second finds none to end and raises nothing.
    pair.feedB(keepAlive(pair.magicA, uint16_t(pair.sequenceA + 1)));
    pair.feedB(keepAlive(pair.magicA, uint16_t(pair.sequenceA + 2)));
    EXPECT_EQ(typesOf(pair.b->events()), std::vector<Event::Type> { Event::NetworkResumed });

    pair.advance(5001);
    pair.b->link.onLoop();
    events = pair.b->events();
    ASSERT_FALSE(events.empty());
    // This silence passes the 750 ms mark as well, so only the last event is fixed.
    EXPECT_EQ(events.back().type, Event::Disconnected);
}

// Until a's first message as a running side comes in, b takes a as still in
// its handshake and times nothing out; the timeout counts from that message.
TEST(UdpProtocol, TheDisconnectTimeoutCountsFromThePeersFirstRunningMessage)
{
    // RunningPair would not do here, because its constructor already feeds b a running message.
    LinkPair pair;
    pair.handshake();
    pair.b->events();
    pair.b->link.setDisconnectTimeout(1000);
    pair.advance(3000);
    pair.b->link.onLoop();
    EXPECT_TRUE(pair.b->events().empty()) << "a peer still in its handshake timed out";

    const Datagram running = keepAlive(pair.magicA, uint16_t(pair.sequenceA + 1));
    pair.b->link.onMessage(running.data(), int(running.size()));
    // Exactly 1000 ms is still within the timeout; the one millisecond added below passes it.
    pair.advance(1000);
    pair.b->link.onLoop();
    EXPECT_TRUE(pair.b->events().empty());
    pair.advance(1);
    pair.b->link.onLoop();
    EXPECT_EQ(typesOf(pair.b->events()), std::vector<Event::Type> { Event::Disconnected });
}

TEST(UdpProtocol, PeerFaultsEndTheLinkWithoutReport)
{
    struct Case {
        const char* name;
        void (*shape)(InputDatagram& input);
    };
    // Before any input the last frame is -1, so a status of -2 goes back.
    const Case cases[] = {
        { "the peer's own connect status going back",
            [](InputDatagram& input) { input.status[0] = ConnectStatus::make(false, -2); } },
        { "first frame other than 0",
            [](InputDatagram& input) {
                // Frame 0 has not come yet, so a start at 1 leaves a gap before it.
                input.startFrame = 1;
                input.changedBits = { { 0 } };
            } },
    };
    for (const Case& c : cases) {
        RunningPair pair;
        ReportCapture reports;
        InputDatagram input;
        input.magic = pair.magicA;
        input.sequence = uint16_t(pair.sequenceA + 1);
        c.shape(input);
        pair.feedB(input.bytes());
        EXPECT_EQ(typesOf(pair.b->events()), std::vector<Event::Type> { Event::Disconnected }) << c.name;
        EXPECT_TRUE(reports.reports().empty()) << c.name;

        // The link ignores the peer from then on.
        InputDatagram next;
        next.magic = pair.magicA;
        next.sequence = uint16_t(pair.sequenceA + 2);
        // On a running link this Input from frame 0 would raise an event, so an empty list shows
        // that b has stopped listening to a.
        next.changedBits = { { 0 } };
        pair.feedB(next.bytes());
        EXPECT_TRUE(pair.b->events().empty()) << c.name;
    }
}

// b takes a's datagrams in the order of the list; the first one sent is the
// last to come, behind the window. A cut player never comes back, so an
// overtaken Input that cuts a player a's newer Input kept connected is a lie:
// a's words about other players count no more, and the link runs on.
TEST(UdpProtocol, AnOvertakenInputThatCutsAPlayerTheNewerWordsKeepIgnoresThePeersWordsAboutOthers)
{
    constexpr int kPlayer = 2;
    struct Sent {
        bool input;
        bool cut;  // kPlayer's word; else connected at the datagram's order
    };
    struct Case {
        const char* name;
        std::vector<Sent> sent; // in sending order
        bool ignored;
    };
    const Case cases[] = {
        { "cut, overtaken by an Input keeping the player", { { true, true }, { true, false } }, true },
        { "connected, overtaken by a later frame", { { true, false }, { true, false } }, false },
        { "cut, overtaken by an Input cutting it too", { { true, true }, { true, true } }, false },
        { "cut, overtaken by a keep-alive only", { { true, true }, { false, false } }, false },
    };
    for (const Case& c : cases) {
        RunningPair pair;
        ReportCapture reports;
        // One Input b has merged before any of these was sent.
        InputDatagram earlier;
        earlier.magic = pair.magicA;
        earlier.sequence = uint16_t(++pair.sequenceA);
        pair.feedB(earlier.bytes());

        std::vector<Datagram> datagrams;
        for (size_t i = 0; i < c.sent.size(); ++i) {
            const uint16_t sequence = uint16_t(++pair.sequenceA);
            if (!c.sent[i].input) {
                // A keep-alive carries no status words, so it can overtake a cut without
                // contradicting it.
                datagrams.push_back(keepAlive(pair.magicA, sequence));
                continue;
            }
            InputDatagram input;
            input.magic = pair.magicA;
            input.sequence = sequence;
            // The word's frame is its place in the sending order, 0 or 1, so in that order it
            // never goes back.
            input.status[kPlayer] = ConnectStatus::make(c.sent[i].cut, int(i));
            datagrams.push_back(input.bytes());
        }
        // Feeds the newest first. The decrement sits in the condition because an unsigned index
        // can't go below 0.
        for (size_t i = datagrams.size(); i-- > 0;)
            pair.feedB(datagrams[i]);
        for (const Event& event : pair.b->events())
            EXPECT_NE(event.type, Event::Disconnected) << c.name;
        // In the first case b holds "connected, frame 1" when "cut, frame 0" arrives, though the
        // cut was sent earlier, and no order of honest words explains that. In the second, the
        // late word only has a lower frame, which is plain reordering.
        EXPECT_EQ(pair.b->link.othersWordsIgnored(), c.ignored) << c.name;
        EXPECT_TRUE(reports.reports().empty()) << c.name;
    }
}

// A word about another player that no honest peer sends (connected again
// after a cut, a frame gone back) leaves the link running: the peer's words
// about other players are no longer taken, its word about itself still is.
TEST(UdpProtocol, AWordAboutAnotherPlayerGoingBackIgnoresThePeersWordsAboutOthers)
{
    constexpr int kOther = 2;
    struct Case {
        const char* name;
        uint32_t first;
        uint32_t later;
        bool ignored;
    };
    // While connected, a frame may stay or rise but not fall. Once cut, it may fall from 5 to 4,
    // but the cut can't be undone.
    const Case cases[] = {
        { "connected, lower", ConnectStatus::make(false, 5), ConnectStatus::make(false, 4), true },
        { "connected, same", ConnectStatus::make(false, 5), ConnectStatus::make(false, 5), false },
        { "cut off, lower", ConnectStatus::make(true, 5), ConnectStatus::make(true, 4), false },
        { "cut off, then connected again", ConnectStatus::make(true, 5), ConnectStatus::make(false, 6), true },
    };
    for (const Case& c : cases) {
        RunningPair pair;
        ReportCapture reports;
        int frame = 0;
        const auto send = [&](uint32_t other, uint32_t own) {
            InputDatagram input;
            input.magic = pair.magicA;
            input.sequence = uint16_t(++pair.sequenceA);
            // The frames run 0, 1, 2 without a gap, since a gap would end the link and hide what
            // the words do.
            input.startFrame = frame;
            input.changedBits = { { 0 } };
            ++frame;
            // a's word about itself has to keep up too, because going back in it ends the link.
            input.status[0] = own;
            input.status[kOther] = other;
            pair.feedB(input.bytes());
        };
        send(c.first, ConnectStatus::make(false, 0));
        send(c.later, ConnectStatus::make(false, 1));
        // A later word about the other player, and the peer's own.
        send(ConnectStatus::make(true, 3), ConnectStatus::make(false, 2));
        for (const Event& event : pair.b->events())
            EXPECT_NE(event.type, Event::Disconnected) << c.name;
        EXPECT_EQ(pair.b->link.othersWordsIgnored(), c.ignored) << c.name;
        // The third datagram cuts the player. If b still takes such words, the cut shows; if not,
        // the player stays as the first word left it: connected in the first case, already cut in
        // the last.
        EXPECT_EQ(ConnectStatus::disconnected(pair.b->link.peerConnectStatus(kOther)), !c.ignored
            || ConnectStatus::disconnected(c.first)) << c.name;
        // Frame 2 came in the third datagram, after the word that went back, so b still reads a's
        // word about itself.
        EXPECT_EQ(ConnectStatus::lastFrame(pair.b->link.peerConnectStatus(0)), 2) << c.name;
        EXPECT_TRUE(reports.reports().empty()) << c.name;
    }
}

TEST(UdpProtocol, AFrameGapEndsTheLink)
{
    RunningPair pair;
    ReportCapture reports;
    InputDatagram first;
    first.magic = pair.magicA;
    first.sequence = uint16_t(pair.sequenceA + 1);
    first.changedBits = { { 0 } };
    pair.feedB(first.bytes());
    EXPECT_EQ(typesOf(pair.b->events()), std::vector<Event::Type> { Event::Input });

    // The copy differs in sequence and start frame alone: frame 2 comes right after frame 0, and
    // the missing frame 1 ends the link.
    InputDatagram gap = first;
    gap.sequence = uint16_t(first.sequence + 1);
    gap.startFrame = 2;
    pair.feedB(gap.bytes());
    EXPECT_EQ(typesOf(pair.b->events()), std::vector<Event::Type> { Event::Disconnected });
    EXPECT_TRUE(reports.reports().empty());
}

TEST(UdpProtocol, FramesWithoutRoomStayUnacknowledgedAndComeAgain)
{
    RunningPair pair;
    InputDatagram input;
    input.magic = pair.magicA;
    input.sequence = uint16_t(pair.sequenceA + 1);
    // Only frame 0 names a changed bit and the others repeat it, so all 64 frames hold 0x01.
    for (int frame = 0; frame < 64; ++frame)
        input.changedBits.push_back(frame == 0 ? std::vector<int> { 0 } : std::vector<int> {});
    pair.feedB(input.bytes());
    std::vector<Event> events = pair.b->events();
    // The event queue takes 63 entries, frames 0 to 62, and frame 63 finds no room.
    ASSERT_EQ(events.size(), 63u);
    EXPECT_EQ(events.back().input.frame, 62);

    pair.b->outbox.clear();
    pair.b->link.sendInputAck();
    ASSERT_EQ(pair.b->outbox.size(), 1u);
    // The ack, which follows the 5-byte header, must stop at the last frame handed on.
    // Acknowledging 63 would tell a that a frame b never delivered had arrived.
    EXPECT_EQ(wire::ackFrameOfInputAck(wire::read32(pair.b->outbox.back().data() + 5)), 62);

    pair.feedB(input.bytes()); // the same message again (equal sequence passes)
    events = pair.b->events();
    ASSERT_EQ(events.size(), 1u);
    // Frames 0 to 62 are repeats and raise nothing. Frame 63 has no entries of its own, so its
    // 0x01 shows that it was decoded from the frame before it.
    EXPECT_EQ(events[0].input.frame, 63);
    EXPECT_EQ(events[0].input.bits[0], 0x01);
}

TEST(UdpProtocol, UserMessagesBeyondTheEventQueueAreDropped)
{
    RunningPair pair;
    ReportCapture reports;
    for (int i = 0; i < 64; ++i) {
        Datagram message = keepAlive(pair.magicA, uint16_t(pair.sequenceA + 1 + i));
        message[4] = 8;
        // The last byte numbers the message and comes out as data[0].
        message.insert(message.end(), { 1, 0, 0, uint8_t(i) });
        pair.feedB(message);
    }
    const std::vector<Event> events = pair.b->events();
    // Nothing empties b's queue during the loop, so messages 0 to 62 fill it and number 63 is lost
    // without ending the link or making a report.
    ASSERT_EQ(events.size(), 63u);
    EXPECT_EQ(events.back().data[0], 62);
    EXPECT_TRUE(reports.reports().empty());
}

TEST(UdpProtocol, QualityReplyFromTheFutureGivesTheLargestPing)
{
    RunningPair pair;
    Datagram reply = keepAlive(pair.magicA, uint16_t(pair.sequenceA + 1));
    reply[4] = 5;
    // The echoed time lies 50 ms ahead of the clock, so the round trip would be -50 ms. It must
    // come out as the largest int, not as a negative ping, and still count as a sample.
    const uint32_t future = pair.time + 50;
    for (int b = 0; b < 4; ++b)
        reply.push_back(uint8_t(future >> (8 * b)));
    pair.feedB(reply);
    EXPECT_EQ(pair.b->link.stats().ping, 2147483647);
    EXPECT_EQ(pair.b->link.stats().pingSamples, 1);
}

TEST(UdpProtocol, FirstStatisticsUpdateReportsRateZero)
{
    RunningPair pair;
    pair.a->link.onLoop();
    EXPECT_EQ(pair.a->link.stats().kbpsSent, 0);
}

} // namespace
} // namespace rbk::test

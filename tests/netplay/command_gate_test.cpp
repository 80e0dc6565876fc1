/*
 * These tests check which client commands a host lets run and how a shared counter is drained by
 * several threads. The gate takes a peer number, the command's bytes, a permission flag and a time
 * in milliseconds, and hands back the command to run or nothing. It remembers who holds each input
 * between calls, so the order of requests inside a test is part of what is tested. Peer 0 is the
 * host.
 */
#include "netplay/client_command_policy.h"
#include "netplay/command_gate.h"
#include "netplay/datagram_credit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Results are compared byte for byte with these texts, so key order and spacing count.
const QByteArray fastForwardOn = R"({"type":38,"value":1})";
const QByteArray fastForwardOff = R"({"type":38,"value":0})";
const QByteArray slotLoad = R"({"type":8,"value":1})";

} // namespace

// A command is a held input only with a whole-number type of 38, 39 or 41 and a numeric value of 0
// or 1, and a release is the value 0. The padded last case would be a valid release but for its
// length of over 65536 bytes.
TEST(CommandGate, HeldInputClassification)
{
    struct Case {
        QByteArray command;
        bool held;
        bool release;
    } cases[] = {
        {fastForwardOn, true, false},
        {fastForwardOff, true, true},
        {R"({"type":39,"value":0})", true, true},
        {R"({"type":41,"value":1})", true, false},
        {R"({"type":40,"value":1})", false, false},
        {R"({"type":38,"value":2})", false, false},
        {R"({"type":38,"value":"0"})", false, false},
        {R"({"type":38.5,"value":0})", false, false},
        {R"({"type":38})", false, false},
        {"[38,0]", false, false},
        {R"({"type":38,"value":0,"pad":")" + QByteArray(65536, 'x') + "\"}", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandGate::isHeldInputCommand(c.command), c.held) << c.command.left(40).constData();
        EXPECT_EQ(CommandGate::isHeldInputRelease(c.command), c.release) << c.command.left(40).constData();
    }
}

TEST(CommandGate, TwoHoldersPressOnceAndReleaseWithTheLast)
{
    CommandGate gate;
    EXPECT_EQ(gate.request(1, fastForwardOn, true, 0), fastForwardOn);
    EXPECT_FALSE(gate.request(2, fastForwardOn, true, 1));
    EXPECT_FALSE(gate.request(1, fastForwardOn, true, 2)); // already held
    EXPECT_FALSE(gate.request(1, fastForwardOff, true, 3));
    EXPECT_FALSE(gate.request(1, fastForwardOff, true, 4)); // not a holder any more
    EXPECT_EQ(gate.request(2, fastForwardOff, true, 5), fastForwardOff);
    EXPECT_FALSE(gate.request(2, fastForwardOff, true, 6));
}

TEST(CommandGate, ALeavingHolderReleasesOnlyWhenLast)
{
    CommandGate gate;
    gate.request(1, fastForwardOn, true, 0);
    gate.request(2, fastForwardOn, true, 0);
    // Peer 2 presses two inputs at time 0 and both holds must register, so the 25 ms spacing does
    // not swallow the second press. When it leaves, only type 41 is released, since peer 1 still
    // holds 38.
    gate.request(2, R"({"type":41,"value":1})", true, 0);
    EXPECT_EQ(gate.releaseHolds(2), (QList<QByteArray> {R"({"type":41,"value":0})"}));
    EXPECT_EQ(gate.releaseHolds(1), (QList<QByteArray> {R"({"type":38,"value":0})"}));
    EXPECT_TRUE(gate.releaseHolds(1).isEmpty());
}

TEST(CommandGate, PeersNotAllowedRunNothingButTheirReleases)
{
    CommandGate gate;
    EXPECT_EQ(gate.request(3, fastForwardOn, true, 0), fastForwardOn);
    // Commands switched off, or the peer became a spectator, after the press.
    EXPECT_FALSE(gate.request(4, fastForwardOn, false, 1));
    EXPECT_FALSE(gate.request(4, slotLoad, false, 1));
    EXPECT_FALSE(gate.request(4, fastForwardOff, false, 2)); // never held
    // Peer 3 lost its permission while holding, yet its release must pass or the input would stay
    // pressed.
    EXPECT_EQ(gate.request(3, fastForwardOff, false, 2), fastForwardOff);
    // The host itself needs no permission.
    EXPECT_EQ(gate.request(0, slotLoad, false, 3), slotLoad);
}

TEST(CommandGate, NonZeroCommandsOfAPeerAreSpacedBy25Ms)
{
    CommandGate gate;
    const QByteArray zero = R"({"type":8,"value":0})";
    EXPECT_EQ(gate.request(1, slotLoad, true, 100), slotLoad);
    EXPECT_FALSE(gate.request(1, slotLoad, true, 110));
    EXPECT_EQ(gate.request(1, zero, true, 115), zero);      // value 0 passes and restarts the interval
    // 139 is 24 ms after the pass at 115 and is refused; 140 is 25 ms after it and passes, which
    // also shows that a refusal does not restart the interval.
    EXPECT_FALSE(gate.request(1, slotLoad, true, 139));
    EXPECT_EQ(gate.request(1, slotLoad, true, 140), slotLoad);
    EXPECT_EQ(gate.request(2, slotLoad, true, 141), slotLoad); // per peer
    EXPECT_EQ(gate.request(0, slotLoad, true, 141), slotLoad);
    EXPECT_EQ(gate.request(0, slotLoad, true, 142), slotLoad); // the host is not spaced
    // The host is exempt from permission and spacing, so neither accounts for refusing these 2 MiB
    // and one byte.
    EXPECT_FALSE(gate.request(0, QByteArray(2 * 1024 * 1024 + 1, ' '), true, 200));
}

TEST(ClientCommandPolicy, OnlyReleasesWithoutTheRight)
{
    EXPECT_TRUE(ClientCommandPolicy::maySend(slotLoad, 2, true, true));
    EXPECT_FALSE(ClientCommandPolicy::maySend(slotLoad, 0, true, true));
    EXPECT_FALSE(ClientCommandPolicy::maySend(slotLoad, 2, false, true));
    EXPECT_FALSE(ClientCommandPolicy::maySend(fastForwardOn, 2, true, false));
    // A release passes even with all three conditions off.
    EXPECT_TRUE(ClientCommandPolicy::maySend(fastForwardOff, 0, false, false));
    EXPECT_EQ(ClientCommandPolicy::refusalText(), QString::fromUtf8("Это действие доступно хосту и назначенным игрокам."));
}

TEST(DatagramCredit, NeverBelowZeroUnderRacingGiveBacks)
{
    std::atomic<int> credit = 1000;
    std::atomic<int> taken = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The 4 threads make 2000 attempts on 1000 credits, so exactly half must succeed.
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                if (DatagramCredit::giveBack(credit))
                    ++taken;
            }
        });
    }
    // Joining comes before the totals are read, and before the captured locals go away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(credit.load(), 0);
    EXPECT_EQ(taken.load(), 1000);
    EXPECT_FALSE(DatagramCredit::giveBack(credit));
    EXPECT_EQ(credit.load(), 0);
}

// The running game's lost frames end to end, in real time, on the fixture of
// host_waits_fixture.h with the controller's clock at real time: a player
// made of a real rollback library peer whose outgoing datagrams the test
// stops or delays plays beside the honest player-2 guest, or one that stops
// or delays only those it sends the honest guest, or drops those it gets
// from it; then the honest guest alone on a slow, lossy link, and one whose
// frames come 0.5 % slower than the host's. The host must charge the time
// its game loses to whoever withholds the input it waits for, and never to
// an honest guest for another's doing; a player the game loses time on is
// cut by its rule, and the host keeps its shares of its frames. VC_RUNNING_WAITS=full runs the acceptance
// durations (ten minutes for the honest guests, up to four for each attack
// and two after it); without it, shorter ones.
#include "tests/netplay/running_waits_fixture.h"

namespace {

using namespace hostwaits;

// A player whose datagrams are stopped 13 s and let through 2 s, again and
// again.
TEST_F(RunningWaitsTest, APlayerStoppedThirteenSecondsInFifteenIsCharged)
{
    HonestGuest& attacker = libraryPlayer(QStringLiteral("Stopper"), 3);
    const qint64 from = attacker.outgoing.elapsed();
    attacker.outgoing.passes = [from](qint64 ms) { return (ms - from) % 15000 >= 13000; };
    expectAttackCharged(attacker, duration(240000, 45000), false);
}

// Every datagram of a player 1,500 ms late.
TEST_F(RunningWaitsTest, APlayerWhoseDatagramsComeASecondAndAHalfLateIsCharged)
{
    HonestGuest& attacker = libraryPlayer(QStringLiteral("Late"), 3);
    attacker.outgoing.delayMs = 1500;
    expectAttackCharged(attacker, duration(240000, 40000), false);
}

// Every datagram of a player 500 ms late.
TEST_F(RunningWaitsTest, APlayerWhoseDatagramsComeHalfASecondLateIsCharged)
{
    HonestGuest& attacker = libraryPlayer(QStringLiteral("Lagging"), 3);
    attacker.outgoing.delayMs = 500;
    expectAttackCharged(attacker, duration(240000, 40000), false);
}

// A player whose datagrams are stopped 16 s and let through 4 s: past the
// disconnect timeout, so its link ends; the host holds its game, names it at
// once and takes it out of the roster, and it comes back in its turn each
// time its own side learns the link ended.
TEST_F(RunningWaitsTest, APlayerPastTheDisconnectTimeoutIsNamedAndCharged)
{
    HonestGuest& attacker = libraryPlayer(QStringLiteral("Sixteen"), 3);
    const qint64 from = attacker.outgoing.elapsed();
    attacker.outgoing.passes = [from](qint64 ms) { return (ms - from) % 20000 >= 16000; };
    expectAttackCharged(attacker, duration(240000, 50000), true);
}

// A framer: player 3 stops only the datagrams it sends the honest guest
// through the host, 13 s and lets them through 2 s, again and again; those to
// the host come on time. The honest guest stalls for its input: the framer is
// charged and cut, the honest guest never.
TEST_F(RunningWaitsTest, AFramerThatStopsItsDatagramsToTheHonestGuestIsCharged)
{
    expectAttackCharged(stoppingFramer(), duration(240000, 45000), false);
}

// A framer whose datagrams to the honest guest come 1,500 ms late.
TEST_F(RunningWaitsTest, AFramerThatDelaysItsDatagramsToTheHonestGuestIsCharged)
{
    expectAttackCharged(delayingFramer(), duration(240000, 40000), false);
}

// The framer's mirror: player 3 drops the honest guest's datagrams that the
// host passed on to it, 13 s and takes them 2 s, and its words truly say it
// lacks the guest's input: it is charged and cut, the honest guest never.
TEST_F(RunningWaitsTest, APlayerThatLacksTheInputTheHostPassedItIsCharged)
{
    expectAttackCharged(mirror(), duration(240000, 45000), false);
}

// The honest guest on a link of 60 ms each way, jitter of up to 10 ms either
// way and 2 % loss in both directions: never cut, charged under 5 % of any
// two minutes, and the host keeps 95 % of its rate at rest.
TEST_F(RunningWaitsTest, AnHonestGuestOnASlowLossyLinkIsChargedNothingItDoesNotCause)
{
    for (DatagramRelay* relay : {&guest->outgoing, &guest->incoming}) {
        relay->delayMs = 60;
        relay->jitterMs = 10;
        relay->loss = 0.02;
    }
    players.clear();
    const qint64 start = clock.elapsed();
    // The guest is pumped by runFor.
    runFor(duration(600000, 130000));
    const qint64 end = clock.elapsed();
    const double share = leastRealShare(start, end);
    const double charged = mostChargedShare(guestId, start, end);
    std::printf("slow link %.0f s: host %.1f frames/s at rest, least share %.3f; most charged to the guest %.2f %% "
                "of a window, %lld ms in all (left unpumped %lld ms)\n",
                double(end - start) / 1000, restRate * 1000, share, charged * 100,
                static_cast<long long>(lostTo(guestId, start, end)), static_cast<long long>(guestStalledMs(start, end)));
    EXPECT_LT(charged, 0.05);
    EXPECT_GE(share, 0.95);
    EXPECT_TRUE(host->access->hasParticipant(guestId));
    EXPECT_FALSE(timedOutNamed(guestId));
    EXPECT_TRUE(guestPlays());
}

// The honest guest playing 0.5 % slower than the host's console: charged no
// more than the frames the host loses to it, which are few.
TEST_F(RunningWaitsTest, AGuestHalfAPercentSlowerIsChargedNoMoreThanTheHostLoses)
{
    ASSERT_GT(host->consoleFps, 0);
    guest->paceFps = host->consoleFps * 0.995;
    runFor(5000);
    const qint64 start = clock.elapsed();
    const int startFrames = host->frames.load();
    runFor(duration(600000, 130000));
    const qint64 end = clock.elapsed();
    const int played = host->frames.load() - startFrames;
    // Against the console's own rate, with frames counted at the two
    // instants: the rest rate, counted over two seconds, can be a frame in
    // 120 off, more than the 0.5 % under test, and the 5 ms samples lag
    // under load.
    const double behind = double(end - start) - double(played) * 1000 / host->consoleFps;
    const qint64 charged = lostTo(guestId, start, end);
    const double share = leastRealShare(start, end);
    std::printf("0.5 %% slower guest %.0f s: host %.1f frames/s at rest (console %.2f), least share %.3f; fell behind "
                "the console %.0f ms, charged %lld ms\n",
                double(end - start) / 1000, restRate * 1000, host->consoleFps, share, behind,
                static_cast<long long>(charged));
    EXPECT_LE(double(charged), std::max(behind, 0.0) + 3 * 1000 / host->consoleFps) << "no more than the host lost";
    EXPECT_LT(mostChargedShare(guestId, start, end), 0.05);
    EXPECT_GE(share, 0.95);
    EXPECT_TRUE(guestPlays());
}

} // namespace

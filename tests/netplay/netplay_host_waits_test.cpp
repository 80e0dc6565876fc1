// The host's waits end to end on the fixture of host_waits_fixture.h: the
// attacks that hold the game in hand-off and readiness, each bounded.
#include "tests/netplay/host_waits_fixture.h"

namespace {

using namespace hostwaits;

// A spectator that matches, never confirms its snapshot, and every 15 s
// reports a mismatch and at once the match again.
TEST_F(HostWaitsTest, ASpectatorFlippingItsContentIsCut)
{
    RawClient& flipper = attacker(QStringLiteral("Flipper"));
    flipper.report(true);
    QElapsedTimer since;
    since.start();
    expectBounded(
        [&] {
            if (since.elapsed() < real(15000))
                return;
            since.restart();
            flipper.report(false);
            flipper.report(true);
        },
        int(2 * kWindow));
}

// A spectator that takes and confirms its snapshot and never answers the
// rollback handshake.
TEST_F(HostWaitsTest, ASpectatorThatNeverSynchronisesIsCut)
{
    RawClient& silent = attacker(QStringLiteral("Silent"));
    silent.confirmAfter = 0;
    silent.report(true);
    expectBounded([] {}, int(2 * kWindow));
}

// A player that confirms each snapshot after 19.9 s and asks for the next.
TEST_F(HostWaitsTest, APlayerConfirmingJustInTimeIsCut)
{
    RawClient& slow = attacker(QStringLiteral("Slow"), 3);
    slow.confirmAfter = real(19900);
    slow.afterConfirm = [&] { slow.sendOp(SessionOps::bareOp(QStringLiteral("resync"))); };
    slow.report(true);
    expectBounded([] {}, int(2 * kWindow));
}

// A player that asks for "resync" every second and reconnects after every
// third request, so that a reconnect would forget its refusals.
TEST_F(HostWaitsTest, AResyncFloodAcrossReconnectsIsCut)
{
    RawClient& flood = attacker(QStringLiteral("Flood"), 3);
    flood.confirmAfter = 0;
    flood.report(true);
    QElapsedTimer since;
    since.start();
    int asked = 0;
    expectBounded(
        [&] {
            if (flood.ended || since.elapsed() < real(1000))
                return;
            since.restart();
            flood.sendOp(SessionOps::bareOp(QStringLiteral("resync")));
            if (++asked % 3 != 0)
                return;
            flood.leave();
            if (flood.join(host->access->invite()))
                flood.report(true);
        },
        int(3 * kWindow));
}

// Three spectators taking turns: each holds the game 3 s, then the next,
// then a pause of 12 s. Those past their bounds are cut; the last one alone
// may stay within them.
TEST_F(HostWaitsTest, ThreeParticipantsTakingTurnsAreCut)
{
    std::vector<RawClient*> ring {&attacker(QStringLiteral("Ring0")), &attacker(QStringLiteral("Ring1")),
                                  &attacker(QStringLiteral("Ring2"))};
    QElapsedTimer since;
    since.start();
    int turn = -1;
    expectBounded(
        [&] {
            const int now = int(since.elapsed() / real(3000)) % 7;
            if (now == turn)
                return;
            if (turn >= 0 && turn < 3)
                ring[turn]->report(false);
            turn = now;
            if (turn < 3)
                ring[turn]->report(true);
        },
        int(3 * kWindow), 2);
}

// Players that are never sent a snapshot hold nothing: one reports another
// game, one has no datagram path, and the first, having left, rejoins and
// says nothing. The game runs on and the lobby shows them not ready.
TEST_F(HostWaitsTest, PlayersNeverSentASnapshotHoldNothing)
{
    RawClient& other = attacker(QStringLiteral("Other"), 3);
    other.report(false);
    RawClient& unreachable = attacker(QStringLiteral("Unreachable"), 4, false);
    unreachable.report(true);
    const qint64 start = clock.elapsed();
    runFor(int(kWindow) / 2);
    other.leave();
    runFor(real(NetplayController::reconnectWaitMs) / 2);
    ASSERT_TRUE(other.join(host->access->invite()));
    runFor(int(kWindow));
    const double share = leastShare(start, clock.elapsed());
    std::printf("frames: least share of two minutes %.2f\n", share);
    EXPECT_GE(share, 0.75);
    for (const RawClient* client : {&other, &unreachable}) {
        ASSERT_TRUE(host->access->hasParticipant(client->id)) << client->nickname.toStdString();
        EXPECT_NE(host->access->participant(client->id)->readiness, QStringLiteral("ready"));
    }
    EXPECT_TRUE(guestPlays());
}

// The real session on the stand-in core without its extensions: Create
// session refuses at once and says why.
TEST(HostWaitsCoreTest, CreateSessionRefusesACoreWithoutTheNetworkState)
{
    StandInModule module("vcstandin-required");
    ASSERT_TRUE(module.isOpen());
    Side host(StandInModule::pathOf("vcstandin-required"), nullptr);
    vcstandin::RomRecipe recipe;
    const QString rom = host.data.filePath(QStringLiteral("demo.md"));
    ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(rom).toStdString(), recipe));
    ASSERT_TRUE(host.openGame(rom)) << host.warnings.join(u'\n').toStdString();
    emit host.controller->lobbyWindow()->createRequested(0, QStringLiteral("127.0.0.1"), QString(), QString());
    EXPECT_FALSE(host.controller->isActive());
    EXPECT_TRUE(host.warnings.join(u'\n').contains(QStringLiteral("Загруженное ядро не поддерживает онлайн-игру.")))
        << host.warnings.join(u'\n').toStdString();
}

} // namespace

// The host's waits end to end on the fixture of host_waits_fixture.h: the
// attacks that hold the game in hand-off and readiness, each bounded by the
// host's budget, by turns or by cuts.
#include "tests/netplay/host_waits_fixture.h"

namespace {

using namespace hostwaits;

// A spectator that matches, never confirms its snapshot, and every 15 s
// reports a mismatch and at once the match again: each match waits for its
// turn, so its holds stay within the bounds.
TEST_F(HostWaitsTest, ASpectatorFlippingItsContentIsHeldToItsTurns)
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
        int(kWindow), 0);
}

// A spectator that takes and confirms its snapshot and never answers the
// rollback handshake holds the game for a stretch at most: it is cut at its
// stretch, or the library gives its link up first (after its 15 s of real
// time, which on a fast wait clock come later than the stretch).
TEST_F(HostWaitsTest, ASpectatorThatNeverSynchronisesHoldsTheGameAStretchAtMost)
{
    RawClient& silent = attacker(QStringLiteral("Silent"));
    silent.confirmAfter = 0;
    silent.report(true);
    expectBounded([] {}, int(kWindow / 2), 0);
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
// third request, so that a reconnect would forget its refusals: its
// requests and returns wait for their turns.
TEST_F(HostWaitsTest, AResyncFloodAcrossReconnectsIsHeldToItsTurns)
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
        int(kWindow), 0);
}

// Three spectators taking turns: each holds the game 3 s, then the next,
// then a pause of 12 s. Each one's match waits for the game to run as long
// as it last stood still, so the ring stays within the bounds.
TEST_F(HostWaitsTest, ThreeParticipantsTakingTurnsAreHeldToTheirTurns)
{
    std::vector<RawClient*> ring {&attacker(QStringLiteral("Ring0")), &attacker(QStringLiteral("Ring1")),
                                  &attacker(QStringLiteral("Ring2"))};
    for (RawClient* member : ring)
        member->group = QStringLiteral("Ring");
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
        int(kWindow), 0);
}

// A spectator that matches, takes its snapshot, never confirms it and
// leaves 19 s after matching, at once back under a new identity; and one
// that waits for its cut each time and is back under a new identity 20 ms
// later. Each identity waits for its turn.
TEST_F(HostWaitsTest, FreshIdentitiesAreHeldToTheirTurns)
{
    for (const bool waitsForTheCut : {false, true}) {
        SCOPED_TRACE(waitsForTheCut);
        RawClient& fresh = attacker(waitsForTheCut ? QStringLiteral("FreshCut") : QStringLiteral("Fresh"));
        fresh.report(true);
        QElapsedTimer since;
        since.start();
        int keys = 0;
        expectBounded(
            [&] {
                if (waitsForTheCut ? !fresh.ended : since.elapsed() < real(19000))
                    return;
                fresh.leave();
                fresh.identity = (waitsForTheCut ? 3000 : 2000) + ++keys;
                if (fresh.join(host->access->invite()))
                    fresh.report(true);
                since.restart();
            },
            int(kWindow), 0);
        fresh.leave();
    }
}

// An honest spectator from another address sits in the roster while a
// spectator leaves 19 s after matching and is back at once under a new
// identity, for 150 s: each epoch waits on the honest one only for its own
// snapshot and handshake, so it answers for at most 5 % of any two minutes
// and is never cut.
TEST_F(HostWaitsTest, AnHonestSpectatorAnswersOnlyForItsOwnPartOfFreshIdentities)
{
    HonestGuest& honest = joinWatcher();
    ASSERT_FALSE(HasFailure());
    RawClient& fresh = attacker(QStringLiteral("Fresh"));
    fresh.report(true);
    QElapsedTimer since;
    since.start();
    int keys = 0;
    const qint64 start = clock.elapsed();
    expectBounded(
        [&] {
            if (since.elapsed() < real(19000))
                return;
            fresh.leave();
            fresh.identity = 2000 + ++keys;
            if (fresh.join(host->access->invite()))
                fresh.report(true);
            since.restart();
        },
        real(150000), 0);
    fresh.leave();
    const double share = largestShare(heldBy(honest.identities, start), start);
    std::printf("  the honest spectator, through %d fresh identities: largest share %.3f, most held in the window %.1f s\n", keys,
                share, double(watcherMostHeld) / 1000.0);
    EXPECT_LE(share, 0.05);
    EXPECT_LE(watcherMostHeld, 120000 / 20);
    EXPECT_TRUE(host->access->hasParticipant(honest.id)) << "never cut";
    EXPECT_FALSE(cutWithReason(honest));
    const int before = honest.frames;
    runFor(1000);
    EXPECT_GT(honest.frames, before + 10) << "and watches on";
}

// Eight spectators with keys of their own, one every 10 s, each confirming
// its snapshot 19.9 s after it has it whole: served one at a time, each cut
// at its stretch.
TEST_F(HostWaitsTest, AFloodOfEightIdentitiesIsServedInTurn)
{
    QElapsedTimer since;
    since.start();
    expectBounded(
        [&] {
            if (attackers.size() >= 8 || (!attackers.empty() && since.elapsed() < real(10000)))
                return;
            since.restart();
            RawClient& spectator = attacker(QStringLiteral("Flood%1").arg(attackers.size()));
            spectator.group = QStringLiteral("Flood");
            spectator.confirmAfter = real(19900);
            spectator.report(true);
        },
        int(6 * kWindow), 8);
}

// One identity that joins, matches, confirms at once, leaves after 1 s and
// joins again: no cut and no line on stderr for each round.
TEST_F(HostWaitsTest, AReconnectStormIsNotCutEveryRound)
{
    RawClient& storm = attacker(QStringLiteral("Storm"));
    storm.confirmAfter = 0;
    storm.report(true);
    QElapsedTimer since;
    since.start();
    int rounds = 0;
    testing::internal::CaptureStderr();
    expectBounded(
        [&] {
            if (since.elapsed() < real(1000) || (storm.confirmed == 0 && !storm.ended))
                return;
            storm.leave();
            storm.confirmed = 0;
            ++rounds;
            if (storm.join(host->access->invite()))
                storm.report(true);
            since.restart();
        },
        int(kWindow), 0);
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    const qsizetype lines = err.count(QStringLiteral("Storm"));
    std::printf("  %d rounds, %lld lines on stderr\n", rounds, qlonglong(lines));
    EXPECT_GE(rounds, 10);
    EXPECT_LE(lines, 4) << err.toStdString();
}

// The trace: a spectator matches and never confirms; the honest
// guest asks for a hand-off of its own 1 s later. Its request waits for its
// turn, it is never cut and it plays on.
TEST_F(HostWaitsTest, AnHonestParticipantAskingWhileASpectatorHoldsIsNeverCut)
{
    RawClient& holder = attacker(QStringLiteral("Holder"));
    holder.report(true);
    runFor(real(1000));
    // On a loaded machine the hand-off to the holder and the guest's request
    // may take longer to come in than the trace's second.
    runUntil([&] { return host->access->standingNow(); }, real(5000));
    ASSERT_TRUE(host->access->standingNow()) << "the holder's hand-off holds the game";
    guest->sendOp(SessionOps::bareOp(QStringLiteral("resync")));
    runFor(real(1000));
    runUntil([&] { return host->access->waitsForTurn(guestId); }, real(5000));
    EXPECT_TRUE(host->access->waitsForTurn(guestId));
    expectBounded([] {}, int(2 * kWindow));
}

// Fifteen identities from one address join and sit, holding nothing: eight
// of them get in and the others are told their address has its share of
// the room; a spectator from another address gets in and becomes ready.
TEST_F(HostWaitsTest, OneAddressCannotFillTheRoom)
{
    int admitted = 0;
    QStringList refusals;
    for (int k = 0; k < 15; ++k) {
        attackers.push_back(std::make_unique<RawClient>(200 + k, QStringLiteral("Idle%1").arg(k)));
        RawClient& idle = *attackers.back();
        if (idle.join(host->access->invite()))
            ++admitted;
        else
            refusals.append(idle.endDetail);
    }
    EXPECT_EQ(admitted, 8);
    const QString share = QStringLiteral("Комната заполнена для вашего адреса: с одного адреса можно занять не больше "
                                         "половины мест.");
    EXPECT_EQ(refusals.join(u'\n').toStdString(), QStringList(7, share).join(u'\n').toStdString());
    const HonestGuest& newcomer = joinWatcher(QStringLiteral("127.0.0.30"));
    EXPECT_TRUE(host->access->isReady(newcomer.id));
    EXPECT_TRUE(guestPlays());
    for (const std::unique_ptr<RawClient>& idle : attackers) {
        if (!idle->ended) {
            EXPECT_TRUE(host->access->hasParticipant(idle->id)) << idle->nickname.toStdString() << " sits on";
        }
    }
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

// A leave chain: 13 spectators of one attacker from two addresses enter the
// roster in their turns and watch the game, taking every snapshot at once.
// Then one leaves; the next holds the snapshot its leaving makes due for
// 12 s without confirming it and leaves 0.3 s later, and so on. Each new state that a leave
// makes due waits for the game's budget, the running game going on without
// the one that left meanwhile: at least half the frames in any two minutes,
// a fifth in any 30 s, and after each stand-still the game runs as long.
TEST_F(HostWaitsTest, ALeaveChainKeepsTheGameRunning)
{
    QFile file(rom);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::vector<HonestGuest*> chain;
    for (int k = 0; k < 13; ++k) {
        const QString source = k < 7 ? QStringLiteral("127.0.0.11") : QStringLiteral("127.0.0.12");
        auto member = std::make_unique<HonestGuest>(data.path(), std::vector<uint8_t>(bytes.begin(), bytes.end()),
                                                    200 + k, QStringLiteral("Chain%1").arg(k), source);
        member->group = QStringLiteral("Chain");
        member->watches = true;
        ASSERT_TRUE(member->join(host->access->invite())) << k;
        chain.push_back(member.get());
        pumped.push_back(member.get());
        attackers.push_back(std::move(member));
        ASSERT_TRUE(nettest::waitFor(
            [&] { return host->access->hasParticipant(chain.back()->id) && !chain.back()->signature.isEmpty(); }));
        chain.back()->report(true);
    }
    const auto everyoneWatches = [&] {
        return std::all_of(chain.begin(), chain.end(),
                           [&](HonestGuest* member) { return host->access->isReady(member->id) && member->frames > 30; });
    };
    runUntil(everyoneWatches, 120000);
    ASSERT_TRUE(everyoneWatches()) << host->access->statusText().toStdString();
    runFor(int(kWindow));

    std::size_t holder = 1;
    qint64 heldSince = -1;
    const auto leave = [&](HonestGuest* member) {
        member->leave();
        pumped.erase(std::remove(pumped.begin(), pumped.end(), member), pumped.end());
    };
    chain[holder]->confirmAfter = -1;
    leave(chain.front());
    const qint64 start = clock.elapsed();
    expectBounded(
        [&] {
            if (holder >= chain.size())
                return;
            if (!host->access->snapshotInFlightTo(chain[holder]->id)) {
                heldSince = -1;
                return;
            }
            if (heldSince < 0)
                heldSince = clock.elapsed();
            if (clock.elapsed() - heldSince >= real(12300)) {
                leave(chain[holder++]);
                heldSince = -1;
                if (holder < chain.size())
                    chain[holder]->confirmAfter = -1;
            }
        },
        int(kWindow) * 3, 0, [&] {
            if (holder < chain.size())
                leave(chain[holder]);
        });
    const double quarterMinute = leastShare(start, clock.elapsed(), real(30000));
    std::printf("  %zu of 13 left; least share of any 30 s %.2f\n", holder, quarterMinute);
    EXPECT_GE(quarterMinute, 0.2);
    EXPECT_GE(holder, std::size_t(6)) << "the chain goes on";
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

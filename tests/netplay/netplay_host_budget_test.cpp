// The host's game budget through the controller: turns, what a hand-off
// charges, the running game's lost time, ended links, and the refusal of a
// cut identity; the session is the recording link, the clock the fake one.
#include "tests/netplay/netplay_controller_fixture.h"

#include "net/source_address.h"
#include "netplay/session_ops.h"

#include <functional>
#include <limits>

namespace {

using vimo::net::MessageKind;

const QJsonObject kActive {{QStringLiteral("active"), true}};

// A hosting controller with a game loaded whose manifest the peers match;
// its tick runs only when the test steps time.
class HostBudgetFixture : public ControllerFixture {
protected:
    void SetUp() override
    {
        host();
        access->stopTicks();
        link->gameLoaded = true;
        access->setHostManifest("manifest");
    }

    void report(quint64 id, bool match)
    {
        access->sessionOpFrom(id, SessionOps::contentMatchOp(match ? access->hostSignature() : QStringLiteral("x"), match));
    }

    // The session as the host's would be: a posted roster or a request makes
    // a snapshot of the roster, which goes out at once.
    void sessionStep()
    {
        const int requests = link->count(QStringLiteral("requestNetworkSnapshot"));
        if (link->rosters.size() == rostersSeen && requests == requestsSeen)
            return;
        rostersSeen = link->rosters.size();
        requestsSeen = requests;
        access->snapshotReady(snapshotOf(++epoch, QJsonDocument::fromJson(link->rosters.last()).array()));
    }

    // Time passes in ticks of 100 ms: the session takes its snapshots and
    // reports once a second; `each` runs before every tick.
    void runFor(qint64 ms, const std::function<void()>& each = {})
    {
        for (qint64 t = 0; t < ms; t += 100) {
            sessionStep();
            if (each)
                each();
            if ((now += 100) % 1000 == 0)
                access->qualityReport(kActive);
            clock.advance(100);
            access->tick();
        }
    }

    // The peers that take every snapshot at once.
    void confirmAtOnce(const QList<quint64>& ids)
    {
        for (const quint64 id : ids) {
            if (access->snapshotInFlightTo(id))
                access->confirmSnapshot(id);
        }
    }

    QString readiness(quint64 id) { return access->participant(id) ? access->participant(id)->readiness : QString(); }

    // The readiness the lobby window shows for the participant.
    QString shownReadiness(quint64 id) const
    {
        for (const QJsonValue& entry : lobbyState().value(QStringLiteral("participants")).toArray()) {
            if (entry.toObject().value(QStringLiteral("id")).toString() == QString::number(id))
                return entry.toObject().value(QStringLiteral("readiness")).toString();
        }
        return {};
    }

    bool rosterHas(quint64 id) const
    {
        for (const QJsonValue& entry : QJsonDocument::fromJson(link->rosters.last()).array()) {
            if (entry.toObject().value(QStringLiteral("id")).toString() == QString::number(id))
                return true;
        }
        return false;
    }

    // In the running epoch: in the last roster sent and not dropped since.
    bool inEpoch(quint64 id) const
    {
        const QString dropped = QStringLiteral("dropNetworkParticipant(%1)").arg(id);
        for (qsizetype k = link->calls.size() - 1; k >= 0; --k) {
            if (link->calls[k] == dropped)
                return false;
            if (link->calls[k].startsWith(QStringLiteral("applyNetworkRoster(")))
                break;
        }
        return rosterHas(id);
    }

    quint64 epoch = 1;
    qsizetype rostersSeen = 0;
    int requestsSeen = 0;
    qint64 now = 0;
};

// The trace: a spectator takes its first snapshot at 0 s and never
// confirms it; an honest player reports its content at 1 s. The player waits
// for its turn outside the roster while the spectator holds the game, the
// spectator is cut at 20 s, and the player enters once the game has run as
// long: it is never cut and plays.
TEST_F(HostBudgetFixture, AnHonestParticipantMatchingWhileASpectatorHoldsIsNeverCut)
{
    access->addPeer(5, 0, false, true);
    report(5, true);
    runFor(1000);
    ASSERT_TRUE(access->snapshotInFlightTo(5));
    access->addPeer(6, 2, false, true);
    report(6, true);
    runFor(1000);
    EXPECT_EQ(shownReadiness(6), QStringLiteral("waiting-turn"));
    EXPECT_FALSE(rosterHas(6)) << "outside the roster until its first snapshot starts";

    qint64 enteredAt = -1;
    bool sentEarly = false;
    runFor(118000, [&] {
        if (enteredAt < 0 && rosterHas(6))
            enteredAt = now;
        sentEarly = sentEarly || (enteredAt < 0 && access->snapshotInFlightTo(6));
        confirmAtOnce({6});
    });
    EXPECT_FALSE(sentEarly) << "no snapshot of another's hand-off while it waits";
    EXPECT_FALSE(access->hasParticipant(5));
    ASSERT_TRUE(access->hasParticipant(6)) << access->statusText().toStdString();
    EXPECT_EQ(readiness(6), QStringLiteral("ready"));
    EXPECT_GE(enteredAt, 40000) << "the game ran as long as the spectator held it";
    EXPECT_LT(access->heldInWindow(6), 2000);
}

// A ready spectator whose content report flips and flips back inside its
// request window changes nothing when the window ends: no roster, no
// snapshot, and it stays ready.
TEST_F(HostBudgetFixture, ASpectatorFlippingBackWithinItsWindowKeepsItsReadiness)
{
    access->addPeer(5, 0, false, true);
    report(5, true);
    runFor(1000, [&] { confirmAtOnce({5}); });
    ASSERT_EQ(readiness(5), QStringLiteral("ready"));
    const qsizetype rosters = link->rosters.size();
    const int requests = link->count(QStringLiteral("requestNetworkSnapshot"));
    report(5, false);
    report(5, true);
    runFor(6000, [&] { confirmAtOnce({5}); });
    EXPECT_EQ(readiness(5), QStringLiteral("ready"));
    EXPECT_EQ(link->rosters.size(), rosters);
    EXPECT_EQ(link->count(QStringLiteral("requestNetworkSnapshot")), requests);
}

// A player whose rollback link ended leaves the roster at once, even while
// the game stands still on another; its "resync" then waits for its turn.
TEST_F(HostBudgetFixture, APlayerWhoseLinkEndedLeavesTheRosterAtOnceAndComesBackInTurn)
{
    for (const quint64 id : {5, 6}) {
        access->addPeer(id, id == 5 ? 2 : 3, false, true);
        report(id, true);
        runFor(3000, [&] { confirmAtOnce({5, 6}); });
    }
    ASSERT_TRUE(rosterHas(5) && rosterHas(6));
    access->addPeer(7, 0, false, true);
    report(7, true);
    runFor(3000, [&] { confirmAtOnce({5, 6}); });
    ASSERT_TRUE(access->standingNow()) << "the spectator holds the game";

    access->qualityReport(QJsonObject {{QStringLiteral("active"), true}, {QStringLiteral("timedOut"), QJsonArray {QStringLiteral("5")}}});
    EXPECT_FALSE(rosterHas(5)) << "out at once";
    EXPECT_EQ(shownReadiness(5), QStringLiteral("disconnected"));
    access->sessionOpFrom(5, SessionOps::bareOp(QStringLiteral("resync")));
    EXPECT_EQ(shownReadiness(5), QStringLiteral("waiting-turn"));
    runFor(3000, [&] { confirmAtOnce({5, 6}); });
    EXPECT_FALSE(rosterHas(5)) << "not while another holds the game";
    runFor(60000, [&] { confirmAtOnce({5, 6}); });
    EXPECT_TRUE(rosterHas(5));
    EXPECT_EQ(readiness(5), QStringLiteral("ready"));
}

// The running game's lost time is charged in amounts to the player it waits
// on, which is shown holding the game and cut by the rule it breaks, with
// the rule's text exactly, in the lobby and on stderr; time lost on a peer
// that is gone counts against the game.
TEST_F(HostBudgetFixture, TheRunningGamesLostTimeIsChargedAndCutByItsRule)
{
    const struct {
        const char* name;
        // Every `period` ms, `ms` lost on each of the ids.
        qint64 period;
        qint64 ms;
        QList<quint64> ids;
        qint64 cutAfter;
        QString said;
    } cases[] = {
        {"a second lost every second", 1000, 1000, {5}, 21000,
         QStringLiteral("Участник peer5 задерживал игру 20 с подряд и отключён.")},
        {"1.5 s lost every 3.5 s", 3500, 1500, {5}, 73500,
         QStringLiteral("Участник peer5 задерживал игру дольше 25 % из 120 с и отключён.")},
        {"a second lost on it and one on a peer gone every 3 s", 3000, 1000, {5, 7}, 75000,
         QStringLiteral("Участники вместе задерживали игру дольше 40 % из 120 с; дольше всех — peer5, он отключён.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const quint64 id : {5, 6}) {
            access->addPeer(id, id == 5 ? 2 : 3, false, true);
            report(id, true);
            runFor(3000, [&] { confirmAtOnce({5, 6}); });
        }
        ASSERT_EQ(readiness(5), QStringLiteral("ready"));
        testing::internal::CaptureStderr();
        qint64 elapsed = 0;
        bool shownHolding = false;
        while (access->hasParticipant(5) && elapsed < 200000) {
            runFor(c.period, [&] { confirmAtOnce({6}); });
            elapsed += c.period;
            QJsonArray lost;
            for (const quint64 id : c.ids)
                lost.append(QJsonObject {{QStringLiteral("id"), QString::number(id)}, {QStringLiteral("ms"), c.ms}});
            access->qualityReport(QJsonObject {{QStringLiteral("active"), true}, {QStringLiteral("lost"), lost}});
            shownHolding = shownHolding || shownReadiness(5) == QStringLiteral("holding");
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(elapsed, c.cutAfter);
        EXPECT_TRUE(shownHolding);
        EXPECT_EQ(access->statusText(), c.said);
        EXPECT_EQ(lobbyState().value(QStringLiteral("status")).toString(), c.said);
        EXPECT_EQ(QString::fromStdString(err).count(c.said + QLatin1Char('\n')), 1) << err;
        runFor(2000, [&] { confirmAtOnce({6}); });
        EXPECT_TRUE(access->hasParticipant(6));
        EXPECT_EQ(readiness(6), QStringLiteral("ready")) << "no longer losing";
        access->peerLeft(6, QStringLiteral("Left session"));
        runFor(300000);
    }
}

// Honest player P takes its first snapshot; in the second before that
// hand-off settles, player R1's link breaks (a 15 s reconnect wait), then
// R2's before R1's wait ends, their waits overlapping. Each reconnect is its
// own player's: P is charged nothing, the hand-off settles while they
// reconnect, nobody is cut, R1 is given up once its own wait ends and R2 at
// the latest then.
TEST_F(HostBudgetFixture, ReconnectsWithinAHandOffAreChargedToTheirPlayersAlone)
{
    const quint64 r1 = 5, r2 = 6, p = 7;
    for (const quint64 id : {r1, r2}) {
        access->addPeer(id, id == r1 ? 2 : 3, false, true);
        report(id, true);
        runFor(3000, [&] { confirmAtOnce({r1, r2}); });
    }
    runFor(60000, [&] { confirmAtOnce({r1, r2}); });
    access->addPeer(p, 4, false, true);
    report(p, true);
    for (int k = 0; k < 600 && !access->isReady(p); ++k)
        runFor(100, [&] { confirmAtOnce({r1, r2, p}); });
    ASSERT_TRUE(access->isReady(p));
    ASSERT_TRUE(access->handOffRunning()) << "P's hand-off has not settled yet";

    testing::internal::CaptureStderr();
    const qint64 r1Left = now;
    access->peerLeft(r1, QStringLiteral("Connection lost"));
    ASSERT_EQ(readiness(r1), QStringLiteral("reconnecting"));
    runFor(8000, [&] { confirmAtOnce({r2, p}); });
    EXPECT_FALSE(access->handOffRunning()) << "settled while R1 reconnects";
    access->peerLeft(r2, QStringLiteral("Connection lost"));
    bool r1GivenUpEarly = false;
    runFor(30000, [&] {
        confirmAtOnce({p});
        r1GivenUpEarly = r1GivenUpEarly || (now - r1Left < 14900 && !access->hasParticipant(r1));
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(access->statusText().contains(QStringLiteral("отключён"))) << access->statusText().toStdString();
    EXPECT_EQ(QString::fromStdString(err).count(QStringLiteral("отключён")), 0) << err;
    ASSERT_TRUE(access->hasParticipant(p));
    EXPECT_EQ(readiness(p), QStringLiteral("ready"));
    EXPECT_LT(access->heldInWindow(p), 2000);
    EXPECT_FALSE(r1GivenUpEarly);
    EXPECT_FALSE(access->hasParticipant(r1)) << "given up after its own wait";
    EXPECT_FALSE(access->hasParticipant(r2));
}

// Player R1's link breaks, then R2's 8 s later, their reconnect waits
// overlapping. Once the game has stood still a whole stretch, R2, still
// away, is given up as at the end of its own wait, with the same words in
// the host's lobby and on stderr: no stand-still passes the stretch, and
// the player that stayed plays on.
TEST_F(HostBudgetFixture, OverlappingReconnectWaitsStandTheGameStillAWholeStretchAtMost)
{
    const quint64 r1 = 5, r2 = 6, q = 7;
    for (const quint64 id : {r1, r2, q}) {
        access->addPeer(id, int(id) - 3, false, true);
        report(id, true);
        runFor(3000, [&] { confirmAtOnce({r1, r2, q}); });
    }
    runFor(120000, [&] { confirmAtOnce({r1, r2, q}); });
    ASSERT_TRUE(access->isReady(r1) && access->isReady(r2) && access->isReady(q));
    ASSERT_FALSE(access->standingNow());

    testing::internal::CaptureStderr();
    const qint64 start = now;
    qint64 standingSince = -1;
    qint64 longest = 0;
    qint64 r1GoneAt = -1;
    qint64 r2GoneAt = -1;
    const auto watch = [&] {
        if (!access->standingNow())
            standingSince = -1;
        else if (standingSince < 0)
            standingSince = now;
        if (standingSince >= 0)
            longest = std::max(longest, now - standingSince);
        if (r1GoneAt < 0 && !access->hasParticipant(r1))
            r1GoneAt = now - start;
        if (r2GoneAt < 0 && !access->hasParticipant(r2))
            r2GoneAt = now - start;
    };
    access->peerLeft(r1, QStringLiteral("Connection lost"));
    runFor(8000, [&] {
        watch();
        confirmAtOnce({r2, q});
    });
    access->peerLeft(r2, QStringLiteral("Connection lost"));
    runFor(30000, [&] {
        watch();
        confirmAtOnce({q});
    });
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    const QString givenUp = QStringLiteral(
        "Участник peer6 не вернулся, пока игра могла стоять: его место игрока отдано, вернувшись, он станет зрителем.");
    EXPECT_LE(longest, 20000 + 1000) << "a whole stretch and the tick that sees it";
    EXPECT_GE(r1GoneAt, 15000) << "R1's own wait ran out first";
    EXPECT_LE(r1GoneAt, 16000);
    EXPECT_GE(r2GoneAt, 20000);
    EXPECT_LE(r2GoneAt, 21000) << "R2 given up early: the game stood still a whole stretch";
    EXPECT_EQ(access->statusText(), givenUp);
    EXPECT_EQ(lobbyState().value(QStringLiteral("status")).toString(), givenUp);
    EXPECT_EQ(err.count(givenUp + u'\n'), 1) << err.toStdString();
    EXPECT_EQ(err.count(QStringLiteral("Участник peer5 не вернулся за 15 с:")), 1) << err.toStdString();
    EXPECT_EQ(err.count(QStringLiteral("отключён")), 0) << err.toStdString();
    ASSERT_TRUE(access->hasParticipant(q));
    EXPECT_EQ(readiness(q), QStringLiteral("ready"));
    EXPECT_FALSE(access->standingNow());
}

// A leave chain: 16 spectators in the roster; one leaves, the next holds the
// hand-off that starts for 11.9 s and leaves, and so on. A hand-off a leave
// makes due waits for the budget like any other, the running epoch going on
// without the one that left meanwhile: the game stands still at most 40 % of
// any two minutes, and the chain still runs to its end.
TEST_F(HostBudgetFixture, ALeaveChainKeepsTheGameWithinItsShare)
{
    QList<quint64> spectators;
    for (quint64 id = 10; id < 26; ++id) {
        access->addPeer(id, 0, false, true);
        report(id, true);
        spectators.append(id);
    }
    runFor(120000, [&] { confirmAtOnce(spectators); });
    for (const quint64 id : spectators)
        ASSERT_TRUE(rosterHas(id) && access->isReady(id)) << id;

    QList<quint64> staying = spectators;
    access->peerLeft(staying.takeFirst(), QStringLiteral("Left session"));
    qint64 heldSince = -1;
    qint64 mostHeld = 0;
    int leftStanding = 0;
    qint64 standingSince = -1;
    qint64 runningSince = -1;
    qint64 lastStandStill = 0;
    qint64 leastRestOver = std::numeric_limits<qint64>::max();
    runFor(900000, [&] {
        if (!staying.isEmpty() && access->snapshotInFlightTo(staying.first())) {
            if (heldSince < 0)
                heldSince = now;
            if (now - heldSince >= 11900) {
                const quint64 leaving = staying.takeFirst();
                access->peerLeft(leaving, QStringLiteral("Left session"));
                if (!inEpoch(leaving))
                    ++leftStanding;
                heldSince = -1;
            }
        }
        confirmAtOnce(staying.mid(1));
        mostHeld = std::max(mostHeld, access->gameHeldInWindow());
        const bool standing = access->standingNow();
        if (standing && standingSince < 0) {
            if (runningSince >= 0)
                leastRestOver = std::min(leastRestOver, now - runningSince - lastStandStill);
            standingSince = now;
        } else if (!standing && standingSince >= 0) {
            lastStandStill = now - standingSince;
            standingSince = -1;
            runningSince = now;
        }
    });
    EXPECT_LE(mostHeld, 48000) << "40 % of two minutes";
    EXPECT_GE(leastRestOver, -100) << "the game runs as long as it last stood still";
    EXPECT_TRUE(staying.isEmpty()) << staying.size() << " still there";
    EXPECT_EQ(leftStanding, 15) << "each leaving a hand-off it held: the epoch goes on without it";
}

// A hand-off that a leave starts and a spectator holds: once the game stood
// still a whole stretch, the holder steps out of the roster before its own
// stretch cuts it, keeps its place and comes back in its turn; the spectator
// that took its snapshot at once never leaves the roster.
TEST_F(HostBudgetFixture, AHandOffHeldAWholeStretchGoesOnWithoutItsHolder)
{
    for (const quint64 id : {10, 11, 12}) {
        access->addPeer(id, 0, false, true);
        report(id, true);
    }
    runFor(120000, [&] { confirmAtOnce({10, 11, 12}); });
    ASSERT_TRUE(inEpoch(11) && inEpoch(12));

    testing::internal::CaptureStderr();
    access->peerLeft(10, QStringLiteral("Left session"));
    bool twelveLeft = false;
    qint64 steppedOutAt = -1;
    const qint64 start = now;
    runFor(25000, [&] {
        confirmAtOnce({12});
        twelveLeft = twelveLeft || !inEpoch(12);
        if (steppedOutAt < 0 && !inEpoch(11))
            steppedOutAt = now - start;
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_GT(steppedOutAt, 20000);
    EXPECT_LE(steppedOutAt, 21100);
    EXPECT_TRUE(access->hasParticipant(11)) << "not cut";
    EXPECT_EQ(QString::fromStdString(err).count(QStringLiteral("отключён")), 0) << err;
    EXPECT_EQ(readiness(11), QStringLiteral("waiting-turn"));
    EXPECT_FALSE(access->standingNow()) << "the game runs without it";
    EXPECT_FALSE(twelveLeft);

    runFor(60000, [&] { confirmAtOnce({11, 12}); });
    EXPECT_TRUE(inEpoch(11) && access->isReady(11)) << "back in its turn";
    EXPECT_TRUE(inEpoch(12));
}

// A spectator holding the hand-off a leave started reports another game:
// the running epoch goes on without it and the game waits on its snapshot
// no more, though the new roster waits for the budget.
TEST_F(HostBudgetFixture, AHolderThatStopsMatchingHoldsTheGameNoMore)
{
    for (const quint64 id : {10, 11}) {
        access->addPeer(id, 0, false, true);
        report(id, true);
    }
    runFor(120000, [&] { confirmAtOnce({10, 11}); });
    access->peerLeft(10, QStringLiteral("Left session"));
    runFor(5000);
    ASSERT_TRUE(access->standingNow()) << "11 holds the hand-off";
    report(11, false);
    runFor(1000);
    EXPECT_FALSE(inEpoch(11));
    EXPECT_FALSE(access->standingNow());
    EXPECT_FALSE(access->chargedNow().contains(access->identityOf(11)));
    EXPECT_TRUE(access->hasParticipant(11));
}

// Turns go by the TCP source address: a newcomer behind another address is
// served after one identity of a crowd, not after all of them.
TEST_F(HostBudgetFixture, TurnsGoByTheSourceAddress)
{
    std::vector<std::unique_ptr<vimo::net::NetTransport>> clients;
    std::vector<std::unique_ptr<nettest::SignalLog>> logs;
    const auto join = [&](int identity, const char* address) -> quint64 {
        clients.push_back(std::make_unique<vimo::net::NetTransport>());
        logs.push_back(std::make_unique<nettest::SignalLog>(*clients.back()));
        vimo::net::NetJoinOptions options;
        EXPECT_TRUE(vimo::net::parseInvitationLink(access->invite(), &options.host, &options.port, &options.secret,
                                                   &options.hostKey, nullptr));
        options.identitySeed = nettest::seedOf(identity);
        options.nickname = QStringLiteral("Client%1").arg(identity);
        options.sourceAddress = QHostAddress(QString::fromLatin1(address));
        QString error;
        EXPECT_TRUE(clients.back()->connectToHost(std::move(options), &error)) << error.toStdString();
        const nettest::SignalLog& log = *logs.back();
        EXPECT_TRUE(nettest::waitFor([&] { return log.selfInfo.id != 0 && access->hasParticipant(log.selfInfo.id); }));
        const quint64 id = log.selfInfo.id;
        EXPECT_EQ(vimo::net::sourceKey(access->transport().peerAddress(id)), QString::fromLatin1(address));
        access->datagramReady(id);
        return id;
    };
    // A spectator holds the game while the others ask.
    const quint64 holder = join(60, "127.0.0.1");
    report(holder, true);
    runFor(1000);
    const QList<quint64> crowd {join(61, "127.0.0.1"), join(62, "127.0.0.1"), join(63, "127.0.0.1")};
    const quint64 newcomer = join(64, "127.0.0.2");
    for (const quint64 id : crowd + QList<quint64> {newcomer})
        report(id, true);
    QList<quint64> entered;
    runFor(300000, [&] {
        confirmAtOnce(crowd + QList<quint64> {newcomer});
        for (const quint64 id : crowd + QList<quint64> {newcomer}) {
            if (rosterHas(id) && !entered.contains(id))
                entered.append(id);
        }
    });
    EXPECT_EQ(entered, (QList<quint64> {crowd[0], newcomer, crowd[1], crowd[2]}));
}

// A participant cut for asking too often that comes back with the same
// identity within two minutes is refused with the reason it was cut; the
// lobby and stderr say so once, not at every attempt; after two minutes it
// is let in.
TEST_F(HostBudgetFixture, ACutIdentityIsRefusedForTwoMinutesWithItsReason)
{
    vimo::net::NetTransport guest;
    nettest::SignalLog guestLog(guest);
    const quint64 id = joinRawGuest(guest, guestLog);
    ASSERT_NE(id, 0u);
    access->datagramReady(id);
    report(id, true);
    for (int k = 0; k < 8 && access->hasParticipant(id); ++k)
        access->sessionOpFrom(id, SessionOps::bareOp(QStringLiteral("resync")));
    const QString cut = QStringLiteral("Участник Guest слишком часто просил синхронизацию и отключён.");
    ASSERT_EQ(access->statusText(), cut);
    ASSERT_TRUE(guestLog.waitFor(QStringLiteral("stopped"), 5000) || nettest::waitFor([&] { return !guest.hasAuthenticatedPeer(); }));

    const QString refused = QStringLiteral("Участник Guest отключён менее 120 с назад и снова не допущен: ") + cut;
    testing::internal::CaptureStderr();
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        guestLog.lines.clear();
        vimo::net::NetJoinOptions options;
        ASSERT_TRUE(vimo::net::parseInvitationLink(access->invite(), &options.host, &options.port, &options.secret,
                                                   &options.hostKey, nullptr));
        options.identitySeed = nettest::seedOf(3);
        options.nickname = QStringLiteral("Guest");
        QString error;
        ASSERT_TRUE(guest.connectToHost(std::move(options), &error));
        EXPECT_TRUE(guestLog.waitFor(QStringLiteral("sessionEnded rejected ") + cut, 5000)) << guestLog.text();
        EXPECT_FALSE(access->hasParticipant(id));
        nettest::settle(50);
        EXPECT_EQ(access->statusText(), refused);
        EXPECT_EQ(lobbyState().value(QStringLiteral("status")).toString(), refused);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(QString::fromStdString(err).count(refused + QLatin1Char('\n')), 1) << err;

    clock.advance(120000);
    guestLog.lines.clear();
    EXPECT_EQ(joinRawGuest(guest, guestLog), id) << "let in after two minutes";
}

} // namespace

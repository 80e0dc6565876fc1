#include "netplay/game_waits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Cause = GameWaits::Cause;

// Participants a (1), b (2) and c (3), each doing one thing or nothing.
enum class Doing { Nothing, Reconnecting, TakingSnapshot, Handshaking, Losing };

std::vector<GameWaits::Participant> doing(Doing a, Doing b, Doing c)
{
    std::vector<GameWaits::Participant> participants;
    const Doing all[] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        GameWaits::Participant participant;
        participant.id = quint64(k + 1);
        participant.identity = QString(QChar(u'a' + k));
        participant.reconnecting = all[k] == Doing::Reconnecting;
        participant.takingSnapshot = all[k] == Doing::TakingSnapshot;
        participant.handshaking = all[k] == Doing::Handshaking;
        participant.losing = all[k] == Doing::Losing;
        participants.push_back(participant);
    }
    return participants;
}

const QString kA = QStringLiteral("a");
const QString kB = QStringLiteral("b");
const QString kC = QStringLiteral("c");
constexpr Doing kNothing = Doing::Nothing;
constexpr Doing kReconnecting = Doing::Reconnecting;
constexpr Doing kTaking = Doing::TakingSnapshot;

} // namespace

// In a hand-off's grace its causes answer for the stand-still while anyone
// takes it; past it, those it still waits on, each for its own step; a
// reconnect is always its own player's, and never its hand-off's causes',
// in the grace or after it.
TEST(GameWaitsTest, AHandOffsCausesAnswerOnlyWithinItsGraceAndNeverForAReconnect)
{
    GameWaits waits;
    waits.handOffStarted(0, {kC});
    const struct {
        qint64 at;
        Doing a, b, c;
        QSet<QString> charged;
        Cause causeOfB;
    } steps[] = {
        {100, kNothing, kTaking, kTaking, {kC}, Cause::OthersHandOff},
        {1900, kReconnecting, kTaking, kTaking, {kA, kC}, Cause::OthersHandOff},
        {1950, kReconnecting, kNothing, kNothing, {kA}, Cause::OwnStep},
        {2100, kNothing, kTaking, kTaking, {kB, kC}, Cause::OwnStep},
        {2200, kReconnecting, kNothing, kNothing, {kA}, Cause::OwnStep},
        {3000, kNothing, kTaking, kNothing, {kB}, Cause::OwnStep},
        {4000, kNothing, kNothing, kNothing, {}, Cause::OwnStep},
        // A new snapshot gives its recipients a new grace.
        {4100, kNothing, kTaking, kNothing, {kC}, Cause::OthersHandOff},
        {4200, kReconnecting, kNothing, kNothing, {kA}, Cause::OwnStep},
        {6100, kNothing, kTaking, kNothing, {kB}, Cause::OwnStep},
        {6200, kNothing, kNothing, kNothing, {}, Cause::OwnStep},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        if (step.at == 4100)
            waits.snapshotSent(4050);
        const GameWaits::Answer answer = waits.at(step.at, doing(step.a, step.b, step.c));
        EXPECT_EQ(answer.charged, step.charged);
        EXPECT_EQ(answer.standing, !step.charged.isEmpty());
        if (step.b == kTaking) {
            EXPECT_EQ(answer.causeOf(2), step.causeOfB);
        }
        if (step.a == kReconnecting) {
            EXPECT_EQ(answer.causeOf(1), Cause::Reconnect);
        }
    }
}

// What each wait holds: a snapshot the flag and the lobby's readiness wait,
// a reconnect the flag only, a handshake only the game (the session stands
// still by itself), lost time nothing but the participant's "holding".
TEST(GameWaitsTest, EachWaitHoldsWhatItMust)
{
    const struct {
        const char* name;
        Doing b;
        std::optional<Cause> cause;
        bool standing, flag, readiness, outstanding;
    } cases[] = {
        {"nothing", Doing::Nothing, std::nullopt, false, false, false, false},
        {"a snapshot", Doing::TakingSnapshot, Cause::OwnStep, true, true, true, true},
        {"a reconnect", Doing::Reconnecting, Cause::Reconnect, true, true, false, false},
        {"a handshake", Doing::Handshaking, Cause::OwnStep, true, false, false, true},
        {"lost time", Doing::Losing, Cause::LostTime, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GameWaits::Answer answer = GameWaits().at(10000, doing(kNothing, c.b, kNothing));
        EXPECT_EQ(answer.causeOf(2), c.cause);
        EXPECT_EQ(answer.standing, c.standing);
        EXPECT_EQ(answer.holdsFlag, c.flag);
        EXPECT_EQ(answer.readinessWaiting, c.readiness);
        EXPECT_EQ(answer.handOffOutstanding, c.outstanding);
        EXPECT_EQ(answer.charged, c.standing ? QSet<QString> {kB} : QSet<QString> {});
    }
}

// A hand-off settles once nothing of it is outstanding and a report came
// after its snapshot went out, or after three quiet seconds, or at once with
// nobody in the roster; a snapshot outstanding keeps it, a reconnect does not.
TEST(GameWaitsTest, AHandOffSettlesOnceNothingOfItIsOutstandingWhateverReconnects)
{
    const struct {
        const char* name;
        Doing a;
        bool sent;
        bool reported;
        qint64 quietFor;
        bool peersInRoster;
        bool settles;
    } cases[] = {
        {"a report after its snapshot", kNothing, true, true, 0, true, true},
        {"a report while a player reconnects", kReconnecting, true, true, 0, true, true},
        {"no report yet", kNothing, true, false, 2900, true, false},
        {"three quiet seconds", kNothing, true, false, 3000, true, true},
        {"a report before its snapshot went out", kNothing, false, true, 2900, true, false},
        {"nobody in the roster", kNothing, false, false, 0, false, true},
        {"a snapshot outstanding", kTaking, true, true, 5000, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameWaits waits;
        waits.snapshotAsked(0);
        if (c.sent)
            waits.snapshotSent(100);
        const std::vector<GameWaits::Participant> participants = doing(c.a, kNothing, kNothing);
        waits.settle(1000, waits.at(1000, participants), c.peersInRoster);
        if (c.reported)
            waits.reported();
        const qint64 at = 1000 + c.quietFor;
        waits.settle(at, waits.at(at, participants), c.peersInRoster);
        EXPECT_EQ(waits.handOffRunning(), !c.settles);
    }
}

/*
 * Works out whom the game waits for, who is charged for it and when a hand-off has ended. at asks
 * waitOn about each participant and sums up the results; settle takes that answer and closes the
 * hand-off after a quiet spell. The snapshot calls update the same m_handOff record that both
 * read.
 */
#include "netplay/game_waits.h"

std::optional<GameWaits::Cause> GameWaits::Answer::causeOf(quint64 id) const
{
    for (const Wait& wait : waits) {
        if (wait.id == id)
            return wait.cause;
    }
    return std::nullopt;
}

GameWaits::Answer GameWaits::at(qint64 now, const std::vector<Participant>& participants) const
{
    Answer answer;
    for (const Participant& participant : participants) {
        const std::optional<Wait> wait = waitOn(now, participant);
        if (!wait)
            continue;
        answer.waits.push_back(*wait);
        switch (wait->cause) {
        case Cause::LostTime:
            // Continues the loop, not just the switch, so lost time is listed as a wait but does
            // not set standing or charge anyone.
            continue;
        case Cause::Reconnect:
            answer.charged.insert(participant.identity);
            answer.holdsFlag = true;
            break;
        case Cause::OwnStep:
        case Cause::OthersHandOff:
            // During the grace the recorded causes are charged in place of the participant; after
            // it, whoever is still busy is charged.
            if (inGrace(now))
                answer.charged += m_handOff.causes;
            else
                answer.charged.insert(participant.identity);
            answer.handOffOutstanding = true;
            // A handshake without a snapshot keeps the hand-off outstanding but neither holds the
            // flag nor delays readiness.
            answer.holdsFlag = answer.holdsFlag || !wait->handshakeOnly;
            answer.readinessWaiting = answer.readinessWaiting || !wait->handshakeOnly;
            break;
        }
        answer.standing = true;
    }
    return answer;
}

// A reconnect first: the player's own wait whatever else runs.
std::optional<GameWaits::Wait> GameWaits::waitOn(qint64 now, const Participant& participant) const
{
    if (participant.reconnecting)
        return Wait {participant.id, Cause::Reconnect, false};
    if (participant.takingSnapshot || participant.handshaking) {
        // A participant among the causes waits on its own step even during the grace.
        const bool others = inGrace(now) && !m_handOff.causes.contains(participant.identity);
        return Wait {participant.id, others ? Cause::OthersHandOff : Cause::OwnStep, !participant.takingSnapshot};
    }
    if (participant.losing)
        return Wait {participant.id, Cause::LostTime, false};
    return std::nullopt;
}

void GameWaits::handOffStarted(qint64 now, const QSet<QString>& causes)
{
    // A further start during a running hand-off adds its causes but keeps the first start time.
    if (!m_handOff.running) {
        m_handOff.running = true;
        m_handOff.start = now;
    }
    m_handOff.causes += causes;
}

void GameWaits::snapshotAsked(qint64 now)
{
    handOffStarted(now);
    // While this is set, settle ignores reports, so with peers in the roster only the full quiet
    // time ends the hand-off.
    m_handOff.awaited = true;
    m_handOff.quietSince.reset();
}

void GameWaits::snapshotSent(qint64 now)
{
    handOffStarted(now);
    // Set again after handOffStarted, which leaves the start of a running hand-off alone: time now
    // counts from the sending.
    m_handOff.start = now;
    m_handOff.awaited = false;
    m_handOff.quietSince.reset();
}

bool GameWaits::settle(qint64 now, const Answer& answer, bool peersInRoster)
{
    if (!m_handOff.running)
        return false;
    if (answer.handOffOutstanding) {
        m_handOff.quietSince.reset();
        return false;
    }
    // The quiet spell begins at the first call with nothing outstanding. Earlier reports are
    // discarded, so only one made during the spell can shorten it.
    if (!m_handOff.quietSince) {
        m_handOff.quietSince = now;
        m_handOff.reportSinceQuiet = false;
    }
    const bool reportedSince = !m_handOff.awaited && m_handOff.reportSinceQuiet;
    // With quiet since 2000 and no report, the hand-off ends at 2000 + settleMs; without peers in
    // the roster it ends at once.
    if (peersInRoster && !reportedSince && now - *m_handOff.quietSince < settleMs)
        return false;
    // Clears the causes too, so they are not charged for the next hand-off.
    m_handOff = {};
    return true;
}

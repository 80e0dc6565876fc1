// The host's waits on participants: what holds the game and on whom, the
// budget that charges it, the turns of the waits participants start, and the
// cut-off of whoever is past its bounds.
#include "netplay/netplay_controller.h"

#include "app/text_lookup.h"
#include "net/source_address.h"
#include "netplay/session_values.h"

#include <QJsonArray>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// What a participant the roster went on without is told.
const char* const kStoodStillOnYou
    = "Игра слишком долго стояла в ожидании вас: вы выведены из игры и вернётесь в неё в свою очередь.";

QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0);
}

QSet<quint64> readIds(const QJsonValue& value)
{
    QSet<quint64> ids;
    for (const QJsonValue& id : value.toArray()) {
        if (const std::optional<quint64> peer = SessionValues::readDecimal(id))
            ids.insert(*peer);
    }
    return ids;
}

// A "lost" entry of the host's session; a malformed one charges nobody.
InputRelayWitness::Lost lostOf(const QJsonObject& entry)
{
    InputRelayWitness::Lost lost;
    const std::optional<quint64> id = SessionValues::readDecimal(entry.value(QStringLiteral("id")));
    if (!id)
        return lost;
    lost.id = *id;
    lost.ms = entry.value(QStringLiteral("ms")).toInteger(0);
    const std::optional<quint64> lacking = SessionValues::readDecimal(entry.value(QStringLiteral("lacking")));
    const std::optional<quint64> epoch = SessionValues::readDecimal(entry.value(QStringLiteral("epoch")));
    if (lacking && epoch) {
        lost.lacks = true;
        lost.lacking = *lacking;
        lost.epoch = *epoch;
        lost.frame = int(std::clamp<qint64>(entry.value(QStringLiteral("frame")).toInteger(-1), -1, INT_MAX));
    }
    return lost;
}

} // namespace

QString NetplayController::identityOf(PeerId peerId) const
{
    const QString identity = peerIdentities.value(peerId);
    return identity.isEmpty() ? QStringLiteral("peer:%1").arg(peerId) : identity;
}

// What the controller knows of each participant's part in the game's waits.
std::vector<GameWaits::Participant> NetplayController::waitFacts() const
{
    std::vector<GameWaits::Participant> facts;
    for (const ParticipantRecord& record : participants.records()) {
        if (record.host)
            continue;
        const bool player = record.role >= 1;
        GameWaits::Participant fact;
        fact.id = record.id;
        fact.identity = identityOf(record.id);
        fact.reconnecting = player && reconnectWaits.contains(record.id);
        fact.takingSnapshot
            = outgoingSnapshots.contains(record.id) || (player && inRoster(record) && !readyPeers.contains(record.id));
        fact.handshaking = handshakingPeers.contains(record.id);
        fact.losing = losingPeers.contains(record.id);
        facts.push_back(fact);
    }
    return facts;
}

GameWaits::Answer NetplayController::gameWaitsNow() const
{
    return gameWaits.at(waitNow(), waitFacts());
}

void NetplayController::chargeStandStill(const GameWaits::Answer& waits)
{
    gameBudget.charge(waitNow(), HostGameBudget::Holds {waits.standing, waits.charged});
}

QList<NetplayController::PeerId> NetplayController::chargeWaits()
{
    chargeStandStill(gameWaitsNow());
    QList<PeerId> cut;
    for (;;) {
        QHash<QString, PeerId> present;
        for (const ParticipantRecord& record : participants.records()) {
            if (!record.host)
                present.insert(identityOf(record.id), record.id);
        }
        const QList<QString> identities = present.keys();
        const std::optional<HostGameBudget::CutOff> due
            = gameBudget.due(waitNow(), QSet<QString>(identities.begin(), identities.end()));
        if (!due)
            break;
        const PeerId id = present.value(due->identity);
        const ParticipantRecord* record = participants.find(id);
        cutOffParticipant(id, cutOffReason(due->rule, record ? record->nickname : QString::number(id)));
        cut.append(id);
    }
    if (!cut.isEmpty())
        chargeStandStill(gameWaitsNow());
    return cut;
}

void NetplayController::noteHandOffCause(PeerId peerId)
{
    gameWaits.handOffStarted(waitNow(), {identityOf(peerId)});
}

// The session takes a snapshot for everyone.
void NetplayController::handOffStarted()
{
    gameWaits.snapshotAsked(waitNow());
}

void NetplayController::settleHandOff()
{
    const QList<ParticipantRecord> records = participants.records();
    const bool peersInRoster = std::any_of(records.begin(), records.end(),
                                           [this](const ParticipantRecord& record) { return !record.host && inRoster(record); });
    gameWaits.settle(waitNow(), gameWaitsNow(), peersInRoster);
}

// The host's session names the peers whose rollback handshake it still
// waits for, the links that ended, and the time its running game lost on
// each player; the relay's witness says whom that time is charged to.
void NetplayController::takeHostWaits(const QJsonObject& quality)
{
    bool changed = false;
    for (const PeerId id : readIds(quality.value(QStringLiteral("timedOut"))))
        changed = leaveRoster(id) || changed;
    handshakingPeers = readIds(quality.value(QStringLiteral("handshaking")));
    losingPeers.clear();
    for (const QJsonValue& entry : quality.value(QStringLiteral("lost")).toArray())
        relayWitness.lost(lostOf(entry.toObject()));
    for (const InputRelayWitness::Charge& charge : relayWitness.takeCharges()) {
        gameBudget.chargeLost(waitNow(), identityOf(charge.id), charge.ms);
        if (lostCharged)
            lostCharged(charge.id, charge.ms);
        if (participants.contains(charge.id))
            losingPeers.insert(charge.id);
    }
    gameWaits.reported();
    changed = showLosing() || changed;
    evaluateHold();
    if (changed)
        refreshLobby();
}

// A ready player the game waits on for its lost time is shown holding it.
bool NetplayController::showLosing()
{
    const GameWaits::Answer waits = gameWaitsNow();
    bool changed = false;
    for (const ParticipantRecord& record : participants.records()) {
        if (record.host || !readyPeers.contains(record.id))
            continue;
        const bool holding = waits.causeOf(record.id) == GameWaits::Cause::LostTime;
        const QString from = holding ? QStringLiteral("ready") : QStringLiteral("holding");
        if (record.readiness == from) {
            participants.find(record.id)->readiness = holding ? QStringLiteral("holding") : QStringLiteral("ready");
            changed = true;
        }
    }
    return changed;
}

// A participant whose rollback link ended is out of the roster at once; it
// comes back through its turn.
bool NetplayController::leaveRoster(PeerId peerId)
{
    ParticipantRecord* record = participants.find(peerId);
    if (!record || record->host || !rosterAdmitted.remove(peerId))
        return false;
    readyPeers.remove(peerId);
    outgoingSnapshots.remove(peerId);
    snapshotOffsets.remove(peerId);
    handshakingPeers.remove(peerId);
    record->readiness = QStringLiteral("disconnected");
    if (publishRoster())
        noteHandOffCause(peerId);
    return true;
}

// A hand-off that holds the game a whole stretch, or past the game's share,
// goes on without those that still have their own step to take: each keeps
// its role and comes back in its turn, told why. Who took its snapshot
// within the grace answers for nothing here.
bool NetplayController::stepOutOverrunHandOff()
{
    if (!gameWaits.handOffRunning() || !gameBudget.gameOverrun(waitNow()))
        return false;
    QList<PeerId> stepped;
    for (const GameWaits::Wait& wait : gameWaitsNow().waits) {
        if (wait.cause != GameWaits::Cause::OwnStep || !rosterAdmitted.remove(wait.id))
            continue;
        readyPeers.remove(wait.id);
        outgoingSnapshots.remove(wait.id);
        snapshotOffsets.remove(wait.id);
        handshakingPeers.remove(wait.id);
        askTurn(wait.id);
        noteRosterExit(wait.id, QString::fromUtf8(kStoodStillOnYou));
        stepped.append(wait.id);
    }
    if (!stepped.isEmpty() && publishRoster()) {
        for (const PeerId id : stepped)
            noteHandOffCause(id);
    }
    return !stepped.isEmpty();
}

void NetplayController::askTurn(PeerId peerId)
{
    ParticipantRecord* record = participants.find(peerId);
    if (!record || record->host)
        return;
    gameBudget.askTurn(peerId, vimo::net::sourceKey(transport.peerAddress(peerId)));
    if (!rosterAdmitted.contains(peerId))
        record->readiness = QStringLiteral("waiting-turn");
}

// The participant whose turn it is starts its wait: a first snapshot, or a
// resync for a player in the roster.
bool NetplayController::serveTurns()
{
    while (const std::optional<PeerId> peer = gameBudget.takeTurn(waitNow(), gameWaits.handOffRunning())) {
        if (startTurn(*peer))
            return true;
    }
    return false;
}

bool NetplayController::startTurn(PeerId peerId)
{
    ParticipantRecord* record = participants.find(peerId);
    if (!record)
        return false;
    if (rosterAdmitted.contains(peerId)) {
        if (record->role < 1 || !requestHostSnapshot())
            return false;
        noteHandOffCause(peerId);
        return true;
    }
    if (!record->matched.value_or(false) || !datagramReadyPeers.contains(peerId) || reconnectWaits.contains(peerId))
        return false;
    rosterAdmitted.insert(peerId);
    record->readiness = QStringLiteral("syncing");
    publishRoster();
    requestHostSnapshot();
    noteHandOffCause(peerId);
    return true;
}

void NetplayController::cutOffParticipant(PeerId peerId, const QString& reason)
{
    statusText = reason;
    std::fprintf(stderr, "%s\n", qPrintable(reason));
    const ParticipantRecord* record = participants.find(peerId);
    refusals.insert(identityOf(peerId), Refusal {record ? record->nickname : QString::number(peerId), reason, waitNow()});
    forgetHostPeer(peerId);
    participants.remove(peerId);
    reconnectWaits.end(peerId);
    // The kick tells the participant the reason too.
    transport.kickPeer(peerId, false, false, reason);
    if (publishRoster())
        noteHandOffCause(peerId);
}

// A cut identity coming back within the window is refused with the reason
// it was cut; the lobby and stderr say so once per cut.
QString NetplayController::refusalOf(const QString& identity)
{
    const auto found = refusals.find(identity);
    if (found == refusals.end())
        return {};
    const qint64 window = gameBudget.limits().windowMs;
    if (waitNow() - found->cutAt >= window) {
        refusals.erase(found);
        return {};
    }
    if (!found->told) {
        found->told = true;
        statusText = translateText(QStringLiteral("Участник %1 отключён менее %2 с назад и снова не допущен: %3"))
                         .arg(found->nickname, seconds(window), found->reason);
        std::fprintf(stderr, "%s\n", qPrintable(statusText));
        QTimer::singleShot(0, this, [this] {
            if (active && hosting)
                refreshLobby();
        });
    }
    return found->reason;
}

void NetplayController::forgetExpiredRefusals()
{
    const qint64 window = gameBudget.limits().windowMs;
    refusals.removeIf([&](const auto& entry) { return waitNow() - entry.value().cutAt >= window; });
}

QString NetplayController::cutOffReason(HostGameBudget::Rule rule, const QString& nickname) const
{
    const HostGameLimits& limits = gameBudget.limits();
    switch (rule) {
    case HostGameBudget::Rule::Stretch:
        return translateText(QStringLiteral("Участник %1 задерживал игру %2 с подряд и отключён."))
            .arg(nickname, seconds(limits.stretchMs));
    case HostGameBudget::Rule::OwnShare:
        return translateText(QStringLiteral("Участник %1 задерживал игру дольше %2 % из %3 с и отключён."))
            .arg(nickname, QString::number(limits.ownPercent), seconds(limits.windowMs));
    case HostGameBudget::Rule::AllShare:
        break;
    }
    return translateText(
               QStringLiteral("Участники вместе задерживали игру дольше %2 % из %3 с; дольше всех — %1, он отключён."))
        .arg(nickname, QString::number(limits.allPercent), seconds(limits.windowMs));
}

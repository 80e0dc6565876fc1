// The host's waits on participants: who holds the game, the accounts that
// charge it, and the cut-off of whoever is past its bounds.
#include "netplay/netplay_controller.h"

#include "app/text_lookup.h"
#include "netplay/session_values.h"

#include <QJsonArray>

#include <cstdio>

namespace {

QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0);
}

} // namespace

QString NetplayController::identityOf(PeerId peerId) const
{
    const QString identity = peerIdentities.value(peerId);
    return identity.isEmpty() ? QStringLiteral("peer:%1").arg(peerId) : identity;
}

QSet<NetplayController::PeerId> NetplayController::flagHolders() const
{
    QSet<PeerId> holders;
    for (auto sent = outgoingSnapshots.cbegin(); sent != outgoingSnapshots.cend(); ++sent)
        holders.insert(sent.key());
    for (const ParticipantRecord& record : participants.records()) {
        if (record.host || record.role < 1)
            continue;
        if (waitingPeers.contains(record.id) || (inRoster(record) && !readyPeers.contains(record.id)))
            holders.insert(record.id);
    }
    return holders;
}

QList<NetplayController::PeerId> NetplayController::chargeWaits(const QSet<PeerId>& holders)
{
    QSet<QString> charged;
    for (const PeerId id : holders)
        charged.insert(identityOf(id));
    for (const PeerId id : std::as_const(handshakingPeers)) {
        if (participants.contains(id))
            charged.insert(identityOf(id));
    }
    const bool settling = resyncPending || (handOffSettlesAt != 0 && now() < handOffSettlesAt);
    if (charged.isEmpty() && !settling)
        handOffCauses.clear();
    else
        charged += handOffCauses;
    waitAccounts.charge(waitNow(), charged);

    QList<PeerId> cut;
    for (;;) {
        QHash<QString, PeerId> present;
        for (const ParticipantRecord& record : participants.records()) {
            if (!record.host)
                present.insert(identityOf(record.id), record.id);
        }
        const QList<QString> identities = present.keys();
        const std::optional<HostWaitAccounts::CutOff> due
            = waitAccounts.due(waitNow(), QSet<QString>(identities.begin(), identities.end()));
        if (!due)
            return cut;
        const PeerId id = present.value(due->identity);
        const ParticipantRecord* record = participants.find(id);
        cutOffParticipant(id, cutOffReason(due->rule, record ? record->nickname : QString::number(id)));
        cut.append(id);
    }
}

void NetplayController::noteHandOffCause(PeerId peerId)
{
    handOffCauses.insert(identityOf(peerId));
}

// The session takes a snapshot: the hand-off settles once its rollback
// session reported, or after a few seconds without a report.
void NetplayController::handOffStarted()
{
    constexpr qint64 settleMs = 3000;
    snapshotAwaited = true;
    handOffSettlesAt = now() + settleMs;
}

// The host's session names the peers whose rollback handshake it still
// waits for; its game does not run until they finish.
void NetplayController::takeHandshakeWaits(const QJsonObject& quality)
{
    if (!snapshotAwaited)
        handOffSettlesAt = 0;
    QSet<PeerId> waiting;
    for (const QJsonValue& id : quality.value(QStringLiteral("handshaking")).toArray()) {
        if (const std::optional<quint64> peer = SessionValues::readDecimal(id))
            waiting.insert(*peer);
    }
    if (waiting == handshakingPeers)
        return;
    handshakingPeers = waiting;
    evaluateHold();
}

void NetplayController::cutOffParticipant(PeerId peerId, const QString& reason)
{
    statusText = reason;
    std::fprintf(stderr, "%s\n", qPrintable(reason));
    forgetHostPeer(peerId);
    participants.remove(peerId);
    waitingPeers.remove(peerId);
    transport.kickPeer(peerId, false, false);
}

QString NetplayController::cutOffReason(HostWaitAccounts::Rule rule, const QString& nickname) const
{
    const HostWaitLimits& limits = waitAccounts.limits();
    switch (rule) {
    case HostWaitAccounts::Rule::Stretch:
        return translateText(QStringLiteral("Участник %1 задерживал игру %2 с подряд и отключён."))
            .arg(nickname, seconds(limits.stretchMs));
    case HostWaitAccounts::Rule::OwnShare:
        return translateText(QStringLiteral("Участник %1 задерживал игру дольше %2 % из %3 с и отключён."))
            .arg(nickname, QString::number(limits.ownPercent), seconds(limits.windowMs));
    case HostWaitAccounts::Rule::AllShare:
        break;
    }
    return translateText(
               QStringLiteral("Участники вместе задерживали игру дольше %2 % из %3 с; дольше всех — %1, он отключён."))
        .arg(nickname, QString::number(limits.allPercent), seconds(limits.windowMs));
}

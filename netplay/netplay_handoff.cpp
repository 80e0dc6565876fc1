/*
 * Carries a snapshot of the game from the host to the participants and follows each one until it
 * has applied it. The host announces a snapshot with a header; the client pulls the chunks by
 * naming the offset it needs, applies the whole and answers "snapshot-ready", "sync-failed" or
 * "resync". The epoch ties these steps together, so messages of an earlier snapshot are ignored.
 * On the client a nonzero applyingEpoch marks an apply in progress, during which a new header is
 * only remembered.
 */
#include "netplay/netplay_controller.h"

#include "app/text_lookup.h"
#include "netplay/netplay_session_link.h"
#include "netplay/session_values.h"
#include "netplay/snapshot_transfer.h"

#include <QJsonArray>


using vimo::net::MessageKind;

void NetplayController::onSnapshotReady(const QByteArray& snapshot)
{
    // Reported before any check, so the session hears of it even when the snapshot is then
    // dropped.
    session->networkSnapshotTaken();
    if (!active || !hosting)
        return;
    resyncPending = false;
    const QJsonObject json = SnapshotTransfer::readLengthPrefixedJson(snapshot);
    const QJsonObject configuration = json.value(QStringLiteral("configuration")).toObject();
    // A snapshot that is unreadable or was taken under the other link cable setting is not sent.
    if (json.isEmpty() || configuration.value(QStringLiteral("linkCable")).toBool(false) != linkCable)
        return;
    // Done before the headers go out, so a changed layout is sent ahead of the snapshot that uses
    // it.
    takeSnapshotLayout(configuration);
    snapshotEpoch = SessionValues::readDecimal(json.value(QStringLiteral("epoch"))).value_or(0);
    // Also clears the ready marks: whoever confirmed the previous snapshot must confirm this one.
    dropOutgoingSnapshots();
    handshakingPeers.clear();
    // A snapshot the session took by itself starts a hand-off too; each
    // snapshot gives its recipients their grace.
    gameWaits.snapshotSent(waitNow());
    // The roster's participants take it; one still waiting for its turn
    // takes its own later.
    for (const ParticipantRecord& record : participants.records()) {
        if (record.host || !inRoster(record))
            continue;
        participants.find(record.id)->readiness = QStringLiteral("syncing");
        sendSnapshot(record.id, snapshot);
    }
    evaluateHold();
    refreshLobby();
}

// The controller kinds and jcart ports the open game reports through its
// snapshot go to the clients with the configuration.
void NetplayController::takeSnapshotLayout(const QJsonObject& configuration)
{
    QJsonArray kinds;
    for (const QJsonValue& controller : configuration.value(QStringLiteral("controllers")).toArray()) {
        if (kinds.size() == SessionValues::maxPlayerSlot)
            break;
        kinds.append(controller.toObject().value(QStringLiteral("kind")));
    }
    QList<int> newKinds;
    // An invalid list leaves newKinds empty instead of passing on part of it.
    if (SessionValues::isValidRoleKinds(kinds)) {
        for (const QJsonValue& kind : kinds)
            newKinds.append(kind.toInt());
    }
    const bool newJcart = configuration.value(QStringLiteral("jcart")).toBool(false);
    // Without jcart the base counts as 0, so a leftover base value is not taken for a change.
    const int newBase = newJcart ? configuration.value(QStringLiteral("jcartBase")).toInt(0) : 0;
    const int count = configuration.value(QStringLiteral("playerCount")).toInt(-1);
    if (!SessionValues::isValidJcartLayout(configuration, count))
        return;
    // An unchanged layout is not sent again with each snapshot.
    if (newKinds == roleKinds && newJcart == jcart && newBase == jcartBase)
        return;
    roleKinds = newKinds;
    jcart = newJcart;
    jcartBase = newBase;
    sendConfiguration();
}

// Sends only the header and records offset 0; the data waits for the client's first request. The
// byte array is implicitly shared, so several recipients do not multiply the memory.
void NetplayController::sendSnapshot(PeerId peerId, const QByteArray& snapshot)
{
    if (snapshot.isEmpty() || snapshot.size() > SnapshotTransfer::maxSnapshotBytes)
        return;
    outgoingSnapshots.insert(peerId, snapshot);
    snapshotOffsets.insert(peerId, 0);
    transport.sendTo(peerId, MessageKind::Snapshot, SnapshotTransfer::header(snapshot.size(), snapshotEpoch));
}

// Stop and wait: the next chunk goes only when everything before it was taken.
void NetplayController::sendNextChunk(PeerId peerId, const QJsonObject& object)
{
    const auto sent = outgoingSnapshots.constFind(peerId);
    const std::optional<SessionOps::SnapshotOffset> offset = SessionOps::readSnapshotOffset(object);
    if (sent == outgoingSnapshots.constEnd() || !offset || offset->epoch != snapshotEpoch || offset->offset < 0
        || offset->offset != snapshotOffsets.value(peerId, 0) || offset->offset >= sent->size())
        return;
    const QByteArray data = sent->mid(offset->offset, SnapshotTransfer::maxChunkData);
    transport.sendTo(peerId, MessageKind::Snapshot, SnapshotTransfer::chunk(offset->offset, snapshotEpoch, data));
    // Advanced on sending; the client's next request for exactly this offset is what shows that
    // the chunk arrived.
    snapshotOffsets.insert(peerId, offset->offset + data.size());
}

// Accepts the confirmation only for the current epoch and once the whole snapshot has been sent.
// The default of -1 cannot equal a size, so a peer without a recorded offset fails.
bool NetplayController::acceptSnapshotReady(PeerId peerId, const QJsonObject& object)
{
    const std::optional<quint64> epoch = SessionValues::readEpoch(object.value(QStringLiteral("epoch")));
    const auto sent = outgoingSnapshots.constFind(peerId);
    if (sent == outgoingSnapshots.constEnd() || !epoch || *epoch != snapshotEpoch
        || snapshotOffsets.value(peerId, -1) != sent->size())
        return false;
    outgoingSnapshots.remove(peerId);
    snapshotOffsets.remove(peerId);
    readyPeers.insert(peerId);
    if (ParticipantRecord* record = participants.find(peerId))
        record->readiness = QStringLiteral("ready");
    return true;
}

// Works on the host's side. The hold and the lobby are refreshed only after an operation that may
// have changed a participant's state; refused and unknown ones return early.
void NetplayController::handleSnapshotOp(PeerId peerId, const QString& op, const QJsonObject& object)
{
    ParticipantRecord* record = participants.find(peerId);
    if (op == QStringLiteral("snapshot-offset")) {
        sendNextChunk(peerId, object);
        return;
    }
    if (op == QStringLiteral("resync")) {
        // The match is tested first because admitHandOffRequest counts the request and may cut the
        // participant off.
        if (record && record->matched.value_or(false) && admitHandOffRequest(peerId)) {
            resyncAsked(peerId);
            evaluateHold();
            refreshLobby();
        }
        return;
    }
    if (op == QStringLiteral("snapshot-ready")) {
        if (!acceptSnapshotReady(peerId, object))
            return;
    } else if (op == QStringLiteral("sync-failed")) {
        outgoingSnapshots.remove(peerId);
        readyPeers.remove(peerId);
        if (record)
            record->readiness = QStringLiteral("rom-mismatch");
        transport.setPeerRole(peerId, 0);
    } else {
        return;
    }
    evaluateHold();
    refreshLobby();
}

void NetplayController::handleSnapshotMessage(const QByteArray& payload)
{
    if (const std::optional<SnapshotTransfer::Header> header = SnapshotTransfer::readHeader(payload))
        beginSnapshotReceive(header->total, header->epoch);
    else
        receiveSnapshotChunk(payload);
}

void NetplayController::beginSnapshotReceive(qint64 total, quint64 epoch)
{
    // Without a game on both sides and equal signatures the snapshot would not fit the local game.
    if (hostManifest.isEmpty() || localManifest.isEmpty() || localSignature != hostSignature)
        return;
    // A later header overwrites an earlier one here, so only the newest is resumed.
    if (applyingEpoch != 0) {
        pendingTotal = total;
        pendingEpoch = epoch;
        return;
    }
    incomingTotal = total;
    incomingEpoch = epoch;
    // The buffer grows with the chunks: a header alone holds no memory.
    incomingSnapshot.clear();
    synced = false;
    session->setNetworkWaiting(true);
    // Asking for offset 0 starts the transfer.
    sendOpToHost(SessionOps::snapshotOffsetOp(0, epoch));
}

void NetplayController::receiveSnapshotChunk(const QByteArray& payload)
{
    const std::optional<SnapshotTransfer::Chunk> chunk = SnapshotTransfer::readChunk(payload);
    // A chunk must continue exactly where the buffer ends and must not exceed the announced total.
    // incomingTotal is 0 when no transfer is open, so late chunks are dropped.
    if (!chunk || applyingEpoch != 0 || chunk->epoch != incomingEpoch || chunk->offset != incomingSnapshot.size()
        || incomingTotal < 1 || incomingSnapshot.size() + chunk->data.size() > incomingTotal)
        return;
    incomingSnapshot.append(chunk->data);
    if (incomingSnapshot.size() < incomingTotal) {
        sendOpToHost(SessionOps::snapshotOffsetOp(incomingSnapshot.size(), incomingEpoch));
        return;
    }
    finishIncomingSnapshot();
}

void NetplayController::finishIncomingSnapshot()
{
    const QJsonObject json = SnapshotTransfer::readLengthPrefixedJson(incomingSnapshot);
    if (SnapshotTransfer::isUsableSnapshot(json, linkCable, localPeerId)) {
        // Set before the apply is requested, because onSnapshotApplied ignores any result while
        // this is zero.
        applyingEpoch = incomingEpoch;
        // Remembered so that a link cable change during the apply can be recognised when the
        // result comes.
        appliedLinkCableGeneration = linkCableGeneration;
        session->applyNetworkConfiguration(incomingSnapshot);
    } else {
        sendOpToHost(SessionOps::bareOp(QStringLiteral("resync")));
    }
    // Releases the buffer and closes the transfer. incomingEpoch stays, since handleStepOp
    // compares against it.
    incomingSnapshot = QByteArray();
    incomingTotal = 0;
}

// Whether a participant's request may start a hand-off now; one that keeps
// asking is cut off with the reason.
bool NetplayController::admitHandOffRequest(PeerId peerId)
{
    // Only Serve lets the caller go on. Later and Refuse look the same to it; requests that come
    // due are picked up by serveDueHandOffRequests.
    switch (handOffRequests.ask(peerId, waitNow())) {
    case HandOffRequests::Verdict::Serve:
        return true;
    case HandOffRequests::Verdict::Later:
    case HandOffRequests::Verdict::Refuse:
        return false;
    case HandOffRequests::Verdict::CutOff:
        break;
    }
    const ParticipantRecord* record = participants.find(peerId);
    // Copied before the cut-off, so the message does not depend on the record outliving it.
    const QString nickname = record ? record->nickname : QString::number(peerId);
    cutOffParticipant(peerId,
                      translateText(QStringLiteral("Участник %1 слишком часто просил синхронизацию и отключён.")).arg(nickname));
    refreshLobby();
    return false;
}

// Only players' requests start a hand-off for everyone; a spectator's waits
// for the next one.
bool NetplayController::mayForceHandOff(PeerId peerId)
{
    const ParticipantRecord* record = participants.find(peerId);
    return record && record->role >= 1;
}

// A matched participant's "resync": a player of the roster asks for a
// hand-off, one outside it (its link ended) to come back; either waits for
// its turn.
void NetplayController::resyncAsked(PeerId peerId)
{
    // Checked again here because a delayed request also arrives through serveDueHandOffRequests,
    // and the participant may have changed since it asked.
    const ParticipantRecord* record = participants.find(peerId);
    if (!record || !record->matched.value_or(false))
        return;
    // Inside the roster only a role of 1 or higher gets a turn. Outside it the role does not
    // matter, but the datagram link must be ready and no reconnect wait may be running.
    const bool admitted = rosterAdmitted.contains(peerId);
    if ((admitted && mayForceHandOff(peerId))
        || (!admitted && datagramReadyPeers.contains(peerId) && !reconnectWaits.contains(peerId)))
        askTurn(peerId);
}

// Requests that waited out their window ask for their turn.
void NetplayController::serveDueHandOffRequests()
{
    const QList<PeerId> due = handOffRequests.due(waitNow());
    for (const PeerId id : due) {
        // take() removes the waiting match, so it is applied once; without one the request was a
        // plain resync.
        if (pendingMatches.contains(id))
            applyContentMatch(id, pendingMatches.take(id));
        else
            resyncAsked(id);
    }
    if (!due.isEmpty())
        evaluateHold();
}

// Has three outcomes: a current success is confirmed to the host, a current failure is reported as
// "sync-failed", and a result from before a link cable change is discarded whatever it says.
void NetplayController::onSnapshotApplied(bool success, const QString& error)
{
    if (!active || hosting || applyingEpoch == 0)
        return;
    const bool current = appliedLinkCableGeneration == linkCableGeneration;
    synced = current && success;
    if (current && success) {
        statusText = QStringLiteral("Игра синхронизирована");
        sendOpToHost(SessionOps::epochOp(QStringLiteral("snapshot-ready"), applyingEpoch));
    } else if (current) {
        statusText = error;
        emit notice(error);
        sendOpToHost(SessionOps::bareOp(QStringLiteral("sync-failed")));
    } else {
        session->setNetworkWaiting(true);
    }
    // Cleared only after the confirmation has used it, and before resuming, since
    // beginSnapshotReceive would otherwise just store the pending header again.
    applyingEpoch = 0;
    // A current failure asks for no resync, as "sync-failed" has already gone out; a header that
    // is waiting still starts.
    resumePendingSnapshot(!current);
    refreshLobby();
}

void NetplayController::onSnapshotDiscarded()
{
    if (!active || hosting || applyingEpoch == 0)
        return;
    applyingEpoch = 0;
    synced = false;
    session->setNetworkWaiting(true);
    resumePendingSnapshot(true);
    refreshLobby();
}

// A header that came during the apply starts now; without one a stale or
// dropped apply asks the host again.
void NetplayController::resumePendingSnapshot(bool resyncOtherwise)
{
    // Epoch 0 means that no header is waiting. Both values are taken out before the receive
    // begins, so the same header cannot start twice.
    if (pendingEpoch != 0) {
        const qint64 total = std::exchange(pendingTotal, 0);
        const quint64 epoch = std::exchange(pendingEpoch, 0);
        beginSnapshotReceive(total, epoch);
    } else if (resyncOtherwise) {
        sendOpToHost(SessionOps::bareOp(QStringLiteral("resync")));
    }
}

// The host takes a new snapshot for everyone, while a client can only ask for one and counts as
// out of sync until it has applied it.
void NetplayController::onResyncRequested()
{
    if (!active)
        return;
    if (hosting) {
        handOffStarted();
        session->requestNetworkSnapshot();
        return;
    }
    synced = false;
    sendOpToHost(SessionOps::bareOp(QStringLiteral("resync")));
    statusText = QStringLiteral("Восстановление синхронизации…");
    refreshLobby();
}

void NetplayController::relayStep(qulonglong epoch)
{
    if (active && hosting)
        transport.broadcast(MessageKind::SessionOp, SessionOps::epochOp(QStringLiteral("step"), epoch));
}

// A step counts only for the snapshot this client has applied: synced is false while a newer one
// is being received, and a step of another epoch is ignored.
void NetplayController::handleStepOp(const QJsonObject& object)
{
    const std::optional<quint64> epoch = SessionValues::readEpoch(object.value(QStringLiteral("epoch")));
    if (synced && epoch && *epoch == incomingEpoch)
        session->grantNetworkStep();
}

void NetplayController::sendOpToHost(const QByteArray& op)
{
    transport.sendTo(0, MessageKind::SessionOp, op);
}

// Forgets both directions of a transfer, what this side was sending and what it was receiving,
// along with a remembered header. With incomingTotal at 0, chunks still on their way are ignored.
void NetplayController::dropHandOff()
{
    dropOutgoingSnapshots();
    incomingSnapshot.clear();
    incomingTotal = 0;
    pendingTotal = 0;
    pendingEpoch = 0;
    resyncPending = false;
}

// The three containers go together: a ready mark or an offset means something only for the
// snapshot it was recorded with.
void NetplayController::dropOutgoingSnapshots()
{
    readyPeers.clear();
    outgoingSnapshots.clear();
    snapshotOffsets.clear();
}

/*
 * Follows a game from loading through file preparation to a manifest, and from there to the roster
 * that the session runs with. Host and client manifests are compared by signature; sourceRevision
 * ties an asynchronous preparation result to the load that asked for it. On the host, clearing or
 * changing matches feeds inRoster, publishRoster turns the eligible participants into a roster,
 * and evaluateHold retries deferred changes and decides whether the game waits. Link cable changes
 * restart this synchronisation on both sides.
 */
#include "netplay/netplay_controller.h"

#include "app/text_lookup.h"
#include "netplay/media_manifest.h"
#include "netplay/net_transfer_worker.h"
#include "netplay/netplay_lobby.h"
#include "netplay/netplay_session_link.h"
#include "netplay/ordered_json.h"
#include "netplay/session_values.h"

#include <QMetaObject>

using vimo::net::MessageKind;

void NetplayController::handleGameLoading(const QString& path, int index)
{
    if (!active)
        return;
    lobby->setQuality({});
    synced = false;
    gamePath = path;
    // Outdates results still on their way: one prepared for revision 5 is discarded by
    // handlePreparedSource once this makes it 6.
    ++sourceRevision;
    archiveIndex = index;
    transferWorker->cancelPreparation();
    if (hosting)
        clearPortDevices();
    // For a file that was just downloaded, onTransferCompleted has already set the local manifest,
    // and handleGameSource needs it to skip a new preparation.
    if (path != downloadedPath)
        setLocalManifest({});
    incomingSnapshot.clear();
    incomingTotal = 0;
    pendingEpoch = 0;
    if (hosting) {
        setHostManifest({});
        readyPeers.clear();
        clearMatches(false);
        sendConfiguration();
    }
    // A client waits until it is synchronised with the host; the host's game need not wait at this
    // point.
    session->setNetworkWaiting(!hosting);
}

void NetplayController::handleGameSource(const QString& path, int index, const QByteArray& effectiveRom)
{
    if (!active)
        return;
    ++sourceRevision;
    transferWorker->cancelPreparation();
    gamePath = path;
    archiveIndex = index;
    // Stops before any preparation: without a local manifest sendContentMatch stays silent, so the
    // host gets no match report for this game.
    if (!hosting && session->coreLacksNetworkState()) {
        statusText = translateText(QStringLiteral("Загруженное ядро не поддерживает онлайн-игру."));
        setLocalManifest({});
        emit notice(statusText);
        refreshLobby();
        return;
    }
    // The downloaded file was accepted under the host's manifest, so it need not be prepared
    // again. This holds only if the path is the same, no separate ROM bytes were supplied and the
    // host has not changed its manifest meanwhile.
    if (!hosting && effectiveRom.isEmpty() && path == downloadedPath && !localManifest.isEmpty()
        && localManifest == hostManifest) {
        // The shortcut serves one opening; opening the same path again goes through full
        // preparation.
        downloadedPath.clear();
        sendContentMatch();
        return;
    }
    setLocalManifest({});
    if (hosting) {
        setHostManifest({});
        dropOutgoingSnapshots();
        clearMatches(true);
        // Matches and admissions are cleared first, so inRoster passes none but the host and the
        // session leaves the other participants out of the new game.
        publishRoster();
        sendConfiguration();
    }
    // The worker is given both a cancellation token and the revision: cancelPreparation can end
    // the work, while the revision catches a result that is already queued.
    const Preparation token = transferWorker->beginPreparation();
    QMetaObject::invokeMethod(transferWorker, "prepare", Qt::QueuedConnection, Q_ARG(QString, path),
                              Q_ARG(int, index), Q_ARG(QByteArray, effectiveRom),
                              Q_ARG(qulonglong, sourceRevision), Q_ARG(Preparation, token));
    statusText = QStringLiteral("Проверка файлов игры…");
    refreshLobby();
}

void NetplayController::handlePreparedSource(qulonglong revision, const QString& sourcePath, int index,
                                             const QByteArray& manifestBytes, const QString& error)
{
    if (!active || revision != sourceRevision || sourcePath != gamePath || index != archiveIndex)
        return;
    // An empty manifest means that preparation failed, and error carries the reason. The manifests
    // stay empty, as handleGameSource left them.
    if (manifestBytes.isEmpty()) {
        statusText = error;
        emit notice(error);
    } else {
        setLocalManifest(manifestBytes);
        if (hosting) {
            setHostManifest(manifestBytes);
            synced = true;
            statusText = QStringLiteral("Игра готова к подключению участников");
            sendConfiguration();
            if (ParticipantRecord* host = participants.find(0))
                host->readiness = QStringLiteral("ready");
        } else {
            sendContentMatch();
        }
    }
    refreshLobby();
}

void NetplayController::clearMatches(bool keepHost)
{
    rosterAdmitted.clear();
    for (const ParticipantRecord& record : participants.records()) {
        if (keepHost && record.id == 0)
            continue;
        // Set to false, not unset: changesContent then treats a later mismatch report as nothing
        // new, while a match counts as a change. The record is fetched by id because the loop sees
        // it as const.
        participants.find(record.id)->matched = false;
    }
}

void NetplayController::setHostManifest(const QByteArray& manifest)
{
    hostManifest = manifest;
    // The signature is derived here alone, so it cannot drift from the manifest; an empty manifest
    // gives an empty signature.
    hostSignature = manifest.isEmpty() ? QString() : manifestSignature(manifest);
}

void NetplayController::setLocalManifest(const QByteArray& manifest)
{
    localManifest = manifest;
    localSignature = manifest.isEmpty() ? QString() : manifestSignature(manifest);
}

void NetplayController::sendContentMatch()
{
    // Called both when the host's manifest arrives and when the local one is ready. Whichever
    // comes first returns here, and the later one sends the report.
    if (!active || hosting || hostManifest.isEmpty() || localManifest.isEmpty())
        return;
    const bool match = localSignature == hostSignature;
    synced = false;
    session->setNetworkWaiting(true);
    transport.sendTo(0, MessageKind::SessionOp, SessionOps::contentMatchOp(localSignature, match));
    statusText = match ? QStringLiteral("ROM совпадает. Синхронизация…") : QStringLiteral("ROM не совпадает с игрой хоста");
    refreshLobby();
}

bool NetplayController::requestHostSnapshot()
{
    // resyncPending merges requests: while one snapshot is outstanding, another call starts
    // nothing and returns false.
    if (!hosting || !session->isGameLoaded() || resyncPending)
        return false;
    resyncPending = true;
    session->requestNetworkSnapshot();
    handOffStarted();
    return true;
}

// Players waited for longer than the reconnection wait, or while the game
// has stood still as long as its budget allows, are given up.
QList<NetplayController::PeerId> NetplayController::dropExpiredPlayers()
{
    const qint64 current = waitNow();
    const bool overrun = gameBudget.gameOverrun(current);
    QList<PeerId> dropped;
    // Ids are gathered first because the second loop removes records, which must not happen while
    // the list is being walked.
    for (const ParticipantRecord& record : participants.records()) {
        if (!record.host && record.role >= 1 && reconnectWaits.over(record.id, current, overrun))
            dropped.append(record.id);
    }
    for (const PeerId id : dropped) {
        // The wait and the record are both read here, so this has to come before remove and end.
        giveUpAfterWait(*participants.find(id), reconnectWaits.waitedOut(id, current));
        transport.setPeerRole(id, 0);
        participants.remove(id);
        reconnectWaits.end(id);
    }
    return dropped;
}

// A player outside the roster (no content match, no datagram path, away,
// its first snapshot not yet started) is not waited for: the game runs on
// without it.
bool NetplayController::inRoster(const ParticipantRecord& record) const
{
    // The host belongs to the roster unconditionally; the other tests apply to remote
    // participants.
    return record.id == 0
        || (rosterAdmitted.contains(record.id) && record.matched.value_or(false)
            && datagramReadyPeers.contains(record.id) && !reconnectWaits.contains(record.id));
}

void NetplayController::evaluateHold()
{
    if (!hosting)
        return;
    // Expired players go first, so the roster, the hand-off and the waiting flag below are worked
    // out without them.
    QList<PeerId> dropped = dropExpiredPlayers();
    dropped += chargeWaits();
    const bool steppedOut = stepOutOverrunHandOff();
    // Tries again a roster change that could not be taken earlier, now that waits and budget may
    // have moved on.
    if (epochRoster.deferred())
        publishRoster();
    settleHandOff();
    session->setNetworkWaiting(gameWaitsNow().holdsFlag);
    const bool served = serveTurns();
    if (served || steppedOut || !dropped.isEmpty() || lobbyChanges.readinessWaitingDiffers(readinessWaitingNow()))
        refreshLobby();
}

// Returns true only when a new roster was handed to the session. False also covers an unchanged
// roster, a deferred change and a participant dropped without a hand-off.
bool NetplayController::publishRoster()
{
    if (!active || !hosting)
        return false;
    std::vector<EpochRoster::Entry> wanted;
    QList<QByteArray> entries;
    QSet<PeerId> ids;
    for (const ParticipantRecord& record : participants.records()) {
        if (!inRoster(record))
            continue;
        ids.insert(record.id);
        wanted.push_back({record.id, record.role});
        // The id travels as decimal text because a 64-bit value does not fit exactly into a JSON
        // number read as a double; above 2^53 neighbouring ids would merge.
        entries.append(OrderedJson()
                           .add(QStringLiteral("id"), SessionValues::decimalText(record.id))
                           .add(QStringLiteral("role"), record.role)
                           .text());
    }
    tellRosterExits(ids);
    if (entries.isEmpty())
        return false;
    // Without a manifest there is no running game to protect, so the change may be taken at once.
    // Otherwise the budget decides whether the game may stand still for it.
    const bool mayStandStill = hostManifest.isEmpty() || gameBudget.admits(waitNow(), gameWaits.handOffRunning());
    const EpochRoster::Change change = epochRoster.take(wanted, mayStandStill);
    if (change.step == EpochRoster::Step::GoOnWithout) {
        // What it had of the epoch holds nothing any more.
        for (const quint64 id : change.ids) {
            outgoingSnapshots.remove(id);
            snapshotOffsets.remove(id);
            handshakingPeers.remove(id);
            session->dropNetworkParticipant(id);
        }
        return false;
    }
    if (change.step == EpochRoster::Step::Same)
        return false;
    session->applyNetworkRoster(OrderedJson::arrayText(entries));
    handOffStarted();
    for (const quint64 id : change.ids)
        noteHandOffCause(id);
    return true;
}

void NetplayController::setLinkCable(bool enabled)
{
    if (!active || enabled == linkCable)
        return;
    // Refused before any state changes, so the refresh brings the lobby back to the setting still
    // in force.
    if (hosting && enabled && adapter != 0) {
        emit notice(translateText(QStringLiteral("Отключите многопортовый адаптер перед включением Link Cable.")));
        refreshLobby();
        return;
    }
    ++linkCableGeneration;
    linkCable = enabled;
    // Runs after the flag has changed, so roles are checked against the limit under the new
    // setting.
    if (hosting)
        enforcePlayerLimit();
    dropHandOff();
    if (hosting) {
        for (const ParticipantRecord& record : participants.records()) {
            if (record.matched.value_or(false))
                participants.find(record.id)->readiness = QStringLiteral("syncing");
        }
        sendConfiguration();
        refreshLobby();
    } else {
        synced = false;
        session->setNetworkWaiting(true);
    }
    // By now linkCable holds the new value, so if the session reports the same value back,
    // onSessionLinkCable ends at its equality test.
    session->setNetworkLinkCable(enabled);
}

void NetplayController::onSessionLinkCable(bool enabled)
{
    // The change came from the session itself, so it is recorded and passed on to clients without
    // calling setNetworkLinkCable again.
    if (!active || !hosting || enabled == linkCable)
        return;
    ++linkCableGeneration;
    linkCable = enabled;
    enforcePlayerLimit();
    sendConfiguration();
    refreshLobby();
}

/*
 * Passes commands, notices, datagrams, quality figures and file transfers between the session, the
 * transport, the transfer worker and the lobby. Client commands go to the host, where commandGate
 * decides which of them run. A download alternates between onRequestReady, which asks the host for
 * a chunk, and the arriving chunk that goes back to the worker, until completion, failure or
 * cancelling clears downloadActive.
 */
#include "netplay/netplay_controller.h"

#include "app/text_lookup.h"
#include "netplay/client_command_policy.h"
#include "netplay/net_transfer_worker.h"
#include "netplay/netplay_lobby.h"
#include "netplay/netplay_session_link.h"
#include "netplay/session_values.h"

#include <QMetaObject>

#include <utility>

using vimo::net::MessageKind;

void NetplayController::handleCommandRequest(PeerId senderId, const QByteArray& command)
{
    if (!hosting)
        return;
    const ParticipantRecord* sender = participants.find(senderId);
    // The sender must be ready and hold a player role, from 1 to maxPlayerSlot; a spectator with
    // role 0 is refused. The gate is told of refused requests too, through the allowed flag.
    const bool allowed = allowCommands && readyPeers.contains(senderId) && sender && sender->role >= 1
        && sender->role <= SessionValues::maxPlayerSlot;
    if (const std::optional<QByteArray> run = commandGate.request(senderId, command, allowed, now()))
        session->runNetworkCommand(*run);
}

void NetplayController::onLocalCommand(const QByteArray& command)
{
    if (!active)
        return;
    if (hosting) {
        // The host's own commands enter as peer 0 and meet the same permission test and gate as
        // those of clients.
        handleCommandRequest(0, command);
        return;
    }
    // Checked locally to give the player an immediate answer; the host still applies its own test
    // on arrival.
    if (!ClientCommandPolicy::maySend(command, localRole, allowCommands, synced)) {
        emit notice(translateText(ClientCommandPolicy::refusalText()));
        return;
    }
    transport.sendTo(0, MessageKind::CommandRequest, command);
}

void NetplayController::releaseHeldActions(PeerId peerId)
{
    // Runs the releases for actions the peer still holds, so a player who loses its role does not
    // leave them pressed in the game.
    for (const QByteArray& release : commandGate.releaseHolds(peerId))
        session->runNetworkCommand(release);
}

void NetplayController::relayNotice(const QString& text)
{
    if (active && hosting)
        transport.broadcast(MessageKind::SessionOp, SessionOps::textOp(QStringLiteral("notice"), text));
}

void NetplayController::relaySlots(int, uint occupied)
{
    if (active && hosting)
        transport.broadcast(MessageKind::SessionOp, SessionOps::slotsOp(int(occupied & SessionOps::slotMaskBits)));
}

void NetplayController::relayRewindPreview(const QByteArray& preview)
{
    // Acknowledged before the guards, so the session learns that the preview was taken even when
    // it is not broadcast.
    session->networkRewindPreviewTaken();
    if (active && hosting)
        transport.broadcast(MessageKind::RewindPreview, preview);
}

void NetplayController::relayOutgoingDatagram(qulonglong peer, const QByteArray& packet)
{
    // As with previews, the acknowledgement must not depend on active: a packet dropped here has
    // still been taken from the session.
    session->networkDatagramTaken();
    if (!active)
        return;
    if (hosting)
        relayWitness.hostSent(packet);
    datagramChannel.sendTo(peer, packet);
}

void NetplayController::relayIncomingDatagram(quint64 sourceId, const QByteArray& payload)
{
    if (active)
        session->deliverNetworkDatagram(sourceId, payload);
}

// Only players' input counts: spectators send none and take it from the host.
void NetplayController::witnessDatagram(quint64 sourceId, quint64 targetId, QByteArrayView payload)
{
    if (!active || !hosting)
        return;
    const auto isPlayer = [this](quint64 id) {
        const ParticipantRecord* record = std::as_const(participants).find(id);
        return record && record->role >= 1;
    };
    // Target 0 is the host, which counts as a receiver whatever its role. A player's packet to a
    // spectator is not recorded.
    if (isPlayer(sourceId) && (targetId == 0 || isPlayer(targetId)))
        relayWitness.passed(sourceId, targetId, payload);
}

void NetplayController::onQualityChanged(const QJsonObject& quality)
{
    session->networkQualityTaken();
    if (!active)
        return;
    if (hosting)
        takeHostWaits(quality);
    lobby->setQuality(quality);
}

void NetplayController::onPeerLatency(PeerId peerId, int milliseconds)
{
    if (participants.setPing(peerId, milliseconds))
        refreshLobby();
}

void NetplayController::onRequestReady(const QByteArray& bytes)
{
    if (!active || hosting || !downloadActive)
        return;
    // Set before sending, so the reply finds the flag that handleMediaChunk requires.
    chunkAwaited = true;
    transport.sendTo(0, MessageKind::MediaRequest, bytes);
}

void NetplayController::onChunkReady(qulonglong peerId, const QByteArray& bytes)
{
    // Cleared ahead of the guards: if downloads were switched off meanwhile, the chunk is withheld
    // but the peer's slot is still freed.
    mediaRequestsInFlight.remove(peerId);
    if (active && hosting && allowDownloads)
        transport.sendTo(peerId, MessageKind::MediaChunk, bytes);
}

void NetplayController::onRequestFailed(qulonglong peerId, const QString& error)
{
    mediaRequestsInFlight.remove(peerId);
    if (active && hosting)
        transport.sendTo(peerId, MessageKind::SessionOp, SessionOps::textOp(QStringLiteral("file-error"), error));
}

void NetplayController::onTransferProgress(qlonglong received, qlonglong total)
{
    if (!active)
        return;
    downloadReceived = received;
    downloadTotal = total;
    refreshLobby();
}

void NetplayController::onTransferCompleted(const QString& path)
{
    if (!active || hosting || !downloadActive)
        return;
    downloadActive = false;
    downloadedPath = path;
    // Path and manifest have to be in place before the open request: handleGameLoading then keeps
    // the manifest, and handleGameSource can report the match without preparing the file again.
    setLocalManifest(hostManifest);
    emit openRomRequested(path, false);
    refreshLobby();
}

void NetplayController::onTransferFailed(const QString& error)
{
    if (!active)
        return;
    downloadActive = false;
    statusText = error;
    emit notice(error);
    refreshLobby();
}

void NetplayController::onDownloadRequested()
{
    // A running download blocks a second start, which would otherwise reset the progress counters
    // and hand the worker the manifest again.
    if (!active || hosting || !allowDownloads || hostManifest.isEmpty() || downloadActive)
        return;
    downloadActive = true;
    downloadReceived = 0;
    downloadTotal = 0;
    QMetaObject::invokeMethod(transferWorker, "acceptManifest", Qt::QueuedConnection, Q_ARG(QByteArray, hostManifest),
                              Q_ARG(QString, dataDirectory), Q_ARG(QString, downloadRoot));
    refreshLobby();
}

void NetplayController::onCancelTransferRequested()
{
    // This call acts directly, while cancel is queued and runs when the worker gets to it. Results
    // arriving in between are dropped because downloadActive is false.
    transferWorker->cancelPreparation();
    QMetaObject::invokeMethod(transferWorker, "cancel", Qt::QueuedConnection);
    downloadActive = false;
    refreshLobby();
}

void NetplayController::onAllowDownloadsRequested(bool allowed)
{
    if (!hosting)
        return;
    allowDownloads = allowed;
    // The worker learns of the change through its queue, so it can still finish an earlier
    // request; onChunkReady checks allowDownloads again before sending.
    QMetaObject::invokeMethod(transferWorker, "setSharingEnabled", Qt::QueuedConnection, Q_ARG(bool, allowed));
    sendConfiguration();
    refreshLobby();
}

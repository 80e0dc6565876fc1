/*
 * Routes incoming peer messages to their handlers by kind, and session ops further by name and by
 * side, host or client. On the host, a content report passes through pendingMatches and
 * applyContentMatch into the participant record, which decides whether the participant asks for a
 * turn to enter the roster. On the client, configuration and lobby ops mirror the host's settings,
 * manifest and participants into the same members that the host fills itself. Media traffic goes
 * to the transfer worker by queued calls, with a set entry or a flag pairing requests with
 * answers.
 */
#include "netplay/netplay_controller.h"

#include "netplay/net_transfer_worker.h"
#include "netplay/netplay_session_link.h"

#include <QMetaObject>

using vimo::net::MessageKind;

void NetplayController::handleMessage(PeerId peerId, MessageKind kind, const QByteArray& payload)
{
    // The kind is checked against the local side before the switch, so the handlers below need not
    // repeat that check for kinds meant for the other side.
    if (!active || !SessionOps::takesKind(kind, hosting))
        return;
    switch (kind) {
    case MessageKind::CommandRequest:
        handleCommandRequest(peerId, payload);
        break;
    case MessageKind::MediaRequest:
        handleMediaRequest(peerId, payload);
        break;
    case MessageKind::MediaChunk:
        handleMediaChunk(payload);
        break;
    case MessageKind::RewindPreview:
        session->applyNetworkRewindPreview(payload);
        break;
    case MessageKind::Configuration:
        receiveConfiguration(payload);
        break;
    case MessageKind::Snapshot:
        handleSnapshotMessage(payload);
        break;
    case MessageKind::SessionOp:
        handleSessionOp(peerId, payload);
        break;
    default:
        break;
    }
}

void NetplayController::handleMediaRequest(PeerId peerId, const QByteArray& payload)
{
    // One request per peer may be with the worker at a time; a second one is dropped, not queued.
    // The entry is cleared by onChunkReady or onRequestFailed, so a worker path that ended without
    // either would shut this peer out of further chunks.
    if (!allowDownloads || mediaRequestsInFlight.contains(peerId))
        return;
    mediaRequestsInFlight.insert(peerId);
    QMetaObject::invokeMethod(transferWorker, "requestChunk", Qt::QueuedConnection, Q_ARG(qulonglong, peerId),
                              Q_ARG(QByteArray, payload));
}

void NetplayController::handleMediaChunk(const QByteArray& payload)
{
    // A chunk counts only as the answer to a request sent by onRequestReady, which sets
    // chunkAwaited. Clearing the flag below makes a second chunk for the same request fall out
    // here.
    if (!downloadActive || !chunkAwaited)
        return;
    chunkAwaited = false;
    QMetaObject::invokeMethod(transferWorker, "receiveChunk", Qt::QueuedConnection, Q_ARG(QByteArray, payload));
}

void NetplayController::handleSessionOp(PeerId peerId, const QByteArray& payload)
{
    const QJsonObject object = SessionOps::readObject(payload, vimo::net::kMaxPayload);
    const QString op = SessionOps::opName(object);
    // An op name unknown to this side stops here, so both branches below work on names already
    // accepted for their role.
    if (!SessionOps::takesOp(op, hosting))
        return;
    if (hosting)
        handleHostOp(peerId, op, object);
    else
        handleClientOp(op, object);
}

void NetplayController::handleClientOp(const QString& op, const QJsonObject& object)
{
    if (op == QStringLiteral("udp")) {
        receiveUdpOp(object);
    } else if (op == QStringLiteral("step")) {
        handleStepOp(object);
    } else if (op == QStringLiteral("slots")) {
        session->applyNetworkSlotState(quint32(SessionOps::readSlotsMask(object)));
    } else if (op == QStringLiteral("notice")) {
        emit notice(SessionOps::readText(object));
    } else if (op == QStringLiteral("file-error")) {
        receiveFileError(SessionOps::readText(object));
    } else if (op == QStringLiteral("lobby")) {
        receiveLobbyOp(object);
    } else if (op == QStringLiteral("place-lost")) {
        receivePlaceLost(object);
    }
}

void NetplayController::handleHostOp(PeerId peerId, const QString& op, const QJsonObject& object)
{
    if (op == QStringLiteral("content-match")) {
        receiveContentMatch(peerId, object);
        evaluateHold();
        refreshLobby();
    } else {
        handleSnapshotOp(peerId, op, object);
    }
}

void NetplayController::receiveUdpOp(const QJsonObject& object)
{
    std::optional<SessionOps::UdpOp> udp = SessionOps::readUdpOp(object);
    // Id 0 denotes the host, so a client whose localPeerId is still 0 has no id of its own to
    // start the channel with. The same 0 below picks the host's address.
    if (!udp || localPeerId == 0)
        return;
    // A failure reaches the status line and the notices through the
    // channel's error signal.
    datagramChannel.startClient(transport.peerAddress(0), udp->port, localPeerId, udp->key);
}

void NetplayController::receiveFileError(const QString& text)
{
    // With downloadActive false, handleMediaChunk and onRequestReady drop whatever the worker or
    // the host still delivers for this download.
    downloadActive = false;
    transferWorker->cancelPreparation();
    statusText = text;
    emit notice(text);
    refreshLobby();
}

// A content report is a hand-off request like "resync": a first one takes
// effect at once, a change inside the window waits for the window's end.
// Nothing reaches the roster before the participant's turn.
void NetplayController::receiveContentMatch(PeerId peerId, const QJsonObject& object)
{
    const ParticipantRecord* record = participants.find(peerId);
    if (!record)
        return;
    // The verdict comes from comparing the reported id with the host's own signature. Without a
    // host manifest the result is false whatever the id, so an empty id cannot match an empty
    // signature.
    const bool matched = !hostManifest.isEmpty() && object.value(QStringLiteral("id")).toString() == hostSignature;
    // A report that changes nothing still has to replace one that is waiting. Example: the record
    // says false, true is pending, and false arrives: without the second test the outdated true
    // would be applied at the end of the window.
    if (!changesContent(peerId, matched) && !pendingMatches.contains(peerId))
        return;
    // Stored before admission is asked, so a refused request leaves the latest verdict behind;
    // insert overwrites, and one entry per peer remains.
    pendingMatches.insert(peerId, matched);
    if (admitHandOffRequest(peerId))
        applyContentMatch(peerId, pendingMatches.take(peerId));
}

// Whether a report changes what the host does with the participant: its
// match, or a match whose first snapshot is neither started nor waited for.
bool NetplayController::changesContent(PeerId peerId, bool matched) const
{
    const ParticipantRecord* record = participants.find(peerId);
    if (!record)
        return false;
    // With matched unset, a report of false equals value_or(false), so the second test is what
    // makes a first report count. Once matched is false, another false is no change.
    if (record->matched.value_or(false) != matched || !record->matched)
        return true;
    // A repeated match still counts while the peer is neither admitted nor queued for a turn,
    // which lets it ask again.
    return matched && !rosterAdmitted.contains(peerId) && !gameBudget.waitsForTurn(peerId);
}

// Leaving the roster takes effect at once; entering it waits for the turn.
void NetplayController::applyContentMatch(PeerId peerId, bool matched)
{
    ParticipantRecord* record = participants.find(peerId);
    // Checked again because a pending report can be applied later than it was received, when the
    // participant may be gone or the record already changed.
    if (!record || !changesContent(peerId, matched))
        return;
    record->matched = matched;
    if (!matched) {
        record->readiness = QStringLiteral("rom-mismatch");
        // Both the queued turn and the admission have to go: a turn left in the queue could bring
        // a mismatched peer back into consideration.
        gameBudget.withdrawTurn(peerId);
        readyPeers.remove(peerId);
        // A cause is noted only if the peer had been admitted and its exit led to a newly applied
        // roster; publishRoster returns false when the game goes on without a hand-off.
        if (rosterAdmitted.remove(peerId) && publishRoster())
            noteHandOffCause(peerId);
        return;
    }
    record->readiness = QStringLiteral("syncing");
    // A match without a datagram path, or during a reconnect wait, is recorded but asks for no
    // turn, in line with the conditions in inRoster.
    if (datagramReadyPeers.contains(peerId) && !reconnectWaits.contains(peerId))
        askTurn(peerId);
}

SessionOps::GameLayout NetplayController::gameLayout() const
{
    SessionOps::GameLayout layout;
    layout.linkCable = linkCable;
    layout.playerCount = playerCount;
    layout.roleKinds = roleKinds;
    layout.jcart = jcart;
    layout.jcartBase = jcartBase;
    return layout;
}

// The client's mirror of the host's settings; the link cable goes through
// its own switch.
void NetplayController::storeGameLayout(const SessionOps::GameLayout& layout)
{
    roleKinds = layout.roleKinds;
    jcart = layout.jcart;
    jcartBase = layout.jcart ? layout.jcartBase : 0;
    // linkCable must not be assigned here directly: setLinkCable returns early when the value is
    // unchanged, so its hand-off and session steps would be skipped.
    setLinkCable(layout.linkCable);
    playerCount = layout.playerCount;
}

void NetplayController::clearPortDevices()
{
    roleKinds.clear();
    jcart = false;
    jcartBase = 0;
}

void NetplayController::sendConfiguration()
{
    // Callers on shared paths need no check of their own; on a client this does nothing.
    if (!hosting)
        return;
    SessionOps::SessionConfiguration configuration;
    configuration.name = contentName;
    configuration.open = !gamePath.isEmpty();
    configuration.manifest = hostManifest;
    configuration.downloads = allowDownloads;
    configuration.layout = gameLayout();
    transport.broadcast(MessageKind::Configuration, SessionOps::configuration(configuration));
}

void NetplayController::receiveConfiguration(const QByteArray& payload)
{
    const std::optional<SessionOps::SessionConfiguration> configuration = SessionOps::readConfiguration(payload);
    if (!configuration)
        return;
    contentName = configuration->name;
    allowDownloads = configuration->downloads;
    storeGameLayout(configuration->layout);
    // Configurations are also sent for changes such as the download permission. Comparing
    // manifests keeps those from discarding a running synchronisation.
    if (configuration->manifest != hostManifest) {
        // Must precede sendContentMatch, which compares the local signature with the one derived
        // here.
        setHostManifest(configuration->manifest);
        synced = false;
        incomingSnapshot.clear();
        session->setNetworkWaiting(true);
        sendContentMatch();
    }
    if (!configuration->open) {
        synced = false;
        session->setNetworkWaiting(true);
        // hostGameOpen still holds the previous state until the end of the method, so the
        // session's game is closed on the step from open to closed, not on every configuration
        // that says closed.
        if (hostGameOpen)
            session->closeGameForNetwork();
        statusText = QStringLiteral("Хост закрыл игру");
    }
    hostGameOpen = configuration->open;
    refreshLobby();
}

void NetplayController::receiveLobbyOp(const QJsonObject& object)
{
    std::optional<SessionOps::LobbyOp> lobbyOp = SessionOps::readLobbyOp(object, localPeerId);
    // An unreadable op leaves the previous mirror whole, since nothing has been cleared yet.
    if (!lobbyOp)
        return;
    hostConnectionWaiting = lobbyOp->connectionWaiting;
    hostReadinessWaiting = lobbyOp->readinessWaiting;
    allowCommands = lobbyOp->allowCommands;
    storeGameLayout(lobbyOp->layout);
    // The list replaces the old one entirely, so participants absent from the op disappear. The
    // local role is then derived from the same list, keeping role and roster in step.
    participants.clear();
    for (const ParticipantRecord& record : lobbyOp->participants)
        participants.put(record);
    localRole = localRoleOf(lobbyOp->participants, localPeerId);
    session->setNetworkRole(localRole);
    refreshLobby();
}

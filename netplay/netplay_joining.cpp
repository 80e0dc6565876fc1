/*
 * Runs the client's side of a session, from the invitation to reconnecting, and the teardown that
 * host and client share. join parses the target, starts the connection and makes the session
 * active; onConnected later fills in the id and role that the host's side assigned. The parsed
 * target is kept for the whole session because the reconnect timer dials it again, while the typed
 * texts live only until the first connection, in case the dialog must be given back. leaveSession
 * undoes all of it and wipes the secrets.
 */
#include "netplay/netplay_controller.h"

#include "app/text_lookup.h"
#include "net/identity_key.h"
#include "net/invitation_link.h"
#include "net/nickname_text.h"
#include "netplay/net_transfer_worker.h"
#include "netplay/netplay_lobby.h"
#include "netplay/netplay_session_link.h"
#include "netplay/request_refusals.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QSettings>
#include <QUuid>

#include <cstdio>

// Success here means only that connecting has begun; onConnected reports the real connection. Each
// failure before beginClientState wipes the secrets and hands the typed texts back through
// refuseJoin, with active still false.
void NetplayController::join(const QString& invite, const QString& password)
{
    if (active)
        return;
    if (!keepJoinTarget(invite, password))
        return;
    QString error;
    identitySeed = vimo::net::loadOrCreateIdentityKey(identityKeyPath(), &error);
    // An empty key means it could be neither loaded nor created, and error says why.
    if (identitySeed.isEmpty()) {
        clearSessionSecrets();
        refuseJoin(error, invite, password);
        emit notice(error);
        return;
    }
    if (!connectToJoinTarget(&error)) {
        // Worded before the secrets are cleared, since clearSessionSecrets also empties joinHost.
        const QString reason = RequestRefusals::joining(transport.lastSocketError(), joinHost, joinPort, error);
        clearSessionSecrets();
        refuseJoin(reason, invite, password);
        warn(reason);
        return;
    }
    std::optional<TemporaryNetplayRoot> media = createTemporaryRoot(dataDirectory, NetplayFolder::Downloads, &error);
    if (!media) {
        // The connection attempt is already under way by now, so it has to be stopped.
        transport.stop();
        clearSessionSecrets();
        refuseJoin(error, invite, password);
        emit notice(error);
        return;
    }
    downloadRoot = media->path;
    temporaryRoots.push_back(std::move(*media));
    // A client makes up its own id, whereas a host takes the name of its session folder.
    sessionId = QUuid::createUuid().toString(QUuid::Id128);
    beginClientState();
    session->startNetplaySession(2, sessionId);
    // Role 0 holds until onConnected brings the assigned one.
    session->setNetworkRole(0);
    tickTimer.start();
    statusText = QStringLiteral("Подключение…");
    emit activeChanged(true);
    showLobby();
}

// The parsed invitation and the password (the link's own when none was
// given), kept in the secret type for the reconnect attempts.
bool NetplayController::keepJoinTarget(const QString& invite, const QString& givenPassword)
{
    QString host;
    quint16 port = 0;
    vimo::net::SecretBytes secret;
    QByteArray hostKey;
    QString error;
    // Parsed into locals, so a malformed invitation leaves the stored target untouched.
    if (!vimo::net::parseInvitationLink(invite.trimmed(), &host, &port, &secret, &hostKey, &error)) {
        const QString reason = RequestRefusals::malformedInvitation();
        refuseJoin(reason, invite, givenPassword);
        warn(reason);
        return false;
    }
    joinHost = host;
    joinPort = port;
    joinSecret = std::move(secret);
    joinHostKey = hostKey;
    // A typed password wins over the link's: with "abc" in the link, a blank field gives "abc" and
    // a typed "xyz" gives "xyz".
    joinPassword = vimo::net::SecretBytes::fromText(givenPassword.isEmpty() ? InvitationTexts::passwordOf(invite.trimmed())
                                                                            : givenPassword);
    // Kept exactly as typed, untrimmed and without the link's password filled in, to restore the
    // dialog if the join is refused.
    typedInvite = vimo::net::SecretBytes::fromText(invite);
    typedPassword = vimo::net::SecretBytes::fromText(givenPassword);
    return true;
}

// Serves both the first join and each reconnect, so the secrets are passed as copies and the
// fields keep theirs.
bool NetplayController::connectToJoinTarget(QString* error)
{
    vimo::net::NetJoinOptions options;
    options.host = joinHost;
    options.port = joinPort;
    options.secret = joinSecret.copy();
    options.hostKey = joinHostKey;
    options.password = joinPassword.copy();
    options.nickname = nickname();
    options.identitySeed = identitySeed.copy();
    return transport.connectToHost(std::move(options), error);
}

void NetplayController::beginClientState()
{
    localPeerId = 0;
    localRole = 0;
    reconnectAttempts = 0;
    reconnecting = false;
    joinConnected = false;
    active = true;
    hosting = false;
    allowDownloads = false;
    linkCable = false;
    synced = false;
    hostGameOpen = false;
    adapter = 0;
    playerCount = 2;
    clearPortDevices();
    lobbyChanges.forgetLobbyOp();
}

// The key lies beside the settings file: settings in /home/u/app.ini give
// /home/u/netplay-identity.key.
QString NetplayController::identityKeyPath() const
{
    return QFileInfo(settings->fileName()).absolutePath() + QStringLiteral("/netplay-identity.key");
}

// Also runs after a reconnect. Resetting the attempt count gives the next broken link its full
// number of tries.
void NetplayController::onConnected(const vimo::net::PeerInfo& self)
{
    if (!active || hosting)
        return;
    localPeerId = self.id;
    localRole = self.role;
    // Connected once: no dialog will be given back, reconnecting needs
    // only the parsed invitation.
    joinConnected = true;
    typedInvite.clear();
    typedPassword.clear();
    session->setNetworkRole(localRole);
    session->setLocalPeerId(localPeerId);
    reconnectTimer.stop();
    reconnectAttempts = 0;
    reconnecting = false;
    statusText = QStringLiteral("Подключено к хосту");
    // Sent after every connection, because the host clears the match result of a peer that joins
    // again.
    sendContentMatch();
    refreshLobby();
}

void NetplayController::onReconnectTimer()
{
    if (!active || hosting || transport.hasAuthenticatedPeer()) {
        reconnectTimer.stop();
        return;
    }
    // Counts before comparing: with a limit of 5, ticks one to five dial and the sixth gives up.
    // The session then stays active until the user leaves.
    if (++reconnectAttempts > maxReconnectAttempts) {
        reconnectTimer.stop();
        statusText = QStringLiteral("Связь потеряна. Выйдите из лобби и подключитесь снова.");
        refreshLobby();
        return;
    }
    // The error is not shown from here; the next tick simply tries again.
    QString error;
    connectToJoinTarget(&error);
}

namespace {

// What the transport keeps of a kick's or a refusal's reason.
constexpr qsizetype kHostReasonLimit = 256;

// Causes with a fixed meaning are matched first, and a cause that matches none is worded as a
// kick. The text of a rejection is also looked up for translation, that of a kick is not.
QString endedMessage(const QString& cause, const QString& detail)
{
    if (cause == QStringLiteral("session-ban"))
        return translateText(QStringLiteral("Хост запретил вам вход до конца этого сеанса."));
    if (cause == QStringLiteral("permanent-ban"))
        return translateText(QStringLiteral("Хост заблокировал ваши дальнейшие подключения."));
    if (cause == QStringLiteral("host-stopped"))
        return translateText(QStringLiteral("Хост закрыл сеанс."));
    // The host's text is shown as it came, but for control and format characters.
    const QString reason = vimo::net::cleanPeerText(detail, kHostReasonLimit);
    if (cause == QStringLiteral("rejected"))
        return translateText(QStringLiteral("Подключение отклонено: %1")).arg(translateText(reason));
    // A kick names why, unless the host gave no reason of its own.
    if (!reason.isEmpty() && reason != QStringLiteral("Kicked by host"))
        return translateText(QStringLiteral("Хост отключил вас от сеанса: %1")).arg(reason);
    return translateText(QStringLiteral("Хост отключил вас от сеанса."));
}

} // namespace

void NetplayController::onSessionEnded(const QString& cause, const QString& detail)
{
    if (!active || hosting || leaving)
        return;
    const QString message = endedMessage(cause, detail);
    // These are copied before leaveSession, which wipes the typed texts.
    const bool connectedBefore = joinConnected;
    const QString invite = typedInvite.text();
    const QString given = typedPassword.text();
    leaveSession();
    emit sessionEnded(message);
    // Refused before it was let in (a wrong password): the dialog opens
    // again with what was typed.
    if (!connectedBefore)
        lobby->refuseJoin(message, invite, given);
}

// The ban file's reports of a new hosting run come here too, once the
// session is active.
void NetplayController::onTransportError(const QString& message)
{
    if (!active || leaving)
        return;
    // Covers a first join that never got through. If endJoinBeforeConnected declines, the message
    // is reported like any other error.
    if (!reconnecting && !hosting && !joinConnected) {
        const QString reason = RequestRefusals::joining(transport.lastSocketError(), joinHost, joinPort, message);
        if (endJoinBeforeConnected(reason)) {
            emit notice(reason);
            return;
        }
    }
    statusText = message;
    // While reconnecting, failures only change the status line, so repeated attempts do not raise
    // a notice each time.
    if (!reconnecting) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        emit notice(message);
    }
    refreshLobby();
}

void NetplayController::onDatagramError(const QString& message)
{
    if (!active)
        return;
    statusText = message;
    emit notice(message);
    refreshLobby();
}

void NetplayController::onNetworkModeFailed(const QString& error)
{
    if (!active || leaving)
        return;
    // Leaves first, so whoever receives the notice finds the session already closed.
    leaveSession();
    emit notice(error);
}

// Host and client both end here. A second call returns at once, and so does one made before the
// session became active, which is why failed starts clear their own secrets.
void NetplayController::leaveSession()
{
    if (!active)
        return;
    lobby->setQuality({});
    clearPortDevices();
    // Set before the links are stopped, so handlers that test it ignore what the shutdown reports.
    // clearSessionTables resets it near the end.
    leaving = true;
    autoAddress = false;
    active = false;
    hostConnectionWaiting = false;
    hostReadinessWaiting = false;
    addressLookup.reset(false);
    addressDiscovery->cancel();
    clearSessionSecrets();
    tickTimer.stop();
    reconnectTimer.stop();
    datagramChannel.stop();
    datagramReadyPeers.clear();
    epochRoster.clear();
    lobbyChanges.forgetLobbyOp();
    commandGate.dropHolds();
    transport.stop();
    temporaryCleanupPending = false;
    // Mode 0 with no id ends the session's network mode. The session folder is released only after
    // this.
    session->startNetplaySession(0, QString());
    session->setNetworkWaiting(false);
    downloadRoot.clear();
    sessionId.clear();
    releaseSessionRoot();
    ++sourceRevision;
    // Called directly, so it takes effect without waiting for the worker's event loop; the queued
    // calls below run later, in this order.
    transferWorker->cancelPreparation();
    QMetaObject::invokeMethod(transferWorker, "cancel", Qt::QueuedConnection);
    QMetaObject::invokeMethod(transferWorker, "clearSource", Qt::QueuedConnection);
    QMetaObject::invokeMethod(transferWorker, "setSharingEnabled", Qt::QueuedConnection, Q_ARG(bool, false));
    clearSessionTables();
    statusText = QStringLiteral("Онлайн-сессия завершена");
    emit activeChanged(false);
    refreshLobby();
    lobby->hide();
}

// Runs after the links are stopped, because it resets leaving and hosting, which the handlers
// test.
void NetplayController::clearSessionTables()
{
    participants.clear();
    dropHandOff();
    mediaRequestsInFlight.clear();
    reconnectWaits.clear();
    handOffRequests.clear();
    gameBudget.clear();
    rosterAdmitted.clear();
    gameWaits.clear();
    handshakingPeers.clear();
    losingPeers.clear();
    relayWitness.clear();
    refusals.clear();
    placeLosses.clear();
    pendingMatches.clear();
    peerIdentities.clear();
    setHostManifest({});
    setLocalManifest({});
    linkCable = false;
    hosting = false;
    leaving = false;
    synced = false;
    downloadActive = false;
    chunkAwaited = false;
    reconnecting = false;
    incomingEpoch = 0;
    applyingEpoch = 0;
    linkCableGeneration = 0;
    appliedLinkCableGeneration = 0;
    downloadReceived = 0;
    downloadTotal = 0;
}

// The session's secrets are wiped, and so are the texts that carry them.
void NetplayController::clearSessionSecrets()
{
    // Called on failed starts as well as on leaving, so any of these may already be empty.
    sessionSecret.clear();
    password.clear();
    joinSecret.clear();
    joinPassword.clear();
    typedInvite.clear();
    typedPassword.clear();
    identitySeed.clear();
    joinHost.clear();
    joinHostKey.clear();
    lanAddress.clear();
    addressStatus.clear();
    inviteAddress.clear();
}

// True while anything is left that could give an invitation or a login away. The addresses count
// too, since invitationText builds its links from them.
bool NetplayController::holdsSessionSecrets() const
{
    const bool invitation = !inviteAddress.isEmpty() || !lanAddress.isEmpty();
    return invitation || !sessionSecret.isEmpty() || !password.isEmpty() || !joinSecret.isEmpty()
           || !joinPassword.isEmpty() || !typedInvite.isEmpty() || !typedPassword.isEmpty()
           || !identitySeed.isEmpty();
}

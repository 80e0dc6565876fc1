/*
 * Runs the host's side of a session and the peer events that host and client share. hostSession
 * opens the two links, reserves the folders, resets the state and only then starts the session, so
 * a failure in the first two steps leaves the controller inactive. From there peer joins,
 * departures, datagram readiness and the tick change the participant table, and publishRoster and
 * evaluateHold bring the rest in line with it. Most handlers test active and hosting first, since
 * the same controller object also serves as a client.
 */
#include "netplay/netplay_controller.h"

#include "net/invitation_link.h"
#include "net/network_connection.h"
#include "net/session_secret.h"
#include "netplay/net_transfer_worker.h"
#include "netplay/netplay_session_link.h"
#include "netplay/request_refusals.h"
#include "netplay/session_values.h"

#include <QDir>
#include <QMetaObject>
#include <QSettings>

namespace {

// A multitap adapter 0..7 with 1..8 player ports.
bool validTopology(int adapter, int playerCount)
{
    return adapter >= 0 && adapter <= 7 && playerCount >= 1 && playerCount <= SessionValues::maxPlayerSlot;
}

// Hosting on any port: the free TCP port the system picks may be taken for
// UDP by another program, so as many picks are tried.
constexpr int kAnyPortPicks = 8;

} // namespace

// The steps that can fail come before beginHostState sets active. A failing helper has already
// undone its own work and reported the reason, so a plain return is enough here.
void NetplayController::hostSession(quint16 port, const QString& advertisedAddress, const QString& password,
                                    const QString& connectionId)
{
    if (active)
        return;
    if (session->coreLacksNetworkState()) {
        tellCoreLacksNetworkState();
        return;
    }
    if (!startHostingLinks(port, password))
        return;
    if (!reserveSessionRoots())
        return;
    beginHostState();
    QMetaObject::invokeMethod(transferWorker, "setSharingEnabled", Qt::QueuedConnection, Q_ARG(bool, true));
    // Set before buildHostInvitations, which finds the LAN address by this id.
    selectedConnectionId = connectionId;
    buildHostInvitations(advertisedAddress);
    participants.clear();
    participants.addHost(nickname(), 1);
    // The host is peer 0 and its record was added just above, so the pointer is used unchecked.
    ParticipantRecord* host = participants.find(0);
    host->readiness = QStringLiteral("waiting");

    session->setLocalPeerId(0);
    session->setNetworkRole(1);
    session->setNetworkStateFolder(QDir(sessionRoot->path).filePath(QStringLiteral("states")));
    // The first argument is 1 for a host, 2 for a client in join, and 0 when leaveSession ends the
    // session. The id was set by reserveSessionRoots.
    session->startNetplaySession(1, sessionId);
    session->setNetworkWaiting(false);

    tickTimer.start();
    statusText = QStringLiteral("Лобби создано.");
    emit activeChanged(true);
    showLobby();
    publishRoster();
    evaluateHold();
    // autoAddress was set by buildHostInvitations when no address was typed. The lookup returns at
    // once unless active is set, so it cannot start earlier.
    if (autoAddress)
        startAddressLookup();
}

// The transport, then the datagram channel on the same port number; either
// failing leaves nothing running.
bool NetplayController::startHostingLinks(quint16 port, const QString& password)
{
    this->password = vimo::net::SecretBytes::fromText(password);
    sessionSecret = vimo::net::generateSessionSecret();
    const QString bans = banFilePath();
    QString error;
    QAbstractSocket::SocketError cause = QAbstractSocket::UnknownSocketError;
    // A named port gets one try, since another pick would give the same number. With port 0 the
    // system might pick 50123 for TCP; if UDP 50123 is taken, the transport is stopped and the
    // next pass asks for a new port, up to eight times.
    for (int pick = 0; pick < (port == 0 ? kAnyPortPicks : 1); ++pick) {
        // Built anew on each pass because host() takes the options by move. The secrets go in as
        // copies, so the fields still hold them for the next pass and for invitationText.
        vimo::net::HostOptions options;
        options.port = port;
        options.peerLimit = hostPeerLimit;
        options.secret = sessionSecret.copy();
        options.password = this->password.copy();
        options.banFilePath = bans;
        // A transport that cannot start ends the loop at once; only a failure of the datagram
        // channel leads to another pick.
        if (!transport.host(std::move(options), &error)) {
            cause = transport.lastSocketError();
            break;
        }
        if (datagramChannel.startHost(transport.serverPort(), &error))
            return true;
        cause = datagramChannel.lastSocketError();
        transport.stop();
    }
    clearSessionSecrets();
    // The cause and the error text come from the last try, while the port is the one asked for, so
    // it is 0 when any port would do.
    const QString reason = RequestRefusals::hosting(cause, port, error);
    refuseCreate(reason, true);
    emit notice(reason);
    warn(reason);
    return false;
}

// The media root for downloads and the session root whose "states" folder
// takes the session's slot saves; the session root's name is the session id.
bool NetplayController::reserveSessionRoots()
{
    QString error;
    std::optional<TemporaryNetplayRoot> media = createTemporaryRoot(dataDirectory, NetplayFolder::Downloads, &error);
    std::optional<TemporaryNetplayRoot> states;
    if (media)
        states = createTemporaryRoot(dataDirectory, NetplayFolder::Sessions, &error);
    // Whichever folder failed left its message in error. A media root that was made is removed
    // again, and the links opened by startHostingLinks are stopped here because hostSession only
    // returns.
    if (!media || !states) {
        if (media)
            removeTemporaryRoot(media->path);
        datagramChannel.stop();
        transport.stop();
        clearSessionSecrets();
        refuseCreate(error, false);
        emit notice(error);
        return false;
    }
    // The path is copied before the move that empties media; the token below is likewise read
    // before states is moved.
    downloadRoot = media->path;
    temporaryRoots.push_back(std::move(*media));
    sessionId = states->token;
    sessionRoot = std::make_unique<TemporaryNetplayRoot>(std::move(*states));
    return true;
}

// Resets what an earlier session may have left. Setting active here lets the peer handlers act
// from now on.
void NetplayController::beginHostState()
{
    epochRoster.clear();
    lobbyChanges.forgetLobbyOp();
    datagramReadyPeers.clear();
    linkCable = false;
    localPeerId = 0;
    active = true;
    hosting = true;
    localRole = 1;
    allowCommands = true;
    allowDownloads = true;
    clearPortDevices();
    const NetplaySessionLink::Topology topology = session->controllerTopology();
    // Both values fall back together: adapter 9 with 4 players becomes adapter 0 with 2 players,
    // not adapter 0 with 4.
    const bool valid = validTopology(topology.adapter, topology.playerCount);
    adapter = valid ? topology.adapter : 0;
    playerCount = valid ? topology.playerCount : 2;
}

// A typed address goes straight into the invitation, while a blank one sets autoAddress and leaves
// inviteAddress empty until the lookup answers. An unknown connection id leaves the LAN address
// empty too.
void NetplayController::buildHostInvitations(const QString& advertisedAddress)
{
    const vimo::net::NetworkConnection connection = vimo::net::findNetworkConnection(selectedConnectionId, networkFacts);
    lanAddress = !connection.id.isEmpty() ? connection.ipv4 : QString();
    addressStatus.clear();
    inviteAddress.clear();
    const QString address = advertisedAddress.trimmed();
    autoAddress = address.isEmpty();
    addressLookup.reset(autoAddress);
    if (!autoAddress)
        inviteAddress = address;
}

// An empty result means there is no invitation to give yet, as while the address lookup runs.
// Every kind but Plain carries the password, the LAN link included.
QString NetplayController::invitationText(InvitationKind kind) const
{
    if (!active || !hosting)
        return {};
    const QString& address = kind == InvitationKind::Lan ? lanAddress : inviteAddress;
    if (address.isEmpty())
        return {};
    const QString link
        = vimo::net::makeInvitationLink(address, transport.serverPort(), sessionSecret, transport.hostKey());
    return kind == InvitationKind::Plain ? link : InvitationTexts::withPassword(link, password.text());
}

void NetplayController::startAddressLookup()
{
    if (!active || !addressLookup.begin(hosting))
        return;
    addressStatus = InvitationTexts::lookupRunningText();
    inviteAddress.clear();
    refreshLobby();
    // An earlier lookup is cancelled first, so its answer is not mixed with that of the new one.
    addressDiscovery->cancel();
    addressDiscovery->setHttpsLookupUrls(vimo::net::readAddressLookupUrls(*settings));
    addressDiscovery->start(selectedConnectionId);
}

// An empty address reports a failed lookup: only the status text changes, and inviteAddress stays
// as startAddressLookup cleared it. Answers that addressLookup does not accept are dropped.
void NetplayController::onAddressFound(const QString& publicIpv4, const QString&)
{
    if (!active || !hosting || !addressLookup.finish(!publicIpv4.isEmpty()))
        return;
    if (publicIpv4.isEmpty()) {
        addressStatus = InvitationTexts::addressNotFoundText();
    } else {
        inviteAddress = publicIpv4;
        addressStatus = InvitationTexts::addressFoundText(addressDiscovery->connection().name, transport.serverPort());
    }
    refreshLobby();
}

// Runs on host and client alike: both fill the record, then the host alone sets up keys,
// configuration and roster. A returning peer passes through here as well, so its old match result
// and wait are dropped.
void NetplayController::onPeerJoined(const vimo::net::PeerInfo& peer)
{
    if (!active)
        return;
    participants.addPeer(peer.id, peer.nickname, peer.role);
    ParticipantRecord* record = participants.find(peer.id);
    // A role beyond the last slot is stored as 0, so 9 becomes 0 when the last slot is 8.
    record->role = peer.role <= SessionValues::maxPlayerSlot ? peer.role : 0;
    record->readiness = QStringLiteral("rom-missing");
    record->local = peer.id == localPeerId;
    record->host = false;
    record->pingMs = -1;
    record->matched.reset();
    reconnectWaits.end(peer.id);
    if (hosting) {
        rosterAdmitted.remove(peer.id);
        gameBudget.withdrawTurn(peer.id);
        recordPeerIdentity(peer);
        // A role can be a valid slot and still exceed this session's limit: with two players, role
        // 3 is put back to 0.
        if (peer.role > playerLimit())
            transport.setPeerRole(peer.id, 0);
        // On failure the peer has already been kicked, so it gets no configuration.
        if (!sendDatagramKey(peer.id))
            return;
        sendConfiguration();
        tellIfGivenUp(peer.id);
        publishRoster();
        evaluateHold();
    }
    refreshLobby();
}

// A fresh key for the peer's datagrams, sent in the "udp" op; a peer the
// channel refuses is kicked.
bool NetplayController::sendDatagramKey(PeerId peer)
{
    vimo::net::SecretBytes key = vimo::net::generateSessionSecret();
    // The channel learns the key before the peer does, so it is ready for the peer's first
    // datagram.
    if (key.size() != vimo::net::kSecretSize || !datagramChannel.addPeer(peer, key)) {
        transport.kickPeer(peer, false, false);
        return false;
    }
    transport.sendTo(peer, vimo::net::MessageKind::SessionOp, SessionOps::udpOp(datagramChannel.localPort(), key));
    return true;
}

// A client only cares about losing peer 0, the host, which starts the reconnect timer. The host
// decides whether the peer is gone or is to be waited for.
void NetplayController::onPeerLeft(PeerId peerId, const QString& reason)
{
    if (!active || leaving)
        return;
    if (!hosting) {
        if (peerId == 0) {
            synced = false;
            session->setNetworkWaiting(true);
            statusText = QStringLiteral("Связь потеряна. Переподключение…");
            reconnecting = true;
            reconnectAttempts = 0;
            reconnectTimer.start();
        }
        refreshLobby();
        return;
    }
    forgetHostPeer(peerId);
    const ParticipantRecord* record = participants.find(peerId);
    // A link cut for a protocol fault is no broken link to wait for.
    const bool gone = reason == QStringLiteral("Left session") || reason.contains(QStringLiteral("kick"), Qt::CaseInsensitive)
        || reason.contains(QStringLiteral("ban"), Qt::CaseInsensitive) || vimo::net::NetTransport::isFaultReason(reason)
        || !record || record->role == 0;
    // A player in slot 2 whose link merely broke keeps its record and is waited for. One that left
    // or was kicked or banned, and anyone with role 0, is removed.
    if (gone) {
        transport.setPeerRole(peerId, 0);
        participants.remove(peerId);
        reconnectWaits.end(peerId);
    } else {
        // The record exists here, since a missing one counts as gone above.
        participants.find(peerId)->readiness = QStringLiteral("reconnecting");
        reconnectWaits.begin(peerId, waitNow());
    }
    evaluateHold();
    if (publishRoster())
        noteHandOffCause(peerId);
    evaluateHold();
    refreshLobby();
}

// Drops what belongs to the peer's connection. The participant record, the reconnect wait and the
// identity are left alone, because a peer that is waited for still needs them.
void NetplayController::forgetHostPeer(PeerId peerId)
{
    releaseHeldActions(peerId);
    datagramChannel.removePeer(peerId);
    datagramReadyPeers.remove(peerId);
    readyPeers.remove(peerId);
    outgoingSnapshots.remove(peerId);
    snapshotOffsets.remove(peerId);
    pendingMatches.remove(peerId);
    handshakingPeers.remove(peerId);
    losingPeers.remove(peerId);
    rosterAdmitted.remove(peerId);
    gameBudget.withdrawTurn(peerId);
}

// The wait account of a participant is its identity's: a reconnect keeps it.
void NetplayController::recordPeerIdentity(const vimo::net::PeerInfo& peer)
{
    // An empty identity does not overwrite one recorded earlier.
    if (!peer.identity.isEmpty())
        peerIdentities.insert(peer.id, peer.identity);
}

void NetplayController::onDatagramPeerReady(PeerId peerId)
{
    if (!active || !hosting)
        return;
    datagramReadyPeers.insert(peerId);
    const ParticipantRecord* record = participants.find(peerId);
    // An unset match counts as no match, so the peer asks for a turn only once its content is
    // known to fit and it is neither admitted nor waited for.
    if (record && record->matched.value_or(false) && !rosterAdmitted.contains(peerId)
        && !reconnectWaits.contains(peerId)) {
        askTurn(peerId);
        refreshLobby();
    }
    evaluateHold();
}

void NetplayController::stopWaiting()
{
    if (!active || !hosting)
        return;
    // The ids are copied out first because clear() empties the list they come from.
    const QList<PeerId> ids = reconnectWaits.peers();
    reconnectWaits.clear();
    for (const PeerId id : ids) {
        giveUpByHost(id);
        participants.remove(id);
        transport.setPeerRole(id, 0);
    }
    publishRoster();
    evaluateHold();
    refreshLobby();
}

void NetplayController::setAllowCommands(bool allowed)
{
    if (!hosting)
        return;
    allowCommands = allowed;
    // Actions that peers hold at this moment are released, or they could stay held once further
    // commands are barred. The host's own are kept.
    if (!allowed) {
        for (const ParticipantRecord& record : participants.records()) {
            if (!record.host)
                releaseHeldActions(record.id);
        }
    }
    refreshLobby();
}

void NetplayController::onControllerTopologyChanged(int newAdapter, uint newPlayerCount)
{
    // A count too large for int turns negative and is rejected by validTopology.
    const int count = int(newPlayerCount);
    if ((active && !hosting) || !validTopology(newAdapter, count))
        return;
    if (newAdapter == adapter && count == playerCount)
        return;
    if (newAdapter != adapter) {
        // jcart only fits a count of jcartBase + 2: with a base of 2 it survives a count of 4 and
        // is dropped at 3. A new adapter clears the port devices instead.
        clearPortDevices();
    } else if (jcart && count != jcartBase + 2) {
        jcart = false;
        jcartBase = 0;
    }
    adapter = newAdapter;
    playerCount = count;
    if (active && hosting) {
        // Runs after playerCount is stored, because playerLimit reads it. The limit is enforced
        // before the configuration goes out.
        enforcePlayerLimit();
        sendConfiguration();
    }
}

// Does nothing on a client, although join starts tickTimer too.
void NetplayController::onTick()
{
    if (!active || !hosting)
        return;
    forgetExpiredRefusals();
    publishRoster();
    evaluateHold();
    serveDueHandOffRequests();
}

int NetplayController::playerLimit() const
{
    return linkCable ? SessionValues::linkCablePlayers : playerCount;
}

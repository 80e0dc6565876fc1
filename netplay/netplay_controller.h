#pragma once

#include "net/net_address_discovery.h"
#include "net/net_clock.h"
#include "net/net_datagram_channel.h"
#include "net/net_transport.h"
#include "net/peer_info.h"
#include "net/secret_bytes.h"
#include "netplay/command_gate.h"
#include "netplay/epoch_roster.h"
#include "netplay/game_waits.h"
#include "netplay/handoff_requests.h"
#include "netplay/host_game_budget.h"
#include "netplay/input_relay_witness.h"
#include "netplay/invitation_texts.h"
#include "netplay/lobby_state.h"
#include "netplay/netplay_folders.h"
#include "netplay/participant_table.h"
#include "netplay/peer_nickname.h"
#include "netplay/place_losses.h"
#include "netplay/reconnect_waits.h"
#include "netplay/session_ops.h"
#include "session/console_profile.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EmulationSession;
class NetplayLobby;
class NetplaySessionLink;
class NetTransferWorker;
class QSettings;
class QWidget;

// What the controller reaches the outside world through; tests replace them.
struct NetplayControllerSeams {
    // The session; without one, a link to the session given to the controller.
    std::unique_ptr<NetplaySessionLink> link;
    // Times of held slots and commands; the steady clock when null.
    const vimo::net::NetClock* clock = nullptr;
    // The warning box over the lobby; a message box when empty.
    std::function<void(const QString& title, const QString& text)> warning;
    // The network connections offered and looked up; the system's when null.
    const vimo::net::NetworkFacts* networkFacts = nullptr;
    // The client's reconnect attempts, 5000 ms apart.
    int reconnectIntervalMs = 5000;
    // The host's waits on participants: the clock their budget, the
    // reconnect wait and the hand-off windows run on (the transport's clock
    // when null), the limits and the host's tick that checks them.
    const vimo::net::NetClock* waitClock = nullptr;
    HostGameLimits waitLimits;
    int tickIntervalMs = 1000;
    // Told of each charge of the running game's lost time, as it is made.
    std::function<void(quint64 peerId, qint64 ms)> lostCharged;
};

// The one object that runs online play: idle, hosting a session or joined to
// one. It owns the lobby window, the TCP transport, the UDP datagram channel,
// the address discovery and the media transfer worker on its own thread, and
// is the only bridge between them and the emulation session, to which it
// posts through its session link. Everything runs on the GUI thread.
//
// No hosted session runs on a core without the network state: Create session
// refuses such a core before its dialog opens, and a host that opens a game
// on one is told so and its session ends (the lobby closes with it). A guest
// on such a core is told the same and keeps its place.
class NetplayController : public QObject {
    Q_OBJECT

public:
    static constexpr int maxNicknameLength = PeerNickname::maxOwnLength;
    static constexpr int hostPeerLimit = 16;
    static constexpr qint64 reconnectWaitMs = ReconnectWaits::waitMs;
    static constexpr int maxReconnectAttempts = 10;

    // settings is the main window's and outlives the controller; the lobby
    // is a window of parent.
    NetplayController(EmulationSession* session, const QString& dataDirectory, QSettings* settings,
                      QWidget* parent = nullptr);
    NetplayController(EmulationSession* session, NetplayControllerSeams seams, const QString& dataDirectory,
                      QSettings* settings, QWidget* parent = nullptr);
    ~NetplayController() override;

    // The main window's operations.
    void showCreateDialog();
    void showJoinDialog();
    void showLobby();
    void leaveSession();
    // Closing the program, after leaveSession: waits for the worker to stop
    // its transfer and remove this run's temporary folders.
    void shutdownTransfers();

    // "netplay/nickname", by default the host name; trimmed, at most 32
    // characters.
    QString nickname() const;
    void setNickname(const QString& nickname);
    // Session and permanent bans as {fingerprint, nickname, persistent};
    // without a hosted session the permanent ones of the ban file.
    QJsonArray banList() const;
    void unban(const QString& fingerprint);

    bool isActive() const { return active; }
    bool isHosting() const { return hosting; }
    NetplayLobby* lobbyWindow() const { return lobby; }
    // The folder of the running session's media, and of its state slots.
    QString downloadFolder() const { return downloadRoot; }
    QString sessionFolder() const { return sessionRoot ? sessionRoot->path : QString(); }

signals:
    void activeChanged(bool active);
    void openRomRequested(const QString& path, bool allowPatches);
    void notice(const QString& text);
    void sessionEnded(const QString& message);
    void connectionWaitingChanged(bool waiting);
    void readinessWaitingChanged(bool waiting);

private:
    friend class NetplayControllerTestAccess;
    using PeerId = quint64;

    // Construction (netplay_controller.cpp).
    void connectSessionRelays();
    void createAddressDiscovery();
    void startTransferThread();
    void createTimers();
    void connectLobby();
    void connectSession();
    void connectWorker();
    void connectTransport();
    void warn(const QString& text);
    // A refused create or join (netplay_refusals.cpp): the reason goes to
    // stderr and to the dialog, which stays open, or opens again, with what
    // the user typed.
    void refuseCreate(const QString& reason, bool portAtFault);
    void refuseJoin(const QString& reason, const QString& invite, const QString& password);
    // A join whose link ended before it connected: the session ends and
    // the join dialog opens again with the reason; false when the client
    // had connected (or is no client).
    bool endJoinBeforeConnected(const QString& reason);
    // Tells the user (a warning box, a notice and stderr) that the loaded
    // core cannot play online (netplay_core_check.cpp).
    void tellCoreLacksNetworkState();
    // Ends a hosted session whose game runs on a core without the network
    // state, telling the host why; false when there is none to end.
    bool endHostingOnCoreWithoutNetworkState();
    qint64 now() const { return clock->nowMs(); }
    qint64 waitNow() const { return waitClock->nowMs(); }

    // Hosting and peers (netplay_hosting.cpp).
    void hostSession(quint16 port, const QString& advertisedAddress, const QString& password,
                     const QString& connectionId);
    bool startHostingLinks(quint16 port, const QString& password);
    bool reserveSessionRoots();
    void beginHostState();
    void buildHostInvitations(const QString& advertisedAddress);
    void startAddressLookup();
    void onAddressFound(const QString& publicIpv4, const QString& detail);
    void onPeerJoined(const vimo::net::PeerInfo& peer);
    void recordPeerIdentity(const vimo::net::PeerInfo& peer);
    bool sendDatagramKey(PeerId peer);
    void onPeerLeft(PeerId peerId, const QString& reason);
    void forgetHostPeer(PeerId peerId);
    void onDatagramPeerReady(PeerId peerId);
    void stopWaiting();
    void setAllowCommands(bool allowed);
    void onControllerTopologyChanged(int adapter, uint playerCount);
    void onTick();
    int playerLimit() const;

    // Games and temporary folders (netplay_game_folders.cpp).
    void onGameLoaded(const QString& path, double fps, const QString& contentName, ConsoleProfile profile);
    void onGameClosed();
    void onNetworkModeApplied(int mode);
    void cleanupTemporaryDirectories();
    void onTemporaryCleaned(const QStringList& directories);
    void releaseSessionRoot();

    // Messages (netplay_messages.cpp).
    void handleMessage(PeerId peerId, vimo::net::MessageKind kind, const QByteArray& payload);
    void handleSessionOp(PeerId peerId, const QByteArray& payload);
    void handleClientOp(const QString& op, const QJsonObject& object);
    void handleHostOp(PeerId peerId, const QString& op, const QJsonObject& object);
    void sendConfiguration();
    void receiveConfiguration(const QByteArray& payload);
    void receiveLobbyOp(const QJsonObject& object);
    void receiveUdpOp(const QJsonObject& object);
    void receiveFileError(const QString& text);
    void receiveContentMatch(PeerId peerId, const QJsonObject& object);
    bool changesContent(PeerId peerId, bool matched) const;
    void applyContentMatch(PeerId peerId, bool matched);
    void handleMediaRequest(PeerId peerId, const QByteArray& payload);
    void handleMediaChunk(const QByteArray& payload);
    SessionOps::GameLayout gameLayout() const;
    void storeGameLayout(const SessionOps::GameLayout& layout);
    // Forgets the controller kinds and the jcart ports.
    void clearPortDevices();

    // Commands and relays (netplay_relays.cpp).
    void handleCommandRequest(PeerId senderId, const QByteArray& command);
    void onLocalCommand(const QByteArray& command);
    void releaseHeldActions(PeerId peerId);
    void relayNotice(const QString& text);
    void relaySlots(int selected, uint occupied);
    void relayRewindPreview(const QByteArray& preview);
    void relayOutgoingDatagram(qulonglong peer, const QByteArray& packet);
    void relayIncomingDatagram(quint64 sourceId, const QByteArray& payload);
    // A player's datagram the host's channel takes or passes on to a player.
    void witnessDatagram(quint64 sourceId, quint64 targetId, QByteArrayView payload);
    void relayStep(qulonglong epoch);
    void onQualityChanged(const QJsonObject& quality);
    void onPeerLatency(PeerId peerId, int milliseconds);
    void onRequestReady(const QByteArray& bytes);
    void onChunkReady(qulonglong peerId, const QByteArray& bytes);
    void onRequestFailed(qulonglong peerId, const QString& error);
    void onTransferProgress(qlonglong received, qlonglong total);
    void onTransferCompleted(const QString& path);
    void onTransferFailed(const QString& error);
    void onDownloadRequested();
    void onCancelTransferRequested();
    void onAllowDownloadsRequested(bool allowed);

    // The lobby state (netplay_lobby_refresh.cpp).
    void refreshLobby();
    LobbyState lobbyState() const;
    bool connectionWaitingNow() const;
    bool readinessWaitingNow() const;

    // Roles, kicks and bans (netplay_roles.cpp).
    void onKickRequested(const QString& peerId);
    void onBanRequested(const QString& peerId, bool permanent);
    QString banFilePath() const;
    void onRoleRequested(const QString& peerId, const QString& role);
    void onPeerRoleChanged(PeerId peerId, vimo::net::Role role);
    void enforcePlayerLimit();

    // Joining, leaving, the end of a session (netplay_joining.cpp).
    // The host's invitation from the secrets held; empty without a session,
    // on a client or before its address is known.
    QString invitationText(InvitationKind kind) const;
    // Whether a secret, or an invitation built from one, is still held.
    bool holdsSessionSecrets() const;

    void join(const QString& invite, const QString& password);
    bool keepJoinTarget(const QString& invite, const QString& password);
    bool connectToJoinTarget(QString* error);
    void beginClientState();
    QString identityKeyPath() const;
    void onConnected(const vimo::net::PeerInfo& self);
    void onReconnectTimer();
    void onSessionEnded(const QString& cause, const QString& detail);
    void onTransportError(const QString& message);
    void onNetworkModeFailed(const QString& error);
    void onDatagramError(const QString& message);
    void clearSessionTables();
    void clearSessionSecrets();

    // Content matching, readiness and the roster (netplay_readiness.cpp).
    // Whether a changed roster went to the session, which then takes a
    // snapshot for everyone.
    bool publishRoster();
    // Whether anyone stepped out of the roster.
    bool stepOutOverrunHandOff();
    void evaluateHold();
    // Whether a snapshot was asked of the session.
    bool requestHostSnapshot();
    QList<PeerId> dropExpiredPlayers();
    bool inRoster(const ParticipantRecord& record) const;
    void clearMatches(bool keepHost);
    // Each manifest is set only here, which keeps its signature in step.
    void setHostManifest(const QByteArray& manifest);
    void setLocalManifest(const QByteArray& manifest);
    void setLinkCable(bool enabled);
    void onSessionLinkCable(bool enabled);
    void sendContentMatch();
    void handleGameLoading(const QString& path, int archiveIndex);
    void handleGameSource(const QString& path, int archiveIndex, const QByteArray& effectiveRom);
    void handlePreparedSource(qulonglong revision, const QString& sourcePath, int archiveIndex,
                              const QByteArray& manifestBytes, const QString& error);

    // The host's waits on participants (netplay_waits.cpp).
    QString identityOf(PeerId peerId) const;
    std::vector<GameWaits::Participant> waitFacts() const;
    // Whom the game waits on now and why: every decision on the game's
    // waits takes this answer.
    GameWaits::Answer gameWaitsNow() const;
    void chargeStandStill(const GameWaits::Answer& waits);
    // Charges every wait of the game and cuts off those past their bounds;
    // the peers cut.
    QList<PeerId> chargeWaits();
    void noteHandOffCause(PeerId peerId);
    void handOffStarted();
    void settleHandOff();
    void takeHostWaits(const QJsonObject& quality);
    bool showLosing();
    // Whether the participant was in the roster.
    bool leaveRoster(PeerId peerId);
    // A wait the participant's own step starts waits for its turn.
    void askTurn(PeerId peerId);
    // Whether a turn started a wait.
    bool serveTurns();
    bool startTurn(PeerId peerId);
    void cutOffParticipant(PeerId peerId, const QString& reason);
    // The transport's admission check: the reason a returning identity is
    // refused, empty to let it in.
    QString refusalOf(const QString& identity);
    void forgetExpiredRefusals();
    QString cutOffReason(HostGameBudget::Rule rule, const QString& nickname) const;

    // Telling participants why they lost their place (netplay_place_losses.cpp).
    void tellPlaceLost(PeerId peerId, const QString& text);
    // After each published roster: those it went on without are told the
    // reason noted for them, or that their game's link ended.
    void tellRosterExits(const QSet<PeerId>& roster);
    // The reason a participant about to leave the roster is told.
    void noteRosterExit(PeerId peerId, const QString& reason);
    void giveUpAfterWait(const ParticipantRecord& record, bool waitedOut);
    void giveUpByHost(PeerId peerId);
    // A player whose place was given up while it was away hears it on its return.
    void tellIfGivenUp(PeerId peerId);
    void receivePlaceLost(const QJsonObject& object);

    // The snapshot hand-off (netplay_handoff.cpp).
    void onSnapshotReady(const QByteArray& snapshot);
    void onSnapshotApplied(bool success, const QString& error);
    void onSnapshotDiscarded();
    void onResyncRequested();
    void handleSnapshotMessage(const QByteArray& payload);
    void handleStepOp(const QJsonObject& object);
    void handleSnapshotOp(PeerId peerId, const QString& op, const QJsonObject& object);
    bool admitHandOffRequest(PeerId peerId);
    bool mayForceHandOff(PeerId peerId);
    void resyncAsked(PeerId peerId);
    void serveDueHandOffRequests();
    void takeSnapshotLayout(const QJsonObject& configuration);
    void sendSnapshot(PeerId peerId, const QByteArray& snapshot);
    void sendNextChunk(PeerId peerId, const QJsonObject& object);
    bool acceptSnapshotReady(PeerId peerId, const QJsonObject& object);
    void beginSnapshotReceive(qint64 total, quint64 epoch);
    void receiveSnapshotChunk(const QByteArray& payload);
    void finishIncomingSnapshot();
    void resumePendingSnapshot(bool resyncOtherwise);
    void sendOpToHost(const QByteArray& op);
    // Drops every snapshot on its way to or from a peer and any pending
    // resync; the outgoing part also forgets which peers took the last one.
    void dropHandOff();
    void dropOutgoingSnapshots();

    // Collaborators.
    EmulationSession* const emulation;
    std::unique_ptr<NetplaySessionLink> session;
    const vimo::net::NetClock* const clock;
    const vimo::net::NetClock* const waitClock;
    std::function<void(const QString&, const QString&)> warningBox;
    std::function<void(quint64, qint64)> lostCharged;
    const int reconnectIntervalMs;
    const int tickIntervalMs;
    const vimo::net::NetworkFacts& networkFacts;
    const QString dataDirectory;
    QSettings* const settings;
    NetplayLobby* lobby = nullptr;
    vimo::net::NetTransport transport;
    vimo::net::NetDatagramChannel datagramChannel;
    vimo::net::NetAddressDiscovery* addressDiscovery = nullptr;
    QThread transferThread;
    NetTransferWorker* transferWorker = nullptr;
    QTimer tickTimer;
    QTimer reconnectTimer;

    // Session state.
    bool active = false;
    bool hosting = false;
    bool leaving = false;
    bool reconnecting = false;
    int reconnectAttempts = 0;
    bool hostConnectionWaiting = false;
    bool hostReadinessWaiting = false;
    bool allowCommands = true;
    bool allowDownloads = false;
    bool linkCable = false;
    quint64 linkCableGeneration = 0;
    quint64 appliedLinkCableGeneration = 0;
    int adapter = 0;
    int playerCount = 2;
    QList<int> roleKinds;
    bool jcart = false;
    int jcartBase = 0;
    bool batchRoleUpdate = false;
    bool synced = false;
    bool hostGameOpen = false;
    bool resyncPending = false;
    PeerId localPeerId = 0;
    int localRole = 0;
    QString sessionId;
    QString downloadRoot;
    vimo::net::SecretBytes sessionSecret;
    vimo::net::SecretBytes password;
    // Client: where it joined, kept for reconnecting.
    QString joinHost;
    quint16 joinPort = 0;
    vimo::net::SecretBytes joinSecret;
    QByteArray joinHostKey;
    vimo::net::SecretBytes joinPassword;
    // The invitation and password as the user gave them, for the dialog
    // that opens again when the join ends before it connected.
    vimo::net::SecretBytes typedInvite;
    vimo::net::SecretBytes typedPassword;
    bool joinConnected = false;
    vimo::net::SecretBytes identitySeed;
    QString selectedConnectionId;
    bool autoAddress = false;
    AddressLookupState addressLookup;
    // Where the invitations point; the texts are built when asked for.
    QString inviteAddress;
    QString lanAddress;
    QString addressStatus;
    QString statusText;
    QString contentName;
    QString gamePath;
    QString currentGamePath;
    int archiveIndex = -1;
    QByteArray hostManifest;
    QByteArray localManifest;
    // manifestSignature of each manifest, empty with it.
    QString hostSignature;
    QString localSignature;
    quint64 sourceRevision = 0;
    QJsonArray connections;

    // Host tables (participants are the client's mirror on a client).
    ParticipantTable participants;
    QSet<PeerId> datagramReadyPeers;
    QSet<PeerId> readyPeers;
    ReconnectWaits reconnectWaits;
    CommandGate commandGate;
    HandOffRequests handOffRequests;
    HostGameBudget gameBudget;
    // Participants whose first snapshot started: only they enter the roster.
    QSet<PeerId> rosterAdmitted;
    // The running hand-off and whom the game waits on.
    GameWaits gameWaits;
    QSet<PeerId> handshakingPeers;
    // Participants the running game lost time on in the last report.
    QSet<PeerId> losingPeers;
    // Whose input the running game's waits lacked, and so whom they cost.
    InputRelayWitness relayWitness;
    // Identities cut off, refused for a window with the reason.
    struct Refusal {
        QString nickname;
        QString reason;
        qint64 cutAt = 0;
        bool told = false;
    };
    QHash<QString, Refusal> refusals;
    PlaceLosses placeLosses;
    // Content reports kept until their request window ends.
    QHash<PeerId, bool> pendingMatches;
    QHash<PeerId, QString> peerIdentities;
    QSet<PeerId> mediaRequestsInFlight;
    QHash<PeerId, QByteArray> outgoingSnapshots;
    QHash<PeerId, qint64> snapshotOffsets;
    quint64 snapshotEpoch = 0;
    EpochRoster epochRoster;
    LobbyChanges lobbyChanges;

    // Client snapshot and media state.
    QByteArray incomingSnapshot;
    qint64 incomingTotal = 0;
    quint64 incomingEpoch = 0;
    quint64 applyingEpoch = 0;
    qint64 pendingTotal = 0;
    quint64 pendingEpoch = 0;
    bool downloadActive = false;
    bool chunkAwaited = false;
    qint64 downloadReceived = 0;
    qint64 downloadTotal = 0;
    QString downloadedPath;

    // Temporary folders: the media roots, removed once no session needs
    // them, and the running session's root, never removed.
    std::vector<TemporaryNetplayRoot> temporaryRoots;
    std::unique_ptr<TemporaryNetplayRoot> sessionRoot;
    bool temporaryCleanupPending = false;
};

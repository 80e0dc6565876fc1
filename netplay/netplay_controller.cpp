/*
 * Builds and tears down the object that runs online play, and holds the entry points that open its
 * windows and keep the user's nickname. The constructor runs a set of wiring helpers once; after
 * that, control arrives as Qt signals from the lobby, the emulation session, the transport, the
 * datagram channel and the transfer worker, and lands in handlers of the one controller. The
 * worker lives on its own thread, so its creation must come before its wiring, and it must be
 * stopped before the folders are let go. The dialog methods branch on the shared active flag, so a
 * running session shows its lobby instead of a new dialog.
 */
#include "netplay/netplay_controller.h"

#include "app/text_lookup.h"
#include "net/network_connection.h"
#include "netplay/net_transfer_worker.h"
#include "netplay/netplay_lobby.h"
#include "netplay/netplay_session_link.h"
#include "session/emulation_session.h"

#include <QHostInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QSettings>
#include <QWidget>

using vimo::net::NetClock;

// Delegates with default seams, so the session link, steady clock, system network facts and
// message box are the ones picked below.
NetplayController::NetplayController(EmulationSession* session, const QString& dataDirectory, QSettings* settings,
                                     QWidget* parent)
    : NetplayController(session, NetplayControllerSeams {}, dataDirectory, settings, parent)
{
}

// Members are initialised in the order the class declares them, not the order written here.
// waitClock falls back on clock, and transport and datagramChannel take clock, so clock must stay
// declared before them. A seam that sets only clock therefore drives the waits as well.
// networkFacts is kept as a reference and the clocks as plain pointers, so whatever a seam points
// to must outlive the controller.
NetplayController::NetplayController(EmulationSession* emulationSession, NetplayControllerSeams seams,
                                     const QString& dataDirectory, QSettings* settings, QWidget* parent)
    : QObject(parent)
    , emulation(emulationSession)
    , session(seams.link ? std::move(seams.link) : std::make_unique<NetplaySessionLink>(emulationSession))
    , clock(seams.clock ? seams.clock : &NetClock::steady())
    , waitClock(seams.waitClock ? seams.waitClock : clock)
    , warningBox(std::move(seams.warning))
    , lostCharged(std::move(seams.lostCharged))
    , reconnectIntervalMs(seams.reconnectIntervalMs)
    , tickIntervalMs(seams.tickIntervalMs)
    , networkFacts(seams.networkFacts ? *seams.networkFacts : vimo::net::systemNetworkFacts())
    , dataDirectory(dataDirectory)
    , settings(settings)
    , lobby(new NetplayLobby(parent))
    , transport(this, clock)
    , datagramChannel(this, *clock)
    , gameBudget(seams.waitLimits)
    , gameWaits(seams.waitLimits.graceMs)
{
    // The order matters in one place: startTransferThread creates transferWorker, which is null
    // until then, so connectWorker has to come later.
    connectSessionRelays();
    createAddressDiscovery();
    connect(lobby, &NetplayLobby::retryAddressRequested, this, &NetplayController::startAddressLookup);
    startTransferThread();
    createTimers();
    connectLobby();
    lobby->setInvitationSource([this](InvitationKind kind) { return invitationText(kind); });
    connectSession();
    connectWorker();
    connectTransport();
}

NetplayController::~NetplayController()
{
    // Leaving comes first, while the transport, the worker and the lobby still exist for it to
    // use.
    leaveSession();
    // The members go before the object: nothing they emit on the way reaches it.
    transport.setAdmissionCheck({});
    transport.disconnect(this);
    datagramChannel.disconnect(this);
    // Called directly from this thread. A queued call would wait behind the preparation it is
    // meant to stop, and quit takes effect only once the worker returns to its event loop, so wait
    // would block for as long as that work lasts.
    transferWorker->cancelPreparation();
    transferThread.quit();
    transferThread.wait();
    // The folders are let go only after the thread has ended, when the worker can no longer be
    // using them. By now transferWorker has been deleted too and must not be touched.
    temporaryRoots.clear();
    sessionRoot.reset();
    // A lobby with a parent widget can outlive the controller, and the invitation callback
    // captures this, so it is cleared here.
    lobby->setInvitationSource({});
    // Without a parent widget nobody else frees the lobby.
    if (!lobby->parent())
        delete lobby;
}

void NetplayController::connectSessionRelays()
{
    connect(&datagramChannel, &vimo::net::NetDatagramChannel::packet, this, &NetplayController::relayIncomingDatagram);
    connect(&datagramChannel, &vimo::net::NetDatagramChannel::ready, this, &NetplayController::onDatagramPeerReady);
    connect(&datagramChannel, &vimo::net::NetDatagramChannel::error, this, &NetplayController::onDatagramError);
    // The payload is a view that does not own its bytes, so witnessDatagram must not keep it
    // beyond the call.
    datagramChannel.setDataWatcher([this](quint64 source, quint64 target, QByteArrayView payload) {
        witnessDatagram(source, target, payload);
    });
    connect(emulation, &EmulationSession::networkQualityChanged, this, &NetplayController::onQualityChanged);
    connect(emulation, &EmulationSession::networkDatagramReady, this, &NetplayController::relayOutgoingDatagram);
    connect(emulation, &EmulationSession::networkStepRequested, this, &NetplayController::relayStep);
    connect(emulation, &EmulationSession::networkRewindPreviewReady, this, &NetplayController::relayRewindPreview);
}

void NetplayController::createAddressDiscovery()
{
    // The lookup answers later through finished; nothing is looked up at this point.
    addressDiscovery = new vimo::net::NetAddressDiscovery(this, networkFacts);
    connect(addressDiscovery, &vimo::net::NetAddressDiscovery::finished, this, &NetplayController::onAddressFound);
}

void NetplayController::startTransferThread()
{
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread.
    transferWorker = new NetTransferWorker;
    transferWorker->moveToThread(&transferThread);
    // The worker is deleted on its own thread as that thread finishes, so no other code may delete
    // it.
    connect(&transferThread, &QThread::finished, transferWorker, &QObject::deleteLater);
    transferThread.setObjectName(QStringLiteral("netplayTransfer"));
    transferThread.start(QThread::currentThread()->priority());
    // Queued, so the cleanup of dataDirectory runs on the transfer thread and does not hold up
    // construction. The method is found by name at run time: renaming it or changing its parameter
    // breaks this call without a compile error.
    QMetaObject::invokeMethod(transferWorker, "cleanupStale", Qt::QueuedConnection, Q_ARG(QString, dataDirectory));
}

void NetplayController::createTimers()
{
    // The timers are only set up here, not started.
    tickTimer.setInterval(tickIntervalMs);
    // Qt's default coarse timer may drift by 5 percent, up to 50 ms on a 1000 ms tick; the precise
    // type keeps to about a millisecond.
    tickTimer.setTimerType(Qt::PreciseTimer);
    reconnectTimer.setInterval(reconnectIntervalMs);
    connect(&tickTimer, &QTimer::timeout, this, &NetplayController::onTick);
    connect(&reconnectTimer, &QTimer::timeout, this, &NetplayController::onReconnectTimer);
}

void NetplayController::connectLobby()
{
    connect(lobby, &NetplayLobby::createRequested, this, &NetplayController::hostSession);
    connect(lobby, &NetplayLobby::joinRequested, this, &NetplayController::join);
    connect(lobby, &NetplayLobby::leaveRequested, this, &NetplayController::leaveSession);
    connect(lobby, &NetplayLobby::stopWaitingRequested, this, &NetplayController::stopWaiting);
    // The controller does not open the game itself: it passes the path on through its own signal,
    // with patches allowed.
    connect(lobby, &NetplayLobby::selectRomRequested, this,
            [this](const QString& path) { emit openRomRequested(path, true); });
    connect(lobby, &NetplayLobby::roleRequested, this, &NetplayController::onRoleRequested);
    connect(lobby, &NetplayLobby::kickRequested, this, &NetplayController::onKickRequested);
    connect(lobby, &NetplayLobby::banRequested, this, &NetplayController::onBanRequested);
    connect(lobby, &NetplayLobby::allowCommandsRequested, this, &NetplayController::setAllowCommands);
    connect(lobby, &NetplayLobby::allowDownloadsRequested, this, &NetplayController::onAllowDownloadsRequested);
    // The link cable is the host's to set, so a request made without a session or on a client is
    // dropped here.
    connect(lobby, &NetplayLobby::linkCableRequested, this, [this](bool enabled) {
        if (active && hosting)
            setLinkCable(enabled);
    });
    connect(lobby, &NetplayLobby::downloadRomRequested, this, &NetplayController::onDownloadRequested);
    connect(lobby, &NetplayLobby::cancelTransferRequested, this, &NetplayController::onCancelTransferRequested);
}

void NetplayController::connectSession()
{
    connect(emulation, &EmulationSession::controllerTopologyChanged, this,
            &NetplayController::onControllerTopologyChanged);
    connect(emulation, &EmulationSession::networkLinkCableChanged, this, &NetplayController::onSessionLinkCable);
    connect(emulation, &EmulationSession::networkModeApplied, this, &NetplayController::onNetworkModeApplied);
    connect(emulation, &EmulationSession::networkModeFailed, this, &NetplayController::onNetworkModeFailed);
    connect(emulation, &EmulationSession::networkCommandRequested, this, &NetplayController::onLocalCommand);
    connect(emulation, &EmulationSession::networkSnapshotReady, this, &NetplayController::onSnapshotReady);
    connect(emulation, &EmulationSession::networkSnapshotApplied, this, &NetplayController::onSnapshotApplied);
    connect(emulation, &EmulationSession::networkSnapshotDiscarded, this, &NetplayController::onSnapshotDiscarded);
    connect(emulation, &EmulationSession::networkResyncRequested, this, &NetplayController::onResyncRequested);
    // Completed actions and plain notices share one handler, so both are relayed the same way.
    connect(emulation, &EmulationSession::actionCompleted, this, &NetplayController::relayNotice);
    connect(emulation, &EmulationSession::actionNotice, this, &NetplayController::relayNotice);
    connect(emulation, &EmulationSession::stateSlotsChanged, this, &NetplayController::relaySlots);
    connect(emulation, &EmulationSession::networkGameLoading, this, &NetplayController::handleGameLoading);
    connect(emulation, &EmulationSession::networkGameSource, this, &NetplayController::handleGameSource);
    connect(emulation, &EmulationSession::gameLoaded, this, &NetplayController::onGameLoaded);
    connect(emulation, &EmulationSession::gameClosed, this, &NetplayController::onGameClosed);
}

void NetplayController::connectWorker()
{
    // The worker emits on the transfer thread and the controller lives on another, so Qt queues
    // these calls and the handlers need no locks. A result posted just before a cancel can still
    // arrive after it, so handlers have to cope with late ones.
    connect(transferWorker, &NetTransferWorker::preparedSource, this, &NetplayController::handlePreparedSource);
    connect(transferWorker, &NetTransferWorker::requestReady, this, &NetplayController::onRequestReady);
    connect(transferWorker, &NetTransferWorker::chunkReady, this, &NetplayController::onChunkReady);
    connect(transferWorker, &NetTransferWorker::progress, this, &NetplayController::onTransferProgress);
    connect(transferWorker, &NetTransferWorker::completed, this, &NetplayController::onTransferCompleted);
    connect(transferWorker, &NetTransferWorker::requestFailed, this, &NetplayController::onRequestFailed);
    connect(transferWorker, &NetTransferWorker::failed, this, &NetplayController::onTransferFailed);
    // Connected signal to signal: the error text goes straight out as a notice.
    connect(transferWorker, &NetTransferWorker::cleanupFailed, this, &NetplayController::notice);
    connect(transferWorker, &NetTransferWorker::temporaryCleaned, this, &NetplayController::onTemporaryCleaned);
}

void NetplayController::connectTransport()
{
    using vimo::net::NetTransport;
    // hosting is read when a peer asks to enter, not when the check is installed, so one check
    // serves both roles. On a client it returns an empty string, which refuses nobody.
    transport.setAdmissionCheck([this](const QString& identity) { return hosting ? refusalOf(identity) : QString(); });
    connect(&transport, &NetTransport::peerLatency, this, &NetplayController::onPeerLatency);
    connect(&transport, &NetTransport::messageReceived, this, &NetplayController::handleMessage);
    connect(&transport, &NetTransport::connected, this, &NetplayController::onConnected);
    connect(&transport, &NetTransport::peerJoined, this, &NetplayController::onPeerJoined);
    connect(&transport, &NetTransport::peerRoleChanged, this, &NetplayController::onPeerRoleChanged);
    connect(&transport, &NetTransport::sessionEnded, this, &NetplayController::onSessionEnded);
    connect(&transport, &NetTransport::peerLeft, this, &NetplayController::onPeerLeft);
    connect(&transport, &NetTransport::transportError, this, &NetplayController::onTransportError);
}

void NetplayController::warn(const QString& text)
{
    const QString title = translateText(QStringLiteral("Онлайн"));
    // A replacement box is called instead of the real one. QMessageBox::warning runs its own event
    // loop until it is dismissed, so timers and network signals are still handled meanwhile and
    // the session may have changed by the time warn returns.
    if (warningBox) {
        warningBox(title, text);
        return;
    }
    QMessageBox::warning(lobby, title, text);
}

void NetplayController::showCreateDialog()
{
    if (active) {
        showLobby();
        return;
    }
    // Checked before the dialog opens, so the user does not fill in a form that would be refused.
    if (session->coreLacksNetworkState()) {
        tellCoreLacksNetworkState();
        return;
    }
    // The list starts empty on each opening, so a connection that has gone does not linger and
    // none is added twice.
    connections = QJsonArray();
    for (const vimo::net::NetworkConnection& connection : vimo::net::listNetworkConnections(networkFacts)) {
        QJsonObject entry;
        entry.insert(QStringLiteral("id"), connection.id);
        entry.insert(QStringLiteral("name"), connection.name);
        entry.insert(QStringLiteral("ipv4"), connection.ipv4);
        entry.insert(QStringLiteral("physical"), connection.physical);
        connections.append(entry);
    }
    // Refreshed after the list is rebuilt and before the dialog opens, so the lobby is not brought
    // up to date from the old list.
    refreshLobby();
    lobby->openCreateDialog();
}

void NetplayController::showJoinDialog()
{
    if (active) {
        showLobby();
        return;
    }
    // There is no core check here, unlike when creating: a guest on a core without the network
    // state may keep its place.
    lobby->openJoinDialog();
}

void NetplayController::showLobby()
{
    // State is refreshed before the window appears. show alone does not bring forward a window
    // that is already open behind others, hence raise and activateWindow.
    refreshLobby();
    lobby->show();
    lobby->raise();
    lobby->activateWindow();
}

QString NetplayController::nickname() const
{
    // The host name stands in only when the key is missing. The stored value is cleaned on reading
    // too, so a settings file edited by hand still yields a name within the limits.
    return PeerNickname::ownNickname(
        settings->value(QStringLiteral("netplay/nickname"), QHostInfo::localHostName()).toString());
}

void NetplayController::setNickname(const QString& nickname)
{
    // A name with nothing left after cleaning is ignored and the previous one stays stored.
    const QString cleaned = PeerNickname::ownNickname(nickname);
    if (cleaned.isEmpty())
        return;
    settings->setValue(QStringLiteral("netplay/nickname"), cleaned);
    // The setting is saved in any state, but the participant table is changed only while hosting,
    // since on a client it mirrors the host's. The lobby is refreshed only if setHostNickname
    // returns true.
    if (active && hosting && participants.setHostNickname(cleaned))
        refreshLobby();
}

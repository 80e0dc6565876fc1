/*
 * Carries the controller's session data outward to listeners, to the other participants and to the
 * lobby window. refreshLobby() is the entry point: it reports changes in the two waiting
 * conditions, broadcasts the lobby when hosting, and ends by handing the window a fresh snapshot
 * from lobbyState(). Both the broadcast and the signals take the waiting conditions from the same
 * two helpers, so they agree.
 */
#include "netplay/netplay_controller.h"

#include <algorithm>

#include "netplay/netplay_lobby.h"


void NetplayController::refreshLobby()
{
    // The condition tests whether the optional holds a value, not the value itself: one holding
    // false still enters, so the end of a wait is announced as well.
    if (const std::optional<bool> waiting = lobbyChanges.connectionWaiting(connectionWaitingNow()))
        emit connectionWaitingChanged(*waiting);
    if (const std::optional<bool> waiting = lobbyChanges.readinessWaiting(readinessWaitingNow()))
        emit readinessWaitingChanged(*waiting);
    if (active && hosting) {
        SessionOps::LobbyOp op;
        op.participants = participants.records();
        op.allowCommands = allowCommands;
        op.layout = gameLayout();
        op.connectionWaiting = connectionWaitingNow();
        op.readinessWaiting = readinessWaitingNow();
        const QByteArray bytes = SessionOps::lobbyOp(op);
        // The comparison works on the serialized bytes, so a field added to the operation takes
        // part in it once it is serialized.
        if (lobbyChanges.lobbyOpChanged(bytes))
            transport.broadcast(vimo::net::MessageKind::SessionOp, bytes);
    }
    // Handed over on every refresh. The window drops an equal state, unless a user's toggle or
    // role choice has marked it for redrawing.
    lobby->setState(lobbyState().toJson());
}

LobbyState NetplayController::lobbyState() const
{
    LobbyState state;
    state.active = active;
    state.hosting = hosting;
    state.connectionWaiting = connectionWaitingNow();
    state.status = statusText;
    state.inviteReady = !inviteAddress.isEmpty();
    // Depends on inviteReady set just above.
    state.invitePassword = state.inviteReady && !password.isEmpty();
    state.lanInviteReady = !lanAddress.isEmpty();
    state.addressStatus = addressStatus;
    state.addressRetry = active && hosting && autoAddress && addressLookup.retry();
    state.addressSearching = active && hosting && addressLookup.running();
    state.connections = connections;
    state.selectedConnectionId = selectedConnectionId;
    state.participants = participants.records();
    state.rom.filename = contentName;
    state.rom.synced = synced;
    state.rom.hasLocalManifest = !localManifest.isEmpty();
    state.rom.localSignature = localSignature;
    state.rom.hostSignature = hostSignature;
    state.rom.downloadActive = downloadActive;
    state.rom.received = downloadReceived;
    state.rom.total = downloadTotal;
    state.allowCommands = allowCommands;
    state.allowDownloads = allowDownloads;
    state.layout = gameLayout();
    return state;
}

bool NetplayController::connectionWaitingNow() const
{
    return connectionWaitingValue(active, hosting, !reconnectWaits.isEmpty(), reconnecting, hostConnectionWaiting);
}

// The host waits while a snapshot is on its way to a participant or a
// player of the roster has not confirmed the current one.
bool NetplayController::readinessWaitingNow() const
{
    if (!active)
        return false;
    // Without the host role the stored value is used; nothing is worked out from the local game.
    if (!hosting)
        return hostReadinessWaiting;
    if (gamePath.isEmpty())
        return false;
    return gameWaitsNow().readinessWaiting;
}

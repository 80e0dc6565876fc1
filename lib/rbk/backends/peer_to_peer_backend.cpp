/*
 * Runs one side of a rollback session over peer links: Idle pumps the socket, turns link events
 * into inputs, cuts and session events, then moves the confirmed frame and feeds spectators up to
 * it. The connect status words, one per queue with a cut flag and a last frame, are shared state:
 * the sync, the links and the agreement are all built on the same array. A player leaves through
 * disconnectQueue, which writes its word, replays and tells the peers. Local input is refused
 * until the handshakes are over; after that the game adds inputs, reads them back and advances,
 * and each advance runs Idle again.
 */
#include "lib/rbk/backends/peer_to_peer_backend.h"

#include "lib/rbk/rbk_exception.h"
#include "platform/monotonic_clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace rbk {

// The agreement's limit is 8 + kMaxFrameDelay, so this holds while kPredictionLimit is at most 8.
// A larger prediction limit needs the agreement's number raised too, or honest peers would be
// ignored as liars.
static_assert(DisconnectAgreement::kFramesPastAConnectedPlayer >= Peer2PeerBackend::kPredictionLimit + kMaxFrameDelay,
    "the agreement takes a peer's frame past its word for a player it keeps for a lie");

namespace {

// Above any reachable frame: no queue confirmed anything.
constexpr int kNoConfirmedFrame = DisconnectAgreement::kNoFrame;

} // namespace

// m_agreement keeps the raw pointer to the link array, so m_players has to be declared, and so
// initialised, ahead of it, and the array is never replaced afterwards.
Peer2PeerBackend::Peer2PeerBackend(const SessionCallbacks& callbacks, const char* gameName, uint16_t localPort,
    int playerCount, int inputSize, const void* verification, int verificationSize)
    : m_callbacks(callbacks)
    , m_sync(m_localConnectStatus)
    , m_players(new UdpProtocol[size_t(playerCount)])
    , m_agreement(m_players.get(), m_localConnectStatus, playerCount)
    , m_inputSize(inputSize)
    , m_playerCount(playerCount)
{
    Sync::Config config;
    config.callbacks = callbacks;
    config.predictionLimit = kPredictionLimit;
    config.playerCount = playerCount;
    config.inputSize = inputSize;
    m_sync.init(config);
    m_udp.setup(localPort, m_poll, this);
    for (int i = 0; i < playerCount; ++i)
        m_players[i].setVerification(verification, verificationSize);
    // A copy is kept because spectator links are made later, in AddPlayer, when the caller's
    // buffer may be gone.
    if (verification && verificationSize > 0) {
        const auto* bytes = static_cast<const uint8_t*>(verification);
        m_verification.assign(bytes, bytes + verificationSize);
    }
    // Connected with last frame -1 means no input yet; the first frame then accepted from a remote
    // player is 0.
    for (uint32_t& word : m_localConnectStatus)
        word = ConnectStatus::make(false, -1);
    // The callback runs while the constructor is still working, before the caller has a backend to
    // call.
    if (m_callbacks.beginGame)
        m_callbacks.beginGame(gameName);
}

Peer2PeerBackend::~Peer2PeerBackend() = default;

void Peer2PeerBackend::raise(int code, int a, int b, int c)
{
    raiseSessionEvent(m_callbacks, code, a, b, c);
}

// The order matters: events first bring in new inputs and words, cuts are settled on those, and
// the confirmed frame is read last, from status words that already include both.
int Peer2PeerBackend::Idle(int timeoutMs)
{
    // A call during a rollback, such as the one AdvanceFrame makes, must not take inputs or cut
    // players while frames are being replayed.
    if (m_sync.inRollback())
        return Ok;
    m_poll.pump();
    drainLinkEvents();
    dropStalledHandshakes();
    // With two players there is no third view to agree with; confirmedFrameOfTwo makes the cut
    // itself.
    if (m_playerCount > 2)
        settleDisconnects();
    if (m_synchronizing) {
        checkInitialSync();
        if (m_synchronizing)
            return Ok;
    }
    m_sync.checkSimulation();
    const int currentFrame = m_sync.frameCount();
    for (int i = 0; i < m_playerCount; ++i) {
        if (m_players[i].isInitialized())
            m_players[i].setLocalFrameNumber(currentFrame);
    }
    const int confirmed = m_playerCount <= 2 ? confirmedFrameOfTwo() : confirmedFrameOfMany();
    // The confirmed frame never goes back. -1 means some player has no input here yet, and
    // kNoConfirmedFrame that nobody bounds the frame; neither confirms anything.
    if (confirmed >= 0 && confirmed != kNoConfirmedFrame && confirmed >= m_sync.lastConfirmedFrame()) {
        pushToSpectators(confirmed);
        m_sync.setLastConfirmedFrame(confirmed);
    }
    if (currentFrame > m_nextRecommendedSleep)
        recommendWait();
    // timeoutMs only tells whether to give up the processor: any nonzero value sleeps for about a
    // millisecond, not for the time given.
    if (timeoutMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Ok;
}

// Handling one event may cut the very link being drained. Inputs still queued behind it are then
// dropped by takeRemoteInput, which checks the cut flag.
void Peer2PeerBackend::drainLinkEvents()
{
    UdpProtocol::Event event;
    for (int i = 0; i < m_playerCount; ++i) {
        while (m_players[i].getEvent(event))
            onPeerEvent(event, i);
    }
    for (int i = 0; i < m_spectatorCount; ++i) {
        while (m_spectators[i].getEvent(event))
            onSpectatorEvent(event, i);
    }
}

// The result is the lowest last frame among the players not cut here. With the local queue 0 at 50
// and the remote queue 1 at 47 it is 47; once queue 1 is cut, the next call gives 50.
int Peer2PeerBackend::confirmedFrameOfTwo()
{
    int total = kNoConfirmedFrame;
    for (int i = 0; i < m_playerCount; ++i) {
        bool connected = true;
        // Asks the link for the player's word about itself. A local queue has no running link and
        // so stays connected here.
        if (m_players[i].isRunning())
            connected = !ConnectStatus::disconnected(m_players[i].peerConnectStatus(i));
        const uint32_t local = m_localConnectStatus[i];
        if (!ConnectStatus::disconnected(local))
            total = std::min(ConnectStatus::lastFrame(local), total);
        // The cut falls on the lowest frame found so far, which includes this player's own last
        // frame, so no input it never sent is counted as its own.
        if (!connected && !ConnectStatus::disconnected(local))
            disconnectQueue(i, total);
    }
    return total;
}

void Peer2PeerBackend::settleDisconnects()
{
    DisconnectAgreement::Cut cut;
    // Each cut rewrites a status word the agreement reads, which can bring about another cut or an
    // earlier frame, so it is asked again until it has none.
    while (m_agreement.nextCut(m_sync.lastConfirmedFrame(), m_disconnectTimeout, &cut))
        disconnectQueue(cut.queue, cut.frame);
}

// Called by Idle, which settled the disconnects just before.
int Peer2PeerBackend::confirmedFrameOfMany()
{
    const int total = m_agreement.confirmableFrame();
    // Peers' reports never confirm a frame this side holds no input for.
    int newest = -1;
    for (int queue = 0; queue < m_playerCount; ++queue)
        newest = std::max(newest, ConnectStatus::lastFrame(m_localConnectStatus[queue]));
    // If the views allow frame 60 but the newest input held here is 57, the result is 57. The
    // "nothing bounds it" value passes through unchanged so that Idle can tell it apart.
    return total == kNoConfirmedFrame ? total : std::min(total, newest);
}

void Peer2PeerBackend::pushToSpectators(int confirmedFrame)
{
    if (m_spectatorCount == 0)
        return;
    // Frames go out once each and in order. None is kept for a late spectator, which is why
    // AddPlayer refuses spectators once the game runs.
    for (; m_nextSpectatorFrame <= confirmedFrame; ++m_nextSpectatorFrame) {
        GameInput input;
        input.frame = m_nextSpectatorFrame;
        // One input carries all players of the frame: four players of 2 bytes each make 8 bytes.
        input.size = m_inputSize * m_playerCount;
        m_sync.confirmedInputs(input.bits, input.size, m_nextSpectatorFrame);
        for (int i = 0; i < m_spectatorCount; ++i) {
            UdpProtocol& spectator = m_spectators[i];
            if (!spectatorRunning(spectator))
                continue;
            if (spectator.pendingOutputFull()) {
                // It stopped acknowledging: drop it rather than the game.
                spectator.disconnect();
                raise(EventDisconnectedFromPeer, kSpectatorHandleBase + i);
                continue;
            }
            spectator.sendInput(input);
        }
    }
}

// Takes the largest wait among the links. After a recommendation the next kRecommendationInterval
// frames bring none; when no link asks for a wait the mark stays, so the following Idle asks
// again.
void Peer2PeerBackend::recommendWait()
{
    int interval = 0;
    for (int i = 0; i < m_playerCount; ++i) {
        if (m_players[i].isInitialized())
            interval = std::max(interval, m_players[i].recommendFrameDelay());
    }
    if (interval > 0) {
        raise(EventTimeSync, interval);
        m_nextRecommendedSleep = m_sync.frameCount() + kRecommendationInterval;
    }
}

// Cuts a player after the given frame, or moves an existing cut. The word is overwritten without
// comparing frames, so callers that mean only a first cut check the flag beforehand.
void Peer2PeerBackend::disconnectQueue(int queue, int frame)
{
    const int frameCount = m_sync.frameCount();
    // A queue already cut off only moves to the earlier frame a peer saw.
    const bool wasConnected = !ConnectStatus::disconnected(m_localConnectStatus[queue]);
    if (wasConnected)
        m_players[queue].disconnect();
    // Written before the replay below, since the sync works from this same array and has to see
    // the player as cut while it replays.
    m_localConnectStatus[queue] = ConnectStatus::make(true, frame);
    // Only the saved frames can be replayed. A player cut before its first
    // frame changes every frame played so far.
    const int replayFrom = std::max({ frame, 0, frameCount - (Sync::kSavedStates - 1) });
    // If kSavedStates were 10 and the game stood at frame 100, a cut at 95 would replay from 95
    // and a cut at 80 from 91, the oldest state left. A cut at 100 or later changes no played
    // frame.
    if (replayFrom < frameCount)
        m_sync.adjustSimulation(replayFrom);
    // The players that cut one player reach the others together, not each
    // with its next resend, where it stands at its prediction limit.
    sendStatusToPlayers();
    // Moving a cut to an earlier frame raises no second event. A first cut may remove the last
    // link the start was waiting for, hence the check.
    if (wasConnected) {
        raise(EventDisconnectedFromPeer, queue + 1);
        checkInitialSync();
    }
}

int Peer2PeerBackend::linksThatBrokeTheProtocol() const
{
    int count = 0;
    for (int queue = 0; queue < m_playerCount; ++queue)
        count += m_players[queue].brokeProtocol();
    return count;
}

int Peer2PeerBackend::linksWhoseWordsAboutOthersAreIgnored() const
{
    int count = 0;
    for (int queue = 0; queue < m_playerCount; ++queue)
        count += m_players[queue].othersWordsIgnored();
    return count;
}

// Queues without a link, cut players and disconnected spectators do not hold up the start; any
// other link does until its handshake is done.
void Peer2PeerBackend::checkInitialSync()
{
    if (!m_synchronizing)
        return;
    for (int i = 0; i < m_playerCount; ++i) {
        if (m_players[i].isInitialized() && !m_players[i].isSynchronized()
            && !ConnectStatus::disconnected(m_localConnectStatus[i]))
            return;
    }
    for (int i = 0; i < m_spectatorCount; ++i) {
        if (m_spectators[i].isInitialized() && !m_spectators[i].isDisconnected() && !spectatorRunning(m_spectators[i]))
            return;
    }
    // Raised while m_synchronizing is still set, so AddLocalInput called from inside this callback
    // returns NotSynchronized; inputs begin after it returns.
    raise(EventRunning);
    m_synchronizing = false;
}

// Keeps one silent participant from holding up the start for good. While no link has left its
// handshake there is no limit, so players may wait for each other as long as they like.
void Peer2PeerBackend::dropStalledHandshakes()
{
    if (m_disconnectTimeout <= 0)
        return;
    // From when the first link left its handshake.
    bool othersLeft = false;
    uint32_t leftSince = 0;
    const auto noteLeft = [&](const UdpProtocol& link) {
        if (!link.leftHandshake())
            return;
        // The signed difference keeps the order right when the 32-bit millisecond clock wraps:
        // 0x10 counts as 32 ms later than 0xFFFFFFF0, though the number is smaller.
        if (!othersLeft || int32_t(link.lastProgress() - leftSince) < 0)
            leftSince = link.lastProgress();
        othersLeft = true;
    };
    for (int i = 0; i < m_playerCount; ++i)
        noteLeft(m_players[i]);
    for (int i = 0; i < m_spectatorCount; ++i)
        noteLeft(m_spectators[i]);
    if (!othersLeft)
        return;
    const uint32_t now = vc::platform::monotonicMilliseconds32();
    // A link whose own side ran waits on the peer's side: its sync requests
    // are the progress this side sees.
    const auto stalled = [&](const UdpProtocol& link, bool inHandshake) {
        if (!inHandshake)
            return false;
        // A handshake that creeps on, one round trip at a time, ends too.
        if (int32_t(now - leftSince) > 2 * m_disconnectTimeout)
            return true;
        const uint32_t progress = link.isRunning() ? link.lastReceiveTime() : link.lastProgress();
        // The wait runs from the later of the two times. With a timeout of 5000 and the first link
        // done at 1000, a link that last moved at 3000 is dropped after 8000; one that moved at
        // 7000 would have until 12000, but the double limit ends it after 11000.
        const uint32_t since = int32_t(progress - leftSince) > 0 ? progress : leftSince;
        return int32_t(now - since) > m_disconnectTimeout;
    };
    for (int i = 0; i < m_playerCount; ++i) {
        const UdpProtocol& link = m_players[i];
        // A running link whose peer has not been heard since counts as well: the peer may still be
        // in its own handshake.
        const bool inHandshake = link.isSyncing() || (link.isRunning() && !link.heardSinceHandshake());
        if (stalled(link, inHandshake) && !ConnectStatus::disconnected(m_localConnectStatus[i]))
            disconnectQueue(i, ConnectStatus::lastFrame(m_localConnectStatus[i]));
    }
    for (int i = 0; i < m_spectatorCount; ++i) {
        UdpProtocol& spectator = m_spectators[i];
        const bool inHandshake = spectator.isInitialized() && !spectator.isDisconnected() && !spectatorRunning(spectator);
        if (stalled(spectator, inHandshake)) {
            m_spectators[i].disconnect();
            raise(EventDisconnectedFromPeer, kSpectatorHandleBase + i);
            checkInitialSync();
        }
    }
}

// The part players and spectators share. Inputs, messages and disconnects fall through to the
// callers, which treat them differently.
void Peer2PeerBackend::onProtocolEvent(const UdpProtocol::Event& event, PlayerHandle handle)
{
    switch (event.type) {
    case UdpProtocol::Event::Connected:
        raise(EventConnectedToPeer, handle);
        break;
    case UdpProtocol::Event::Synchronizing:
        raise(EventSynchronizingWithPeer, handle, event.count, event.total);
        break;
    case UdpProtocol::Event::Synchronized:
        raise(EventSynchronizedWithPeer, handle);
        // Checked after the event above, so the game hears of the last peer before it is told to
        // run.
        checkInitialSync();
        break;
    case UdpProtocol::Event::NetworkInterrupted:
        raise(EventConnectionInterrupted, handle, event.disconnectTimeout);
        break;
    case UdpProtocol::Event::NetworkResumed:
        raise(EventConnectionResumed, handle);
        break;
    default:
        break;
    }
}

void Peer2PeerBackend::onPeerEvent(const UdpProtocol::Event& event, int queue)
{
    onProtocolEvent(event, queue + 1);
    switch (event.type) {
    case UdpProtocol::Event::Input:
        takeRemoteInput(event, queue);
        break;
    case UdpProtocol::Event::Disconnected:
        // DisconnectPlayer answers PlayerDisconnected for a player already cut, so a link that
        // ends after such a cut raises no second event.
        DisconnectPlayer(queue + 1);
        break;
    case UdpProtocol::Event::UserMessage:
        // This side's spectators have no link to the sender and get the message only through here.
        if (event.relay) {
            for (int i = 0; i < m_spectatorCount; ++i) {
                if (m_spectators[i].isInitialized())
                    m_spectators[i].sendUserMessage(event.data, event.length, true);
            }
        }
        if (m_callbacks.onUserMessage)
            m_callbacks.onUserMessage(event.data, event.length);
        break;
    default:
        break;
    }
}

// Inputs must come without a gap: at last frame 12 only 13 is taken. Anything else cuts the player
// at 12, the last frame that is whole.
void Peer2PeerBackend::takeRemoteInput(const UdpProtocol::Event& event, int queue)
{
    const uint32_t local = m_localConnectStatus[queue];
    if (ConnectStatus::disconnected(local))
        return;
    const int current = ConnectStatus::lastFrame(local);
    const int next = event.input.frame;
    const bool inSequence = current == -1 ? next == 0 : next == current + 1;
    // A peer far past the confirmed frame would overrun its queue.
    if (!inSequence || m_sync.queue(queue).length() >= InputQueue::kLength) {
        disconnectQueue(queue, current);
        return;
    }
    GameInput input = event.input;
    m_sync.addRemoteInput(queue, input);
    // Moves only once the input is in the queue, as the confirmed frame is worked out from this
    // word.
    m_localConnectStatus[queue] = ConnectStatus::make(false, next);
    m_statusNews = true;
}

// Spectators have no status word or queue, so ending one needs no replay and no news to the
// players. Inputs and messages from them are not acted on.
void Peer2PeerBackend::onSpectatorEvent(const UdpProtocol::Event& event, int index)
{
    onProtocolEvent(event, kSpectatorHandleBase + index);
    if (event.type == UdpProtocol::Event::Disconnected) {
        m_spectators[index].disconnect();
        raise(EventDisconnectedFromPeer, kSpectatorHandleBase + index);
    }
}

// A datagram goes to the first link that claims its sender, players before spectators; one that no
// link claims is dropped.
void Peer2PeerBackend::onMessage(uint32_t address, uint16_t port, const uint8_t* data, int length)
{
    for (int i = 0; i < m_playerCount; ++i) {
        if (m_players[i].claimsSender(address, port)) {
            m_players[i].onMessage(data, length);
            return;
        }
    }
    for (int i = 0; i < m_spectatorCount; ++i) {
        if (m_spectators[i].claimsSender(address, port)) {
            m_spectators[i].onMessage(data, length);
            return;
        }
    }
}

int Peer2PeerBackend::AddPlayer(const SessionPlayer* player, PlayerHandle* handle)
{
    if (!player)
        return InvalidRequest;
    if (player->kind == SpectatorPlayer) {
        if (m_spectatorCount == kMaxSpectators)
            return TooManySpectators;
        if (!m_synchronizing)
            return InvalidRequest;
        if (!m_spectators) {
            // The links are large: made with the first spectator. Spectators
            // hold the same game: their links check the same data.
            m_spectators.reset(new UdpProtocol[kMaxSpectators]);
            for (int i = 0; i < kMaxSpectators; ++i)
                m_spectators[i].setVerification(m_verification.data(), int(m_verification.size()));
        }
        // The count only grows: a disconnected spectator keeps its slot, so handles stay valid and
        // each slot is used once.
        const int index = m_spectatorCount++;
        if (handle)
            *handle = kSpectatorHandleBase + index;
        UdpProtocol& spectator = m_spectators[index];
        spectator.init(&m_udp, m_poll, kSpectatorHandleBase + index, player->address, player->port,
            m_localConnectStatus);
        spectator.setDisconnectTimeout(m_disconnectTimeout);
        spectator.setDisconnectNotifyStart(m_disconnectNotifyStart);
        spectator.synchronize();
        return Ok;
    }
    if (player->playerNumber < 1 || player->playerNumber > m_playerCount)
        return PlayerOutOfRange;
    const int queue = player->playerNumber - 1;
    if (player->kind == RemotePlayer && m_players[queue].isInitialized())
        return InvalidRequest; // one link per player
    if (handle)
        *handle = player->playerNumber;
    // A player number that already has a link stays remote for the agreement.
    if (player->kind != RemotePlayer && !m_players[queue].isInitialized())
        m_agreement.setLocal(queue);
    if (player->kind == RemotePlayer) {
        // Adding a remote player puts the session back to waiting, so inputs are refused until its
        // handshake ends or it is cut.
        m_synchronizing = true;
        UdpProtocol& link = m_players[queue];
        link.init(&m_udp, m_poll, queue, player->address, player->port, m_localConnectStatus);
        // The setters skip links not yet initialised, so the stored timeouts are handed over here.
        link.setDisconnectTimeout(m_disconnectTimeout);
        link.setDisconnectNotifyStart(m_disconnectNotifyStart);
        link.synchronize();
    }
    return Ok;
}

int Peer2PeerBackend::AddLocalInput(PlayerHandle player, const void* values, int size)
{
    if (m_sync.inRollback())
        return InRollback;
    if (m_synchronizing)
        return NotSynchronized;
    if (!validQueue(player))
        return InvalidPlayerHandle;
    const int queue = player - 1;
    GameInput input;
    input.init(GameInput::NullFrame, values, size);
    const uint32_t status = m_localConnectStatus[queue];
    const int previous = ConnectStatus::lastFrame(status);
    if (!m_sync.addLocalInput(queue, input)) {
        sendNewsAtPredictionLimit();
        return PredictionThreshold;
    }
    // The sync gave this input no frame, so there is nothing to send and the status word stays as
    // it was.
    if (input.frame == GameInput::NullFrame)
        return Ok;
    // Set before sending, since input datagrams carry the status words. The cut flag is kept as it
    // stood.
    m_localConnectStatus[queue] = ConnectStatus::make(ConnectStatus::disconnected(status), input.frame);
    RBK_ASSERT(input.frame > previous && input.frame - previous <= InputQueue::kLength);
    // A raised frame delay can make the input skip frames. With the previous input at 20 and this
    // one at 23, frames 21 and 22 are read back from the queue and sent first; the peers take only
    // the next frame in sequence and would cut this side over a gap.
    for (int frame = previous + 1; frame < input.frame; ++frame) {
        GameInput filled;
        const bool found = m_sync.getConfirmedInput(queue, frame, &filled);
        RBK_ASSERT(found);
        sendToPlayers(filled);
    }
    sendToPlayers(input);
    return Ok;
}

// Held at its prediction limit, this side adds no frame to carry its status
// words, and the peers confirm frames by them. Once a peer's frame came in it
// sends them at once, not with the next resend: at most one datagram a link
// for each frame the game tries to add, as in play.
void Peer2PeerBackend::sendNewsAtPredictionLimit()
{
    if (!m_statusNews)
        return;
    m_statusNews = false;
    sendStatusToPlayers();
}

void Peer2PeerBackend::sendStatusToPlayers()
{
    for (int i = 0; i < m_playerCount; ++i)
        m_players[i].sendConnectStatus();
}

void Peer2PeerBackend::sendToPlayers(const GameInput& input)
{
    // The inputs sent below carry the status words, so no separate datagram is owed for earlier
    // news.
    m_statusNews = false;
    for (int i = 0; i < m_playerCount; ++i) {
        UdpProtocol& link = m_players[i];
        if (!link.isInitialized())
            continue;
        // A player already cut is only skipped, so its cut frame is not overwritten.
        if (link.isRunning() && link.pendingOutputFull()) {
            // It stopped acknowledging: drop it rather than the game.
            if (!ConnectStatus::disconnected(m_localConnectStatus[i]))
                disconnectQueue(i, ConnectStatus::lastFrame(m_localConnectStatus[i]));
            continue;
        }
        link.sendInput(input);
    }
}

// Has no rollback check, unlike AddLocalInput, because replayed frames fetch their inputs here
// too. The flags are a bit mask of the players cut off.
int Peer2PeerBackend::SynchronizeInput(void* values, int size, int* disconnectFlags)
{
    if (m_synchronizing)
        return NotSynchronized;
    const uint32_t mask = m_sync.synchronizeInputs(values, size);
    if (disconnectFlags)
        *disconnectFlags = int(mask);
    return Ok;
}

int Peer2PeerBackend::AdvanceFrame()
{
    m_sync.incrementFrame();
    // Keeps the network served once a frame even if the game never calls Idle itself.
    Idle(0);
    return Ok;
}

int Peer2PeerBackend::DisconnectPlayer(PlayerHandle player)
{
    if (player >= kSpectatorHandleBase)
        return disconnectSpectator(player - kSpectatorHandleBase);
    if (!validQueue(player))
        return InvalidPlayerHandle;
    const int queue = player - 1;
    const uint32_t status = m_localConnectStatus[queue];
    if (ConnectStatus::disconnected(status))
        return PlayerDisconnected;
    if (m_players[queue].isInitialized()) {
        disconnectQueue(queue, ConnectStatus::lastFrame(status));
        return Ok;
    }
    // For a local player it is the others that are cut, all at the current frame. That equals the
    // frame count, so disconnectQueue replays nothing, and this side's own word stays connected.
    const int current = m_sync.frameCount();
    for (int i = 0; i < m_playerCount; ++i) {
        if (m_players[i].isInitialized() && !ConnectStatus::disconnected(m_localConnectStatus[i]))
            disconnectQueue(i, current);
    }
    return Ok;
}

// The spectator is fed no more, and the game's start no longer waits for it.
int Peer2PeerBackend::disconnectSpectator(int index)
{
    if (index < 0 || index >= m_spectatorCount)
        return InvalidPlayerHandle;
    UdpProtocol& spectator = m_spectators[index];
    if (spectator.isDisconnected())
        return PlayerDisconnected;
    spectator.disconnect();
    raise(EventDisconnectedFromPeer, kSpectatorHandleBase + index);
    // This spectator may have been the last one the start was waiting for.
    checkInitialSync();
    return Ok;
}

int Peer2PeerBackend::GetNetworkStats(NetworkStats* stats, PlayerHandle player)
{
    if (!validQueue(player))
        return InvalidPlayerHandle;
    if (!stats)
        return InvalidRequest;
    *stats = NetworkStats {};
    const UdpProtocol::Stats link = m_players[player - 1].stats();
    stats->sendQueueLength = link.sendQueueLength;
    stats->ping = link.ping;
    stats->kbpsSent = link.kbpsSent;
    stats->pingSamples = link.pingSamples;
    stats->msSinceLastQuality = link.msSinceLastQuality;
    stats->localFrameAdvantage = link.localFrameAdvantage;
    stats->remoteFrameAdvantage = link.remoteFrameAdvantage;
    // How many played frames may still change: 5 at frame 120 with 115 confirmed.
    stats->unconfirmedFrames = m_sync.frameCount() - m_sync.lastConfirmedFrame();
    return Ok;
}

int Peer2PeerBackend::GetConfirmedFrame(int* frame)
{
    *frame = m_sync.lastConfirmedFrame();
    return Ok;
}

int Peer2PeerBackend::SetFrameDelay(PlayerHandle player, int frames)
{
    if (!validQueue(player))
        return InvalidPlayerHandle;
    // The bound is part of the agreement's limit on how far a peer may run past its words; a
    // longer delay could make an honest side look like a liar to the others.
    if (frames < 0 || frames > kMaxFrameDelay)
        return InvalidRequest;
    m_sync.setFrameDelay(player - 1, frames);
    return Ok;
}

// Zero or less also switches off dropStalledHandshakes, and the start then waits for each
// handshake without limit. The value is stored for links added later.
int Peer2PeerBackend::SetDisconnectTimeout(int timeoutMs)
{
    m_disconnectTimeout = timeoutMs;
    for (int i = 0; i < m_playerCount; ++i) {
        if (m_players[i].isInitialized())
            m_players[i].setDisconnectTimeout(timeoutMs);
    }
    return Ok;
}

int Peer2PeerBackend::SetDisconnectNotifyStart(int timeoutMs)
{
    m_disconnectNotifyStart = timeoutMs;
    for (int i = 0; i < m_playerCount; ++i) {
        if (m_players[i].isInitialized())
            m_players[i].setDisconnectNotifyStart(timeoutMs);
    }
    return Ok;
}

// The relay flag goes along to the players, whose sides pass the message to their own spectators;
// this side's spectators are sent it directly below.
int Peer2PeerBackend::SendUserMessage(const void* data, int size, bool relayToSpectators)
{
    if (m_synchronizing)
        return NotSynchronized;
    if (size < 0 || size > kMaxUserMessageBytes)
        return InvalidRequest;
    for (int i = 0; i < m_playerCount; ++i) {
        if (m_players[i].isInitialized())
            m_players[i].sendUserMessage(data, size, relayToSpectators);
    }
    if (relayToSpectators) {
        for (int i = 0; i < m_spectatorCount; ++i) {
            if (m_spectators[i].isInitialized())
                m_spectators[i].sendUserMessage(data, size, true);
        }
    }
    return Ok;
}

} // namespace rbk

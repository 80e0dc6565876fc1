/*
 * Runs one side of a rollback game on top of the library. start checks the roster and joins as a
 * player or spectator; then, frame by frame, synchronizeInput hands over the local input and
 * returns everybody's merged input, and advanceFrame closes the frame so that the next input can
 * be taken. The methods share one State object, which reset replaces whole. A stored error makes
 * synchronizeInput fail until the next reset. Starting, frame, idle, drop and close calls into the
 * library run inside a CurrentRollbackSessionScope.
 */
#include "netplay/rollback/rollback_session.h"

#include "lib/rbk/rbk.h"
#include "netplay/rollback/rollback_callbacks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace {

constexpr char kGameName[] = "VimoCorvisio";
constexpr int kDisconnectTimeoutMs = 15000;
constexpr int kDisconnectNotifyMs = 3000;
constexpr qint64 kStatsIntervalMs = 1000;
constexpr int kMaxLocalPort = 2;

QString libraryError(int result)
{
    return QStringLiteral("RBK error %1").arg(result);
}

bool isRelativeKind(int kind)
{
    return kind == PortDeviceMdMouse || kind == PortDeviceSportsPad;
}

// Installs the session's transport hooks for the start call only: a
// back-end reads them once when it is built.
class TransportHooksScope {
public:
    explicit TransportHooksScope(RollbackSession& session)
    {
        const rbk::TransportHooks hooks = RollbackCallbacks::transportHooks(session);
        rbk::rbkSetTransportHooks(&hooks);
    }
    // Removing the hooks in the destructor also covers a start call that throws.
    ~TransportHooksScope() { rbk::rbkSetTransportHooks(nullptr); }

    TransportHooksScope(const TransportHooksScope&) = delete;
    TransportHooksScope& operator=(const TransportHooksScope&) = delete;
};

// A local player gets neither address nor port; the other kinds get the made-up address of their
// roster entry.
rbk::SessionPlayer libraryPlayer(int kind, int number, quint32 address)
{
    rbk::SessionPlayer player;
    player.size = 48;
    player.kind = kind;
    player.playerNumber = number;
    if (kind != rbk::LocalPlayer) {
        const QByteArray text = rollbackAddressText(address);
        // The longest dotted address has 15 characters, so the limit of 31 cuts nothing off.
        std::memcpy(player.address, text.constData(), size_t(std::min<qsizetype>(text.size(), 31)));
        player.port = RollbackLineup::kPort;
    }
    return player;
}

} // namespace

std::unique_ptr<RollbackSession> RollbackSession::create()
{
    return std::unique_ptr<RollbackSession>(new RollbackSession);
}

RollbackSession::RollbackSession()
    : m_state(std::make_unique<State>())
{
}

RollbackSession::~RollbackSession()
{
    reset();
}

// Closes the library session inside the session scope and while State still exists, then replaces
// State, which destroys the machine and forgets the lineup, the queues and the stored error. A
// reference to the old State dangles afterwards.
void RollbackSession::reset()
{
    if (m_state->library) {
        CurrentRollbackSessionScope scope(this);
        rbk::rbkCloseSession(m_state->library);
        m_state->library = nullptr;
    }
    m_state = std::make_unique<State>();
}

// The first failure wins: a later text is dropped and the caller receives the stored one. The 2 is
// synchronizeInput's failure result, so it can be returned as it is.
int RollbackSession::failWith(const QString& text, QString& error)
{
    if (m_state->storedError.isEmpty())
        m_state->storedError = text;
    error = m_state->storedError;
    return 2;
}

bool RollbackSession::isFailed(QString& error) const
{
    if (m_state->storedError.isEmpty())
        return false;
    error = m_state->storedError;
    return true;
}

// ---- Start -------------------------------------------------------------------

bool RollbackSession::start(std::unique_ptr<RollbackMachine> machine, quint64 epoch, const QJsonArray& roster,
                            quint64 localId, RollbackDatagramSink sink, QString& error)
{
    reset();
    error.clear();
    // Bound after reset, which replaces the State object. For the same reason each failure path
    // below returns directly after its own reset.
    State& s = *m_state;
    s.statsTimer.start();
    s.machine = std::move(machine);
    const RollbackMachine& console = *s.machine;
    s.epoch = epoch;
    s.localId = localId;
    s.datagramSink = std::move(sink);
    const bool picoGame = console.picoGame();
    s.inputSize = picoGame ? PlayerInputBytes::kPicoSize : PlayerInputBytes::kPlainSize;
    if (epoch == 0 || roster.isEmpty() || roster.size() > RollbackLineup::kMaxEntries) {
        error = QStringLiteral("Invalid RBK roster");
        reset();
        return false;
    }
    const QJsonObject description = console.description();
    int playerLimit = 0;
    if (!rollbackPlayerLimit(description, playerLimit, error)
        || !readRollbackRoster(roster, playerLimit, s.inputSize, picoGame, localId, s.lineup, error)) {
        reset();
        return false;
    }
    // One element per player in lineup order; mergeLibraryInput fills them by index.
    s.playerInputs.assign(size_t(s.lineup.players.size()), RollbackPlayerInput {});
    try {
        CurrentRollbackSessionScope scope(this);
        // The order matters: addPlayers needs the library session that startLibrary creates, and
        // the lineup read above.
        if (!startLibrary(error) || !addPlayers(error)) {
            reset();
            return false;
        }
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
        reset();
        return false;
    }
    // Uses localRole, so it has to follow addPlayers, which sets it.
    readLocalPort(description);
    rbk::rbkSetDisconnectTimeout(s.library, kDisconnectTimeoutMs);
    rbk::rbkSetDisconnectNotifyStart(s.library, kDisconnectNotifyMs);
    return true;
}

bool RollbackSession::startLibrary(QString& error)
{
    State& s = *m_state;
    const rbk::SessionCallbacks callbacks = RollbackCallbacks::callbacks();
    const int players = int(s.lineup.players.size());
    int result = rbk::Ok;
    {
        // The inner block takes the hooks away again before the result is looked at.
        TransportHooksScope hooks(*this);
        if (s.lineup.playerNumberOf(s.localId) > 0) {
            result = rbk::rbkStartPeerSession(&s.library, &callbacks, kGameName, players, s.inputSize, 0, nullptr, 0);
        } else {
            // The host's entry is there to be dereferenced, because readRollbackRoster refuses a
            // roster without id 0.
            const QByteArray host = rollbackAddressText(s.lineup.participantWithId(0)->address);
            result = rbk::rbkStartSpectating(&s.library, &callbacks, kGameName, players, s.inputSize, 0,
                                             host.constData(), RollbackLineup::kPort, nullptr, 0);
        }
    }
    // An error can be stored during the call even when the result is Ok, so both are checked; the
    // stored text is preferred to the bare result code.
    if (!s.storedError.isEmpty() || result != rbk::Ok) {
        error = s.storedError.isEmpty() ? libraryError(result) : s.storedError;
        return false;
    }
    return true;
}

// Adds the players in lineup order with numbers from 1, which playerId relies on when it turns a
// handle back into an id. A spectating side adds nobody; the host also adds the spectators.
bool RollbackSession::addPlayers(QString& error)
{
    State& s = *m_state;
    if (s.lineup.playerNumberOf(s.localId) == 0)
        return true;
    // Reports a stored error before the result code, as startLibrary does.
    const auto add = [&](const rbk::SessionPlayer& player, rbk::PlayerHandle& handle) {
        const int result = rbk::rbkAddPlayer(s.library, &player, &handle);
        if (s.storedError.isEmpty() && result == rbk::Ok)
            return true;
        error = s.storedError.isEmpty() ? libraryError(result) : s.storedError;
        return false;
    };
    for (qsizetype k = 0; k < s.lineup.players.size(); ++k) {
        const RollbackParticipant& entry = s.lineup.players[k];
        const bool local = entry.id == s.localId;
        rbk::PlayerHandle handle = -1;
        if (!add(libraryPlayer(local ? rbk::LocalPlayer : rbk::RemotePlayer, int(k) + 1, entry.address), handle))
            return false;
        if (local) {
            s.localHandle = handle;
            s.localRole = entry.role;
        } else {
            // A remote player is entered twice: for its link statistics, and as a handshake that
            // waitedOn names until handshakeEnded removes it.
            s.peerQuality.emplace_back(entry.id, handle);
            s.handshaking.emplace_back(handle, entry.id);
        }
    }
    // The host alone registers spectators, since they connect to its address in startLibrary.
    if (s.localId != 0)
        return true;
    for (const RollbackParticipant& entry : s.lineup.participants) {
        if (entry.id == 0 || entry.role != 0)
            continue;
        rbk::PlayerHandle handle = -1;
        if (!add(libraryPlayer(rbk::SpectatorPlayer, 0, entry.address), handle))
            return false;
        s.handshaking.emplace_back(handle, entry.id);
        s.spectators.emplace_back(handle, entry.id);
    }
    return true;
}

// Removes by handle; a handle that is not in the list changes nothing, so a repeated call has no
// effect.
void RollbackSession::handshakeEnded(int handle)
{
    std::vector<std::pair<int, quint64>>& links = m_state->handshaking;
    links.erase(std::remove_if(links.begin(), links.end(), [handle](const auto& link) { return link.first == handle; }),
                links.end());
}

// Handle 3 is the third player of the lineup. The result 0 is the host's id and also the answer
// for a handle outside the lineup, such as a spectator's.
quint64 RollbackSession::playerId(int handle) const
{
    const RollbackLineup& lineup = m_state->lineup;
    return handle >= 1 && handle <= lineup.players.size() ? lineup.players[handle - 1].id : 0;
}

void RollbackSession::linkEvent(const rbk::SessionEvent& event)
{
    State& s = *m_state;
    // For the link events this is a player handle; for the time-sync event the same element holds
    // the number of frames to wait.
    const int handle = event.data[0];
    switch (event.code) {
    case rbk::EventConnectionInterrupted:
        s.links.interrupted(handle);
        return;
    case rbk::EventConnectionResumed:
        s.links.resumed(handle);
        return;
    case rbk::EventTimeSync:
        s.links.advise(event.data[0], laggingPeerHandle());
        return;
    case rbk::EventDisconnectedFromPeer:
        // A spectator the host dropped leaves the game to the players.
        if (handle >= rbk::kSpectatorHandleBase)
            return;
        // The host records the end and can go on: synchronizeInput returns 1 until dropParticipant
        // clears the link. On any other side the stored error makes the next synchronizeInput
        // return 2.
        if (s.localId == 0)
            s.links.ended(handle);
        else
            s.storedError = QStringLiteral("RBK participant disconnected");
        return;
    default:
        return;
    }
}

// The remote player this side runs furthest ahead of: the one the
// library's advice to wait is for.
int RollbackSession::laggingPeerHandle()
{
    State& s = *m_state;
    int handle = 0;
    int widest = 0;
    for (const RollbackPeerQuality& peer : s.peerQuality) {
        rbk::NetworkStats stats;
        // A peer without statistics is passed over; when none answers, the handle stays 0.
        if (rbk::rbkGetNetworkStats(s.library, peer.handle(), &stats) != rbk::Ok)
            continue;
        // A remote advantage of 3 and a local one of -2 make a gap of 5. The first peer that
        // answers is taken even with a negative gap; a later one replaces it only with a wider
        // gap, so a tie keeps the earlier.
        const int gap = stats.remoteFrameAdvantage - stats.localFrameAdvantage;
        if (handle == 0 || gap > widest) {
            handle = peer.handle();
            widest = gap;
        }
    }
    return handle;
}

// Names whom the game waits for, by the first reason that yields anybody: open handshakes while
// the session is not running, then ended links, then interrupted ones, then the player the
// library's confirmed frame bound names. Returns the number of entries written to waits.
int RollbackSession::waitedOn(RollbackWait* waits, int capacity)
{
    State& s = *m_state;
    if (!s.library || capacity <= 0)
        return 0;
    int count = 0;
    const auto add = [&](quint64 id) {
        // Leaves out this side and drops names beyond capacity, so waits is not written past its
        // end.
        if (count < capacity && id != s.localId)
            waits[count++] = RollbackWait {id, false, 0, -1, s.epoch};
    };
    if (!s.running) {
        for (const auto& link : s.handshaking)
            add(link.second);
        return count;
    }
    for (int handle = 1; handle <= s.lineup.players.size(); ++handle) {
        if (s.links.hasEnded(handle))
            add(playerId(handle));
    }
    if (count > 0)
        return count;
    for (int handle = 1; handle <= s.lineup.players.size(); ++handle) {
        if (s.links.isInterrupted(handle))
            add(playerId(handle));
    }
    if (count > 0)
        return count;
    rbk::ConfirmedFrameBound bound;
    // A bound without a player number leaves the result empty: nobody is being waited for.
    if (rbk::rbkGetConfirmedFrameBound(s.library, &bound) != rbk::Ok || bound.player <= 0)
        return count;
    add(playerId(bound.player));
    // This side's own input goes out as it is made: nobody passes it on.
    if (count > 0 && bound.lacking > 0 && bound.lacking != s.localHandle) {
        // count is 1 here, as both passes above returned once they had named someone. The entry
        // then also tells whose input that player lacks, and for which frame.
        RollbackWait& wait = waits[count - 1];
        wait.lacks = true;
        wait.lacking = playerId(bound.lacking);
        wait.frame = bound.lackingFrame;
    }
    return count;
}

// takeAdvice clears what it hands out, so one piece of advice is acted on once. When the result is
// false, both outputs are left as they were.
bool RollbackSession::takeTimeSyncAdvice(int& frames, quint64& peerId)
{
    int handle = 0;
    if (!m_state->library || !m_state->links.takeAdvice(frames, handle))
        return false;
    peerId = playerId(handle);
    return true;
}

void RollbackSession::readLocalPort(const QJsonObject& description)
{
    State& s = *m_state;
    // Held to ports 0..2 whatever the description yields.
    s.localInputPort = std::clamp(inputPortForPlayer(s.localRole, description), 0, kMaxLocalPort);
    const QJsonArray controllers = description.value("controllers").toArray();
    for (int port = 0; port < FrameInput::kDeviceCount && port < controllers.size(); ++port) {
        // Bit n stands for controller n: a mouse as the second controller sets bit 1, making the
        // mask 2.
        if (isRelativeKind(controllers.at(port).toObject().value("kind").toInt(-1)))
            s.relativeMask |= 1u << port;
    }
    // Role r looks at bit r - 1, so with mask 2 the device of role 2 is relative. Testing the role
    // first keeps role 0 from shifting by a negative amount.
    s.localDeviceRelative = s.localRole >= 1 && ((s.relativeMask >> (s.localRole - 1)) & 1) != 0;
}

// ---- Frames --------------------------------------------------------------------

int RollbackSession::synchronizeLibraryInput()
{
    State& s = *m_state;
    const int bytes = s.inputSize * int(s.lineup.players.size());
    // Clears just the part in use, 14 bytes for two players of 7, so that bytes the library leaves
    // unwritten read as zero and not as the previous frame's input. A cut-off player on a side
    // other than the host ends in an exception, which synchronizeInput turns into result 2.
    std::fill(s.inputBuffer.begin(), s.inputBuffer.begin() + bytes, quint8(0));
    int disconnected = 0;
    const int result = rbk::rbkSynchronizeInput(s.library, s.inputBuffer.data(), bytes, &disconnected);
    // The host plays a player cut off with empty input, as the library
    // replays it, and holds before the next live frame.
    if (result == rbk::Ok && disconnected != 0 && s.localId != 0)
        throw std::runtime_error("RBK participant disconnected");
    return result;
}

FrameInput RollbackSession::mergeLibraryInput()
{
    State& s = *m_state;
    for (size_t k = 0; k < s.playerInputs.size(); ++k) {
        s.playerInputs[k].role = s.lineup.players[qsizetype(k)].role;
        // The players' bytes lie back to back in lineup order: at 7 bytes each, the third player's
        // start at offset 14.
        s.playerInputs[k].input = decodePlayerInput(s.inputBuffer.data() + k * size_t(s.inputSize), s.inputSize);
    }
    return mergeFrameInputs(s.playerInputs, s.relativeMask);
}

// A lower delay has to wait for an input equal to the last one the library took, compared over
// inputSize bytes; before the first accepted input there is nothing to compare with, so the answer
// is no.
bool RollbackSession::mayLowerDelay(const quint8* bytes) const
{
    const State& s = *m_state;
    if (!s.previousLocalInputValid || !std::equal(bytes, bytes + s.inputSize, s.previousLocalInput.begin()))
        return false;
    // A relative device that moves keeps the delay; its low 32 bits are the motion.
    return !s.localDeviceRelative || (bytes[2] | bytes[3] | bytes[4] | bytes[5]) == 0;
}

// 0 when the library took the local input, 1 to try again, else the
// library's result.
int RollbackSession::submitLocalInput(const FrameInput& local)
{
    State& s = *m_state;
    std::array<quint8, PlayerInputBytes::kPicoSize> bytes {};
    encodePlayerInput(local, s.localInputPort, s.inputSize, bytes.data());
    // Kept so that the library's delay can be put back if it does not take the input.
    const int before = s.delay.current();
    int delay = before;
    const int target = s.delay.target();
    // Raising from 1 to 2 goes through at once, while lowering from 2 to 1 waits until
    // mayLowerDelay agrees. If the library refuses the new delay, the input is still handed over
    // under the old one.
    if (s.autoDelay && target != before && (target > before || mayLowerDelay(bytes.data()))) {
        if (rbk::rbkSetFrameDelay(s.library, s.localHandle, target) == rbk::Ok)
            delay = target;
    }
    const int result = rbk::rbkAddLocalInput(s.library, s.localHandle, bytes.data(), s.inputSize);
    if (result == rbk::PredictionThreshold || result == rbk::NotSynchronized) {
        // The input was not taken and will be offered again, so the library returns to the delay
        // the tuner still holds as current.
        if (delay != before)
            rbk::rbkSetFrameDelay(s.library, s.localHandle, before);
        return 1;
    }
    if (result != rbk::Ok)
        return result;
    // This flag describes the present synchronizeInput call and is cleared at its start;
    // localInputAdded below lasts until advanceFrame.
    s.localInputSubmitted = true;
    // The tuner hears of the change only after the input was accepted, which keeps its current
    // delay equal to the library's and starts its quiet time at the actual change.
    if (delay != before)
        s.delay.changed(delay, s.statsTimer.elapsed());
    s.previousLocalInput = bytes;
    s.previousLocalInputValid = true;
    s.localInputAdded = true;
    return 0;
}

// Returns 0 with merged filled, 1 when no frame can be run now and the caller may try again, or 2
// with the reason in error. merged is written on 0 alone.
int RollbackSession::synchronizeInput(const FrameInput& local, FrameInput& merged, QString& error)
{
    State& s = *m_state;
    s.localInputSubmitted = false;
    if (!s.library)
        return 1;
    if (isFailed(error))
        return 2;
    // An ended link holds the host here until dropParticipant takes it out of the count.
    if (!s.running || s.links.endedCount() > 0)
        return 1;
    CurrentRollbackSessionScope scope(this);
    try {
        // An earlier try may have handed over this frame's input and then stopped at the step
        // below; the flag keeps a retry from adding it twice. A side with a negative handle has no
        // input to give.
        if (s.localHandle >= 0 && !s.localInputAdded) {
            const int submitted = submitLocalInput(local);
            // Looked at before the result, because a link event during the call can store an
            // error, and that outranks a request to try again.
            if (isFailed(error))
                return 2;
            if (submitted == 1)
                return 1;
            if (submitted != 0)
                return failWith(libraryError(submitted), error);
        }
        const int result = synchronizeLibraryInput();
        if (isFailed(error))
            return 2;
        // The local input stays with the library in this case, so the next try goes straight to
        // this step.
        if (result == rbk::PredictionThreshold || result == rbk::NotSynchronized)
            return 1;
        if (result != rbk::Ok)
            return failWith(libraryError(result), error);
        s.mergedInput = mergeLibraryInput();
    } catch (const std::exception& failure) {
        const QString text = QString::fromUtf8(failure.what());
        // This failure is reported without being stored, so unlike the other exceptions it does
        // not by itself fail later calls.
        if (text == QLatin1String("RBK participant disconnected") && s.storedError.isEmpty()) {
            error = text;
            return 2;
        }
        return failWith(text, error);
    }
    merged = s.mergedInput;
    return 0;
}

// Runs one library call in the session scope and turns three kinds of failure into false: an error
// stored meanwhile, a result other than Ok, and an exception. The latter two go through failWith,
// so they become the stored error unless there is one already.
template <typename Call>
bool RollbackSession::callLibrary(Call&& call, QString& error)
{
    CurrentRollbackSessionScope scope(this);
    try {
        const int result = call();
        if (isFailed(error))
            return false;
        if (result != rbk::Ok) {
            failWith(libraryError(result), error);
            return false;
        }
    } catch (const std::exception& failure) {
        failWith(QString::fromUtf8(failure.what()), error);
        return false;
    }
    return true;
}

bool RollbackSession::advanceFrame(QString& error)
{
    State& s = *m_state;
    if (!s.library)
        return false;
    // Taken before the library advances, while currentFrame still names the frame being closed. A
    // frame at or below the last confirmed one needs no snapshot.
    if (s.confirmed.tracking() && s.confirmed.lastConfirmedFrame() < s.currentFrame)
        s.confirmed.snapshot(s.currentFrame, *s.machine);
    if (!callLibrary([&] { return rbk::rbkAdvanceFrame(s.library); }, error))
        return false;
    // Reached on success alone: after a failure the frame number stays, and the input still counts
    // as added.
    ++s.currentFrame;
    s.localInputAdded = false;
    return true;
}

bool RollbackSession::idle(QString& error)
{
    State& s = *m_state;
    // Without a library there is nothing to do and that is no failure, whereas advanceFrame
    // answers false.
    if (!s.library)
        return true;
    return callLibrary([&] { return rbk::rbkIdle(s.library, 0); }, error);
}

// Lets a player or spectator go. On a side other than the host, for the host's own id and for an
// id that is in neither list, it does nothing and returns true.
bool RollbackSession::dropParticipant(quint64 id, QString& error)
{
    State& s = *m_state;
    if (!s.library || s.localId != 0 || id == 0)
        return true;
    int handle = s.lineup.playerNumberOf(id);
    if (handle > 0) {
        // Also takes an ended link out of the count for which synchronizeInput holds the game.
        s.links.dropped(handle);
    } else {
        const auto spectator = std::find_if(s.spectators.begin(), s.spectators.end(),
                                            [id](const auto& link) { return link.second == id; });
        if (spectator == s.spectators.end())
            return true;
        handle = spectator->first;
    }
    // A participant dropped during its handshake must leave this list, or waitedOn would go on
    // naming it.
    handshakeEnded(handle);
    return callLibrary(
        [&] {
            const int result = rbk::rbkDisconnectPlayer(s.library, handle);
            // The library may have cut the player off already, as after a timeout; that counts as
            // success, so dropping such a player raises no error.
            return result == rbk::PlayerDisconnected ? int(rbk::Ok) : result;
        },
        error);
}

// Only queues the datagram, under the address the library knows its sender by. One from an unknown
// id or from this side is ignored, and one that push refuses is lost without an error.
void RollbackSession::receiveDatagram(quint64 peerId, const QByteArray& datagram)
{
    State& s = *m_state;
    if (!s.library || peerId == s.localId)
        return;
    const RollbackParticipant* sender = s.lineup.participantWithId(peerId);
    if (sender)
        s.inbound.push(s.epoch, sender->address, datagram);
}

// ---- Confirmed frames and the host's rewind history -----------------------------

void RollbackSession::setConfirmedFrameTracking(bool on)
{
    State& s = *m_state;
    // Asking for tracking without a library or a local role above 0 turns it off.
    s.confirmed.setTracking(on && s.library && s.localRole > 0, s.currentFrame);
}

void RollbackSession::processConfirmedFrames(const std::function<void(const QByteArray&)>& callback)
{
    State& s = *m_state;
    if (!s.library || !s.confirmed.tracking())
        return;
    int confirmed = -1;
    if (rbk::rbkGetConfirmedFrame(s.library, &confirmed) != rbk::Ok)
        return;
    // The current frame is not closed yet, so delivery ends one before it: with frame 12 confirmed
    // and frame 10 current, it goes up to 9.
    s.confirmed.deliverUpTo(std::min(confirmed, s.currentFrame - 1), callback);
}

void RollbackSession::setRewindCapture(bool on)
{
    State& s = *m_state;
    // Repeating the present setting must not discard the collected previews; a real change, on or
    // off, restarts the history at the current frame.
    if (on == s.rewindCapture)
        return;
    s.rewindCapture = on;
    s.lastRewindFrame = s.currentFrame;
    s.captureStartFrame = s.currentFrame;
    s.pool.clearPreviews();
}

bool RollbackSession::takeConfirmedRewindState(ConfirmedRewindState& out)
{
    State& s = *m_state;
    if (!s.library || !s.rewindCapture || s.localId != 0)
        return false;
    int confirmed = -1;
    if (rbk::rbkGetConfirmedFrame(s.library, &confirmed) != rbk::Ok)
        return false;
    // The confirmed frame bounds the search, because later states may still be replaced when
    // remote input arrives. One call hands out one state, the earliest found, and its frame
    // becomes the start of the next search.
    const StatePoolSlot* slot = s.pool.earliestPreviewIn(s.lastRewindFrame, confirmed + 1);
    if (!slot)
        return false;
    out.state = slot->state;
    out.image = slot->image;
    out.aspect = slot->aspect;
    out.linkImage = slot->linkImage;
    out.linkAspect = slot->linkAspect;
    out.ports = slot->ports;
    out.input = slot->input;
    out.frame = slot->frame;
    out.imagesInherited = slot->imagesInherited;
    out.tallVideo = slot->tallVideo;
    s.lastRewindFrame = slot->frame;
    return true;
}

// ---- Link quality ----------------------------------------------------------------

bool RollbackSession::statsJson(QJsonObject& stats, bool automaticDelay)
{
    State& s = *m_state;
    if (!s.library)
        return false;
    // Set ahead of the interval test, so switching the automatic delay takes effect even when no
    // report is due.
    s.autoDelay = automaticDelay;
    if (!automaticDelay)
        s.delay.hold();
    const qint64 now = s.statsTimer.elapsed();
    // At least 1, as the rate below divides by it and two calls can fall in the same millisecond.
    const qint64 interval = std::max<qint64>(now - s.lastStatsMs, 1);
    // A link that has just ended is reported at once instead of waiting for the second to pass.
    if (interval < kStatsIntervalMs && !s.links.endUnreported())
        return false;
    QJsonArray peers;
    bool allValid = true;
    bool anyNew = false;
    int overallPing = -1;
    int overallJitter = 0;
    for (RollbackPeerQuality& peer : s.peerQuality) {
        rbk::NetworkStats sample;
        const bool obtained = rbk::rbkGetNetworkStats(s.library, peer.handle(), &sample) == rbk::Ok;
        bool isNew = false;
        const bool valid = peer.update(obtained, sample, isNew);
        allValid = allValid && valid;
        anyNew = anyNew || isNew;
        // The overall figures are the worst among the peers, and one invalid sample clears
        // allValid. Without peers the ping stays -1 and allValid stays true.
        overallPing = std::max(overallPing, peer.pingShown(valid));
        overallJitter = std::max(overallJitter, peer.jitterShown(valid));
        peers.append(peer.json(valid));
    }
    // Must run before the counters are reset below, since it reads the longest rollback and the
    // frames advanced in this interval.
    updateDelay(allValid, anyNew, overallPing, overallJitter, interval, now);
    QJsonArray handshaking;
    for (const auto& link : s.handshaking) {
        if (!s.running)
            handshaking.append(QString::number(link.second));
    }
    // The rollback frames are scaled to a second: 6 frames re-run in 1500 ms show as 4. The events
    // and the longest rollback are given unscaled for the interval.
    stats = QJsonObject {
        {"active", true},
        {"pingMs", overallPing},
        {"jitterMs", overallJitter},
        {"delayFrames", s.localRole > 0 ? s.delay.current() : -1},
        {"rollbackFrames", qint64(std::round(double(s.rollbackFrames) * 1000 / double(interval)))},
        {"rollbackEvents", s.rollbackEvents},
        {"maxRollbackFrames", s.maxRollbackFrames},
        {"peers", peers},
    };
    if (!handshaking.isEmpty())
        stats.insert("handshaking", handshaking);
    QJsonArray timedOut;
    for (qsizetype k = 0; k < s.lineup.players.size(); ++k) {
        if (s.links.hasEnded(int(k) + 1))
            timedOut.append(QString::number(s.lineup.players[k].id));
    }
    if (!timedOut.isEmpty())
        stats.insert("timedOut", timedOut);
    // Closes the interval: the ends count as reported, so they no longer force an early report,
    // and the counters start again from here.
    s.links.endsReported();
    s.lastStatsMs = now;
    s.framesAtLastStats = s.currentFrame;
    s.rollbackFrames = 0;
    s.rollbackEvents = 0;
    s.maxRollbackFrames = 0;
    return true;
}

void RollbackSession::updateDelay(bool allSamplesValid, bool anyNewSample, int overallPing, int overallJitter,
                                  qint64 interval, qint64 nowMs)
{
    State& s = *m_state;
    // Votes have to come from consecutive usable updates, so a single update with an invalid
    // sample, or with no local player in a running game, drops those gathered so far.
    if (!s.autoDelay || !s.running || s.localHandle < 0 || s.localRole <= 0 || !allSamplesValid) {
        s.delay.hold();
        return;
    }
    RollbackDelayTuner::Measure measure;
    measure.fps = s.machine->framesPerSecond();
    measure.pingMs = overallPing;
    measure.jitterMs = overallJitter;
    measure.maxRollbackFrames = s.maxRollbackFrames;
    // Measured against the frame number of the last report, which statsJson moves forward after
    // this call.
    measure.framesAdvanced = s.currentFrame - s.framesAtLastStats;
    measure.intervalMs = interval;
    measure.anyNewSample = anyNewSample;
    s.delay.vote(measure, nowMs);
}

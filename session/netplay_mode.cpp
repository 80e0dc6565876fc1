// The network mode of the session: the network command kinds, the mode and
// role changes, and what each pass and frame does in a network mode.
#include "session/netplay_mode.h"

#include "core/recording_option_set.h"
#include "platform/frame_timer.h"
#include "platform/monotonic_clock.h"
#include "recording/movie_input.h"
#include "session/emulation_session.h"
#include "session/session_run_loop.h"

#include <QDir>
#include <QJsonDocument>

namespace {

// In nanoseconds: a pass that ends in runHousekeeping sleeps 2 ms, a frame whose input is not
// ready 1 ms, so waiting for peers does not spin the thread.
constexpr qint64 kWaitSleep = 2000000;
constexpr qint64 kNotReadySleep = 1000000;
// Ten bits, one for each state slot; a mask of 0x7FF from the host is cut to 0x3FF.
constexpr quint32 kSlotMask = 0x3FF;
constexpr int kRosterLimit = 32;
constexpr int kLinkedRole = 2;

QJsonArray rosterOf(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    return error.error == QJsonParseError::NoError && document.isArray() ? document.array() : QJsonArray();
}

} // namespace

// The callback is built once and reused by finishFrame. It holds this object's address, so the
// object must stay where it was constructed.
NetplayMode::NetplayMode(SessionRunLoop& loop)
    : m_loop(loop)
    , m_confirmedFrame([this](const QByteArray& snapshot) { evaluateConfirmedFrame(snapshot); })
{
}

// intArg carries a mode, a role, a slot mask or an on/off value, depending on the kind.
void NetplayMode::executeCommand(SessionCommand& command)
{
    EmulationSession& session = m_loop.session;
    const bool on = command.intArg != 0;
    switch (command.kind) {
    case CommandKind::NetplayStart:
        changeMode(command.intArg, QString::fromUtf8(command.bytes));
        return;
    case CommandKind::NetplaySnapshotRequest:
        if (m_loop.networkMode == 1)
            m_loop.snapshotRequested = true;
        return;
    case CommandKind::NetplayConfiguration:
        applySnapshot(command);
        return;
    case CommandKind::NetFastForwardHeld:
        session.fastForwardHeld.exchange(on ? 1 : 0);
        return;
    // Only the release of a held rewind counts: the old value must be 1 and the new one 0. A
    // repeated 0 asks for no snapshot.
    case CommandKind::NetRewindHeld:
        // Guests follow the host's rewind through a fresh snapshot.
        if (session.rewindHeld.exchange(on ? 1 : 0) != 0 && !on && m_loop.networkMode == 1)
            m_loop.snapshotRequested = true;
        return;
    case CommandKind::NetFrameAdvanceHeld:
        session.frameAdvanceHeld.exchange(on ? 1 : 0);
        return;
    case CommandKind::NetSlotState:
        showHostSlots(quint32(command.intArg));
        return;
    case CommandKind::NetRoster:
        applyRoster(command.bytes);
        return;
    case CommandKind::NetDatagram:
        m_loop.rollbackSession->receiveDatagram(command.wideArg, command.bytes);
        return;
    case CommandKind::NetDropParticipant:
        dropParticipant(command.wideArg);
        return;
    case CommandKind::NetStepGranted:
        grantStep();
        return;
    case CommandKind::NetRewindPreview:
        applyRewindPreview(command.bytes);
        return;
    case CommandKind::NetRole:
        changeRole(command.intArg);
        return;
    case CommandKind::NetLinkCable:
        switchLinkCable(on);
        return;
    default:
        return;
    }
}

// ---- Mode and role -----------------------------------------------------------

void NetplayMode::changeMode(qint32 mode, const QString& statesFolder)
{
    if (!prepareModeChange(mode))
        return;
    EmulationSession& session = m_loop.session;
    if (mode == 0)
        leaveNetwork();

    const qint32 role = session.networkRole.load();
    m_shownConsole = role == kLinkedRole ? 2 : 1;
    emit session.movieHardwareChanged(QByteArray());
    m_loop.networkMode = mode;
    m_loop.snapshotRequested = mode == 1;
    m_roster = QJsonArray();
    m_waits.clear();
    // The host is the first roster entry. Its id goes as text because a JSON number read as a
    // double is exact only up to 2^53, while participant ids are handled as 64-bit values.
    if (mode == 1)
        m_roster.append(QJsonObject {{QStringLiteral("id"), QString::number(session.localPeerId.load())},
                                     {QStringLiteral("role"), role}});
    m_epoch = 0;
    m_appliedConfiguration = QJsonObject();
    m_loop.networkSlotMask = 0;
    m_loop.remoteRewinding = false;
    dropRewindPicture();
    m_loop.slowMotion.pcm.resize(0);
    m_loop.slowMotion.deadline = 0;
    m_loop.frameAdvanceRequested = false;
    m_stepAnnounced = false;

    m_loop.achievementsSuspended = false;
    m_loop.networkRole = role;
    stopConfirmedFrameTracking();
    // With this false, tracking that is wanted again counts as a change in
    // updateConfirmedFrameTracking and starts from reset conditions.
    m_trackingApplied = false;
    m_loop.applyAchievementsEnable();

    useSessionStates(mode, statesFolder);
    if (m_loop.coreHost.gameLoaded) {
        m_loop.resetRewindHistory();
        m_loop.resetAudioOutput();
        session.fastForwardHeld.exchange(0);
        session.rewindHeld.exchange(0);
        m_loop.restartPacing();
        if (mode != 0)
            emit session.networkGameSource(m_loop.coreHost.gamePath, m_loop.lastArchiveIndex, m_loop.patchedRom());
        // Comes after useSessionStates because the occupied slots depend on the new mode and
        // folder.
        m_loop.publishSlots(-1);
    }
    emit session.networkModeApplied(mode);
}

// A guest's own save RAM reaches its file before the host's machine
// replaces it; a movie ends before the peers take over the console.
bool NetplayMode::prepareModeChange(qint32 mode)
{
    EmulationSession& session = m_loop.session;
    CoreHost& coreHost = m_loop.coreHost;
    QString error;
    if (mode == 2 && coreHost.gameLoaded && !coreHost.flushSaveRam(&error)) {
        emit session.networkModeFailed(error);
        return false;
    }
    stopRollback();
    if (m_loop.movieSession.mode != MovieSession::Idle) {
        if (!m_loop.movieSession.stop(false, error)) {
            emit session.networkModeFailed(error);
            return false;
        }
        m_loop.refreshAfterMovieChange(0);
    }
    if (mode == 2)
        coreHost.saveRamWritesHeld = true;
    return true;
}

// Leaving gives the user's machine back: no link cable, no game the session
// brought, the user's options and cheats, no held input, not paused.
void NetplayMode::leaveNetwork()
{
    EmulationSession& session = m_loop.session;
    CoreHost& coreHost = m_loop.coreHost;
    QString error;
    if ((coreHost.linkCableEnabled || coreHost.peer) && !coreHost.setLinkCable(false, &error))
        emit session.actionNotice(error);
    m_linkHeader.clear();
    if (m_gameLoadedInSession && coreHost.gameLoaded)
        m_loop.closeGameCommand();
    m_gameLoadedInSession = false;
    m_loop.clearPublishedFrame();
    RecordingOptionSet(coreHost).restoreHostSet(&error, true);
    coreHost.clearSessionCheats();
    m_loop.publishCheats();
    session.clearHeldInput();
    m_loop.paused = false;
    emit session.pausedChanged(false);
    session.frameAdvanceHeld.exchange(0);
    m_loop.remoteRewinding = false;
    m_loop.stopRewinding();
    m_loop.showRewinding(false);
    emit session.rewindProgress(0, 0);
}

// In a network mode the slots are the session root's; without one none.
void NetplayMode::useSessionStates(qint32 mode, const QString& folder)
{
    QString& states = m_loop.coreHost.sessionStatesFolder;
    states = mode != 0 ? folder : QString();
    if (!states.isEmpty())
        QDir().mkpath(states);
}

bool NetplayMode::hasSessionStates() const
{
    return !m_loop.coreHost.sessionStatesFolder.isEmpty();
}

// A guest answers with the host's mask and a host without a states folder with 0. Otherwise the
// core host is asked, so outside a network mode the user's own slots are given.
quint32 NetplayMode::occupiedSlots() const
{
    if (m_loop.networkMode == 2)
        return m_loop.networkSlotMask;
    if (m_loop.networkMode != 0 && !hasSessionStates())
        return 0;
    return m_loop.coreHost.occupiedStateSlots();
}

// A guest shows the host's occupied slots.
void NetplayMode::showHostSlots(quint32 mask)
{
    m_loop.networkSlotMask = mask & kSlotMask;
    m_loop.publishSlots(-1);
}

// False while no core is loaded, since its networkStateAbi cannot be asked yet; gameOpening loads
// the core first for that reason.
bool NetplayMode::hostsWithoutOnlinePlay() const
{
    return m_loop.networkMode == 1 && m_loop.coreHost.coreLoaded && !m_loop.coreHost.coreApi.networkStateAbi;
}

void NetplayMode::gameOpening()
{
    CoreHost& coreHost = m_loop.coreHost;
    if (m_loop.networkMode != 1 || !coreHost.linkCableEnabled)
        return;
    // The core is bound here to be asked; the game's load would bind it.
    QString error;
    if (!coreHost.load(&error) || !hostsWithoutOnlinePlay())
        return;
    if (!coreHost.setLinkCable(false, &error))
        emit m_loop.session.actionNotice(error);
}

void NetplayMode::gameChanged(bool opened)
{
    if (opened)
        m_loop.session.networkStateMissing.store(m_loop.coreHost.coreApi.networkStateAbi ? 0 : 1);
    // A game on a host core without online play stays unmarked, so leaveNetwork does not close it.
    m_gameLoadedInSession = opened && m_loop.networkMode != 0 && !hostsWithoutOnlinePlay();
    if (m_loop.networkMode != 2)
        m_loop.coreHost.saveRamWritesHeld = false;
}

void NetplayMode::changeRole(qint32 role)
{
    m_loop.networkRole = role;
    stopConfirmedFrameTracking();
    m_loop.applyAchievementsEnable();
    m_shownConsole = role == kLinkedRole ? 2 : 1;
    m_loop.scriptBridge.notifyEvent(ScriptBridge::kDrawEvent, true);
    m_loop.resetAudioOutput();
    // While a rewind picture is kept it stays on screen; publishing the current frame would
    // replace it.
    if (m_loop.coreHost.gameLoaded && !m_loop.coreHost.frameImage().isNull() && m_rewindPicture.isNull())
        m_loop.publishCurrentFrame();
}

void NetplayMode::applyRoster(const QByteArray& bytes)
{
    if (m_loop.networkMode != 1)
        return;
    const QJsonArray roster = rosterOf(bytes);
    // An unchanged roster is dropped too, so a repeat does not cost the guests a new epoch.
    if (roster.isEmpty() || roster.size() > kRosterLimit || roster == m_roster)
        return;
    m_roster = roster;
    m_loop.snapshotRequested = true;
}

// Kind 73: the host's running epoch goes on without the participant until
// the next roster starts one.
void NetplayMode::dropParticipant(quint64 id)
{
    if (m_loop.networkMode != 1)
        return;
    QString error;
    // Without a running rollback session there is nobody to drop. A drop that fails ends the epoch
    // through resynchronize.
    if (rollbackStarted() && !m_loop.rollbackSession->dropParticipant(id, error))
        resynchronize();
}

// The host's link cable: a change starts the machine, its history and the
// guests' epoch afresh.
void NetplayMode::switchLinkCable(bool on)
{
    CoreHost& coreHost = m_loop.coreHost;
    EmulationSession& session = m_loop.session;
    if (m_loop.networkMode != 1 || on == coreHost.linkCableEnabled)
        return;
    const bool linkedBefore = coreHost.peer != nullptr;
    stopRollback();
    QString error;
    if (!coreHost.setLinkCable(on, &error))
        emit session.actionNotice(error);
    dropRewindPicture();
    m_linkHeader.clear();
    m_loop.remoteRewinding = false;
    m_loop.stopRewinding();
    m_loop.showRewinding(false);
    m_loop.frameAdvanceRequested = false;
    m_stepAnnounced = false;
    m_loop.resetRewindHistory();
    m_loop.resetAudioOutput();
    m_loop.resetFpsCounter();
    m_loop.restartPacing();
    m_loop.snapshotRequested = true;
    session.gameLoadedFlag.exchange(coreHost.gameLoaded ? 1 : 0);
    if (coreHost.gameLoaded) {
        m_loop.publishSlots(-1);
        if (!coreHost.frameImage().isNull())
            m_loop.publishCurrentFrame();
    }
    const bool linked = coreHost.peer != nullptr;
    // The signal follows the peer console that really came or went, not the request, because
    // setLinkCable can fail.
    if (linked != linkedBefore)
        emit session.networkLinkCableChanged(linked);
}

// Kind 45: the host ran a frame advance; a paused guest follows.
void NetplayMode::grantStep()
{
    if (m_loop.networkMode == 2 && m_loop.paused)
        m_loop.frameAdvanceRequested = true;
}

void NetplayMode::announceStep()
{
    // The flag holds until stepTaken clears it, so passes that wait for the step do not ask again.
    if (m_loop.networkMode != 1 || m_stepAnnounced)
        return;
    m_stepAnnounced = true;
    emit m_loop.session.networkStepRequested(m_epoch);
}

// ---- Each pass and each frame ------------------------------------------------

bool NetplayMode::runHousekeeping()
{
    if (m_loop.networkMode == 0)
        return false;
    FramePacer& pacer = m_loop.framePacer;
    m_waits.settle(pacer.takeSlip(), pacer.takeCaughtUp());
    updateConfirmedFrameTracking();
    if (m_loop.networkMode == 1 && m_loop.snapshotRequested && m_loop.coreHost.gameLoaded)
        sendSnapshot();
    if (rollbackStarted()) {
        QString error;
        if (!m_loop.rollbackSession->idle(error))
            resynchronize();
    }
    takeTimeSyncAdvice();
    reportQuality();
    m_loop.runAchievementsIdle(vc::platform::monotonicNanoseconds());
    if (m_loop.session.networkWaiting.load() == 0 && rollbackStarted())
        return false;
    m_waits.heldElsewhere();
    vc::platform::sleepNanoseconds(kWaitSleep);
    return true;
}

// The advice comes at most every few seconds: the schedule moves back by
// that many frames over the frames that follow.
void NetplayMode::takeTimeSyncAdvice()
{
    int frames = 0;
    quint64 peer = 0;
    if (!m_loop.rollbackSession->takeTimeSyncAdvice(frames, peer))
        return;
    FramePacer& pacer = m_loop.framePacer;
    // Time already held back is charged to the previous peer before m_heldBackFor changes.
    chargeHeldBack();
    const qint64 period = pacer.period() > 0 ? pacer.period() : FramePacer::plainFramePeriod(m_loop.framesPerSecond());
    pacer.dropHoldBack();
    // With advice of 3 frames and a period of 16666667 ns that the clamp leaves alone, the
    // schedule moves back 50000001 ns, about 50 ms. What remained of an earlier hold-back has been
    // dropped, so the two do not add up.
    pacer.holdBack(qint64(frames) * FramePacer::clampPeriod(period));
    m_heldBackFor = peer;
}

void NetplayMode::chargeHeldBack()
{
    m_waits.charge(m_heldBackFor, m_loop.framePacer.takeHeldBack());
}

void NetplayMode::noteWait()
{
    const int count = m_loop.rollbackSession->waitedOn(m_waitedOn.data(), int(m_waitedOn.size()));
    m_waits.waiting(m_loop.framePacer, vc::platform::monotonicNanoseconds(), m_waitedOn.data(), count);
}

bool NetplayMode::synchronizeInput(const FrameInput& local)
{
    if (!rollbackStarted())
        return false;
    FrameInput merged;
    QString error;
    // 0 lets the frame run with merged filled in, 1 means the input is not ready yet, and any
    // other value is a failure that ends the epoch. While waiting, idle keeps the session working
    // and can itself fail.
    switch (m_loop.rollbackSession->synchronizeInput(local, merged, error)) {
    case 0:
        m_waits.frameStarted(vc::platform::monotonicNanoseconds());
        chargeHeldBack();
        break;
    case 1:
        if (!m_loop.rollbackSession->idle(error)) {
            resynchronize();
            return false;
        }
        noteWait();
        vc::platform::sleepNanoseconds(kNotReadySleep);
        return false;
    default:
        resynchronize();
        return false;
    }
    m_loop.frameInput = merged;
    m_loop.frameRecord = movieInputOf(merged);
    applyFrameInput(m_loop.coreHost, merged);
    // Pointer motion is used up only once the rollback session took the local input; otherwise it
    // stays for the next attempt.
    if (m_loop.rollbackSession->localInputSubmitted())
        m_loop.consumePointerMotion(local);
    if (m_loop.inputDisplayEnabled)
        m_loop.inputSnapshot = m_loop.coreHost.portInputSnapshot(true);
    return true;
}

// The else also covers a rollback session that is not active: processConfirmedFrames is still
// called then. After a failed advance it is not, as resynchronize has just reset the session.
void NetplayMode::finishFrame()
{
    QString error;
    if (rollbackStarted() && !m_loop.rollbackSession->advanceFrame(error))
        resynchronize();
    else
        m_loop.rollbackSession->processConfirmedFrames(m_confirmedFrame);
}

// The rollback session stops; the netplay controller answers with a fresh
// snapshot that starts the next epoch.
void NetplayMode::resynchronize()
{
    // From this reset until a snapshot starts the next epoch, rollbackStarted is false and
    // runHousekeeping ends each pass early.
    stopRollback();
    emit m_loop.session.networkResyncRequested();
}

void NetplayMode::stopRollback()
{
    m_loop.rollbackSession->reset();
}

bool NetplayMode::rollbackStarted() const
{
    return m_loop.rollbackSession->isActive();
}

void NetplayMode::updateConfirmedFrameTracking()
{
    const AchievementsState& state = m_loop.achievementsState;
    const bool wanted = m_loop.networkMode != 0 && !m_loop.achievementsSuspended && m_loop.networkRole > 0 && state.enabled
        && state.loggedIn && !state.loading;
    // On a change in either direction the old tracking is switched off and the conditions are
    // reset, so no progress carries over from one way of evaluating to the other.
    if (wanted != m_trackingApplied) {
        m_loop.rollbackSession->setConfirmedFrameTracking(false);
        m_loop.confirmedFrameSnapshot = nullptr;
        m_loop.achievements->reset();
        m_trackingApplied = wanted;
    }
    // Applied on each call, not just on a change: changeRole switches tracking off without
    // touching m_trackingApplied, and this line turns it on again when it is still wanted.
    m_loop.rollbackSession->setConfirmedFrameTracking(wanted);
}

void NetplayMode::stopConfirmedFrameTracking()
{
    m_loop.rollbackSession->setConfirmedFrameTracking(false);
    m_loop.achievements->reset();
}

// A confirmed frame's memory stands in for the console while the runtime
// evaluates it; a frame kept without memory starts the conditions afresh.
void NetplayMode::evaluateConfirmedFrame(const QByteArray& snapshot)
{
    if (snapshot.isEmpty()) {
        m_loop.achievements->reset();
        return;
    }
    // The pointer borrows the caller's buffer and is meant only for doFrame, so it is cleared
    // straight after.
    m_loop.confirmedFrameSnapshot = &snapshot;
    m_loop.achievements->doFrame();
    m_loop.confirmedFrameSnapshot = nullptr;
}

// Automatic input delay only while frames run at their normal pace.
void NetplayMode::reportQuality()
{
    if (!rollbackStarted())
        return;
    EmulationSession& session = m_loop.session;
    const bool automaticDelay = session.fastForwardHeld.load() == 0 && !m_loop.rewinding
        && !m_loop.remoteRewinding && session.networkWaiting.load() == 0;
    // Only the controller clears the flag: a report made now goes out.
    if (session.qualityInFlight.load() != 0)
        return;
    QJsonObject stats;
    // Reached only with no report in flight, so the waits that m_waits.report adds below stay
    // collected while one is pending.
    if (!m_loop.rollbackSession->statsJson(stats, automaticDelay))
        return;
    m_waits.report(stats);
    // Set before the emit: a receiver that clears the flag at once would otherwise have its 0
    // overwritten.
    session.qualityInFlight.store(1);
    m_qualityActive = stats.value(QStringLiteral("active")).toBool();
    emit session.networkQualityChanged(stats);
}

void NetplayMode::tearDown()
{
    stopRollback();
    m_waits.clear();
    // Sent without looking at qualityInFlight, so that a quality still shown as active does not
    // outlive the session.
    if (m_qualityActive)
        emit m_loop.session.networkQualityChanged(QJsonObject {{QStringLiteral("active"), false}});
    m_qualityActive = false;
}

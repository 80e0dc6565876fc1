// The controls scripts queue, carried out by the run loop after the scripts'
// calls have returned.
#include "session/script_bridge.h"

#include "app/text_lookup.h"
#include "core/core_debug_access.h"
#include "session/emulation_session.h"
#include "session/session_run_loop.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr char kSaveMagic[] = "VCLUAS01";
constexpr char kWrappedSaveMagic[] = "VCSCPT01";
// Magic 8 bytes, recording byte 1, two lengths of 4 bytes each: 17. The wrapper has no recording
// byte, hence 16. captureSave and runRestore both rely on these offsets.
constexpr qsizetype kInnerHeader = 17;
constexpr qsizetype kWrapperHeader = 16;
constexpr qsizetype kMaxTimelineBytes = 262144;
constexpr qsizetype kMaxProgressBytes = 2 * 1024 * 1024;

const QString& rejectedWriteText()
{
    static const QString text = QStringLiteral("The core rejected the memory or register write");
    return text;
}

} // namespace

void ScriptBridge::runControls()
{
    ScriptHost& host = m_loop.scriptHost;
    if (host.hasControls()) {
        updateContext();
        // The whole queue is taken at once; what handlers queue while this batch runs waits for
        // the next pass.
        const std::vector<ScriptControl> controls = host.takeControls();
        quint64 changer = 0;
        bool wrote = false;
        bool answered = false;
        for (const ScriptControl& control : controls) {
            // Once a control has changed the machine's state, controls of other scripts in the
            // batch are dropped without an error, since they were queued against the former state.
            // With a restore by serial 4, a write by 5 and a pause by 4, the write is skipped and
            // the pause still runs. Currency is tested per control because an earlier one may have
            // ended the script.
            if (!host.isRequestCurrent(control) || (changer != 0 && control.serial != changer))
                continue;
            QString error;
            bool changed = false;
            // Tested again for each control, since an earlier one, such as a failed power cycle,
            // can have altered what is loaded.
            if (!m_loop.coreHost.gameLoaded || m_loop.networkMode != 0 || scriptingUnavailable()
                || m_loop.tasController.projectOpen() || m_loop.coreHost.debugger().isFrameSuspended())
                error = QStringLiteral("Script control is unavailable in this context");
            else
                error = runControl(control, &changed, &wrote);
            if (changed)
                changer = control.serial;
            if (error.isEmpty())
                continue;
            answered = true;
            if (control.kind == ScriptControl::MovieAction)
                host.failMovieOperation(control, error);
            else
                host.failRequest(control, error);
        }
        // A write or a failed request may leave the shown picture outdated, so the scripts draw
        // again and the frame is republished even while paused. A successful reset or restore is
        // not counted here because it sends its own event.
        if ((wrote || answered) && m_loop.coreHost.gameLoaded && !m_loop.remoteRewinding) {
            notifyEvent(kDrawEvent);
            if (!m_loop.coreHost.frameImage().isNull())
                m_loop.publishCurrentFrame();
        }
    }
    // Requests of scripts that ended during the pass must not advance a paused session. Hooks
    // follow, as handlers may have changed them, and publish comes last so that messages from the
    // failures above leave in the same pass.
    std::erase_if(m_frameRequests, [&host](const ScriptControl& request) { return !host.isRequestCurrent(request); });
    attachCpuHooks();
    publish();
}

QString ScriptBridge::runControl(const ScriptControl& control, bool* stateChanged, bool* wrote)
{
    const qint32 mode = m_loop.movieSession.mode;
    switch (control.kind) {
    case ScriptControl::Pause:
        // Only resuming is refused after a finished playback; pausing remains possible.
        if (!control.flag && mode == 3)
            return QStringLiteral("Input playback has finished");
        m_loop.paused = control.flag;
        m_loop.resetAudioOutput();
        m_loop.restartPacing();
        emit m_loop.session.pausedChanged(m_loop.paused);
        return {};
    case ScriptControl::Reset:
        return runReset(control, stateChanged);
    case ScriptControl::RestoreSave:
        return runRestore(control, stateChanged);
    case ScriptControl::FrameAdvance: {
        // The owner of a pending movie operation may queue a frame even when playback has
        // finished, since that operation can put the session into another mode. Serial 0 is no
        // owner.
        const bool ownOperation = m_loop.pendingMovieOperation.pending
            && m_loop.pendingMovieOperation.request.serial == control.serial && control.serial != 0;
        if (mode == 3 && !ownOperation)
            return QStringLiteral("Input playback has finished");
        // The limit is shared by all scripts: with eight requests waiting, the ninth fails.
        if (m_frameRequests.size() >= kMaxFrameRequests)
            return QStringLiteral("Too many pending frame requests");
        m_frameRequests.push_back(control);
        return {};
    }
    case ScriptControl::MemoryWrite:
        return runMemoryWrite(control, wrote);
    case ScriptControl::RegisterWrite:
        return runRegisterWrite(control, wrote);
    case ScriptControl::MovieAction:
        return runMovieAction(control, stateChanged);
    default:
        return {};
    }
}

QString ScriptBridge::runReset(const ScriptControl& control, bool* stateChanged)
{
    if (m_loop.movieSession.mode != 0)
        return QStringLiteral("Finish input recording or playback before resetting");
    CoreHost& coreHost = m_loop.coreHost;
    QString error;
    if (control.flag) {
        if (!coreHost.powerCycle(&error, true)) {
            // A power cycle that failed can still have changed what is loaded, so the game state
            // is published and the hardware compared before the error goes back to the script.
            m_loop.publishPowerCycledGame();
            stopIfHardwareChanged();
            return error;
        }
    } else {
        coreHost.reset();
    }
    // A different machine after the reset ends all scripts. No error is returned, because no
    // request is left to fail, and stateChanged stays false.
    if (!m_loop.scriptHost.checkHardwareUnchanged(coreHost)) {
        stopForChangedGame();
        return {};
    }
    // The host learns of the new timeline, and the epoch moves, before the reset event below, so
    // handlers run against the new state and their overlay counts as current.
    m_loop.scriptHost.timelineChanged(control.flag, control.serial);
    m_frameRequests.clear();
    ++m_loop.stateEpoch;
    m_loop.achievements->reset();
    m_loop.resetRewindHistory();
    m_loop.resetAudioOutput();
    m_loop.resetFpsCounter();
    m_loop.restartPacing();
    m_loop.publishDiscState();
    notifyEvent(kResetEvent);
    *stateChanged = true;
    return {};
}

// A temporary save: "VCLUAS01", the recording byte, the state and progress
// lengths, the state and the progress; with timeline values inside a
// "VCSCPT01" wrapper.
QString ScriptBridge::runRestore(const ScriptControl& control, bool* stateChanged)
{
    if (!control.payload)
        return QStringLiteral("Temporary save is empty");
    const QByteArray& blob = *control.payload;
    QByteArray inner = blob;
    QByteArray timeline;
    // A save without timeline values has no wrapper and is read directly as the inner block.
    if (blob.startsWith(kWrappedSaveMagic)) {
        if (blob.size() < kWrapperHeader)
            return QStringLiteral("Invalid temporary script data");
        const quint32 n = qFromBigEndian<quint32>(blob.constData() + 8);
        const quint32 t = qFromBigEndian<quint32>(blob.constData() + 12);
        // The sum is formed in 64 bits, so large lengths cannot wrap round to a plausible size. A
        // block of 1000 bytes with 50 timeline bytes must come in a blob of exactly 1066.
        if (t < 1 || t > kMaxTimelineBytes || n == 0 || qint64(n) + t + kWrapperHeader != blob.size())
            return QStringLiteral("Invalid temporary script data");
        inner = blob.mid(kWrapperHeader, n);
        timeline = blob.mid(kWrapperHeader + n, t);
        // The values are checked before the machine is touched, so a rejected save leaves the
        // running game as it was.
        if (!m_loop.scriptHost.isTimelineBlobValid(timeline))
            return QStringLiteral("Invalid temporary script data");
    }
    const bool movieActive = m_loop.movieSession.mode != 0;
    // The size test comes first so that byte 8 can be read. captureSave leaves that byte at zero,
    // so its saves fit only a session without an active movie.
    if (inner.size() < kInnerHeader || !inner.startsWith(kSaveMagic) || quint8(inner[8]) > 1
        || (quint8(inner[8]) == 1) != movieActive)
        return QStringLiteral("Temporary save belongs to a different recording context");
    const quint32 s = qFromBigEndian<quint32>(inner.constData() + 9);
    const quint32 a = qFromBigEndian<quint32>(inner.constData() + 13);
    // A state of 5000 bytes with 300 of progress must fill exactly 5317. The state may not be
    // empty, but zero progress is normal: captureSave writes none while achievements are
    // suspended.
    if (s == 0 || a > kMaxProgressBytes || qint64(s) + a + kInnerHeader != inner.size())
        return QStringLiteral("Invalid temporary save");
    QString error;
    const QByteArray state = inner.mid(kInnerHeader, s);
    if (movieActive || !m_loop.coreHost.movie().loadStartState(state, &error, true))
        return error.isEmpty() ? QStringLiteral("Could not restore temporary save") : error;
    // The progress was written without its digest and never left the
    // process, so it is taken as trusted.
    if (!m_loop.achievementsSuspended && a > 0)
        m_loop.restoreAchievementProgress(inner.mid(kInnerHeader + s, a), true);
    m_loop.scriptHost.timelineChanged(false, control.serial);
    // Runs after timelineChanged, in the same order as the TAS resync. An unwrapped save passes an
    // empty array here.
    m_loop.scriptHost.restoreTimeline(timeline);
    m_frameRequests.clear();
    ++m_loop.stateEpoch;
    m_loop.resetRewindHistory();
    m_loop.resetAudioOutput();
    m_loop.resetFpsCounter();
    m_loop.restartPacing();
    // Rewinding, held step keys and a requested advance belong to the moment before the restore;
    // left set, they would move the session away from the restored state.
    m_loop.stopRewinding();
    m_loop.session.stepBackHeld.exchange(0);
    m_loop.session.frameAdvanceHeld.exchange(0);
    m_loop.frameAdvanceRequested = false;
    m_loop.refreshInputDisplayAfterLoad();
    notifyEvent(kLoadStateEvent);
    *stateChanged = true;
    // Comes after the load-state event, so the published picture can carry the overlay drawn for
    // the restored state. The restore already counts as a change, and a preview error returned
    // below still fails the request.
    const QString previewError = showRestoredPicture(state);
    m_loop.publishMovieStatus(true);
    m_loop.publishDiscState();
    m_loop.publishRunTimer(true);
    return previewError;
}

// While no frame runs, the restored state is drawn at once. A failed redraw
// may have run the state on: it is loaded again, and when that fails too the
// session pauses. A game lost on the way stops the scripts.
QString ScriptBridge::showRestoredPicture(const QByteArray& state)
{
    if (!m_loop.paused && m_loop.session.suspendHeld.load() == 0)
        return {};
    if (m_loop.coreHost.redrawCurrentFrame()) {
        m_loop.publishCurrentFrame();
        return {};
    }
    QString loadError;
    QString failure = QStringLiteral("Could not render temporary save preview");
    if (!m_loop.coreHost.movie().loadStartState(state, &loadError, true)) {
        // The signal goes out only on a real transition, as the session may already have been
        // paused.
        if (!m_loop.paused) {
            m_loop.paused = true;
            emit m_loop.session.pausedChanged(true);
        }
        failure = QStringLiteral("Could not restore temporary save after preview failure: %1").arg(loadError);
    }
    m_loop.debugBridge.publishGameState();
    if (!m_loop.coreHost.gameLoaded)
        stopForChangedGame();
    return failure;
}

QString ScriptBridge::runMemoryWrite(const ScriptControl& control, bool* wrote)
{
    if (m_loop.movieSession.mode != 0)
        return QStringLiteral("Memory and register changes are unavailable during input recording or playback");
    CoreDebugAccess& inspection = m_loop.coreHost.debugAccess();
    const qsizetype length = control.data.size();
    // The upper bound protects the four-byte buffer below and must be checked before the read.
    if (length < 1 || length > 4)
        return rejectedWriteText();
    quint8 current[4] = {};
    // Writing bytes that are already there is treated as done, which spares the rewind history and
    // temporary saves that noteMachineWritten would discard. A failed read proves nothing, so the
    // write is attempted and decides.
    if (inspection.inspectRead(control.console, control.target, control.offset, current, quint32(length))
        && std::memcmp(current, control.data.constData(), size_t(length)) == 0)
        return {};
    if (!inspection.inspectWrite(control.console, control.target, control.offset, control.data.constData(),
                                 quint32(length)))
        return rejectedWriteText();
    noteMachineWritten(wrote);
    return {};
}

// A register that already holds the value is left alone; the name is the
// one the script's record spelt, or empty for the first unnamed register.
QString ScriptBridge::runRegisterWrite(const ScriptControl& control, bool* wrote)
{
    if (m_loop.movieSession.mode != 0)
        return QStringLiteral("Memory and register changes are unavailable during input recording or playback");
    CoreDebugAccess& access = m_loop.coreHost.debugAccess();
    DebugStateRecord record;
    if (access.readDebugState(control.console, control.target, record)) {
        // The reported count is clamped to the array's capacity before it is used as a loop bound.
        const quint32 count = std::min(record.registerCount, DebugStateRecord::kMaxRegisters);
        for (quint32 i = 0; i < count; ++i) {
            const DebugRegisterEntry& entry = record.registers[i];
            // The bounded length lets a name fill its whole array without a terminator.
            if (QByteArrayView(entry.name, qsizetype(strnlen(entry.name, sizeof entry.name))) != control.registerName)
                continue;
            if (entry.value == control.value)
                return {};
            // The first entry with the name settles the matter. When it differs, is not found, or
            // the state cannot be read, the checked write below decides.
            break;
        }
    }
    if (!access.writeRegisterChecked(control.console, control.target, control.registerName.constData(),
                                     control.value))
        return rejectedWriteText();
    noteMachineWritten(wrote);
    return {};
}

// After the first write of a pass the machine is another one: the scripts'
// saves, the rewind history and the pacing start from it.
void ScriptBridge::noteMachineWritten(bool* wrote)
{
    // The flag belongs to the whole runControls pass, so ten writes in one batch reset the history
    // and raise the epoch once.
    if (*wrote)
        return;
    *wrote = true;
    m_loop.scriptHost.invalidateSaveRequests();
    m_loop.resetRewindHistory();
    m_loop.resetAudioOutput();
    m_loop.resetFpsCounter();
    m_loop.restartPacing();
    // The overlay is outdated from here until the draw event that runControls sends after a pass
    // with writes.
    ++m_loop.stateEpoch;
}

// The host's temporary-save callback: a "VCLUAS01" block with the
// machine's start state and the achievement progress, inside "VCSCPT01"
// with the scripts' timeline values when they keep any.
QByteArray ScriptBridge::captureSave(qint64 maxBytes, QString* error)
{
    if (!m_loop.coreHost.gameLoaded || m_loop.networkMode != 0 || scriptingUnavailable()
        || m_loop.coreHost.debugger().isFrameSuspended() || m_loop.movieSession.mode != 0) {
        *error = QStringLiteral("Temporary saves are unavailable in this context");
        return {};
    }
    const QByteArray progress = m_loop.achievementsSuspended ? QByteArray() : m_loop.achievements->saveProgress(false);
    // Refused before the state is built, and with room for at least one state byte: with a limit
    // of 1000, 983 bytes of progress plus the 17 of the header already reach it.
    if (progress.size() > kMaxProgressBytes || progress.size() + kInnerHeader >= maxBytes) {
        *error = QStringLiteral("Temporary save memory limit exceeded");
        return {};
    }
    const QByteArray state = m_loop.coreHost.movie().buildStartState(false, true);
    if (state.isEmpty()) {
        *error = QStringLiteral("Could not capture temporary save");
        return {};
    }
    // Subtracting on the limit's side is possible because the check above ensured that the
    // remainder is positive.
    if (state.size() > maxBytes - kInnerHeader - progress.size()) {
        *error = QStringLiteral("Temporary save memory limit exceeded");
        return {};
    }
    // The zero fill also sets the recording byte at offset 8, which means no active movie; the
    // lengths at 9 and 13 are big-endian, as runRestore reads them.
    QByteArray block(kInnerHeader, '\0');
    std::memcpy(block.data(), kSaveMagic, 8);
    qToBigEndian<quint32>(quint32(state.size()), block.data() + 9);
    qToBigEndian<quint32>(quint32(progress.size()), block.data() + 13);
    block += state + progress;
    const QByteArray timeline = m_loop.scriptHost.saveTimeline();
    if (timeline.isEmpty())
        return block;
    // The block alone was within the limit, but the wrapper adds 16 bytes and the timeline, so the
    // total is tested again.
    if (block.size() + timeline.size() + kWrapperHeader > maxBytes) {
        *error = QStringLiteral("Temporary save memory limit exceeded");
        return {};
    }
    // The timeline values ride in a wrapper around the save.
    QByteArray wrapped(kWrapperHeader, '\0');
    std::memcpy(wrapped.data(), kWrappedSaveMagic, 8);
    qToBigEndian<quint32>(quint32(block.size()), wrapped.data() + 8);
    qToBigEndian<quint32>(quint32(timeline.size()), wrapped.data() + 12);
    return wrapped + block + timeline;
}

/*
 * Performs at most one memory write and one state capture per call for the inspector windows. The
 * session's methods place both in the inspection channel, and the bridge takes the write first, so
 * that the capture after it shows the changed memory. A write is answered by
 * debugMemoryWriteFinished, a capture by a stored snapshot and inspectionReady.
 */
#include "session/debug_capture_bridge.h"

#include "app/text_lookup.h"
#include "core/debug_state_capture.h"
#include "core/debugger_hooks.h"
#include "session/emulation_session.h"
#include "session/session_run_loop.h"

void EmulationSession::postInspectionRequest(const DebugInspectionRequest& request)
{
    inspectionChannel.postRequest(request);
}

bool EmulationSession::postMemoryWrite(const DebugMemoryWrite& write)
{
    return inspectionChannel.postWrite(write);
}

bool EmulationSession::takeInspectionSnapshot(DebugInspectionSnapshot& snapshot)
{
    return inspectionChannel.take(snapshot);
}

void InspectionBridge::runInspectionRequests()
{
    applyWrite();
    answerRequest();
}

bool InspectionBridge::writesAllowed() const
{
    // Being paused is not enough: a requested advance is about to run a frame, and a suspended
    // frame stands in the middle of one.
    return m_loop.coreHost.gameLoaded && m_loop.paused && !m_loop.frameAdvanceRequested
        && m_loop.session.rewindHeld.load() == 0 && !m_loop.coreHost.debugger().isFrameSuspended()
        && !m_loop.hardcoreActive && m_loop.networkMode == 0 && m_loop.movieSession.mode == 0
        && !m_loop.videoExportActive;
}

void InspectionBridge::applyWrite()
{
    DebugMemoryWrite write;
    if (!m_loop.session.inspectionChannel.takeWrite(write))
        return;
    QString error;
    if (!writesAllowed()) {
        error = translateText(QStringLiteral("Изменение доступно на паузе, вне записи и воспроизведения ввода."));
    } else if (DebugInspection(m_loop.coreHost).applyMemoryWrite(write, error)) {
        m_loop.resetRewindHistory();
        m_loop.resetAudioOutput();
        // Arms the stored request again, so that answerRequest, next in this call, refreshes the
        // windows without a new request.
        m_loop.session.inspectionChannel.requestCapture();
    }
    // Sent for a refused write too, so the sender gets an answer for every write taken from the
    // channel.
    emit m_loop.session.debugMemoryWriteFinished(error);
}

void InspectionBridge::answerRequest()
{
    DebugInspectionRequest request;
    // takeRequest has already cleared its flag, so a request with mask 0 is dropped here without
    // an answer.
    if (!m_loop.session.inspectionChannel.takeRequest(request) || request.captureMask == 0)
        return;
    DebugInspectionSnapshot snapshot;
    if (m_loop.hardcoreActive) {
        // The id is needed even on a refusal, because publish discards a snapshot whose id differs
        // from the stored request's.
        snapshot.requestId = request.requestId;
        snapshot.errorText = translateText(QStringLiteral("Просмотр состояния недоступен в Hardcore."));
    } else if (m_loop.videoExportActive) {
        snapshot.requestId = request.requestId;
        snapshot.errorText = translateText(QStringLiteral("Просмотр состояния недоступен при экспорте видео."));
    } else {
        snapshot = DebugInspection(m_loop.coreHost).capture(request);
        snapshot.writesAllowed = writesAllowed();
    }
    if (m_loop.session.inspectionChannel.publish(std::move(snapshot)))
        emit m_loop.session.inspectionReady();
}

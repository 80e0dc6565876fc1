/*
 * Takes coverage commands from the GUI side to the core's coverage capture and brings a page of
 * results back. The session's methods touch only the locked channel; the run loop's bridge drains
 * it, applies the commands in order and publishes one page for the whole batch. The coverageReady
 * signal then tells the receiver to take that page.
 */
#include "session/coverage_bridge.h"

#include "app/text_lookup.h"
#include "core/debug_entry_points.h"
#include "core/debugger_hooks.h"
#include "session/emulation_session.h"
#include "session/session_run_loop.h"

namespace {

QString blockedText()
{
    return translateText(QStringLiteral("Учёт кода и данных недоступен в Hardcore, сетевой игре и при экспорте видео."));
}

} // namespace

void EmulationSession::postCoverageCommand(const DebugCoverageCommand& command)
{
    coverageChannel.post(command);
}

bool EmulationSession::takeCoverageSnapshot(CoverageSnapshot& page)
{
    return coverageChannel.take(page);
}

bool CoverageBridge::blocked() const
{
    return m_loop.hardcoreActive || m_loop.networkMode != 0 || m_loop.videoExportActive;
}

void CoverageBridge::applyRestrictions()
{
    CoverageCapture& coverage = m_loop.coreHost.debugger().coverage();
    if (blocked() && coverage.isActive())
        coverage.stop();
}

void CoverageBridge::runCoverageCommands()
{
    if (!m_loop.session.coverageChannel.hasCommands())
        return;
    m_loop.session.coverageChannel.takeCommands(m_batch);
    CoverageCapture& coverage = m_loop.coreHost.debugger().coverage();
    QString lastError;
    for (const DebugCoverageCommand& command : m_batch) {
        QString error;
        // Only Start is refused while blocked; stops and page selections still reach the capture.
        if (command.kind == DebugCoverageCommand::Start && blocked())
            error = blockedText();
        else
            coverage.applyCommand(command, error);
        // A later success does not clear an earlier error, so the page carries the last failure of
        // the batch.
        if (!error.isEmpty())
            lastError = error;
    }
    // takeCommands swaps this deque with the queue, so commands left here would be queued again
    // and run twice.
    m_batch.clear();
    publish(lastError);
}

void CoverageBridge::publish(const QString& error)
{
    CoverageSnapshot page = m_loop.coreHost.debugger().coverage().buildPage();
    if (blocked()) {
        page.available = false;
        page.memoryLinkValid = false;
        // The refusal of a command in this batch goes before the general text.
        page.message = error.isEmpty() ? blockedText() : error;
    } else if (!error.isEmpty()) {
        page.message = error;
    } else if (!page.available && m_loop.coreHost.gameLoaded && !coreOffersCoverage(m_loop.coreHost.coreApi)) {
        page.message = coreWithoutDebuggingText();
    }
    if (m_loop.session.coverageChannel.publish(std::move(page)))
        emit m_loop.session.coverageReady();
}

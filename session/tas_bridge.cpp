// The session's side of the TAS editor: the view publication and closing a
// project.
#include "session/session_run_loop.h"

#include "platform/monotonic_clock.h"
#include "recording/tas_command.h"
#include "session/emulation_session.h"

#include <QMutexLocker>

namespace {
constexpr qint64 kTasViewInterval = 100000000;
} // namespace

void SessionRunLoop::publishTasView(bool force)
{
    const qint64 now = vc::platform::monotonicNanoseconds();
    if (!force && now < nextTasPublication)
        return;
    TasViewState state = tasController.viewState();
    state.notice = tasNotice;
    session.tasProjectOpen.exchange(state.projectOpen ? 1 : 0);
    session.tasProjectDirty.exchange(state.unsavedChanges ? 1 : 0);

    TasViewState superseded;
    bool wasReady = false;
    {
        const QMutexLocker locker(&session.tasViewLock);
        superseded = std::exchange(session.pendingTasView, std::move(state));
        wasReady = std::exchange(session.tasViewReady, true);
    }
    if (!wasReady)
        emit session.tasReady();
    nextTasPublication = now + kTasViewInterval;
}

bool SessionRunLoop::closeTasProject()
{
    if (!tasController.projectOpen && !tasController.fileTaskRunning)
        return true;
    QString error;
    const bool closed = tasController.close(&error, false);
    if (closed) {
        achievementsSuspended = false;
        achievements->reset();
        achievements->refreshState();
        resetRewindHistory();
        rollbackSession->setRewindCapture(false);
        resetAudioOutput();
        paused = true;
        emit session.pausedChanged(true);
    } else {
        tasNotice = error;
    }
    publishTasView(true);
    return closed;
}

bool SessionRunLoop::runTasCommand(const TasCommand& command)
{
    return tasController.command(command, &tasNotice);
}

// The session's side of the achievements runtime.
#include "session/session_run_loop.h"

#include "session/emulation_session.h"

void SessionRunLoop::onAchievementsState(const AchievementsState& state)
{
    achievementsState = state;
    if (!pendingAchievementsNotice.isEmpty())
        achievementsState.statusMessage = pendingAchievementsNotice;
    emit session.achievementsChanged(achievementsState);
}

#include "achievements/achievements_runtime.h"

void AchievementsRuntime::create(
    std::unique_ptr<AchievementsRuntime>& runtime, const QString& dataDirectory, AchievementsCallbacks callbacks)
{
    runtime.reset(new AchievementsRuntime(dataDirectory, std::move(callbacks)));
}

AchievementsRuntime::AchievementsRuntime(const QString& dataDirectory, AchievementsCallbacks callbacks)
    : m_dataDirectory(dataDirectory)
    , m_callbacks(std::move(callbacks))
{
}

void AchievementsRuntime::refreshState()
{
    if (m_callbacks.stateChanged)
        m_callbacks.stateChanged(m_state);
}

void AchievementsRuntime::reset()
{
}

void AchievementsRuntime::unloadGame()
{
    m_state.gameId = 0;
    m_state.gameTitle.clear();
}

void AchievementsRuntime::cancelRequests()
{
}

// Nothing is evaluated until the client runs.
void AchievementsRuntime::doFrame()
{
}

void AchievementsRuntime::idle()
{
}

bool AchievementsRuntime::canPause() const
{
    return true;
}

QByteArray AchievementsRuntime::saveProgress(bool) const
{
    return {};
}

// The main window's achievements wiring: the service's requests go out
// through AchievementNetwork and its answers back to the session.
#include "ui/main_window.h"

#include "achievements/achievement_network.h"
#include "session/emulation_session.h"
#include "ui/session_port.h"

void MainWindow::connectAchievements()
{
    EmulationSession* const source = session->emulation();
    achievementNetwork = new AchievementNetwork(dataDirectory, this);
    if (!source)
        return;
    connect(source, &EmulationSession::achievementHttpRequest, achievementNetwork,
            &AchievementNetwork::performRequest);
    connect(achievementNetwork, &AchievementNetwork::response, source, &EmulationSession::achievementHttpResponse);
    connect(source, &EmulationSession::achievementsChanged, this, [this](const AchievementsState& state) {
        lastAchievementsState = std::make_shared<const AchievementsState>(state);
    });
}

AchievementsState MainWindow::achievementsState() const
{
    return lastAchievementsState ? *lastAchievementsState : AchievementsState();
}

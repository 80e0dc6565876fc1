// The main window's achievements wiring: the service's requests go out
// through AchievementNetwork and its answers back to the session; the badge
// cache serves the game view's cards and the achievements window; each
// state is kept and prefetches the badges of a newly identified game.
#include "ui/main_window.h"

#include "achievements/achievement_network.h"
#include "achievements/achievements_dialog.h"
#include "audio/audio_output.h"
#include "ui/achievement_chime.h"
#include "session/emulation_session.h"
#include "ui/session_port.h"
#include "ui/user_prompts.h"
#include "video/game_view.h"

#include <QAction>

namespace {

constexpr int kServerWarningMs = 8000;

// Both badge pictures of an entry are collected, in list order, and empty addresses are skipped.
// Duplicates stay: two achievements, one with both addresses and one with only the first, give
// three items.
QStringList badgeUrlsOf(const AchievementsState& state)
{
    QStringList urls;
    for (const AchievementEntry& entry : state.achievements) {
        if (!entry.badgeUrl.isEmpty())
            urls.append(entry.badgeUrl);
        if (!entry.lockedBadgeUrl.isEmpty())
            urls.append(entry.lockedBadgeUrl);
    }
    return urls;
}

} // namespace

void MainWindow::connectAchievements()
{
    EmulationSession* const source = session->emulation();
    // The window is the Qt parent, so the object lives as long as the window. The other
    // achievement methods use it without a check, so this method has to run before them.
    achievementNetwork = new AchievementNetwork(dataDirectory, this);
    connect(gameView, &GameView::achievementBadgeRequested, achievementNetwork, &AchievementNetwork::requestBadge);
    connect(achievementNetwork, &AchievementNetwork::badgeReady, gameView, &GameView::setAchievementBadge);
    // The lambda reads the sound setting, pause and fast-forward when a popup starts, not when the
    // connection is made, so later changes of them count.
    connect(gameView, &GameView::achievementPopupStarted, this, [this](bool sound) {
        AchievementChimeMoment moment;
        moment.cardWantsSound = sound;
        moment.soundSetting = achievementSound;
        moment.gameRunning = session->isGameLoaded() && !loading;
        moment.paused = pauseAction && pauseAction->isChecked();
        moment.fastForward = fastForwardActive;
        if (achievementChimeWanted(moment))
            audioOutput->playChime();
    });
    gameView->setAchievementPopupCorner(achievementPopupCorner);
    // The warning is read once, right after construction.
    if (!achievementNetwork->serverWarning().isEmpty())
        reportNotice(achievementNetwork->serverWarning(), kServerWarningMs, QStringLiteral("achievements"));
    // Without an emulation session the badge path to the game view is already connected; only the
    // links to the session are left out.
    if (!source)
        return;
    connect(source, &EmulationSession::achievementHttpRequest, achievementNetwork,
            &AchievementNetwork::performRequest);
    connect(achievementNetwork, &AchievementNetwork::response, source, &EmulationSession::achievementHttpResponse);
    connect(source, &EmulationSession::achievementsChanged, this, &MainWindow::applyAchievementsState);
}

void MainWindow::applyAchievementsState(const AchievementsState& state)
{
    // Copied before the stored state is replaced at the end. On the first call this is a default
    // state.
    const AchievementsState previous = achievementsState();
    // An update for the same game leaves the popups alone. Badges are fetched again only when the
    // connection has come back; ordinary progress updates start no prefetch.
    if (state.enabled && state.gameId == previous.gameId) {
        if (state.gameId == 0)
            achievementNetwork->prefetchBadges({});
        else if (previous.disconnected && !state.disconnected)
            achievementNetwork->prefetchBadges(badgeUrlsOf(state));
    } else {
        // The game id changed or achievements are off. Going from id 0 to 42 clears the cards and
        // prefetches the badges of 42; switching off passes an empty list.
        gameView->clearAchievementPopups();
        achievementNetwork->prefetchBadges(state.enabled && state.gameId != 0 ? badgeUrlsOf(state) : QStringList());
    }
    lastAchievementsState = std::make_shared<const AchievementsState>(state);
}

void MainWindow::showAchievements()
{
    releaseHeldInput();
    AchievementsDialog dialog(this);
    // The last known state fills the window at once; the connection below then keeps it current
    // while it is open.
    dialog.setState(achievementsState());
    if (EmulationSession* source = session->emulation())
        connect(source, &EmulationSession::achievementsChanged, &dialog, &AchievementsDialog::setState);
    connect(&dialog, &AchievementsDialog::badgeRequested, achievementNetwork, &AchievementNetwork::requestBadge);
    connect(achievementNetwork, &AchievementNetwork::badgeReady, &dialog, &AchievementsDialog::setBadge);
    connect(achievementNetwork, &AchievementNetwork::badgeCacheCleared, &dialog, &AchievementsDialog::clearBadges);
    // The reload is asked for only after the connections exist, so that its answer reaches this
    // window. The dialog is the receiver of those signals, and Qt drops the connections when it
    // goes out of scope.
    session->reloadAchievements();
    prompts->exec(dialog);
    focusGameView();
    updateInputFocus();
}

AchievementsState MainWindow::achievementsState() const
{
    // Before the first report there is no stored state, and the caller gets a default one.
    return lastAchievementsState ? *lastAchievementsState : AchievementsState();
}

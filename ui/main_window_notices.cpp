// Which reports become toasts: the session's, the audio output's and the
// input manager's notices (each also one line on stderr), the recording
// compatibility warning and the achievement notices.
#include "ui/main_window.h"

#include "app/console_report.h"
#include "app/text_lookup.h"
#include "audio/audio_output.h"
#include "input/input_manager.h"
#include "session/emulation_session.h"
#include "ui/session_port.h"
#include "video/game_view.h"

namespace {

// Routes reports from the session, audio output and input manager to toasts on the game view.
// reportNotice adds a console line to the toast, while showNotice gives the toast alone. A
// compatibility warning passes through two handlers that share pendingCompatibilityWarning, so
// that its second arrival is recognised. Achievement notices are filtered by the user's settings
// first and then take their own display, except for failed loads, which use an ordinary toast.
constexpr int kSessionNoticeMs = 4000;
constexpr int kAudioNoticeMs = 4000;
constexpr int kGamepadNoticeMs = 3000;
constexpr int kActionToastMs = 2000;
constexpr int kCompatibilityToastMs = 10000;
constexpr int kLoadFailedToastMs = 3500;

// The values are compared with the kind number carried by AchievementNotice, so they must match
// what the sender puts there.
enum AchievementNoticeKind { GameRecognised = 0, Unlocked = 1, Mastered = 2, LoadFailed = 3 };

} // namespace

void MainWindow::connectNotices()
{
    EmulationSession* source = session->emulation();
    connect(audioOutput, &AudioOutput::unavailable, this,
            [this](const QString& text) { reportNotice(text, kAudioNoticeMs, QStringLiteral("audio")); });
    connect(inputManager, &InputManager::notification, this,
            [this](const QString& text) { reportNotice(text, kGamepadNoticeMs, QStringLiteral("gamepad")); });
    connect(source, &EmulationSession::notification, this, &MainWindow::handleSessionNotice);
    connect(source, &EmulationSession::movieCompatibilityWarning, this, &MainWindow::showCompatibilityWarning);
    connect(source, &EmulationSession::actionCompleted, this,
            [this](const QString& text) { showNotice(text, kActionToastMs, QStringLiteral("action")); });
    // This text arrives untranslated, unlike that of actionCompleted, which is shown as it comes.
    connect(source, &EmulationSession::actionNotice, this, [this](const QString& text) {
        showNotice(translateText(text), kActionToastMs, QStringLiteral("action"));
    });
    connect(source, &EmulationSession::achievementNotice, this, &MainWindow::handleAchievementNotice);
    connectAchievements();
}

void MainWindow::showNotice(const QString& text, int durationMs, const QString& key)
{
    gameView->showToast(text, durationMs, key);
}

// A toast and a line on stderr; the texts arrive translated.
void MainWindow::reportNotice(const QString& text, int durationMs, const QString& key)
{
    writeConsoleReport(text);
    showNotice(text, durationMs, key);
}

// The session sends a recording compatibility warning as a warning and as
// a notice; its toast is shown once, its line written once.
void MainWindow::handleSessionNotice(const QString& text)
{
    // Relies on the warning arriving before the notice with the same text. The empty test keeps an
    // empty notice from matching when nothing is pending, and clearing the field lets a later
    // notice with that text appear as usual.
    if (!pendingCompatibilityWarning.isEmpty() && text == pendingCompatibilityWarning) {
        pendingCompatibilityWarning.clear();
        writeConsoleReport(text);
        return;
    }
    reportNotice(text, kSessionNoticeMs, QStringLiteral("notice"));
}

// Only the toast is made here; the console line follows when handleSessionNotice receives the
// matching notice.
void MainWindow::showCompatibilityWarning(const QString& text)
{
    pendingCompatibilityWarning = text;
    showNotice(text, kCompatibilityToastMs, QStringLiteral("recordingCompatibility"));
}

void MainWindow::handleAchievementNotice(const AchievementNotice& notice)
{
    if (!achievementNotifications || !osdEnabled)
        return;
    // Comes before the test for failed loads, so a failure marked as an availability notice is
    // hidden too.
    if (achievementAvailabilityNoticesHidden && notice.availability)
        return;
    if (notice.kind == LoadFailed) {
        showNotice(notice.title, kLoadFailedToastMs, QStringLiteral("achievementLoadFailed"));
        return;
    }
    // Mastery is announced only when it was earned in hardcore mode; other unlocks are shown
    // either way.
    if (notice.kind == Mastered && !notice.hardcore)
        return;
    QString header;
    QString line = notice.title;
    if (notice.kind == GameRecognised) {
        header = translateText(QStringLiteral("ИГРА РАСПОЗНАНА"));
    } else if (notice.kind == Unlocked) {
        header = translateText(QStringLiteral("ДОСТИЖЕНИЕ ОТКРЫТО"));
        // A rarity of zero or less adds nothing to the header. With 12.5 the header gains " ·
        // 12.50%", as the value is printed with two decimals.
        if (notice.rarity > 0.0)
            header += QStringLiteral(" · %1%").arg(notice.rarity, 0, 'f', 2);
        line += translateText(QStringLiteral(" · %1 очк.")).arg(notice.points);
    } else if (notice.kind == Mastered) {
        header = translateText(QStringLiteral("МАСТЕРСТВО"));
    }
    // The last argument is false only for a recognised game, the one kind here that is not an
    // award.
    gameView->showAchievementNotice(header, line, notice.description, notice.badgeUrl, notice.kind != GameRecognised);
}

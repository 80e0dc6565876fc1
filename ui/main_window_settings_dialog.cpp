// The Settings menu and the emulator settings dialog: its pages are built
// in order, the OK gate checks the controls page, and the accepted values
// are applied in a fixed order, each written only when it changed.
#include "ui/main_window.h"
#include "ui/update_controller.h"

#include "app/text_lookup.h"
#include "audio/audio_output.h"
#include "input/controls_page.h"
#include "input/input_manager.h"
#include "session/emulation_session.h"
#include "input/pico_windows.h"
#include "netplay/netplay_controller.h"
#include "ui/achievements_settings_page.h"
#include "ui/bios_settings_page.h"
#include "ui/folders_settings_page.h"
#include "ui/games_settings_page.h"
#include "ui/netplay_settings_page.h"
#include "ui/general_settings_page.h"
#include "ui/rewind_settings_page.h"
#include "ui/session_port.h"
#include "ui/settings_dialog.h"
#include "ui/settings_page_frame.h"
#include "ui/sound_settings_page.h"
#include "ui/user_prompts.h"
#include "video/game_view.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>

#include <algorithm>

// Builds the settings dialog page by page, runs it and spreads the accepted values over the
// settings file, the session and the view. showSettingsDialog drives it: buildSettingsPages fills
// this struct, acceptSettingsDialog decides whether OK may close the dialog, and
// applySettingsPages runs after acceptance. Folders and controls are already stored by the OK
// gate, while the other pages wait for the apply step. The BIOS and controls pages are made by
// callbacks given to the dialog, so code that uses them must allow for their absence.
struct MainWindow::SettingsPages {
    std::unique_ptr<GeneralSettingsPage> general;
    std::unique_ptr<GamesSettingsPage> games;
    std::unique_ptr<RewindSettingsPage> rewind;
    std::unique_ptr<AchievementsSettingsPage> achievements;
    std::unique_ptr<SoundSettingsPage> sound;
    std::unique_ptr<FoldersSettingsPage> folders;
    std::unique_ptr<BiosSettingsPage> bios;
    // A plain pointer because the page stack owns this widget once it has been added; the other
    // pages belong to this struct.
    NetplaySettingsPage* netplay = nullptr;
};

void MainWindow::buildSettingsMenu(QMenu* menu)
{
    QAction* emulator = menu->addAction(translateText(QStringLiteral("Настройки эмулятора…")));
    emulator->setObjectName(QStringLiteral("emulatorSettingsAction"));
    // -1 asks for the page that was open last time.
    connect(emulator, &QAction::triggered, this, [this] { showSettingsDialog(-1); });
    QAction* controls = menu->addAction(translateText(QStringLiteral("Управление…")));
    controls->setObjectName(QStringLiteral("controlsSettingsAction"));
    connect(controls, &QAction::triggered, this, [this] { showSettingsDialog(SettingsDialog::controlsPage); });
}

void MainWindow::showSettingsDialog(int page)
{
    if (videoExporting)
        return;
    releaseHeldInput();
    // Keys typed into the dialog must not reach the game; updateInputFocus settles the keyboard
    // state again at the end.
    inputManager->setKeyboardActive(false);
    SettingsDialog dialog(this);
    // Declared after the dialog and therefore destroyed before it, while the stack the pages were
    // built on still exists. The BIOS callback also writes into this object by reference, so it
    // has to outlive the dialog's run.
    SettingsPages pages;
    buildSettingsPages(dialog, pages);
    dialog.selectPage(page < 0 ? lastSettingsPage : page);
    const bool accepted = prompts->exec(dialog) == QDialog::Accepted;
    // The page and the view state of the controls are remembered after a cancel too; they describe
    // what was looked at, not what was set.
    lastSettingsPage = dialog.currentPage();
    // Null when the controls page was not created during this run.
    if (ControlsPage* controls = dialog.controls()) {
        const ControlsPage::ViewState state = controls->viewState();
        if (state.profile >= 0 && state.profile < int(controlsViewStates.size()))
            controlsViewStates[size_t(state.profile)] = state;
    }
    if (accepted) {
        applySettingsPages(pages);
        saveSettings();
    }
    focusGameView();
    updateRecordingUi();
    updateInputFocus();
}

void MainWindow::buildSettingsPages(SettingsDialog& dialog, SettingsPages& pages)
{
    QStackedWidget* stack = dialog.pages();
    pages.general = std::make_unique<GeneralSettingsPage>(stack, settings, osdAction && osdAction->isChecked(),
                                                          fastForwardFactor);
    pages.games = std::make_unique<GamesSettingsPage>(stack, settings);
    // Used twice: called at once for the present state, and connected so that a hardcore change
    // locks or unlocks the page while the dialog is open. The movie mode is read afresh at each
    // call.
    const auto gamesLock = [this, games = pages.games.get()](bool hardcore) {
        games->setLocked(movieMode != 0 || hardcore);
    };
    gamesLock(hardcoreActive);
    // With the dialog as context the connection ends together with it, so the captured page
    // pointer is not used in a later run.
    connect(session->emulation(), &EmulationSession::achievementsHardcoreChanged, &dialog, gamesLock);
    pages.rewind = std::make_unique<RewindSettingsPage>(stack, settings,
                                                        RewindSettingsPage::Rewind {rewindEnabled, rewindAccelerating,
                                                                                    rewindFixedFactor});
    pages.achievements = std::make_unique<AchievementsSettingsPage>(
        stack, settings, *session, achievementNetwork, dataDirectory,
        AchievementsSettingsPage::Notices {achievementNotifications, achievementAvailabilityNoticesHidden,
                                           achievementSound, achievementPopupCorner},
        [this] { return achievementsState(); }, &dialog);
    // The volume takes effect through setVolume at once, without waiting for OK.
    pages.sound = std::make_unique<SoundSettingsPage>(stack, settings, *session, *audioOutput, volume, smsFmEnabled,
                                                      [this](int value) { setVolume(value); });
    // Closes a circle that also covers the volume keys: setVolume(60) emits volumeChanged(60),
    // which updates the page. Should the page report 60 back, setVolume finds the value unchanged
    // and returns, so the circle stops.
    connect(this, &MainWindow::volumeChanged, &dialog,
            [sound = pages.sound.get()](int value) { sound->showVolume(value); });
    connect(audioOutput, &AudioOutput::outputDevicesChanged, &dialog,
            [sound = pages.sound.get()] { sound->refreshDevices(); });
    dialog.addBiosPlaceholder();
    // Replaces the placeholder's missing content on demand, which is why pages.bios can still be
    // null after the dialog closes. applySettingsPages does not touch it.
    dialog.buildBiosPage = [this, &dialog, &pages](QWidget*) {
        pages.bios = std::make_unique<BiosSettingsPage>(dialog.pages(), SettingsDialog::biosPage, &dialog,
                                                        dataDirectory, *prompts);
    };
    dialog.addControlsViewport();
    dialog.createControlsPage = [this, &dialog](QScrollArea* viewport) { return createSettingsControlsPage(dialog, viewport); };
    pages.netplay = new NetplaySettingsPage(stack);
    // QStackedWidget numbers its pages in the order they are added, so moving this line changes
    // the index of this page and of those after it.
    stack->addWidget(pages.netplay);
    pages.netplay->setNickname(netplayController->nickname());
    pages.netplay->setBans(netplayController->banList());
    // Lifting a ban acts immediately and is not undone by a cancel; the list is then read back
    // from the controller.
    connect(pages.netplay, &NetplaySettingsPage::unbanRequested, &dialog, [this, page = pages.netplay](const QString& fingerprint) {
        netplayController->unban(fingerprint);
        page->setBans(netplayController->banList());
    });
    pages.folders = std::make_unique<FoldersSettingsPage>(stack, &dialog, dataDirectory, *prompts);
    // The gate runs when the user presses OK, and returning false keeps the dialog open.
    dialog.acceptGate = [this, &dialog, folders = pages.folders.get()] { return acceptSettingsDialog(dialog, *folders); };
}

ControlsPage* MainWindow::createSettingsControlsPage(SettingsDialog& dialog, QScrollArea* viewport)
{
    auto* page = new ControlsPage(inputManager, viewport);
    page->setEmbedded(true);
    // Without a game the first profile is shown. The clamp keeps the number inside the five
    // profiles: system 7 would give 4.
    const int profile = session->isGameLoaded() ? std::clamp(inputManager->system(), 0, 4) : 0;
    ControlsPage::ViewState& state = controlsViewStates[size_t(profile)];
    // Stamps the profile into the entry before the page restores it, so that the state read back
    // at closing can be stored in the same slot.
    state.profile = profile;
    page->restoreViewState(state);
    connect(page, &ControlsPage::feedbackChanged, &dialog, &SettingsDialog::showFeedback);
    // The hardware choice is fixed while a movie is active, a movie command is unanswered or a
    // network session exists.
    page->setHardwareLocked(movieMode != 0 || movieCommandPending || session->networkSessionMode() != 0);
    viewport->setWidget(page);
    return page;
}

bool MainWindow::acceptSettingsDialog(SettingsDialog& dialog, FoldersSettingsPage& folders)
{
    ControlsPage* controls = dialog.controls();
    // The controls are checked before anything is stored, but applied only after the folders have
    // been accepted. A refused folder thus leaves the controls as they were. A page that was not
    // opened has nothing to check.
    if (controls && !controls->validate()) {
        dialog.selectPage(SettingsDialog::controlsPage);
        return false;
    }
    QStringList changed;
    switch (folders.save(&changed)) {
    case FoldersSettingsPage::SaveResult::Refused:
        dialog.selectPage(SettingsDialog::foldersPage);
        folders.focusFailedRow();
        return false;
    case FoldersSettingsPage::SaveResult::Saved:
        // Both folders feed the cached Pico pages, so a change to either makes the cache stale;
        // other folder changes leave it alone.
        if (picoWindows && (changed.contains(QStringLiteral("pico-pages")) || changed.contains(QStringLiteral("pico-zones"))))
            picoWindows->clearPageCache();
        break;
    case FoldersSettingsPage::SaveResult::Unchanged:
        break;
    }
    if (controls)
        controls->apply();
    return true;
}

void MainWindow::applySettingsPages(const SettingsPages& pages)
{
    pages.general->applyUpdateCheck(settings, updates->dialog());
    const QString nickname = pages.netplay->nickname();
    // An emptied field keeps the old nickname instead of erasing it.
    if (!nickname.isEmpty() && nickname != netplayController->nickname())
        netplayController->setNickname(nickname);
    pages.general->applyDisplay(settings, osdAction, gameView);
    pages.games->applyHardware(settings, *session);
    pages.rewind->applyCounter(settings, gameView);
    // The page gets a local copy to edit, and the four members are then set from it. Every field
    // has to be copied back, or a change would be lost when the function ends.
    AchievementsSettingsPage::Notices notices {achievementNotifications, achievementAvailabilityNoticesHidden,
                                               achievementSound, achievementPopupCorner};
    pages.achievements->apply(settings, *session, gameView, notices);
    achievementNotifications = notices.notifications;
    achievementAvailabilityNoticesHidden = notices.hideAvailability;
    achievementSound = notices.sound;
    achievementPopupCorner = notices.corner;
    const int factor = pages.general->fastForwardFactor();
    // The factor lives in four places: this window, the settings, the session and the view. They
    // are changed together so that none shows an old value.
    if (factor != fastForwardFactor) {
        fastForwardFactor = factor;
        settings.setValue(QStringLiteral("emulation/fastForwardFactor"), factor);
        session->setFastForwardFactor(factor);
        gameView->setFastForwardFactor(factor);
    }
    pages.games->applyLoading(settings, *session);
    applyRewindSettings(*pages.rewind);
    // The FM choice goes through setMasterSystemFm, which also updates the menu mark and does
    // nothing when the value is unchanged.
    pages.sound->apply(settings, *session, [this](bool on) { setMasterSystemFm(on); });
}

void MainWindow::applyRewindSettings(const RewindSettingsPage& page)
{
    const bool enabled = page.historyEnabled();
    if (enabled != rewindEnabled) {
        rewindEnabled = enabled;
        settings.setValue(QStringLiteral("emulation/rewindEnabled"), enabled);
        session->setRewindEnabled(enabled);
        if (!enabled) {
            // Rewinding may be held by a key or a pad at this moment. Both flags are cleared and
            // the mark is removed silently, so that updateRewind below finds nothing asking for a
            // rewind.
            rewindHeldByKey = false;
            rewindHeldByPad = false;
            const QSignalBlocker blocker(rewindAction);
            rewindAction->setChecked(false);
        }
        // Covers the main conditions straight away; updateRecordingUi, called when the dialog has
        // closed, applies the full set, including the movie and TAS states.
        rewindAction->setEnabled(session->isGameLoaded() && rewindEnabled && !hardcoreActive);
        updateRewind();
    }
    page.applyAudioAndMemory(settings, *session);
    const bool accelerating = page.accelerating();
    const int factor = page.fixedFactor();
    // Mode and factor reach the session as a pair, so a change of either writes both. Going from
    // factor 4 to 6 is stored even in accelerating mode and is there when the fixed mode is chosen
    // later.
    if (accelerating != rewindAccelerating || factor != rewindFixedFactor) {
        rewindAccelerating = accelerating;
        rewindFixedFactor = factor;
        settings.setValue(QStringLiteral("emulation/rewindSpeedMode"),
                          accelerating ? QStringLiteral("accelerating") : QStringLiteral("fixed"));
        settings.setValue(QStringLiteral("emulation/rewindFixedFactor"), factor);
        session->setRewindSpeed(accelerating, factor);
    }
}

// Setting appliers of the window: the Master System FM sound, the volume
// and its delayed write, and the writes of the settings file with their
// failure told once.
#include "ui/main_window.h"
#include "ui/update_controller.h"

#include "app/console_report.h"
#include "app/text_lookup.h"
#include "audio/audio_output.h"
#include "ui/session_port.h"
#include "ui/user_prompts.h"
#include "video/game_view.h"

#include <QAction>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace {

const QString kWindowTitle = QStringLiteral("Vimo Corvisio");

} // namespace

void MainWindow::setMasterSystemFm(bool on)
{
    if (on == smsFmEnabled)
        return;
    smsFmEnabled = on;
    settings.setValue(QStringLiteral("audio/smsFmEnabled"), on);
    if (smsFmAction) {
        const QSignalBlocker blocker(smsFmAction);
        smsFmAction->setChecked(on);
    }
    session->setMasterSystemFm(on);
}

// The volume keys and the volume slider; a burst of changes writes the
// setting once, 400 ms after the last.
void MainWindow::setVolume(int value)
{
    const int clamped = std::clamp(value, 0, 100);
    if (clamped == volume)
        return;
    volume = clamped;
    audioOutput->setVolume(clamped);
    gameView->showToast(translateText(QStringLiteral("Громкость: %1%")).arg(clamped), 1200, QStringLiteral("volume"));
    emit volumeChanged(clamped);
    volumeSaveTimer->start();
}

void MainWindow::saveVolumeSetting()
{
    if (volumeSaveTimer)
        volumeSaveTimer->stop();
    if (volume == savedVolume)
        return;
    settings.setValue(QStringLiteral("audio/volume"), volume);
    savedVolume = volume;
}

void MainWindow::checkForUpdates(bool interactive)
{
    updates->checkForUpdates(interactive);
}

void MainWindow::showOsdDemo()
{
    gameView->setPaused(true);
    gameView->setFastForwardActive(true);
    gameView->showSlotIndicator(3, 266, 4000);
}

void MainWindow::saveSettings(bool closing)
{
    reportSettingsNotSaved(settingsSaves.save(), closing);
}

void MainWindow::reportSettingsNotSaved(const QString& text, bool closing)
{
    if (text.isEmpty())
        return;
    writeConsoleReport(text);
    if (smokeTest || !promptsAllowed)
        return;
    if (closing)
        prompts->warning(this, kWindowTitle, text);
    else
        prompts->openWarning(this, kWindowTitle, text);
}

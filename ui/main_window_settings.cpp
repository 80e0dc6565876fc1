// Setting appliers of the window: the overlay switches pushed when the menus
// are built, the Master System FM sound and the delayed volume write.
#include "ui/main_window.h"

#include "app/text_lookup.h"
#include "audio/audio_output.h"
#include "ui/session_port.h"
#include "video/game_view.h"

#include <QAction>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

// The counters the on-screen display shows: emulation FPS, the input display
// and the run timer, each shown only with the OSD on.
void MainWindow::applyViewMenuSettings()
{
    runTimerMode = std::clamp(settings.value(QStringLiteral("view/runTimerMode"), 0).toInt(), 0, 2);
    const bool fpsShown = osdEnabled && settings.value(QStringLiteral("view/emulationFps"), false).toBool();
    session->setShowEmulationFps(fpsShown);
    gameView->setEmulationFpsVisible(fpsShown);
    session->setInputDisplay(osdEnabled && settings.value(QStringLiteral("view/inputDisplay"), false).toBool());
    gameView->setRunTimerMode(runTimerMode);
    session->setRunTimerMode(osdEnabled && runTimerMode != 0);
}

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
    if (!volumeSaveTimer) {
        volumeSaveTimer = new QTimer(this);
        volumeSaveTimer->setSingleShot(true);
        volumeSaveTimer->setInterval(400);
        connect(volumeSaveTimer, &QTimer::timeout, this, &MainWindow::saveVolumeSetting);
    }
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
    if (!interactive && !settings.value(QStringLiteral("updates/checkOnStartup"), true).toBool())
        return;
}

void MainWindow::showOsdDemo()
{
    gameView->setPaused(true);
    gameView->setFastForwardActive(true);
    gameView->showSlotIndicator(3, 266, 4000);
}

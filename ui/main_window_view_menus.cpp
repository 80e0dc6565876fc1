// The View menu (picture, overlays, shader layout, full screen) and the
// Sound menu (mute, Master System FM, the volume slider).
#include "ui/main_window.h"

#include "app/text_lookup.h"
#include "audio/audio_output.h"
#include "ui/session_port.h"
#include "video/game_view.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

namespace {

// Builds the View and Sound menus from the stored settings and keeps picture, overlays and volume
// in step with the user's choices. Entries get their initial tick before their signals are
// connected, so building the menus does not write settings or run the handlers; overlay, timer and
// sound start values are applied by direct calls instead. Later changes go to the view, audio
// output or session and to the settings. buildOverlayEntries has to run before buildRunTimerMenu,
// which uses osdAction and runTimerMode.
constexpr int kVolumeSaveDelayMs = 400;
constexpr int kSliderMinimumWidth = 160;

QAction* addCheckable(QMenu* menu, const QString& text, bool checked, const QString& objectName = QString())
{
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    action->setChecked(checked);
    if (!objectName.isEmpty())
        action->setObjectName(objectName);
    return action;
}

} // namespace

void MainWindow::buildViewMenu(QMenu* menu)
{
    buildAspectMenu(menu->addMenu(translateText(QStringLiteral("Соотношение сторон"))));
    QAction* integer = addCheckable(menu, translateText(QStringLiteral("Целочисленный масштаб")),
                                    settings.value(QStringLiteral("view/integer"), false).toBool());
    connect(integer, &QAction::toggled, this, [this](bool on) {
        gameView->setIntegerScaling(on);
        settings.setValue(QStringLiteral("view/integer"), on);
    });
    buildShaderMenu(menu);
    menu->addSeparator();
    buildOverlayEntries(menu);
    buildRunTimerMenu(menu->addMenu(translateText(QStringLiteral("Время игры"))));

    buildPicoMenu(menu);
    menu->addSeparator();
    fullScreenAction = addCheckable(menu, translateText(QStringLiteral("Полный экран")), false);
    // Otherwise holding the shortcut down would switch full screen on and off repeatedly.
    fullScreenAction->setAutoRepeat(false);
    connect(fullScreenAction, &QAction::toggled, this, &MainWindow::setFullScreen);
}

void MainWindow::buildAspectMenu(QMenu* menu)
{
    const int stored = settings.value(QStringLiteral("view/aspect"), 0).toInt();
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    const QString names[] = {translateText(QStringLiteral("Как на консоли")),
                             translateText(QStringLiteral("Квадратные пиксели")),
                             translateText(QStringLiteral("Растянуть"))};
    for (int mode = 0; mode < 3; ++mode) {
        QAction* action = addCheckable(menu, names[mode], stored == mode);
        group->addAction(action);
        // triggered reports the user's pick once; toggled would also fire for the entry that loses
        // its tick.
        connect(action, &QAction::triggered, this, [this, mode] {
            gameView->setAspectMode(mode);
            settings.setValue(QStringLiteral("view/aspect"), mode);
        });
    }
}

// Creates the entries under the names that connectShaderMenu and syncShaderMenu look up; renaming
// one here breaks those lookups. The digits in "ntsc2" to "ntsc4" are the mode numbers themselves.
void MainWindow::buildShaderMenu(QMenu* viewMenu)
{
    QMenu* menu = viewMenu->addMenu(translateText(QStringLiteral("Шейдер")));
    menu->setObjectName(QStringLiteral("shaderMenu"));
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    const auto addChoice = [&](const QString& text, const QString& name) {
        QAction* action = addCheckable(menu, text, false, name);
        group->addAction(action);
        return action;
    };
    addChoice(translateText(QStringLiteral("Выключен")), QStringLiteral("shaderOff"))->setChecked(true);
    addChoice(translateText(QStringLiteral("Композитный (NTSC)")), QStringLiteral("ntsc2"));
    addChoice(translateText(QStringLiteral("S-Video (NTSC)")), QStringLiteral("ntsc3"));
    addChoice(translateText(QStringLiteral("RGB (NTSC)")), QStringLiteral("ntsc4"));
    // Not in the exclusive group, since the LCD filter can run along with a preset; it shuts out
    // the NTSC modes alone. Hidden until a Game Gear game is reported.
    QAction* lcd = addCheckable(menu, translateText(QStringLiteral("LCD-шлейф")), false, QStringLiteral("gameGearLcd"));
    lcd->setVisible(false);
    menu->addSeparator();
    addChoice(translateText(QStringLiteral("Сглаживание дизеринга")), QStringLiteral("shaderDither"));
    addChoice(translateText(QStringLiteral("MMPX Advanced")), QStringLiteral("shaderMmpx"));
    // Disabled because it is a mark and not a choice: syncShaderMenu ticks it when a loaded preset
    // is neither of the built-in ones.
    addChoice(translateText(QStringLiteral("Пользовательский")), QStringLiteral("shaderCustom"))->setEnabled(false);
    menu->addSeparator();
    menu->addAction(translateText(QStringLiteral("Загрузить GLSL-пресет…")))
        ->setObjectName(QStringLiteral("shaderLoadPreset"));
    menu->addAction(translateText(QStringLiteral("Параметры…")))->setObjectName(QStringLiteral("shaderParameters"));
    connectShaderMenu(menu);
}

void MainWindow::buildOverlayEntries(QMenu* menu)
{
    // Brought into 0 to 2, so a stored 7 becomes 2 and matches one of the three timer entries.
    runTimerMode = std::clamp(settings.value(QStringLiteral("view/runTimerMode"), 0).toInt(), 0, 2);
    osdAction = addCheckable(menu, translateText(QStringLiteral("Экранные сообщения (OSD)")), osdEnabled,
                             QStringLiteral("osdAction"));
    emulationFpsAction = addCheckable(menu, translateText(QStringLiteral("FPS эмуляции")),
                                      settings.value(QStringLiteral("view/emulationFps"), false).toBool(),
                                      QStringLiteral("emulationFpsAction"));
    // The rule reads both actions, so it waits until both exist. It is called directly because no
    // signal is connected yet.
    applyFpsRule();
    inputDisplayAction = addCheckable(menu, translateText(QStringLiteral("Показывать нажатия на геймпадах")),
                                      settings.value(QStringLiteral("view/inputDisplay"), false).toBool(),
                                      QStringLiteral("inputDisplayAction"));
    applyInputDisplayRule();

    connect(osdAction, &QAction::toggled, this, [this](bool on) {
        osdEnabled = on;
        settings.setValue(QStringLiteral("view/osd"), on);
        gameView->setOsdEnabled(on);
        // The session's timer is off while the OSD is hidden, but runTimerMode keeps the choice,
        // so turning the OSD on again restores it.
        session->setRunTimerMode(on && runTimerMode != 0);
    });
    connect(osdAction, &QAction::toggled, this, &MainWindow::applyFpsRule);
    connect(osdAction, &QAction::toggled, this, &MainWindow::applyInputDisplayRule);
    connect(emulationFpsAction, &QAction::toggled, this, [this](bool on) {
        settings.setValue(QStringLiteral("view/emulationFps"), on);
        applyFpsRule();
    });
    connect(inputDisplayAction, &QAction::toggled, this, [this](bool on) {
        settings.setValue(QStringLiteral("view/inputDisplay"), on);
        applyInputDisplayRule();
    });
    // The signal just announces a change; the handler fetches the state itself.
    connect(session->emulation(), &EmulationSession::inputDisplayChanged, this,
            [this] { gameView->setInputDisplayState(session->emulation()->takeInputDisplay()); });
}

// The counter needs both the OSD and its own entry on. Switching the OSD off leaves the stored FPS
// choice alone, so the counter comes back with the OSD.
void MainWindow::applyFpsRule()
{
    const bool shown = osdAction->isChecked() && emulationFpsAction->isChecked();
    session->setShowEmulationFps(shown);
    gameView->setEmulationFpsVisible(shown);
}

void MainWindow::applyInputDisplayRule()
{
    const bool shown = osdAction->isChecked() && inputDisplayAction->isChecked();
    session->setInputDisplay(shown);
    gameView->setInputDisplayEnabled(shown);
    // Shows the current state at once instead of waiting for the next change.
    if (shown)
        gameView->setInputDisplayState(session->emulation()->takeInputDisplay());
}

void MainWindow::buildRunTimerMenu(QMenu* menu)
{
    menu->setObjectName(QStringLiteral("runTimerMenu"));
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    const QString names[] = {translateText(QStringLiteral("Выключен")), translateText(QStringLiteral("Время")),
                             translateText(QStringLiteral("Кадры"))};
    const QString objectNames[] = {QStringLiteral("runTimerOffAction"), QStringLiteral("runTimerTimeAction"),
                                   QStringLiteral("runTimerFramesAction")};
    for (int mode = 0; mode < 3; ++mode) {
        QAction* action = addCheckable(menu, names[mode], mode == runTimerMode, objectNames[mode]);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, mode] {
            runTimerMode = mode;
            settings.setValue(QStringLiteral("view/runTimerMode"), mode);
            gameView->setRunTimerMode(mode);
            // The session learns just whether a timer is wanted; the choice between time and
            // frames goes to the view alone.
            session->setRunTimerMode(osdAction->isChecked() && mode != 0);
        });
    }
    // Applies the restored mode, which the ticks set above did not do.
    gameView->setRunTimerMode(runTimerMode);
    session->setRunTimerMode(osdAction->isChecked() && runTimerMode != 0);
}

void MainWindow::buildSoundMenu(QMenu* menu)
{
    const bool muted = settings.value(QStringLiteral("audio/muted"), false).toBool();
    muteAction = addCheckable(menu, translateText(QStringLiteral("Без звука")), muted);
    muteAction->setAutoRepeat(false);
    audioOutput->setMuted(muted);
    gameView->setMuted(muted);
    connect(muteAction, &QAction::toggled, this, [this](bool on) {
        audioOutput->setMuted(on);
        gameView->setMuted(on);
        settings.setValue(QStringLiteral("audio/muted"), on);
    });

    smsFmAction = addCheckable(menu, translateText(QStringLiteral("FM-синтезатор (Master System)")), smsFmEnabled,
                               QStringLiteral("smsFmAction"));
    // Hidden until masterSystemChanged reports a Master System; from then on visibility follows
    // that signal.
    smsFmAction->setVisible(false);
    smsFmAction->setToolTip(
        translateText(QStringLiteral("Применяется при следующей загрузке игры или перезапуске питания.")));
    connect(smsFmAction, &QAction::toggled, this, &MainWindow::setMasterSystemFm);
    connect(session->emulation(), &EmulationSession::masterSystemChanged, smsFmAction, &QAction::setVisible);

    // Defaults to 80 when nothing is stored and is clamped to the slider's range: 150 becomes 100.
    // It is set before addVolumeSlider reads it.
    volume = std::clamp(settings.value(QStringLiteral("audio/volume"), 80).toInt(), 0, 100);
    savedVolume = volume;
    audioOutput->setVolume(volume);
    volumeSaveTimer = new QTimer(this);
    // Starting a running QTimer again begins its wait anew, so a save comes 400 ms after the last
    // start.
    volumeSaveTimer->setSingleShot(true);
    volumeSaveTimer->setInterval(kVolumeSaveDelayMs);
    connect(volumeSaveTimer, &QTimer::timeout, this, &MainWindow::saveVolumeSetting);
    addVolumeSlider(menu);
}

void MainWindow::addVolumeSlider(QMenu* menu)
{
    auto* holder = new QWidget(menu);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(12, 6, 12, 8);
    layout->addWidget(new QLabel(translateText(QStringLiteral("Громкость")), holder));
    auto* slider = new QSlider(Qt::Horizontal, holder);
    slider->setObjectName(QStringLiteral("masterVolumeSlider"));
    slider->setRange(0, 100);
    slider->setMinimumWidth(kSliderMinimumWidth);
    // Set before the connection, so building the slider does not count as a volume change.
    slider->setValue(volume);
    layout->addWidget(slider);
    // A menu holds actions, not widgets, so the slider is wrapped in a QWidgetAction, which takes
    // ownership of holder.
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(holder);
    menu->addAction(action);
    // The two connections face each other: dragging calls setVolume, and volumeChanged moves the
    // slider when the volume is set elsewhere. They do not loop, because QSlider emits nothing
    // when given the value it already has.
    connect(slider, &QSlider::valueChanged, this, &MainWindow::setVolume);
    connect(this, &MainWindow::volumeChanged, slider, &QSlider::setValue);
}

// The "Шейдер" submenu: shader presets, the NTSC modes, the Game Gear LCD
// filter that excludes them, and the parameters dialog whose values are kept
// per preset path.
#include "ui/main_window.h"

#include "app/data_directories.h"
#include "app/text_lookup.h"
#include "session/emulation_session.h"
#include "ui/session_port.h"
#include "ui/startup_settings.h"
#include "ui/user_prompts.h"
#include "video/game_view.h"
#include "video/shader_preset.h"

#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The refusal of a platform without OpenGL windows, which says nothing
// about the preset itself.
const QString kRasterOnlyPlatform
    = QStringLiteral("GLSL shaders require a native OpenGL window; this platform only supports raster rendering.");

constexpr int kParameterDecimals = 6;

} // namespace

// Stores the menu and wires its entries, which are found by object name. The names used here must
// already exist under the menu. Later lookups by syncShaderMenu and gameGearLcdAction go through
// the stored pointer.
void MainWindow::connectShaderMenu(QMenu* menu)
{
    shaderMenu = menu;
    const auto entry = [menu](const char* name) { return menu->findChild<QAction*>(QLatin1String(name)); };
    connect(entry("shaderOff"), &QAction::triggered, this, [this] {
        // The preset call already syncs the menu, but gameGearLcd may still be on at that moment,
        // which leaves "off" unticked. The second sync, after the LCD filter is cleared, ticks it.
        if (applyShaderPreset(QString(), 0) && gameGearLcdAction()->isVisible()) {
            setGameGearLcd(false);
            syncShaderMenu();
        }
    });
    for (int mode = 2; mode <= 4; ++mode) {
        connect(entry(QStringLiteral("ntsc%1").arg(mode).toLatin1().constData()), &QAction::triggered, this,
                [this, mode] { applyShaderPreset(QString(), mode); });
    }
    connect(entry("shaderDither"), &QAction::triggered, this, [this] { applyShaderPreset(kDitherPresetPath, 0); });
    connect(entry("shaderMmpx"), &QAction::triggered, this, [this] { applyShaderPreset(kMmpxPresetPath, 0); });
    // toggled also fires for changes made in code, so syncShaderMenu blocks signals while it ticks
    // this entry. The sync here puts the tick back if setGameGearLcd gave up.
    connect(gameGearLcdAction(), &QAction::toggled, this, [this](bool checked) {
        setGameGearLcd(checked);
        syncShaderMenu();
    });
    connect(entry("shaderLoadPreset"), &QAction::triggered, this, &MainWindow::loadShaderPresetFile);
    connect(entry("shaderParameters"), &QAction::triggered, this, &MainWindow::showShaderParameters);
    connect(gameView, &GameView::shaderFailed, this, &MainWindow::handleShaderFailed);
    connect(gameView, &GameView::spriteOwnershipRequested, this,
            [this](bool enabled) { session->setSpriteHintEnabled(enabled); });
    // Another console hides the entry without clearing gameGearLcd, so the choice shows again with
    // the next Game Gear game. The sync ticks "off" in the meantime if no preset runs.
    connect(session->emulation(), &EmulationSession::gameGearChanged, this, [this](bool isGameGear) {
        gameGearLcdAction()->setVisible(isGameGear);
        syncShaderMenu();
    });
}

QAction* MainWindow::gameGearLcdAction() const
{
    return shaderMenu->findChild<QAction*>(QStringLiteral("gameGearLcd"));
}

// Switches to the preset at path, or to no preset for an empty path, together with an NTSC mode
// where 0 means none. On failure the settings stay as they were, lastShaderError holds the text
// and the result is false. On success the path and mode are saved and the stored parameter values
// are put back.
bool MainWindow::applyShaderPreset(const QString& path, int ntscMode)
{
    QString error;
    if (!gameView->setShaderPreset(path, &error, ntscMode)) {
        syncShaderMenu();
        if (!smokeTest)
            prompts->warning(this, translateText(QStringLiteral("Шейдер")), error);
        lastShaderError = error;
        return false;
    }
    settings.setValue(QStringLiteral("view/shaderPreset"), path);
    // This call cannot loop back here, because setGameGearLcd calls applyShaderPreset only when it
    // is turning the LCD filter on.
    if (ntscMode != 0)
        setGameGearLcd(false);
    if (ntscMode != ntscFilter) {
        ntscFilter = ntscMode;
        settings.setValue(QStringLiteral("view/ntscFilter"), ntscMode);
    }
    const QString prefix = shaderParameterGroup(path);
    for (const ShaderParameter& parameter : gameView->shaderParameters()) {
        const float value = settings.value(prefix + parameter.id, double(parameter.value)).toFloat();
        gameView->setShaderParameter(parameter.id, value);
    }
    syncShaderMenu();
    return true;
}

void MainWindow::setGameGearLcd(bool on)
{
    if (on == gameGearLcd)
        return;
    // With NTSC mode 3 on, this first switches to mode 0; if that fails, the LCD filter stays off.
    // The nested sync runs while gameGearLcd is still false, so the caller has to sync again once
    // it is set.
    if (on && ntscFilter != 0 && !applyShaderPreset(QString(), 0))
        return;
    gameGearLcd = on;
    settings.setValue(QStringLiteral("view/gameGearLcd"), on);
    session->setGameGearLcd(on);
}

void MainWindow::syncShaderMenu()
{
    if (!shaderMenu)
        return;
    const auto entry = [this](const QString& name) { return shaderMenu->findChild<QAction*>(name); };
    QAction* lcd = gameGearLcdAction();
    {
        const QSignalBlocker blocker(lcd);
        lcd->setChecked(gameGearLcd);
    }
    QAction* checked = nullptr;
    const QString path = gameView->shaderPresetPath();
    // Tested before the path, because an NTSC mode runs with an empty path and would otherwise be
    // shown as "off".
    if (ntscFilter >= 2 && ntscFilter <= 4)
        checked = entry(QStringLiteral("ntsc%1").arg(ntscFilter));
    else if (path == kDitherPresetPath)
        checked = entry(QStringLiteral("shaderDither"));
    else if (path == kMmpxPresetPath)
        checked = entry(QStringLiteral("shaderMmpx"));
    else if (!path.isEmpty())
        checked = entry(QStringLiteral("shaderCustom"));
    else if (!gameGearLcd || !lcd->isVisible())
        checked = entry(QStringLiteral("shaderOff"));
    // No entry gets the tick when the LCD filter is alone in use. With signals blocked the group
    // does not see the changes, so the loop sets each entry itself.
    QActionGroup* group = entry(QStringLiteral("shaderOff"))->actionGroup();
    for (QAction* action : group->actions()) {
        const QSignalBlocker blocker(action);
        action->setChecked(action == checked);
    }
    entry(QStringLiteral("shaderParameters"))->setEnabled(!gameView->shaderParameters().isEmpty());
}

void MainWindow::loadShaderPresetFile()
{
    releaseHeldInput();
    const QString path = prompts->openFileName(
        this, translateText(QStringLiteral("Загрузить GLSL-пресет")),
        DataDirectories::folderPath(dataDirectory, QStringLiteral("shaders")),
        translateText(QStringLiteral("GLSL-пресеты (*.glslp);;GLSL-шейдеры (*.glsl)")));
    // An empty path means the dialog was cancelled; passed on, it would switch the shader off.
    if (!path.isEmpty())
        applyShaderPreset(path, 0);
    focusGameView();
}

// Changes take effect and are saved while the dialog is open, so it has Close and nothing to undo
// with.
void MainWindow::showShaderParameters()
{
    const QList<ShaderParameter> parameters = gameView->shaderParameters();
    if (parameters.isEmpty())
        return;
    releaseHeldInput();
    QDialog dialog(this, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    dialog.setObjectName(QStringLiteral("shaderParametersDialog"));
    dialog.setWindowTitle(translateText(QStringLiteral("Параметры шейдера")));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const QString prefix = shaderParameterGroup(gameView->shaderPresetPath());
    for (const ShaderParameter& parameter : parameters) {
        auto* spin = new QDoubleSpinBox(&dialog);
        // Decimals come first, as the spin box rounds range and value to them: with the default of
        // two, a minimum of 0.0625 would become 0.06. The range precedes the value, which is
        // clamped to it.
        spin->setDecimals(kParameterDecimals);
        spin->setRange(parameter.minimum, parameter.maximum);
        spin->setSingleStep(parameter.step);
        spin->setValue(parameter.value);
        spin->setObjectName(parameter.id);
        // Descriptions come from the shader file: shown as plain text.
        auto* label = new QLabel(translateText(parameter.description), &dialog);
        label->setTextFormat(Qt::PlainText);
        form->addRow(label, spin);
        // Connected after setValue, so opening the dialog stores nothing. A value the view rejects
        // is not saved.
        connect(spin, &QDoubleSpinBox::valueChanged, &dialog, [this, prefix, id = parameter.id](double value) {
            if (gameView->setShaderParameter(id, float(value)))
                settings.setValue(prefix + id, value);
        });
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    buttons->button(QDialogButtonBox::Close)->setText(translateText(QStringLiteral("Закрыть")));
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    prompts->exec(dialog);
    focusGameView();
}

// Forgets the stored path, so that the next start does not load the failing preset again.
void MainWindow::handleShaderFailed(const QString& message)
{
    settings.setValue(QStringLiteral("view/shaderPreset"), QString());
    syncShaderMenu();
    if (!smokeTest)
        prompts->warning(this, translateText(QStringLiteral("Шейдер")), message);
}

// A refusal that is only the platform's keeps both keys, so that a run
// without OpenGL windows does not erase the user's choice.
void MainWindow::restoreShaderPreset(const StartupSettings& restored)
{
    const QString& path = restored.shaderPreset;
    if (path.isEmpty() && ntscFilter == 0) {
        syncShaderMenu();
        return;
    }
    // A saved path wins over the NTSC mode: with a path the mode passed is 0, without one it is
    // ntscFilter. lastShaderError is read only after a failure, so it holds this call's error.
    if (applyShaderPreset(path, path.isEmpty() ? ntscFilter : 0) || lastShaderError == kRasterOnlyPlatform)
        return;
    ntscFilter = 0;
    settings.setValue(QStringLiteral("view/ntscFilter"), 0);
    settings.setValue(QStringLiteral("view/shaderPreset"), QString());
    syncShaderMenu();
}

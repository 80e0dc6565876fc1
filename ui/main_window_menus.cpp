// The menu bar: the File and Emulation menus, the View and Sound menus
// (their own file), and the top-level menus whose entries come later.
#include "ui/main_window.h"

#include "app/text_lookup.h"
#include "input/input_manager.h"
#include "session/emulation_session.h"
#include "ui/session_port.h"
#include "video/game_view.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// Fills the window's menu bar and wires its entries to window methods or straight to the session.
// Entries that need a game start disabled, and the session's gameLoaded signal runs
// enableGameActions, which turns on the basic ones. Command numbers tie menus and keyboard
// together: commandAction turns a number into its entry, while refreshCommandShortcuts asks the
// input manager for the keys of the same number, so both sides must agree on the numbering. The
// menus have to be built before refreshCommandShortcuts runs, because it can only label entries
// that exist.
constexpr int kFirstCommand = 16;
// Inclusive: the loop in refreshCommandShortcuts runs up to and including this number. A command
// added beyond 35 gets neither a key nor a label until this bound moves.
constexpr int kLastCommand = 35;

// The object name gives the entry an identifier that stays the same whatever language its text is
// translated into, so lookups should use the name and not the text.
QAction* addNamedAction(QMenu* menu, const QString& text, const QString& objectName)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(objectName);
    return action;
}

// The platform's key sequences of a standard key, or fallback where the
// platform has none (Quit has none on Windows and off screen).
QList<QKeySequence> standardKeys(QKeySequence::StandardKey key, const QKeySequence& fallback)
{
    const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    return keys.isEmpty() ? QList<QKeySequence> {fallback} : keys;
}

// For entries whose availability is decided after the menu is built. The movie entries use it and
// stay grey until updateMovieActions works out which commands the current state allows.
QAction* addLaterAction(QMenu* menu, const QString& text, const QString& objectName)
{
    QAction* action = addNamedAction(menu, text, objectName);
    action->setEnabled(false);
    return action;
}

} // namespace

// The order of the calls is the order of the menus on the bar. addDebugToolEntries comes after
// buildDebugMenu although it adds to the cheats menu, and exportLockedMenus can be filled only
// when its four menus exist. Moving a call therefore changes more than the layout.
void MainWindow::buildMenus()
{
    // Keeps the bar inside the window on platforms such as macOS, where Qt would otherwise hand it
    // to the system's global menu bar.
    menuBar()->setNativeMenuBar(false);
    buildFileMenu(menuBar()->addMenu(translateText(QStringLiteral("&Файл"))));
    QMenu* emulationMenu = menuBar()->addMenu(translateText(QStringLiteral("&Эмуляция")));
    buildEmulationMenu(emulationMenu);
    buildViewMenu(menuBar()->addMenu(translateText(QStringLiteral("&Вид"))));
    buildSoundMenu(menuBar()->addMenu(translateText(QStringLiteral("&Звук"))));
    QMenu* netplayMenu = buildNetplayMenu();
    QMenu* cheatsMenu = menuBar()->addMenu(translateText(QStringLiteral("Читы")));
    buildCheatsMenu(cheatsMenu);
    QMenu* settingsMenu = menuBar()->addMenu(translateText(QStringLiteral("&Настройки")));
    buildSettingsMenu(settingsMenu);
    QMenu* debugMenu = buildDebugMenu();
    addDebugToolEntries(cheatsMenu);
    buildHelpMenu();
    exportLockedMenus = {emulationMenu, netplayMenu, settingsMenu, debugMenu};
    updateVideoUi();
}

// An entry that acts on the running game: disabled until a game is there,
// and a held shortcut does not repeat it.
QAction* MainWindow::addGameAction(QMenu* menu, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setAutoRepeat(false);
    action->setEnabled(false);
    return action;
}

// The submenus are built between the entries, so their place in this method is their place in the
// menu. Open and Quit carry real Qt shortcuts, unlike the numbered commands, whose keys the window
// routes itself.
void MainWindow::buildFileMenu(QMenu* menu)
{
    openGameAction = menu->addAction(translateText(QStringLiteral("Открыть игру…")));
    openGameAction->setShortcuts(standardKeys(QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O)));
    openGameAction->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to the window as well as to the menu keeps its shortcut working while the
    // menu bar is hidden, when Qt ignores shortcuts of actions that live only in its menus.
    addAction(openGameAction);
    connect(openGameAction, &QAction::triggered, this, &MainWindow::showOpenGameDialog);

    closeGameAction = menu->addAction(translateText(QStringLiteral("Закрыть игру")));
    // enableGameActions does not list this entry, so loading a game does not enable it through
    // that path.
    closeGameAction->setEnabled(false);
    connect(closeGameAction, &QAction::triggered, this, &MainWindow::closeCurrentGame);

    recentMenu = menu->addMenu(translateText(QStringLiteral("Недавние игры")));
    rebuildRecentMenu();
    buildMovieMenu(menu);
    buildVideoMenu(menu);
    buildDiscMenu(menu);
    menu->addSeparator();

    screenshotAction = addGameAction(menu, translateText(QStringLiteral("Сохранить скриншот")));
    screenshotAction->setObjectName(QStringLiteral("saveScreenshot"));
    screenshotAction->setToolTip(translateText(QStringLiteral("Чистое изображение игры без OSD")));
    connect(screenshotAction, &QAction::triggered, this, &MainWindow::saveScreenshot);
    menu->addSeparator();

    luaScriptsAction
        = addNamedAction(menu, translateText(QStringLiteral("Скрипты…")), QStringLiteral("luaScriptsAction"));
    connect(luaScriptsAction, &QAction::triggered, this, &MainWindow::showLuaScripts);
    menu->addSeparator();

    QAction* quitAction = menu->addAction(translateText(QStringLiteral("Выход")));
    quitAction->setShortcuts(standardKeys(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
    quitAction->setShortcutContext(Qt::WindowShortcut);
    addAction(quitAction);
    // Quitting goes through QWidget::close, so the window's close event runs and can still refuse,
    // just as with the title bar button.
    connect(quitAction, &QAction::triggered, this, &QWidget::close);
}

// The movie entries post their commands; updateRecordingUi decides which
// of them are usable.
void MainWindow::buildMovieMenu(QMenu* fileMenu)
{
    movieMenu = fileMenu->addMenu(translateText(QStringLiteral("Ввод")));
    movieMenu->setObjectName(QStringLiteral("movieMenu"));
    // The whole submenu stays closed until updateMovieActions finds the session ready or a
    // recording unsaved.
    movieMenu->setEnabled(false);
    movieRecordAction
        = addLaterAction(movieMenu, translateText(QStringLiteral("Начать запись…")), QStringLiteral("movieRecord"));
    // The flag is the branch argument: false starts a new recording, while true, used by the entry
    // that records from the current place, branches off the running movie.
    connect(movieRecordAction, &QAction::triggered, this, [this] { startMovieRecordingFromMenu(false); });
    movieResumeAction = addLaterAction(movieMenu, translateText(QStringLiteral("Продолжить запись…")),
                                       QStringLiteral("movieResume"));
    // Resuming and playing share one file dialog; false continues recording the chosen movie and
    // true plays it.
    connect(movieResumeAction, &QAction::triggered, this, [this] { openMovieFromMenu(false); });
    moviePlayAction
        = addLaterAction(movieMenu, translateText(QStringLiteral("Воспроизвести…")), QStringLiteral("moviePlay"));
    connect(moviePlayAction, &QAction::triggered, this, [this] { openMovieFromMenu(true); });
    movieMenu->addSeparator();
    movieTakeoverAction = addLaterAction(movieMenu, translateText(QStringLiteral("Перехватить управление")),
                                         QStringLiteral("movieTakeover"));
    // True ends the movie but keeps the game going under the player's control through
    // finishMovieAndKeep; the stop entry passes false, which leads to stopMovie.
    connect(movieTakeoverAction, &QAction::triggered, this, [this] { finishMovieFromMenu(true); });
    movieRerecordAction = addLaterAction(movieMenu, translateText(QStringLiteral("Записывать с этого места…")),
                                         QStringLiteral("movieRerecord"));
    connect(movieRerecordAction, &QAction::triggered, this, [this] { startMovieRecordingFromMenu(true); });
    movieStopAction
        = addLaterAction(movieMenu, translateText(QStringLiteral("Остановить")), QStringLiteral("movieStop"));
    connect(movieStopAction, &QAction::triggered, this, [this] { finishMovieFromMenu(false); });
    movieMenu->addSeparator();
    // Unlike the entries above, this one is not disabled here; until the first updateMovieActions
    // only the disabled parent menu keeps it out of reach.
    tasEditorAction =
        addNamedAction(movieMenu, translateText(QStringLiteral("Редактор ввода (TAS)…")), QStringLiteral("tasEditor"));
    connect(tasEditorAction, &QAction::triggered, this, &MainWindow::showTasEditor);
}

void MainWindow::buildDiscMenu(QMenu* fileMenu)
{
    discDriveMenu = fileMenu->addMenu(QStringLiteral("Sega CD"));
    discDriveMenu->setObjectName(QStringLiteral("discDriveMenu"));
    changeDiscAction = addNamedAction(discDriveMenu, translateText(QStringLiteral("Сменить диск…")),
                                      QStringLiteral("changeDisc"));
    connect(changeDiscAction, &QAction::triggered, this, &MainWindow::showChangeDiscDialog);
    ejectDiscAction
        = addNamedAction(discDriveMenu, translateText(QStringLiteral("Извлечь диск")), QStringLiteral("ejectDisc"));
    ejectDiscAction->setCheckable(true);
    // Uses triggered, which setChecked does not emit, so code that updates the tick does not send
    // the tray command again.
    connect(ejectDiscAction, &QAction::triggered, this, [this](bool checked) {
        releaseHeldInput();
        session->setDiscTrayOpen(checked);
        // Qt has already flipped the tick by the time this runs. It is set back to discEjected,
        // the tray state the window knows, so a click does not show a change that has not
        // happened: with discEjected still false, a click that ticks the entry ends with the tick
        // removed. The blocker keeps this correction from being signalled as a toggle.
        const QSignalBlocker blocker(ejectDiscAction);
        ejectDiscAction->setChecked(discEjected);
        focusGameView();
    });
    discSelectionMenu = discDriveMenu->addMenu(translateText(QStringLiteral("Диски плейлиста")));
    discSelectionMenu->setObjectName(QStringLiteral("discSelectionMenu"));
    // The group is created before rebuildDiscMenu fills the submenu. Being exclusive, it allows
    // one ticked disc at a time.
    discGroup = new QActionGroup(this);
    discGroup->setExclusive(true);
    rebuildDiscMenu();
}

// Pause, fast forward and rewind are connected to toggled, so a tick set by code acts just like a
// click. The one-shot commands use triggered and run only when the entry is activated.
void MainWindow::buildEmulationMenu(QMenu* menu)
{
    resetAction = addGameAction(menu, translateText(QStringLiteral("Сброс")));
    connect(resetAction, &QAction::triggered, this, [this] {
        // Held input is let go before the session call, so a button pressed at that moment is not
        // carried over into the restarted game. Power cycling and quick loading keep the same
        // order.
        releaseHeldInput();
        session->reset();
    });
    powerCycleAction = addGameAction(menu, translateText(QStringLiteral("Перезапуск питания")));
    connect(powerCycleAction, &QAction::triggered, this, [this] {
        releaseHeldInput();
        session->powerCycle();
    });
    menu->addSeparator();

    pauseAction = addGameAction(menu, translateText(QStringLiteral("Пауза")));
    pauseAction->setCheckable(true);
    // Any code that sets this tick to mirror the session's state also calls setPaused, unless it
    // blocks the action's signals first.
    connect(pauseAction, &QAction::toggled, this, [this](bool checked) { session->setPaused(checked); });
    // addGameAction leaves the two frame steps disabled and enableGameActions does not name them,
    // so a loaded game alone does not make them usable through that list.
    nextFrameAction = addGameAction(menu, translateText(QStringLiteral("Следующий кадр")));
    connect(nextFrameAction, &QAction::triggered, this, [this] { session->frameAdvance(); });
    previousFrameAction = addGameAction(menu, translateText(QStringLiteral("Предыдущий кадр")));
    connect(previousFrameAction, &QAction::triggered, this, [this] { session->stepBackFrame(); });
    achievementsAction
        = addNamedAction(menu, translateText(QStringLiteral("Достижения…")), QStringLiteral("achievementsAction"));
    connect(achievementsAction, &QAction::triggered, this, [this] { showAchievements(); });
    buildRegionMenu(menu);
    buildSpeedMenu(menu);

    fastForwardAction = addGameAction(menu, translateText(QStringLiteral("Ускорение")));
    fastForwardAction->setObjectName(QStringLiteral("fastForwardAction"));
    fastForwardAction->setCheckable(true);
    connect(fastForwardAction, &QAction::toggled, this, [this](bool checked) {
        // Only switching on calls cancelOppositeHold, with the entry's own number from
        // commandAction: 17 here, 26 for rewind. updateFastForward runs on both changes, since
        // switching off has to take effect too.
        if (checked)
            cancelOppositeHold(17);
        updateFastForward();
    });
    rewindAction = addGameAction(menu, translateText(QStringLiteral("Перемотка назад")));
    rewindAction->setObjectName(QStringLiteral("rewindAction"));
    rewindAction->setCheckable(true);
    connect(rewindAction, &QAction::toggled, this, [this](bool checked) {
        if (checked)
            cancelOppositeHold(26);
        updateRewind();
    });
    QAction* focusPauseAction = menu->addAction(translateText(QStringLiteral("Пауза при потере фокуса")));
    focusPauseAction->setCheckable(true);
    // The tick is set before the connection is made, so building the menu does not write the
    // setting back or call updateInputFocus.
    focusPauseAction->setChecked(pauseOnFocusLoss);
    connect(focusPauseAction, &QAction::toggled, this, [this](bool checked) {
        pauseOnFocusLoss = checked;
        settings.setValue(QStringLiteral("emulation/pauseOnFocusLoss"), checked);
        updateInputFocus();
    });
    menu->addSeparator();

    quickSaveAction = addGameAction(menu, translateText(QStringLiteral("Быстрое сохранение")));
    // stateSlot is read when the entry is activated, not when the menu is built, so the slot
    // picked last is the one used. Quick load does the same.
    connect(quickSaveAction, &QAction::triggered, this, [this] { session->quickSave(stateSlot); });
    quickLoadAction = addGameAction(menu, translateText(QStringLiteral("Быстрая загрузка")));
    connect(quickLoadAction, &QAction::triggered, this, [this] {
        releaseHeldInput();
        session->quickLoad(stateSlot);
    });
    saveStateFileAction = addGameAction(menu, translateText(QStringLiteral("Сохранить в файл…")));
    saveStateFileAction->setObjectName(QStringLiteral("saveStateFileAction"));
    connect(saveStateFileAction, &QAction::triggered, this, &MainWindow::saveStateToFile);
    loadStateFileAction = addGameAction(menu, translateText(QStringLiteral("Загрузить из файла…")));
    loadStateFileAction->setObjectName(QStringLiteral("loadStateFileAction"));
    connect(loadStateFileAction, &QAction::triggered, this, &MainWindow::loadStateFromFile);
    buildSlotMenu(menu);

    // Runs before the game-loaded reaction connected later by the constructor.
    connect(session->emulation(), &EmulationSession::gameLoaded, this, &MainWindow::enableGameActions);
}

// The position of a name in the list is the region value sent to the session and stored in the
// settings: 0 automatic, 1 Japan, 2 USA, 3 Europe. Reordering or inserting names would change the
// meaning of values already saved.
void MainWindow::buildRegionMenu(QMenu* emulationMenu)
{
    regionMenu = emulationMenu->addMenu(translateText(QStringLiteral("Регион")));
    regionMenu->setObjectName(QStringLiteral("regionMenu"));
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    const QStringList names {translateText(QStringLiteral("Авто")), translateText(QStringLiteral("Япония (NTSC-J)")),
                             translateText(QStringLiteral("США (NTSC-U)")),
                             translateText(QStringLiteral("Европа (PAL)"))};
    for (int k = 0; k < names.size(); ++k) {
        QAction* action = addNamedAction(regionMenu, names[k], QStringLiteral("region%1").arg(k));
        action->setCheckable(true);
        action->setChecked(region == k);
        group->addAction(action);
        // With an exclusive group, toggled would fire for the region losing its tick as well as
        // for the new one. triggered fires once, for the entry the user chose.
        connect(action, &QAction::triggered, this, [this, k] {
            releaseHeldInput();
            region = k;
            settings.setValue(QStringLiteral("emulation/region"), k);
            session->setRegion(k);
        });
    }
}

void MainWindow::buildSpeedMenu(QMenu* emulationMenu)
{
    gameSpeedMenu = emulationMenu->addMenu(translateText(QStringLiteral("Скорость игры")));
    gameSpeedMenu->setObjectName(QStringLiteral("gameSpeedMenu"));
    slowDownAction = addNamedAction(gameSpeedMenu, translateText(QStringLiteral("Замедлить на 5%")),
                                    QStringLiteral("slowDownAction"));
    slowDownAction->setAutoRepeat(false);
    // Both steps start from effectiveSpeedPercent, the speed in force now: at 100 this asks for
    // 95, and the entry below asks for 105.
    connect(slowDownAction, &QAction::triggered, this, [this] { setSpeedPercent(effectiveSpeedPercent() - 5); });
    speedUpAction = addNamedAction(gameSpeedMenu, translateText(QStringLiteral("Ускорить на 5%")),
                                   QStringLiteral("speedUpAction"));
    speedUpAction->setAutoRepeat(false);
    connect(speedUpAction, &QAction::triggered, this, [this] { setSpeedPercent(effectiveSpeedPercent() + 5); });
    gameSpeedMenu->addSeparator();
    normalSpeedAction = addNamedAction(gameSpeedMenu, translateText(QStringLiteral("Вернуть 100%")),
                                       QStringLiteral("normalSpeedAction"));
    connect(normalSpeedAction, &QAction::triggered, this, [this] { setSpeedPercent(100); });
    // Runs last, when all three speed entries exist. A change of the netplay session calls it
    // again.
    updateSpeedMenu();
}

void MainWindow::buildSlotMenu(QMenu* emulationMenu)
{
    QMenu* slotMenu = emulationMenu->addMenu(translateText(QStringLiteral("Слот сохранения")));
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    // Slots run from 0 to 9 and are appended in that order, so the index in stateSlotActions
    // equals the slot number as long as this method runs once.
    for (int k = 0; k < 10; ++k) {
        QAction* action = slotMenu->addAction(QString::number(k));
        action->setCheckable(true);
        action->setChecked(stateSlot == k);
        group->addAction(action);
        stateSlotActions.append(action);
        connect(action, &QAction::triggered, this, [this, k] { selectStateSlot(k); });
    }
}

// Runs on every gameLoaded. The list holds only entries that need nothing beyond a loaded game;
// those that depend on more are settled after it.
void MainWindow::enableGameActions()
{
    for (QAction* action :
         {pauseAction, resetAction, powerCycleAction, fastForwardAction, quickSaveAction, quickLoadAction})
        action->setEnabled(true);
    // Rewind also needs its own setting, so a loaded game is not enough to enable it.
    rewindAction->setEnabled(rewindEnabled);
    updateRecordingUi();
}

// Returns null for numbers without an entry, which inside the range from 16 to 35 are 23, 24 and
// 25, so callers must test the result. A new case needs the number that the input manager uses for
// the same command.
QAction* MainWindow::commandAction(int command) const
{
    switch (command) {
    case 16:
        return pauseAction;
    case 17:
        return fastForwardAction;
    case 18:
        return quickSaveAction;
    case 19:
        return quickLoadAction;
    case 20:
        return resetAction;
    case 21:
        return fullScreenAction;
    case 22:
        return muteAction;
    case 26:
        return rewindAction;
    case 27:
        return powerCycleAction;
    case 28:
        return nextFrameAction;
    case 29:
        return previousFrameAction;
    case 30:
        return slowDownAction;
    case 31:
        return speedUpAction;
    case 32:
        return normalSpeedAction;
    case 33:
        return saveStateFileAction;
    case 34:
        return loadStateFileAction;
    case 35:
        return screenshotAction;
    default:
        return nullptr;
    }
}

// The key map of the filter, and the primary key of each command after a
// tab in its entry's text; the key itself is routed by the window, not by a
// shortcut of the action.
void MainWindow::refreshCommandShortcuts()
{
    // Starting from an empty map drops keys that a command no longer has; otherwise a reassigned
    // key would keep triggering its former command.
    commandKeyMap.clear();
    for (int command = kFirstCommand; command <= kLastCommand; ++command) {
        // Each command has up to two keys, slot 0 and slot 1, and a key code of 0 means that the
        // slot is unused. Both keys work, but only the first appears in the menu.
        const int primary = inputManager->commandKey(command, 0);
        const int secondary = inputManager->commandKey(command, 1);
        if (primary != 0)
            commandKeyMap.insert(primary, command);
        if (secondary != 0)
            commandKeyMap.insert(secondary, command);
        // The keys are already in the map here, so commands 23 to 25 still respond to theirs
        // although they have no entry to label.
        QAction* action = commandAction(command);
        if (!action)
            continue;
        // Keeps only the part before the first tab, which makes repeated calls harmless: with F5
        // replaced by F6, "Пауза\tF5" becomes "Пауза" and then "Пауза\tF6". A command that lost
        // its primary key ends up with no tab at all.
        QString text = action->text().section(QLatin1Char('\t'), 0, 0);
        // Qt menus draw the text after a tab in the shortcut column, so the key looks like a
        // shortcut without being registered as one.
        if (primary != 0)
            text += QLatin1Char('\t') + QKeySequence(primary).toString(QKeySequence::NativeText);
        action->setText(text);
    }
}

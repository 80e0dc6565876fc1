// The scripts window and the scripts' panel windows: created on first use,
// their commands and events posted to the session, the session's script
// states, panels and annotations handed to them.
#include "ui/main_window.h"

#include "app/data_directories.h"
#include "app/text_lookup.h"
#include "debug/ui/debug_watch_dialog.h"
#include "debug/ui/cpu_debugger_dialog.h"
#include "session/emulation_session.h"
#include "ui/lua_scripts_dialog.h"
#include "ui/script_panel_manager.h"
#include "ui/session_port.h"

#include <QApplication>

// Connects the session's script reports to the scripts window, the script panels and the debug
// windows. Reports arrive as bare signals; the pull methods then take the data from the session
// and hand it to whichever window exists. Commands and panel events go the other way, and a
// refused post is returned to the window that sent it. The scripts window is created when first
// shown, the panel manager when the first panel arrives, so most methods have to allow for a null
// pointer.
void MainWindow::connectScriptReports()
{
    EmulationSession* source = session->emulation();
    connect(source, &EmulationSession::scriptsReady, this, &MainWindow::pullScripts);
    connect(source, &EmulationSession::scriptUiReady, this, &MainWindow::pullScriptUi);
    connect(source, &EmulationSession::scriptAnnotationsReady, this, &MainWindow::pullScriptAnnotations);
    connect(source, &EmulationSession::scriptsContextChanged, this, [this] {
        if (luaScriptsDialog)
            luaScriptsDialog->bumpRevision();
    });
}

void MainWindow::showLuaScripts()
{
    // Created once and then reused, so the connection and the providers are set up a single time.
    // The providers ask for the context and the folder when they are called, not when the window
    // is built.
    if (!luaScriptsDialog) {
        luaScriptsDialog = new LuaScriptsDialog(*prompts, this);
        luaScriptsDialog->setScriptsContextProvider([this] { return session->scriptContext(); });
        luaScriptsDialog->setScriptsDirectoryProvider(
            [this] { return DataDirectories::folderPath(dataDirectory, QStringLiteral("scripts")); });
        connect(luaScriptsDialog, &LuaScriptsDialog::commandRequested, this, &MainWindow::forwardScriptCommand);
        // A check that was set beforehand is kept; the window's own question is installed only
        // when there is none.
        if (!scriptDiscardCheck)
            scriptDiscardCheck = [this] { return luaScriptsDialog->confirmDiscardEdits(); };
    }
    // Runs on each showing, because the game, hardcore mode or an export may have changed while
    // the window was hidden.
    luaScriptsDialog->setScriptingAvailable(scriptingAllowed(), scriptingUnavailableReason());
    luaScriptsDialog->show();
    luaScriptsDialog->raise();
    luaScriptsDialog->activateWindow();
}

bool MainWindow::scriptingAllowed() const
{
    return session->isGameLoaded() && !loading && !hardcoreActive && !videoExporting;
}

QString MainWindow::scriptingUnavailableReason() const
{
    // Mirrors the four conditions of scriptingAllowed, so the text is empty exactly when scripting
    // is allowed. Loading is tested first: while a game loads, asking the user to load one would
    // mislead.
    if (loading)
        return translateText(QStringLiteral("Игра загружается."));
    if (!session->isGameLoaded())
        return translateText(QStringLiteral("Сначала загрузите игру."));
    if (hardcoreActive)
        return translateText(QStringLiteral("В режиме хардкор скрипты отключены."));
    if (videoExporting)
        return translateText(QStringLiteral("Идёт экспорт видео."));
    return {};
}

void MainWindow::forwardScriptCommand(const ScriptCommand& command)
{
    // The window exists here, since it is the sender of the connected signal. Returning the
    // refused command lets it show the reason.
    if (!session->postScriptCommand(command))
        luaScriptsDialog->commandRejected(command, translateText(QStringLiteral("Очередь команд Lua заполнена.")));
}

// Without the window the messages are taken all the same, so that they do
// not pile up in the session.
void MainWindow::pullScripts()
{
    const QList<ScriptMessage> messages = session->takeScripts();
    if (luaScriptsDialog)
        luaScriptsDialog->applyScriptStates(messages);
}

void MainWindow::pullScriptUi()
{
    // The state is taken before the manager is looked at, so it leaves the session even when no
    // panel is to be shown.
    const ScriptUiState state = session->takeScriptUi();
    if (!scriptPanelManager) {
        // An empty list does not create the manager, but once it exists empty states are passed on
        // too, so it learns that the last panel has gone.
        if (state.panels.isEmpty())
            return;
        scriptPanelManager = new ScriptPanelManager(this);
        connect(scriptPanelManager, &ScriptPanelManager::eventRequested, this, &MainWindow::forwardScriptUiEvent);
    }
    scriptPanelManager->applyUiState(state);
}

void MainWindow::forwardScriptUiEvent(const ScriptUiEvent& event)
{
    if (!session->postScriptUiEvent(event))
        scriptPanelManager->eventRejected(event);
}

void MainWindow::pullScriptAnnotations()
{
    // Kept in the member even when neither debug window is open; those that are open get their
    // part right away.
    scriptAnnotations = session->takeScriptAnnotations();
    if (debugWatchDialog)
        debugWatchDialog->setScriptEntries(scriptAnnotations.watches);
    if (cpuDebuggerDialog)
        cpuDebuggerDialog->setScriptLabels(scriptAnnotations.labels);
}

// The scripts window or a panel window, or a widget inside one.
bool MainWindow::ownsScriptWidget(const QWidget* widget) const
{
    if (!widget)
        return false;
    if (scriptPanelManager && scriptPanelManager->ownsWidget(widget))
        return true;
    // The walk starts at the widget itself and crosses window borders, so a dialog whose parent is
    // the scripts window counts as well. A window not yet created cannot match, because up is not
    // null inside the loop.
    for (const QWidget* up = widget; up; up = up->parentWidget()) {
        if (up == luaScriptsDialog)
            return true;
    }
    return false;
}

// A pop-up that a panel window opened (a combo box's list) blocks nothing.
bool MainWindow::blockingPopupShown() const
{
    const QWidget* popup = QApplication::activePopupWidget();
    return popup && !(scriptPanelManager && scriptPanelManager->ownsWidget(popup));
}

// The Cheats menu: the modal cheats window, the RAM search window and a
// found address saved as a cheat. Both entries follow one rule.
#include "ui/main_window.h"

#include "app/data_directories.h"
#include "app/text_lookup.h"
#include "cheats/cheat_codes.h"
#include "debug/ui/debug_watch_dialog.h"
#include "session/emulation_session.h"
#include "ui/cheat_search_dialog.h"
#include "ui/cheats_dialog.h"
#include "ui/session_port.h"
#include "ui/user_prompts.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

void MainWindow::buildCheatsMenu(QMenu* menu)
{
    menu->setObjectName(QStringLiteral("cheatsMenu"));
    cheatsAction = menu->addAction(translateText(QStringLiteral("Коды / Game Genie…")));
    cheatsAction->setEnabled(false);
    connect(cheatsAction, &QAction::triggered, this, &MainWindow::showCheats);
    cheatSearchAction = menu->addAction(translateText(QStringLiteral("Поиск читов…")));
    cheatSearchAction->setEnabled(false);
    connect(cheatSearchAction, &QAction::triggered, this, &MainWindow::showCheatSearch);
    // The search entry has no rule of its own: it copies the enabled state of the codes entry. The
    // signal also comes for other changes, such as a new tooltip, and then the same value is just
    // set again.
    connect(cheatsAction, &QAction::changed, this, [this] {
        const bool enabled = cheatsAction->isEnabled();
        cheatSearchAction->setEnabled(enabled);
        // The search window is not modal, so it can still be open when cheats stop being usable,
        // for example when a video export begins. It is closed then.
        if (!enabled && cheatSearchDialog)
            cheatSearchDialog->close();
    });
}

void MainWindow::handleCheatsChanged(const CheatList& cheats, int platform, bool supported, const QString& detail)
{
    // This is the list that the cheats window starts from and that a found address is merged into.
    cheatList = cheats;
    cheatPlatform = platform;
    cheatsAvailable = supported;
    // The report may come before the menu is built, when there is no entry to update yet.
    if (cheatsAction)
        cheatsAction->setToolTip(detail);
    updateCheatActions();
}

// A list posted while a recording starts would not be part of it; a movie
// command still waiting counts as a movie.
bool MainWindow::cheatsUsable() const
{
    return session->isGameLoaded() && cheatsAvailable && !loading && movieMode == 0 && !movieCommandPending
        && !videoExporting && !hardcoreActive;
}

void MainWindow::updateCheatActions()
{
    // The input timer pass calls this as well, so conditions without a signal of their own still
    // reach the entry. The search entry follows through the changed signal.
    if (cheatsAction)
        cheatsAction->setEnabled(cheatsUsable());
}

void MainWindow::showCheats()
{
    // The entry's state is refreshed in passes and may lag behind, so the rule is checked again
    // here.
    if (!cheatsUsable())
        return;
    releaseHeldInput();
    CheatsDialog dialog(cheatList, cheatPlatform, currentGameTitle, this,
                        DataDirectories::folderPath(dataDirectory, QStringLiteral("cheats")), *prompts);
    // The session gets a list only when the window was accepted and the list differs. The
    // comparison runs after the window closes, so it uses the list as it stands then, including a
    // report received meanwhile.
    if (prompts->exec(dialog) == QDialog::Accepted && dialog.cheats() != cheatList)
        session->setCheats(dialog.cheats());
    focusGameView();
    updateInputFocus();
}

void MainWindow::showCheatSearch()
{
    if (!cheatSearchAction->isEnabled())
        return;
    releaseHeldInput();
    // One window serves all calls while it is open; a repeated call only brings it to the front.
    if (!cheatSearchDialog) {
        cheatSearchDialog = new CheatSearchDialog(this);
        // Closing destroys the window, and its signal connections go with it.
        cheatSearchDialog->setAttribute(Qt::WA_DeleteOnClose);
        EmulationSession* source = session->emulation();
        CheatSearchDialog* dialog = cheatSearchDialog;
        connect(dialog, &CheatSearchDialog::searchRequested, this,
                [this](quint64 id, int width, int comparison, uint value, bool restart) {
                    session->searchCheats(id, width, comparison, value, restart);
                });
        connect(dialog, &CheatSearchDialog::clearRequested, this, [this] { session->resetCheatSearch(); });
        connect(source, &EmulationSession::cheatSearchResults, dialog, &CheatSearchDialog::handleResults);
        connect(dialog, &CheatSearchDialog::watchRequested, this, &MainWindow::addSearchWatch);
        // The dialog is also the context object of this connection, so the captured pointer is not
        // used after the dialog is destroyed.
        connect(source, &EmulationSession::cheatsChanged, dialog,
                [dialog](const CheatList& cheats) { dialog->setCheats(cheats); });
        connect(source, &EmulationSession::errorOccurred, dialog, &CheatSearchDialog::showError);
        connect(dialog, &CheatSearchDialog::saveRequested, this, &MainWindow::saveSearchCheat);
        // Loading a game clears the search, because results of the previous game do not apply;
        // closing the game closes the window.
        connect(source, &EmulationSession::gameLoaded, dialog, &CheatSearchDialog::reset);
        connect(source, &EmulationSession::gameClosed, dialog, &QWidget::close);
    }
    cheatSearchDialog->show();
    cheatSearchDialog->raise();
    cheatSearchDialog->activateWindow();
}

// The entry joins the list of the last report: one with the same code is
// replaced, so a found address is never listed twice.
void MainWindow::saveSearchCheat(const CheatEntry& entry)
{
    if (!cheatsAction->isEnabled())
        return;
    // The merge works on a copy, so an entry that fails validation leaves the stored list as it
    // was.
    CheatList merged = cheatList;
    // With codes A and B listed, a new B takes the place of the old one and the order stays; a C
    // goes to the end.
    const auto same = std::find_if(merged.begin(), merged.end(),
                                   [&entry](const CheatEntry& listed) { return listed.code == entry.code; });
    if (same == merged.end())
        merged.append(entry);
    else
        *same = entry;
    CheatList normalized;
    QString error;
    if (!validateCheatList(merged, cheatPlatform, normalized, error)) {
        if (cheatSearchDialog)
            cheatSearchDialog->showError(error);
        return;
    }
    // Stored at once, without waiting for the session's report, so that a second save made right
    // after this one builds on it.
    cheatList = normalized;
    session->setCheats(normalized);
}

// Only while the watch window may be opened for a loaded game.
void MainWindow::addSearchWatch(const DebugWatchEntry& entry)
{
    if (!debugWatchAction->isEnabled() || !session->isGameLoaded())
        return;
    // The entry is added before the window is shown, and the watch window is created here if there
    // is none yet.
    ensureWatchDialog()->addEntry(entry);
    showWatchDialog();
}

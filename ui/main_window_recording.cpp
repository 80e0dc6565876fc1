// The enabled states that follow the movie, video and disc reports of the
// session, and the window's side of those reports.
#include "ui/main_window.h"

#include "app/text_lookup.h"
#include "ui/session_port.h"
#include "ui/user_prompts.h"
#include "video/game_view.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSignalBlocker>

namespace {

// The menus are built in several steps; an entry not built yet is skipped.
template <typename Entry>
void setEnabledIfBuilt(Entry* entry, bool enabled)
{
    if (entry)
        entry->setEnabled(enabled);
}

} // namespace

// The movie, TAS and video entries follow the movie, the game and the
// session.
void MainWindow::updateRecordingUi()
{
    // The movie menu stands for the whole set: until it is built, none of the updates below run.
    if (!movieMenu)
        return;
    const bool ready = session->isGameLoaded() && !loading && !videoExporting;
    const bool idle = movieMode == 0;
    // A movie command that was sent but not yet answered blocks these entries until
    // handleMovieStatus sees the expected mode.
    const bool free = !movieCommandPending;
    const bool tasOpen = session->isTasProjectOpen();

    updateMovieActions(ready, idle, free, tasOpen);
    // The region can be changed without a loaded game, so this does not use ready and has to test
    // the video export itself.
    setEnabledIfBuilt(regionMenu, idle && free && !videoExporting && !hardcoreActive);
    setEnabledIfBuilt(resetAction, ready && idle && free);
    setEnabledIfBuilt(powerCycleAction, ready && idle && free);
    // Saving does not ask for idle, so it stays possible while a movie runs, unless a TAS project
    // is open. Loading is also refused in hardcore mode.
    setEnabledIfBuilt(quickSaveAction, ready && !tasOpen && free);
    setEnabledIfBuilt(quickLoadAction, ready && !tasOpen && free && !hardcoreActive);
    // The state files have one more condition than the quick slots: network session mode 2
    // disables them.
    const bool stateFiles = ready && !tasOpen && free && session->networkSessionMode() != 2;
    setEnabledIfBuilt(saveStateFileAction, stateFiles);
    setEnabledIfBuilt(loadStateFileAction, stateFiles && !hardcoreActive);
    setEnabledIfBuilt(rewindAction, ready && !tasOpen && rewindEnabled && free && !hardcoreActive);
    setEnabledIfBuilt(pauseAction, ready);
    setEnabledIfBuilt(fastForwardAction, ready);
    updateDiscActions();
    updateCheatActions();

    updateSpeedMenu();
    updateFrameStepActions();
    updateVideoUi();
}

void MainWindow::handleMovieStatus(int mode, const QString& path)
{
    // A request for mode 2 is also answered by mode 3. If 2 was requested, a report of 3 settles
    // it, while a report of 0 leaves the command pending.
    const bool settled = movieCommandPending && (mode == requestedMovieMode || (requestedMovieMode == 2 && mode == 3));
    const bool changed = mode != movieMode || path != moviePath;
    movieMode = mode;
    moviePath = path;
    if (settled)
        movieCommandPending = false;
    // A command can settle without the mode or path changing; the entries it had blocked must
    // still be enabled again.
    if (changed || settled)
        updateRecordingUi();
    // A close that waited for the movie goes on once the movie has stopped, nothing is unsaved and
    // no file operation is running. The flag is cleared before the retry so that one wait leads to
    // one retry.
    if (mode == 0 && closeAfterMovie && !session->hasUnsavedRecording() && !session->isMovieFileOperationPending()) {
        closeAfterMovie = false;
        retryCloseLater();
    }
}

void MainWindow::handleMovieFileOperationChanged()
{
    updateRecordingUi();
    // updateRecordingUi returns early while the movie menu is missing; this call refreshes the
    // video entries in that case too.
    updateVideoUi();
    // The same test as in handleMovieStatus, because the file operation may end after the movie
    // has already reported mode 0. Whichever report completes the conditions resumes the close.
    if (closeAfterMovie && movieMode == 0 && !session->hasUnsavedRecording()
        && !session->isMovieFileOperationPending()) {
        closeAfterMovie = false;
        retryCloseLater();
    }
}

void MainWindow::handleHardcoreChanged(bool enabled)
{
    if (enabled == hardcoreActive)
        return;
    hardcoreActive = enabled;
    refreshDebugTools();
    if (enabled) {
        // Hardcore mode ends held stepping and rewinding at once; disabling the menu entries would
        // not release what is already held.
        session->setFrameAdvanceHeld(false);
        session->setStepBackHeld(false);
        if (rewindAction->isChecked()) {
            // The signals are blocked while the mark is removed, and updateRewind below then
            // brings the rewind state up to date.
            const QSignalBlocker blocker(rewindAction);
            rewindAction->setChecked(false);
        }
        updateRewind();
    }
    updateRecordingUi();
    updateSpeedMenu();
    updateInputFocus();
}

void MainWindow::handleDiscState(const QStringList& paths, int index, bool ejected, bool megaLd)
{
    discPaths = paths;
    currentDiscIndex = index;
    discEjected = ejected;
    discIsMegaLd = megaLd;
    rebuildDiscMenu();
}

void MainWindow::rebuildDiscMenu()
{
    // The selection menu stands for the whole disc menu; the state was stored before this call, so
    // a later rebuild can still show it.
    if (!discSelectionMenu)
        return;
    discDriveMenu->setEnabled(!discPaths.isEmpty());
    discDriveMenu->setTitle(discIsMegaLd ? QStringLiteral("MegaLD") : QStringLiteral("Sega CD"));
    discSelectionMenu->setTitle(discIsMegaLd ? translateText(QStringLiteral("Стороны диска"))
                                             : translateText(QStringLiteral("Диски плейлиста")));
    changeDiscAction->setVisible(!discIsMegaLd);
    ejectDiscAction->setVisible(!discIsMegaLd);
    {
        // Changing the mark from code must not look like the user ejecting the disc.
        const QSignalBlocker blocker(ejectDiscAction);
        ejectDiscAction->setChecked(!discPaths.isEmpty() && discEjected);
    }
    // Clearing deletes the old entries, which also takes them out of discGroup. Its actions
    // therefore stay in the order of discPaths, and chooseDisc relies on that when it indexes
    // them.
    discSelectionMenu->clear();
    for (int i = 0; i < discPaths.size(); ++i) {
        // Both values go into one arg call, which replaces them in a single pass, so a file name
        // that itself contains %1 is shown as it is.
        const QString text = discIsMegaLd
            ? translateText(QStringLiteral("Сторона %1")).arg(i + 1)
            : QStringLiteral("%1. %2").arg(QString::number(i + 1), QFileInfo(discPaths[i]).fileName());
        QAction* action = discSelectionMenu->addAction(text);
        action->setObjectName(QStringLiteral("discChoice%1").arg(i));
        action->setToolTip(discPaths[i]);
        action->setCheckable(true);
        action->setChecked(i == currentDiscIndex);
        discGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, i] { chooseDisc(i); });
    }
    updateDiscActions();
}

void MainWindow::updateDiscActions()
{
    if (!discSelectionMenu)
        return;
    const bool free = movieMode == 0 && !movieCommandPending && !videoExporting;
    const bool drive = !discPaths.isEmpty() && !discIsMegaLd && free;
    changeDiscAction->setEnabled(drive);
    ejectDiscAction->setEnabled(drive);
    // With one disc there is nothing to choose. The sides of a MegaLD stay selectable although
    // changing and ejecting are off for it.
    discSelectionMenu->setEnabled(discPaths.size() >= 2 && free);
}

void MainWindow::chooseDisc(int index)
{
    releaseHeldInput();
    session->selectDisc(index);
    const QList<QAction*> choices = discGroup->actions();
    // The click has already marked the chosen entry. The mark goes back to the disc last reported,
    // so with disc 0 in the drive and a click on entry 2, entry 0 stays marked until
    // handleDiscState brings the new index.
    if (currentDiscIndex >= 0 && currentDiscIndex < choices.size())
        choices[currentDiscIndex]->setChecked(true);
    focusGameView();
}

void MainWindow::showChangeDiscDialog()
{
    releaseHeldInput();
    // The dialog opens in the folder of the current disc; with no valid index it falls back to the
    // last used folder, then to the home folder.
    const QString start = currentDiscIndex >= 0 && currentDiscIndex < discPaths.size()
        ? QFileInfo(discPaths[currentDiscIndex]).absolutePath()
        : settings.value(QStringLiteral("files/lastDirectory"), QDir::homePath()).toString();
    const QString path
        = prompts->openFileName(this, translateText(QStringLiteral("Сменить диск")), start,
                                translateText(QStringLiteral("Диски Sega CD (*.cue *.iso *.chd);;Все файлы (*)")));
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty())
        session->changeDisc(path);
    focusGameView();
}

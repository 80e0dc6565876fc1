// Opening and closing games, and the window's reactions to a game loaded,
// closed or failed: title, recent games and the game actions.
#include "ui/main_window.h"

#include "app/console_report.h"
#include "app/text_lookup.h"
#include "input/input_manager.h"
#include "media/rom_archive.h"
#include "netplay/netplay_folders.h"
#include "ui/archive_chooser.h"
#include "ui/game_files.h"
#include "ui/lua_scripts_dialog.h"
#include "ui/session_port.h"
#include "ui/user_prompts.h"
#include "video/game_view.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace {

const QString kWindowTitle = QStringLiteral("Vimo Corvisio");
// Written by openGame and read by showOpenGameDialog as the folder to start in.
const QString kLastDirectoryKey = QStringLiteral("files/lastDirectory");

// The candidates of an archive; an archive that was read but holds no game
// gives an empty list without an error.
QList<ArchiveRomEntry> listArchiveGames(const QString& path, QString* error)
{
    QList<ArchiveRomEntry> entries = listArchiveRoms(path, error);
    // The case is recognised by comparing translated text, so this string must stay identical to
    // the message listArchiveRoms gives. With the error cleared, openGame shows its own wording
    // for an archive without games. The error pointer is dereferenced and must not be null.
    if (entries.isEmpty() && *error == translateText(QStringLiteral("В архиве нет поддерживаемых файлов ROM.")))
        error->clear();
    return entries;
}

// A game a netplay session downloaded lives in a temporary folder removed
// after the session: it is neither a recent game nor a folder to start from.
bool isNetplayDownload(const QString& dataDirectory, const QString& path)
{
    const QString downloads = QDir::cleanPath(netplayBaseFolder(dataDirectory, NetplayFolder::Downloads));
    // The added slash keeps the match to whole folder names: with a base of "/d/down",
    // "/d/down/a.md" matches and "/d/down2/a.md" does not.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(downloads + QLatin1Char('/'));
}

} // namespace

// Checks the request, turns the loading state on, settles which archive entry is meant and posts
// the open to the session. After setLoading(true) every way out must end that state: abandonOpen
// does so before a post, reportRefusedPost after a refused one. An accepted post leaves it on
// until handleGameLoaded or handleError runs.
void MainWindow::openGame(const QString& path, bool allowPatches)
{
    if (!confirmDiscardTasProject())
        return;
    if (loading || videoExporting)
        return;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        reportError(translateText(QStringLiteral("Файл не найден: %1")).arg(path));
        return;
    }
    releaseHeldInput();
    setLoading(true, info.fileName());

    std::optional<ArchiveRomEntry> entry;
    if (isArchivePath(path)) {
        // The archive is listed right here on the calling thread, so the loading picture has to be
        // on screen before the window stops responding.
        gameView->showLoadingBeforeBusyWait();
        QString error;
        const QList<ArchiveRomEntry> entries = listArchiveGames(path, &error);
        if (entries.isEmpty()) {
            // A smoke test does not stop at this point: the archive goes to the session by its
            // path, like a plain file.
            if (smokeTest) {
                if (!session->openGame(path, -1, allowPatches))
                    reportRefusedPost();
                return;
            }
            abandonOpen(error.isEmpty() ? translateText(QStringLiteral("В архиве нет поддерживаемых игр.")) : error);
            return;
        }
        // A single candidate opens without a question. With several, a smoke test asks nothing and
        // entry stays empty, so the archive itself is posted below.
        if (entries.size() == 1) {
            entry = entries.first();
        } else if (!smokeTest) {
            entry = chooseArchiveEntry(entries);
            if (!entry) {
                // Closing the chooser is the user's choice and not an error, hence the empty
                // message.
                abandonOpen(QString());
                return;
            }
        }
    }

    // A first setting made from the name alone, before the session has read the game. Inside an
    // archive the entry's name counts: "pack.zip" with "game.sms" is judged by "game.sms".
    // handleGameLoaded replaces it with the reported profile; a failed or refused open goes back
    // to currentSystem.
    inputManager->setSystem(isDiscImagePath(path) ? 0 : inputProfileForGame(entry ? entry->name : path));
    if (!isNetplayDownload(dataDirectory, path))
        settings.setValue(kLastDirectoryKey, info.absolutePath());
    const bool posted = entry ? session->openGameFromArchive(info.absoluteFilePath(), *entry, allowPatches)
                              : session->openGame(info.absoluteFilePath(), -1, allowPatches);
    if (!posted)
        reportRefusedPost();
}

std::optional<ArchiveRomEntry> MainWindow::chooseArchiveEntry(const QList<ArchiveRomEntry>& entries)
{
    ArchiveChooserDialog chooser(entries, this);
    const int result = prompts->exec(chooser);
    return chooser.chosenEntry(result);
}

// Ends an open that stopped before its command was posted; an empty message
// shows nothing.
void MainWindow::abandonOpen(const QString& message)
{
    // The loading state ends before the message, because the warning may be a modal dialog. Focus
    // is restored after it for the same reason.
    setLoading(false, QString());
    if (!message.isEmpty())
        reportError(message);
    focusGameView();
    updateInputFocus();
}

// The session's queue did not take a command the window waits on: every
// pending state set for it ends here, and the user is told.
void MainWindow::reportRefusedPost()
{
    // Has to come before setLoading(false), which clears the flag tested here. openGame may
    // already have switched the input to the new game's profile, while currentSystem still holds
    // the last loaded one. For a refused close this only sets the same system again.
    if (loading)
        inputManager->setSystem(int(currentSystem));
    setLoading(false, QString());
    if (closeAfterMovie || movieCommandPending)
        abandonDeferredClose();
    updateRecordingUi();
    updateInputFocus();
    showNotice(translateText(QStringLiteral("Команда не принята: очередь эмуляции переполнена.")), 4000,
               QStringLiteral("action"));
}

void MainWindow::showOpenGameDialog()
{
    if (loading || videoExporting)
        return;
    releaseHeldInput();
    // Falls back to the home folder until a first game has been opened from disk.
    const QString start = settings.value(kLastDirectoryKey, QDir::homePath()).toString();
    const QString path = prompts->openFileName(
        this, translateText(QStringLiteral("Открыть игру")), start,
        translateText(QStringLiteral(
            "Игры Sega (*.md *.gen *.bin *.atf *.pco *.smd *.sms *.gg *.sg *.68k *.32x *.cue *.iso *.chd *.m3u *.mmi "
            "*.zip *.7z);;Диски Sega CD (*.cue *.iso *.chd *.m3u);;MegaLD (*.mmi);;Sega Pico (*.pco *.bin *.md);;"
            "AtGames Firecore (*.atf *.bin);;Архивы (*.zip *.7z);;Все файлы (*)")));
    if (path.isEmpty()) {
        focusGameView();
        return;
    }
    openGame(path, true);
}

void MainWindow::openGameFromViewClick()
{
    if (!loading && !session->isGameLoaded())
        showOpenGameDialog();
}

void MainWindow::closeCurrentGame()
{
    if (!session->isGameLoaded() || loading || videoExporting)
        return;
    if (!confirmDiscardTasProject())
        return;
    releaseHeldInput();
    // Sets the flag directly instead of calling setLoading, so the view shows no loading picture
    // during a close. The flag still blocks another open or close until handleGameClosed or
    // handleError clears it, or reportRefusedPost if the command is not taken.
    loading = true;
    updateRecordingUi();
    updateInputFocus();
    if (!session->closeGame())
        reportRefusedPost();
}

bool MainWindow::confirmDiscardTasProject() const
{
    // True means the caller may go on. Without an installed check there is nothing to ask, and the
    // short circuit keeps an empty one from being called.
    return !tasDiscardCheck || tasDiscardCheck();
}

QString MainWindow::firstSupportedDrop(const QMimeData* mime) const
{
    if (!mime || !mime->hasUrls())
        return {};
    // Takes the first usable file and ignores the rest: dropping "readme.txt" and "game.md"
    // together opens "game.md". Web links are skipped because they are not local files.
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile() && isSupportedGamePath(url.toLocalFile()))
            return url.toLocalFile();
    }
    return {};
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (loading || videoExporting || firstSupportedDrop(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // The state is tested again, since a load or an export may have begun after the drag entered
    // the window.
    const QString path = loading || videoExporting ? QString() : firstSupportedDrop(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    raise();
    activateWindow();
    openGame(path, true);
    event->acceptProposedAction();
}

void MainWindow::setLoading(bool loading, const QString& label)
{
    // The parameter hides the field of the same name, hence this->. The field must be set first,
    // because refreshDebugTools below and the methods it calls read it to decide what is
    // available.
    this->loading = loading;
    updateRecordingUi();
    updateFrameStepActions();
    gameView->setLoading(loading, label);
    screenshotAction->setEnabled(!loading && session->isGameLoaded());
    refreshDebugTools();
    // At once, so that no preparation finishing meanwhile starts its script.
    if (luaScriptsDialog)
        luaScriptsDialog->setScriptingAvailable(scriptingAllowed(), scriptingUnavailableReason());
}

// Turns an accepted open into the current game. The loading state ends first, then path, system
// and title are replaced, and the window title is built only after currentGameTitle is set. The
// title comes from contentName, while the recent list keeps path, which is what a later open
// needs.
void MainWindow::handleGameLoaded(const QString& path, const QString& contentName, ConsoleProfile profile)
{
    setLoading(false, QString());
    currentGamePath = path;
    currentSystem = profile;
    gameView->requestShaderHistoryReset();
    inputManager->setSystem(int(profile));
    pushPortDeviceTypes();
    currentGameTitle = gameTitleOfContent(contentName);
    setWindowTitle(windowTitleText());
    if (!isNetplayDownload(dataDirectory, path)) {
        recentFiles = withRecentFile(recentFiles, path);
        settings.setValue(QStringLiteral("recent/files"), recentFiles);
        rebuildRecentMenu();
    }
    resetDebugProjectForGame(path, contentName);
    focusGameView();
    updateInputFocus();
    updateRecordingUi();
    updateSpeedMenu();
}

// Drops what belonged to the closed game, so that the next one starts without its pressed buttons,
// pointer state or movie. currentGameTitle must be cleared before windowTitleText is called, or
// the old name would stay in the title bar.
void MainWindow::handleGameClosed()
{
    setLoading(false, QString());
    currentGamePath.clear();
    currentGameTitle.clear();
    closeDebugProjectGame();
    padMasks.fill(0);
    gunButtonMasks.fill(0);
    gameView->resetPointerInput();
    hidePicoWindows();
    movieCommandPending = false;
    movieMode = 0;
    moviePath.clear();
    updateRecordingUi();
    updateSpeedMenu();
    setWindowTitle(windowTitleText());
    for (QAction* action : {pauseAction, resetAction, powerCycleAction, fastForwardAction, rewindAction,
                            quickSaveAction, quickLoadAction, saveStateFileAction, loadStateFileAction})
        action->setEnabled(false);
    focusGameView();
    updateInputFocus();
}

void MainWindow::handleError(const QString& text)
{
    // As in reportRefusedPost, the flag is read before setLoading clears it, and input returns to
    // the last loaded game's system. The message comes last, so the window's state is settled
    // before a modal warning can open.
    if (loading)
        inputManager->setSystem(int(currentSystem));
    setLoading(false, QString());
    abandonDeferredClose();
    updateRecordingUi();
    updateInputFocus();
    reportError(text);
}

// Files that no longer exist are left out of the menu and also dropped from recentFiles. Only the
// list in memory changes here; handleGameLoaded writes the stored one.
void MainWindow::rebuildRecentMenu()
{
    recentMenu->clear();
    QStringList kept;
    for (const QString& path : std::as_const(recentFiles)) {
        if (!QFileInfo::exists(path))
            continue;
        kept.append(path);
        QAction* action = recentMenu->addAction(QFileInfo(path).fileName());
        action->setToolTip(path);
        // The path is captured by value, because the loop's reference points into recentFiles,
        // which is replaced below.
        connect(action, &QAction::triggered, this, [this, path] { openGame(path, true); });
    }
    recentFiles = kept;
    recentMenu->setEnabled(!recentFiles.isEmpty() && !videoExporting);
}

// Texts from outside (file names, archive entries, the session's
// messages) are shown as they are, never as rich text.
void MainWindow::showWarning(const QString& title, const QString& text)
{
    // A modal warning would halt a smoke test with nobody there to close it. reportError writes to
    // the console first, so its text is not lost when no dialog appears.
    if (!smokeTest && promptsAllowed)
        prompts->warning(this, title, text);
}

void MainWindow::reportError(const QString& text)
{
    writeConsoleReport(text);
    showWarning(kWindowTitle, text);
}

void MainWindow::focusGameView()
{
    gameView->setFocus(Qt::OtherFocusReason);
}

QString MainWindow::windowTitleText() const
{
    // Both values go into one arg call, so a game title that itself contains "%2" is not filled in
    // a second time.
    QString title = currentGameTitle.isEmpty() ? kWindowTitle
                                               : QStringLiteral("%1 — %2").arg(currentGameTitle, kWindowTitle);
    // An export sets no suffix even while videoRecording is on.
    if (videoRecording && !videoExporting)
        title += translateText(QStringLiteral(" — запись видео"));
    return title;
}

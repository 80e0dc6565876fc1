// The user's debug project: the "Проект отладки" submenu, opening and
// saving ".vcdbg" files on a worker thread polled every 100 ms, handing a
// read project to the CPU debugger and watch windows, tracking changes, and
// the reset when another game loads (a modified project is first written to
// a recovery file).
#include "ui/main_window.h"

#include "app/console_report.h"
#include "app/text_lookup.h"
#include "debug/debug_project_names.h"
#include "debug/ui/cpu_debugger_dialog.h"
#include "debug/ui/debug_watch_dialog.h"
#include "ui/session_port.h"
#include "ui/user_prompts.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include <utility>

namespace {

constexpr int kProjectPollMs = 100;
constexpr int kRecoveryNoticeMs = 8000;

QString projectTitle()
{
    return translateText(QStringLiteral("Проект отладки"));
}

QString projectFilter()
{
    return translateText(QStringLiteral("Проекты отладки (*.vcdbg);;Все файлы (*)"));
}

QString failureText(const QString& error)
{
    // The marker is no text for the user, so a translated general message replaces it; other
    // errors are shown as they came.
    return error == DebugProjectOperation::failureMarker
        ? translateText(QStringLiteral("Не удалось обработать файл проекта."))
        : error;
}

// A file name as menu text: an ampersand is shown, not taken as a mnemonic.
QString menuText(const QString& text)
{
    // For example, "a&b.vcdbg" becomes "a&&b.vcdbg", which the menu shows with one ampersand.
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

void MainWindow::setDebugProjectFileAccess(DebugProjectFileAccess access)
{
    // Each operation gets this access when it starts, so a replacement counts for operations
    // started afterwards.
    debugProjectFiles = std::move(access);
}

void MainWindow::buildDebugProjectMenu(QMenu* menu)
{
    debugProjectMenu = menu;
    menu->setObjectName(QStringLiteral("debugProjectMenu"));
    debugProjectLabelAction = menu->addAction(QString());
    // This entry only shows text, the file name or the busy state, and cannot be chosen.
    debugProjectLabelAction->setEnabled(false);
    menu->addSeparator();
    openDebugProjectAction = menu->addAction(translateText(QStringLiteral("Открыть проект…")));
    connect(openDebugProjectAction, &QAction::triggered, this, &MainWindow::openDebugProject);
    saveDebugProjectAction = menu->addAction(translateText(QStringLiteral("Сохранить проект")));
    connect(saveDebugProjectAction, &QAction::triggered, this, [this] { saveDebugProject(false); });
    saveDebugProjectAsAction = menu->addAction(translateText(QStringLiteral("Сохранить проект как…")));
    connect(saveDebugProjectAsAction, &QAction::triggered, this, [this] { saveDebugProject(true); });
    // Comes last: it tests only the label entry for null and then uses the others, so they have to
    // exist. It also fills the label, which is empty until now.
    updateDebugProjectActions();
}

bool MainWindow::debugProjectBusy() const
{
    // Three stages count as busy: a file operation, a read project waiting for the debugger's
    // answer, and work inside the debugger window.
    return debugProjectIo || projectApplyPending || (cpuDebuggerDialog && cpuDebuggerDialog->isProjectBusy());
}

bool MainWindow::debugProjectBlocked() const
{
    return loading || hardcoreActive || videoExporting;
}

void MainWindow::updateDebugProjectActions()
{
    if (!debugProjectLabelAction)
        return;
    const bool busy = debugProjectBusy();
    const bool blocked = debugProjectBlocked();
    // Opening needs the debugger to be available. Saving needs only a project name, so it also
    // works after the game was closed.
    openDebugProjectAction->setEnabled(!busy && debuggerUnavailableReason().isEmpty());
    const bool savable = !busy && !debugProjectGame.isEmpty() && !blocked;
    saveDebugProjectAction->setEnabled(savable);
    saveDebugProjectAsAction->setEnabled(savable);
    // A project that still has a name keeps the watch window available without a loaded game.
    debugWatchAction->setEnabled((session->isGameLoaded() || !debugProjectGame.isEmpty()) && !blocked);
    QString label;
    if (busy) {
        label = translateText(QStringLiteral("Обработка проекта…"));
    } else {
        label = debugProjectPath.isEmpty() ? translateText(QStringLiteral("Без файла"))
                                           : menuText(QFileInfo(debugProjectPath).fileName());
        if (debugProjectModified)
            label += QStringLiteral(" *");
    }
    debugProjectLabelAction->setText(label);
    updateDebugMenuVisibility();
}

void MainWindow::markDebugProjectChanged()
{
    // Filling the windows from a file or clearing them for a new game is not a change by the user.
    if (applyingDebugProject)
        return;
    // The revision is how a save or read notices changes made while it was under way: it remembers
    // the number at its start and compares later.
    ++debugProjectRevision;
    debugProjectModified = true;
    // A project without a name takes that of the current game on its first change; without a name
    // it could not be saved.
    if (debugProjectGame.isEmpty())
        debugProjectGame = debugProjectGameName(currentGameTitle);
    updateDebugProjectActions();
}

void MainWindow::openDebugProject()
{
    // The same conditions as for the menu entry, checked again because its state may be older than
    // the call.
    if (debugProjectIo || projectApplyPending || !debuggerUnavailableReason().isEmpty()
        || (cpuDebuggerDialog && cpuDebuggerDialog->isProjectBusy()))
        return;
    releaseHeldInput();
    const QString start = debugProjectPath.isEmpty() ? dataDirectory : debugProjectPath;
    const QString path =
        prompts->openFileName(this, translateText(QStringLiteral("Открыть проект отладки")), start, projectFilter());
    focusGameView();
    if (!path.isEmpty())
        startDebugProjectIo(path, false, DebugProject());
}

void MainWindow::saveDebugProject(bool saveAs)
{
    if (debugProjectIo || projectApplyPending || debugProjectGame.isEmpty() || debugProjectBlocked()
        || (cpuDebuggerDialog && cpuDebuggerDialog->isProjectBusy()))
        return;
    // Both numbers are noted before the file dialog opens. Events go on while it is open, so a
    // change or another game may arrive in that time.
    const quint64 revision = debugProjectRevision;
    const quint64 generation = debugGameGeneration;
    DebugProject project = assembleDebugProject();
    QString path = debugProjectPath;
    // A plain save asks for a name only if the project has no file yet. An empty answer cancels.
    if (saveAs || path.isEmpty()) {
        path = chooseDebugProjectSavePath();
        if (path.isEmpty())
            return;
    }
    // If anything changed meanwhile, the project assembled above is out of date and is not
    // written.
    if (revision == debugProjectRevision && generation == debugGameGeneration)
        startDebugProjectIo(path, true, std::move(project));
}

// The file dialog's own question covers the name typed; a suffix added
// afterwards names another file, which is replaced only after asking.
QString MainWindow::chooseDebugProjectSavePath()
{
    releaseHeldInput();
    const QString start = debugProjectPath.isEmpty()
        ? QDir(dataDirectory).filePath(debugProjectFileBase(debugProjectGame) + QStringLiteral(".vcdbg"))
        : debugProjectPath;
    const QString chosen =
        prompts->saveFileName(this, translateText(QStringLiteral("Сохранить проект отладки")), start, projectFilter());
    QString path = chosen.isEmpty() ? QString() : withDebugProjectSuffix(chosen);
    // The question comes only when the suffix changed the name and that file exists. Refusing
    // clears the path, which the caller treats as a cancel.
    if (path != chosen && QFileInfo::exists(path)
        && !prompts->question(this, projectTitle(),
                              translateText(QStringLiteral("Файл %1 уже существует. Заменить его?"))
                                  .arg(QDir::toNativeSeparators(path))))
        path.clear();
    focusGameView();
    return path;
}

// The windows' content under the project's game name.
DebugProject MainWindow::assembleDebugProject() const
{
    // Without a debugger window the project starts empty; watches are added only if their window
    // exists.
    DebugProject project = cpuDebuggerDialog ? cpuDebuggerDialog->collectProject() : DebugProject();
    project.game = debugProjectGame;
    if (debugWatchDialog)
        project.watches = debugWatchDialog->entries();
    return project;
}

void MainWindow::startDebugProjectIo(const QString& path, bool save, DebugProject project)
{
    // One operation runs at a time; a further request is dropped here. Recoveries wait in their
    // own queue instead.
    if (debugProjectIo)
        return;
    // The game generation and project revision travel with the operation, so that its finish can
    // tell whether the result still fits.
    startDebugProjectOperation(std::make_shared<DebugProjectOperation>(
        save ? DebugProjectOperation::Kind::Write : DebugProjectOperation::Kind::Read, path, std::move(project),
        debugGameGeneration, debugProjectRevision));
}

bool MainWindow::startDebugProjectOperation(std::shared_ptr<DebugProjectOperation> operation)
{
    // A failed start is reported and leaves the slot empty, so that another operation can be
    // started.
    if (!operation->start(debugProjectFiles)) {
        reportDebugProjectFailure(translateText(QStringLiteral("Не удалось начать обработку проекта.")));
        return false;
    }
    debugProjectIo = std::move(operation);
    updateDebugProjectActions();
    // A single shot that the poll renews while the work is unfinished, so no timer runs without an
    // operation.
    QTimer::singleShot(kProjectPollMs, this, &MainWindow::pollDebugProjectIo);
    return true;
}

void MainWindow::pollDebugProjectIo()
{
    if (!debugProjectIo)
        return;
    if (!debugProjectIo->isFinished()) {
        QTimer::singleShot(kProjectPollMs, this, &MainWindow::pollDebugProjectIo);
        return;
    }
    // The slot is emptied before the result is handled. The handlers and the menu update then no
    // longer see a running operation, and a new one can start.
    std::shared_ptr<DebugProjectOperation> operation = std::exchange(debugProjectIo, nullptr);
    // Recovery is tested first because it words its own failure message; the general failure
    // branch serves reads and writes.
    if (operation->kind == DebugProjectOperation::Kind::Recovery)
        finishDebugProjectRecovery(*operation);
    else if (!operation->succeeded)
        reportDebugProjectFailure(failureText(operation->error));
    else if (operation->kind == DebugProjectOperation::Kind::Write)
        finishDebugProjectWrite(*operation);
    else
        finishDebugProjectRead(*operation);
    updateDebugProjectActions();
    operation.reset();
    // A recovery that had to wait for this operation gets its turn now.
    startQueuedRecovery();
}

// Changes made during the write keep the " *"; a write that finishes after
// another game loaded changes nothing.
void MainWindow::finishDebugProjectWrite(const DebugProjectOperation& operation)
{
    if (operation.gameGeneration != debugGameGeneration)
        return;
    debugProjectPath = operation.path;
    // Started at revision 7 and finished at 8, the write still sets the project's file, but the
    // project stays modified because the last change is not in it.
    if (operation.projectRevision == debugProjectRevision)
        debugProjectModified = false;
}

void MainWindow::finishDebugProjectRead(DebugProjectOperation& operation)
{
    // A result read for another game, or one that arrives when the debugger is no longer
    // available, is dropped without a message.
    if (operation.gameGeneration != debugGameGeneration || !debuggerUnavailableReason().isEmpty())
        return;
    // Applying the file now would overwrite changes made since the read began, so the user has to
    // open it again.
    if (operation.projectRevision != debugProjectRevision) {
        reportDebugProjectFailure(
            translateText(QStringLiteral("Проект изменился во время чтения файла. Откройте файл ещё раз.")));
        return;
    }
    // The project holds the name cut as a project file stores it.
    if (operation.project.game != debugProjectGameName(currentGameTitle)) {
        // Where no question may be asked, a project of another game is not applied.
        if (smokeTest || !promptsAllowed)
            return;
        const QString question = translateText(QStringLiteral("Проект создан для «%1». Применить его к «%2»?"))
                                     .arg(operation.project.game, currentGameTitle);
        if (!prompts->question(this, projectTitle(), question))
            return;
        // Checked a second time because the game or the project may have changed while the
        // question was open.
        if (operation.gameGeneration != debugGameGeneration || operation.projectRevision != debugProjectRevision)
            return;
    }
    applyReadDebugProject(std::move(operation.project), operation.path);
}

void MainWindow::finishDebugProjectRecovery(const DebugProjectOperation& operation)
{
    // The game generation is not compared here: a recovery belongs to the game being left, and its
    // outcome is reported in any case.
    if (!operation.succeeded) {
        reportDebugProjectFailure(translateText(QStringLiteral("Не удалось записать несохранённый проект отладки: %1"))
                                      .arg(failureText(operation.error)));
        return;
    }
    reportNotice(translateText(QStringLiteral("Несохранённый проект отладки записан в файл %1"))
                     .arg(QDir::toNativeSeparators(operation.path)),
                 kRecoveryNoticeMs, QStringLiteral("debugProject"));
}

void MainWindow::reportDebugProjectFailure(const QString& error)
{
    writeConsoleReport(error);
    showWarning(projectTitle(), error);
}

// The CPU debugger window takes the breakpoints and symbols and answers
// through projectApplied; the watches wait for its answer.
void MainWindow::applyReadDebugProject(DebugProject project, const QString& path)
{
    if (!debuggerUnavailableReason().isEmpty())
        return;
    CpuDebuggerDialog* dialog = ensureCpuDebuggerDialog();
    // The pending project, its path and the flag are set before the call, so an answer given
    // during applyProject already finds them.
    pendingProject = std::move(project);
    pendingProjectPath = path;
    projectApplyPending = true;
    dialog->applyProject(pendingProject);
}

void MainWindow::finishProjectApply(bool accepted)
{
    // An answer that comes after the pending project was dropped, for instance because the game
    // was closed, is ignored.
    if (!projectApplyPending)
        return;
    const DebugProject project = std::exchange(pendingProject, DebugProject());
    projectApplyPending = false;
    if (accepted) {
        // Setting the entries would otherwise count as a change by the user and mark the freshly
        // read project as modified.
        applyingDebugProject = true;
        ensureWatchDialog();
        debugWatchDialog->setEntries(project.watches);
        applyingDebugProject = false;
        debugProjectPath = pendingProjectPath;
        // The project takes the name of the running game, even when the file was made for another
        // and the user agreed to apply it.
        debugProjectGame = debugProjectGameName(currentGameTitle);
        // The content is new although it counts as unmodified; the new revision makes earlier
        // operations recognise that.
        ++debugProjectRevision;
        debugProjectModified = false;
        scheduleDebugRefresh();
    } else if (cpuDebuggerDialog && !cpuDebuggerDialog->isVisible()) {
        // The reason comes from the debugger window's feedback text and is reported separately
        // only while that window is hidden.
        const QString reason = cpuDebuggerDialog->feedbackText();
        reportDebugProjectFailure(reason.isEmpty() ? translateText(QStringLiteral("Не удалось применить точки останова."))
                                                   : reason);
    }
    updateDebugProjectActions();
}

void MainWindow::dropPendingProjectApply()
{
    pendingProject = DebugProject();
    pendingProjectPath.clear();
    projectApplyPending = false;
}

// Loading the same game again keeps the project, its file and its changes.
void MainWindow::resetDebugProjectForGame(const QString& gamePath, const QString& contentName)
{
    if (gamePath != lastGamePath || contentName != lastContentName) {
        // Has to come first: the recovery is assembled from the windows and the old project name,
        // which the steps below clear or replace.
        keepDebugProjectForRecovery();
        // From here on, the results of reads and writes started for the previous game are ignored.
        ++debugGameGeneration;
        // Keeps the emptying of the windows from being counted as changes to the new project.
        applyingDebugProject = true;
        dropPendingProjectApply();
        if (cpuDebuggerDialog)
            cpuDebuggerDialog->resetForGameChange();
        if (debugWatchDialog)
            debugWatchDialog->setEntries({});
        debugProjectPath.clear();
        ++debugProjectRevision;
        debugProjectModified = false;
        applyingDebugProject = false;
    }
    lastGamePath = gamePath;
    lastContentName = contentName;
    // Taken from the current title, which therefore has to be that of the new game before this
    // method is called.
    debugProjectGame = debugProjectGameName(currentGameTitle);
    updateDebugProjectActions();
    scheduleDebugRefresh();
}

// A modified project that the game change is about to discard goes to a
// new file in the data directory first.
void MainWindow::keepDebugProjectForRecovery()
{
    if (!debugProjectModified)
        return;
    // Falls back to a fixed name when the game name gives no usable file name.
    QString base = debugProjectFileBase(debugProjectGame);
    if (base.isEmpty())
        base = QStringLiteral("debug-project");
    // The time down to milliseconds keeps the recovery files of one game apart.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz"));
    const QString path = QDir(dataDirectory).filePath(base + QStringLiteral("_recovery_") + stamp + QStringLiteral(".vcdbg"));
    // The content is captured now and waits in the queue, so the windows can be cleared right
    // after. If another operation is running, pollDebugProjectIo starts this one when that ends.
    queuedRecoveries.append({path, assembleDebugProject()});
    startQueuedRecovery();
}

void MainWindow::startQueuedRecovery()
{
    if (debugProjectIo || queuedRecoveries.isEmpty())
        return;
    // Takes the oldest waiting project, so recoveries are written one after another in the order
    // they were queued.
    auto [path, project] = queuedRecoveries.takeFirst();
    startDebugProjectOperation(std::make_shared<DebugProjectOperation>(
        DebugProjectOperation::Kind::Recovery, path, std::move(project), debugGameGeneration, debugProjectRevision));
}

// The project, its file, game name and changes stay, so it can still be
// saved and survives loading the same game again. A project without a file
// that holds nothing is not kept: it no longer names the closed game.
void MainWindow::closeDebugProjectGame()
{
    // A read or write still running for the closed game finishes without changing the project.
    ++debugGameGeneration;
    // An answer the debugger still gives finds nothing pending and is ignored; work inside its
    // window is cancelled below.
    dropPendingProjectApply();
    if (cpuDebuggerDialog)
        cpuDebuggerDialog->cancelProjectWork();
    // Both must hold: a project with a file stays even when it is empty, and one without a file
    // stays if the windows hold anything.
    if (debugProjectPath.isEmpty() && holdsNothing(assembleDebugProject())) {
        debugProjectGame.clear();
        debugProjectModified = false;
        ++debugProjectRevision;
    }
    updateDebugProjectActions();
}

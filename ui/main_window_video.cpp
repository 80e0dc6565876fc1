// The "Видео" menu: recording the running game and exporting a movie into
// MOV files, the export progress dialog, the result, and the window title
// with its recording suffix.
#include "ui/main_window.h"
#include "ui/update_controller.h"

#include "app/data_directories.h"
#include "app/text_lookup.h"
#include "ui/game_files.h"
#include "ui/session_port.h"
#include "ui/user_prompts.h"
#include "video/game_view.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>

#include <algorithm>

namespace {

// Records the running game or exports an input movie to a MOV file, one operation at a time. A
// start sets videoStartRequested and posts to the session; handleVideoRecordingChanged confirms
// it, and handleVideoRecordingFinished clears the flags and reports the result. A stop is also
// just a request, held in videoStopRequested until that result arrives. A refused start goes back
// to idle through refuseVideoStart. The flags drive the menus, the debug tools and the progress
// dialog, so they are changed before the refresh calls that read them.
constexpr int kVideoToastMs = 5000;
// The progress bar takes int values while frame counts are 64-bit, so progress is scaled to this
// many steps.
constexpr int kProgressSteps = 1000;

QString videoTitle()
{
    return translateText(QStringLiteral("Видео"));
}

QString exportTitle()
{
    return translateText(QStringLiteral("Экспортировать запись ввода в видео"));
}

} // namespace

void MainWindow::buildVideoMenu(QMenu* fileMenu)
{
    videoMenu = fileMenu->addMenu(translateText(QStringLiteral("Видео")));
    videoMenu->setObjectName(QStringLiteral("videoMenu"));
    videoRecordAction = videoMenu->addAction(translateText(QStringLiteral("Начать запись…")));
    videoRecordAction->setObjectName(QStringLiteral("videoRecord"));
    connect(videoRecordAction, &QAction::triggered, this, &MainWindow::startVideoRecording);
    videoExportAction = videoMenu->addAction(translateText(QStringLiteral("Экспортировать запись ввода…")));
    videoExportAction->setObjectName(QStringLiteral("videoExport"));
    videoExportAction->setToolTip(translateText(QStringLiteral("Откройте игру, для которой сохранена запись ввода.")));
    connect(videoExportAction, &QAction::triggered, this, &MainWindow::exportMovieToVideo);
    videoMenu->addSeparator();
    videoStopAction = videoMenu->addAction(translateText(QStringLiteral("Остановить запись")));
    videoStopAction->setObjectName(QStringLiteral("videoStop"));
    connect(videoStopAction, &QAction::triggered, this, &MainWindow::stopVideoRecording);
    // updateVideoUi also touches the open and recent entries, which therefore have to exist before
    // this menu is built.
    updateVideoUi();
}

bool MainWindow::videoOperationActive() const
{
    // A requested start counts as active, so a second one cannot slip in before the session
    // answers.
    return videoRecording || videoStartRequested || videoExporting;
}

// The absolute path of a new MOV file in the videos folder, or empty when
// nothing is to be done. A video never replaces a file.
QString MainWindow::chooseVideoPath(bool forExport)
{
    releaseHeldInput();
    const QString folder = DataDirectories::folderPath(dataDirectory, QStringLiteral("videos"));
    if (!QDir().mkpath(folder)) {
        showWarning(videoTitle(), translateText(QStringLiteral("Не удалось создать папку видео: %1"))
                                      .arg(QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath())));
        return {};
    }
    // Milliseconds in the stamp make suggested names unlikely to collide, and it has no colons,
    // which Windows forbids in file names.
    const QString stem = fileNameTitle(currentGameTitle) + QLatin1Char('_')
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz"));
    QString path = prompts->newFileName(
        this, forExport ? exportTitle() : translateText(QStringLiteral("Начать запись видео")),
        QDir(folder).filePath(stem + QStringLiteral(".mov")), translateText(QStringLiteral("Видео MOV без потерь (*.mov)")));
    focusGameView();
    if (path.isEmpty())
        return {};
    // The suffix may change the name the dialog returned, so the existence test comes after it and
    // runs on the final path.
    path = UserPrompts::withSuffix(path, QStringLiteral("mov"));
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (QFileInfo::exists(absolute)) {
        showWarning(videoTitle(), translateText(QStringLiteral("Файл уже существует. Выберите новое имя: %1"))
                                      .arg(QDir::toNativeSeparators(absolute)));
        return {};
    }
    return absolute;
}

void MainWindow::startVideoRecording()
{
    if (!session->isGameLoaded() || loading || videoOperationActive())
        return;
    const QString path = chooseVideoPath(false);
    if (path.isEmpty())
        return;
    videoStartRequested = true;
    videoStopRequested = false;
    updateVideoUi();
    if (!session->startVideoRecording(path))
        refuseVideoStart();
}

// Everything but a running video that must hold for an export to start.
bool MainWindow::movieExportAllowed() const
{
    return session->isGameLoaded() && !loading && movieMode == 0 && !movieCommandPending
        && !session->hasUnsavedRecording() && !session->isMovieFileOperationPending() && !hardcoreActive
        && session->networkSessionMode() == 0 && !netplayActive();
}

void MainWindow::exportMovieToVideo()
{
    if (videoOperationActive() || !movieExportAllowed())
        return;
    releaseHeldInput();
    const QString moviePath
        = prompts->openFileName(this, exportTitle(), DataDirectories::folderPath(dataDirectory, QStringLiteral("movies")),
                                translateText(QStringLiteral("Записи ввода (*.vcm);;Все файлы (*)")));
    focusGameView();
    if (moviePath.isEmpty())
        return;
    const QString videoPath = chooseVideoPath(true);
    // The dialogs let events through, so the game, movie or network state may have changed since
    // the first check.
    if (videoPath.isEmpty() || !movieExportAllowed())
        return;

    // videoExporting is set before the refresh calls, because debugToolsBlocked and updateVideoUi
    // read it.
    videoStartRequested = true;
    videoExporting = true;
    videoStopRequested = false;
    releaseHeldInput();
    updateRecordingUi();
    refreshDebugTools();
    updateInputFocus();

    // A range of 0 to 0 shows a busy bar until the first total is known.
    auto* dialog = new QProgressDialog(translateText(QStringLiteral("Подготовка экспорта…")),
                                       translateText(QStringLiteral("Отмена")), 0, 0, this);
    dialog->setObjectName(QStringLiteral("videoExportProgress"));
    dialog->setWindowTitle(translateText(QStringLiteral("Экспорт видео")));
    dialog->setModal(false);
    dialog->setMinimumDuration(0);
    // Otherwise the dialog would reset and hide itself at the last step, while the file may still
    // be unfinished.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    exportProgressDialog = dialog;
    // Cancel only asks for the stop; the dialog stays with its label until
    // the result arrives.
    disconnect(dialog, SIGNAL(canceled()), dialog, SLOT(cancel()));
    connect(dialog, &QProgressDialog::canceled, this, &MainWindow::stopVideoRecording);
    dialog->show();

    if (!session->startVideoExport(moviePath, videoPath))
        refuseVideoStart();
}

// The queue did not take the record or export command: nothing runs, so
// the window goes back to idle.
void MainWindow::refuseVideoStart()
{
    videoStartRequested = false;
    videoExporting = false;
    closeExportProgressDialog();
    refreshDebugTools();
    reportRefusedPost();
}

void MainWindow::closeExportProgressDialog()
{
    if (!exportProgressDialog)
        return;
    // QProgressDialog emits canceled when closed, which calls stopVideoRecording. Both callers
    // clear the operation flags first, so that call returns at once instead of posting a stop.
    exportProgressDialog->close();
    exportProgressDialog->deleteLater();
    // Later progress reports find the pointer empty, although deleteLater has yet to run.
    exportProgressDialog.clear();
}

void MainWindow::handleVideoExportProgress(qulonglong done, qulonglong total)
{
    // After a stop request, late reports must not overwrite the finishing label.
    if (!exportProgressDialog || videoStopRequested)
        return;
    if (total == 0) {
        exportProgressDialog->setRange(0, 0);
        return;
    }
    exportProgressDialog->setRange(0, kProgressSteps);
    // With 450 of 1800 frames the bar stands at 250 of 1000. The product is computed in double, so
    // large counts cannot overflow, and a done above total is capped at 1000.
    exportProgressDialog->setValue(int(std::min(double(kProgressSteps), double(done) * kProgressSteps / double(total))));
    exportProgressDialog->setLabelText(
        translateText(QStringLiteral("Экспорт: %1 / %2 кадров")).arg(QString::number(done), QString::number(total)));
}

void MainWindow::stopVideoRecording()
{
    if (!videoOperationActive() || videoStopRequested)
        return;
    videoStopRequested = true;
    gameView->setVideoRecordingIndicator(false);
    if (exportProgressDialog)
        exportProgressDialog->setLabelText(translateText(QStringLiteral("Завершение видео…")));
    updateVideoUi();
    // Once accepted, the flags stay set until handleVideoRecordingFinished clears them.
    if (session->stopVideoRecording())
        return;
    // Refused: the video goes on, and so may the next stop request.
    videoStopRequested = false;
    gameView->setVideoRecordingIndicator(videoRecording && !videoExporting);
    // A window close that was waiting for this video is called off, since the video keeps running.
    if (closeAfterVideo) {
        closeAfterVideo = false;
        closeConfirmed = false;
        updates->closeRefused();
    }
    reportRefusedPost();
}

void MainWindow::handleVideoRecordingChanged(bool active, bool exporting)
{
    videoStartRequested = false;
    videoRecording = active;
    if (active && !exporting) {
        // A stop may have been requested before the start was confirmed; the indicator then stays
        // off.
        gameView->setVideoRecordingIndicator(!videoStopRequested);
        videoExporting = false;
    } else {
        gameView->setVideoRecordingIndicator(false);
        // When recording goes inactive, videoExporting keeps its value, so that the finish handler
        // can still tell an export from a recording.
        if (active)
            videoExporting = exporting;
    }
    updateRecordingUi();
    refreshDebugTools();
    updateInputFocus();
}

void MainWindow::handleVideoRecordingFinished(const QString& path, const QString& error)
{
    // Read before the flags are cleared, since the notice below depends on them.
    const bool wasExport = videoExporting;
    const bool wasStopped = videoStopRequested;
    videoRecording = false;
    videoStartRequested = false;
    videoExporting = false;
    videoStopRequested = false;
    gameView->setVideoRecordingIndicator(false);
    closeExportProgressDialog();
    updateRecordingUi();
    refreshDebugTools();
    updateInputFocus();
    // An error is logged in any case; the box is skipped in a smoke test or when prompts are not
    // allowed. With both texts empty nothing is reported.
    if (!error.isEmpty()) {
        qWarning("Video recording failed: %s", error.toLocal8Bit().constData());
        if (!smokeTest && promptsAllowed)
            prompts->openWarning(this, videoTitle(), error);
    } else if (!path.isEmpty()) {
        const QString text = wasExport && wasStopped
            ? translateText(QStringLiteral("Экспорт остановлен. Готовая часть сохранена: %1"))
            : translateText(QStringLiteral("Видео сохранено: %1"));
        showNotice(text.arg(QDir::toNativeSeparators(path)), kVideoToastMs, QStringLiteral("video"));
    }
    // The close that waited for the video is tried again, now that no operation is active.
    if (closeAfterVideo) {
        closeAfterVideo = false;
        retryCloseLater();
    }
}

void MainWindow::updateVideoUi()
{
    if (!videoMenu)
        return;
    const bool canStart = session->isGameLoaded() && !loading;
    const bool active = videoOperationActive();
    const bool idle = !active && canStart;
    const bool liveRecording = videoRecording && !videoExporting;
    setWindowTitle(windowTitleText());
    // Stays enabled during an operation even without a game, so that the stop entry can be
    // reached.
    videoMenu->setEnabled(active || canStart);
    videoRecordAction->setEnabled(idle);
    videoRecordAction->setText(liveRecording ? translateText(QStringLiteral("Идёт запись видео"))
                                             : translateText(QStringLiteral("Начать запись…")));
    videoRecordAction->setToolTip(
        translateText(QStringLiteral("MOV: видео PNG без потерь в исходном разрешении, звук AAC 256 кбит/с; без OSD.")));
    videoExportAction->setEnabled(idle && movieExportAllowed());
    videoStopAction->setEnabled(active && !videoStopRequested);
    // Opening another game is blocked during an export but not during a live recording.
    openGameAction->setEnabled(!loading && !videoExporting);
    recentMenu->setEnabled(!recentFiles.isEmpty() && !loading && !videoExporting);
    for (QMenu* menu : std::as_const(exportLockedMenus))
        menu->setEnabled(!videoExporting);
}

// Full screen, the close request with its deferral while a video or a
// movie is finished, and the shutdown order of the destructor.
#include "ui/main_window.h"
#include "ui/update_controller.h"

#include "audio/audio_output.h"
#include "input/input_types.h"
#include "input/key_codes.h"
#include "input/pico_windows.h"
#include "netplay/netplay_controller.h"
#include "ui/session_port.h"
#include "ui/user_prompts.h"
#include "video/game_view.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace {

const QString kGeometryKey = QStringLiteral("window/geometry");

bool isPlainEscape(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Escape && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

MainWindow::~MainWindow()
{
    qApp->removeNativeEventFilter(this);
    qApp->removeEventFilter(this);
    coverageTimer->stop();
    traceTimer->stop();
    debuggerTimer->stop();
    inspectionTimer->stop();
    stopDebugWork();
    if (volumeSaveTimer && volumeSaveTimer->isActive())
        saveVolumeSetting();
    netplayController->leaveSession();
    inputTimer->stop();
    session->stop();
    audioOutput->stop();
    // Waits for the media worker to remove this run's temporary folders.
    netplayController->shutdownTransfers();
    if (!geometrySaved)
        saveWindowGeometry();
    // The view releases its pointer input while the widgets go; nothing of
    // this window may hear it by then.
    gameView->disconnect(this);
    // The Pico windows send their last pen lift while they go.
    delete picoWindows;
    picoWindows = nullptr;
}

void MainWindow::setFullScreen(bool on)
{
    if (on == isFullScreen()) {
        const QSignalBlocker blocker(fullScreenAction);
        fullScreenAction->setChecked(isFullScreen());
        return;
    }
    if (on) {
        fullScreenGeometry = saveGeometry();
        wasMaximized = isMaximized();
        fullScreenActive = true;
        showFullScreen();
    } else {
        fullScreenActive = false;
        if (wasMaximized)
            showMaximized();
        else
            showNormal();
    }
    {
        const QSignalBlocker blocker(fullScreenAction);
        fullScreenAction->setChecked(isFullScreen());
    }
    focusGameView();
}

void MainWindow::toggleMenuBarInFullScreen()
{
    if (!isFullScreen())
        return;
    menuBar()->setVisible(!menuBar()->isVisible());
    focusGameView();
}

bool MainWindow::isMenuBarVisible() const
{
    return menuBar()->isVisible();
}

// Escape (leaving full screen, as the full-screen key does) and the
// full-screen key when the filter left them to the window (it routes keys
// only while the window is the active one).
void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (isPlainEscape(*event) && isFullScreen()) {
        if (!event->isAutoRepeat())
            setFullScreen(false);
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (commandForKey(physicalKeyCombinationFromEvent(*event), event->key(), modifiers) == HotkeyCommand::FullScreen) {
        if (!event->isAutoRepeat())
            fullScreenAction->trigger();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && QApplication::activeWindow() == this)
        hasBeenActive = true;
    if (event->type() == QEvent::ActivationChange && QApplication::activeWindow() != this && inputManager)
        releaseHeldInputOnFocusLoss(menuOpen || QApplication::activePopupWidget());
    if (event->type() == QEvent::WindowStateChange) {
        // The window system took the window out of full screen: it is
        // windowed now, and the entry, the menu bar and the overlays follow.
        // (Only claiming the state back would leave a windowed window that
        // reports full screen.)
        if (fullScreenActive && !isFullScreen() && !isMinimized())
            fullScreenActive = false;
        {
            const QSignalBlocker blocker(fullScreenAction);
            fullScreenAction->setChecked(isFullScreen());
        }
        const auto* stateChange = static_cast<QWindowStateChangeEvent*>(event);
        if (isFullScreen() && !(stateChange->oldState() & Qt::WindowFullScreen))
            menuBar()->hide();
        else if (!isFullScreen() && !isMinimized())
            menuBar()->show();
    }
    QMainWindow::changeEvent(event);
}

// Every question comes before anything is stopped, so that a user who
// declines keeps the game, the recording and the video as they were.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!confirmCloseDiscards()) {
        event->ignore();
        return;
    }
    releaseHeldInput();
    if (videoRecording || videoStartRequested || videoExporting) {
        event->ignore();
        closeConfirmed = true;
        closeAfterVideo = true;
        stopVideoRecording();
        return;
    }
    const bool movieFileWork = session->hasUnsavedRecording() || session->isMovieFileOperationPending();
    if (movieMode == 1 || (movieCommandPending && requestedMovieMode == 1) || session->isMovieRecording()
        || movieFileWork) {
        event->ignore();
        if (closeAfterMovie)
            return;
        closeConfirmed = true;
        requestedMovieMode = 0;
        movieCommandPending = true;
        closeAfterMovie = true;
        updateRecordingUi();
        if (!(movieFileWork ? session->stopMovie() : session->closeGame()))
            reportRefusedPost();
        return;
    }
    // The peers hear of the leave only while the event loop still runs: the
    // window closes on the next pass, after the sockets took the message.
    if (netplayController->isActive()) {
        event->ignore();
        closeConfirmed = true;
        netplayController->leaveSession();
        retryCloseLater();
        return;
    }
    if (volumeSaveTimer && volumeSaveTimer->isActive())
        saveVolumeSetting();
    // A close by a signal, or one that waited for a video, a movie or the
    // peers, may have nobody to answer a box: what it could not keep goes to
    // stderr alone. A close the user just asked for still shows it.
    if (closeConfirmed)
        stopPrompting();
    closeConfirmed = false;
    saveWindowGeometry();
    stopPrompting();
    QMainWindow::closeEvent(event);
}

void MainWindow::closeWithoutQuestions()
{
    // Each rejected dialog ends its own event loop once this call returns.
    for (int guard = 0; guard < 16; ++guard) {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            break;
        dialog->reject();
    }
    closeConfirmed = true;
    close();
}

void MainWindow::stopPrompting()
{
    promptsAllowed = false;
}

// The answers are kept for the retries of a close that waits for a video
// or a movie.
bool MainWindow::confirmCloseDiscards()
{
    if (closeConfirmed)
        return true;
    if (tasDiscardCheck && !tasDiscardCheck())
        return false;
    return !scriptDiscardCheck || scriptDiscardCheck();
}

void MainWindow::retryCloseLater()
{
    QTimer::singleShot(0, this, [this] { close(); });
}

// A close that waited for the movie is given up; the next close request
// starts over with its questions.
void MainWindow::abandonDeferredClose()
{
    movieCommandPending = false;
    closeAfterMovie = false;
    closeConfirmed = closeAfterVideo;
    if (!closeAfterVideo)
        updates->closeRefused();
}

// The update helper waits for this window to close: true when it closed or
// waits for a movie or a video to end.
bool MainWindow::closeForUpdate()
{
    return close() || closeAfterMovie || closeAfterVideo;
}

void MainWindow::saveWindowGeometry()
{
    const bool useFullScreenGeometry = isFullScreen() && !fullScreenGeometry.isEmpty();
    settings.setValue(kGeometryKey, useFullScreenGeometry ? fullScreenGeometry : saveGeometry());
    saveSettings(true);
    geometrySaved = true;
}

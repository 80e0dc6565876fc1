// The netplay controller's reports in the main window: toasts, the box that
// tells why a session ended, the waiting overlays, and what follows a session
// starting or ending.
#include "ui/main_window.h"

#include "app/text_lookup.h"
#include "netplay/netplay_controller.h"
#include "video/game_view.h"

#include <QAction>
#include <QMessageBox>

#include <cstdio>

// Connects the netplay controller to the window and the game view. Notices become toasts, the end
// of a session opens a message box, and the two waiting signals go straight to the game view's
// overlays. A change of the active state refreshes what depends on netplay, from recording and
// speed entries to input focus.
void MainWindow::connectNetplay()
{
    NetplayController* controller = netplayController.get();
    connect(controller, &NetplayController::openRomRequested, this, &MainWindow::openGame);
    connect(controller, &NetplayController::notice, this, &MainWindow::showNetplayNotice);
    connect(controller, &NetplayController::sessionEnded, this, &MainWindow::showNetplaySessionEnded);
    connect(controller, &NetplayController::connectionWaitingChanged, gameView, &GameView::setWaitingForConnection);
    connect(controller, &NetplayController::readinessWaitingChanged, gameView, &GameView::setWaitingForReadiness);
    connect(controller, &NetplayController::activeChanged, this, &MainWindow::handleNetplayActiveChanged);
}

void MainWindow::showNetplayNotice(const QString& text)
{
    // The shared key marks these toasts as one kind, separate from the audio and gamepad ones.
    gameView->showToast(translateText(text), 3000, QStringLiteral("netplay"));
}

void MainWindow::showNetplaySessionEnded(const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    auto* box = new QMessageBox(QMessageBox::Information, translateText(QStringLiteral("Онлайн-сессия завершена")),
                                message, QMessageBox::Ok, this,
                                Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Plain text keeps Qt from interpreting markup in a message that comes from the session.
    box->setTextFormat(Qt::PlainText);
    // open() returns at once, so the box must outlive this method and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::handleNetplayActiveChanged()
{
    updateRecordingUi();
    updateSpeedMenu();
    applyControllerConfiguration();
    updateDebugToolAvailability();
    updateInputFocus();
}

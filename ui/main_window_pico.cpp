// The Pico windows beside the main window: their creation on the session,
// the "Sega Pico" submenu, the reaction to a Pico game and to the Pico
// keyboard capture.
#include "ui/main_window.h"

#include "app/text_lookup.h"
#include "input/input_manager.h"
#include "input/pico_windows.h"
#include "ui/session_port.h"
#include "video/game_view.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace {

// Keeps the Pico windows, their submenu and the pointer device in step with the loaded game. The
// session's picoChanged signal brings a ROM hash and a profile, and a profile of 0 means there is
// no Pico game and hides the submenu. buildPicoMenu must have run before that signal arrives,
// since the handler uses the menu without testing it.
constexpr int kMousePointerKind = 4;

} // namespace

void MainWindow::createPicoWindows()
{
    // The windows reach the session only through these two callbacks: one sends input records, the
    // other reads the current page.
    PicoSessionLink link {[this](const QByteArray& record) { session->setPicoInput(record); },
                          [this] { return session->picoPage(); }};
    picoWindows = new PicoWindows(std::move(link), dataDirectory, this);
    connect(picoWindows, &PicoWindows::keyboardCaptureChanged, this, &MainWindow::releaseCommandsForPicoKeyboard);
    connect(session->emulation(), &EmulationSession::picoChanged, this, &MainWindow::handlePicoChanged);
}

void MainWindow::buildPicoMenu(QMenu* viewMenu)
{
    picoSeparator = viewMenu->addSeparator();
    // The separator is hidden along with the submenu, so no stray line remains in the View menu.
    picoSeparator->setVisible(false);
    picoMenu = viewMenu->addMenu(QStringLiteral("Sega Pico"));
    picoMenu->setObjectName(QStringLiteral("picoMenu"));
    picoMenu->menuAction()->setVisible(false);
    connect(picoMenu->addAction(translateText(QStringLiteral("Книга"))), &QAction::triggered, this,
            [this] { picoWindows->showPageWindow(); });
    connect(picoMenu->addAction(translateText(QStringLiteral("Планшет"))), &QAction::triggered, this,
            [this] { picoWindows->showTabletWindow(); });
    connect(picoMenu->addAction(translateText(QStringLiteral("Устройства"))), &QAction::triggered, this,
            [this] { picoWindows->showAccessoryWindow(); });
}

void MainWindow::handlePicoChanged(const QByteArray& romHash, uint profile)
{
    picoWindows->setGame(romHash, profile);
    picoMenu->menuAction()->setVisible(profile != 0);
    picoSeparator->setVisible(profile != 0);
    // Asked after setGame, so the answer concerns the new game.
    if (picoWindows->usesMouse())
        gameView->setPointerDevice(0, kMousePointerKind);
}

void MainWindow::hidePicoWindows()
{
    // May be called before createPicoWindows, when there is nothing to hide.
    if (!picoWindows)
        return;
    picoWindows->setGame(QByteArray(), 0);
    picoMenu->menuAction()->setVisible(false);
    picoSeparator->setVisible(false);
}

// Every capture change, both ways, ends the commands held by keys.
void MainWindow::releaseCommandsForPicoKeyboard()
{
    // The map is emptied before the loop, so handleCommand can change heldCommandKeys without
    // disturbing the iteration, and a command is not released twice.
    const QHash<int, int> held = std::exchange(heldCommandKeys, {});
    for (int command : held)
        handleCommand(command, false, true);
    inputManager->releaseAllKeys();
}

bool MainWindow::picoUsesMouse() const
{
    return picoWindows && picoWindows->usesMouse();
}

// False before the windows exist, and also when the active window belongs to something else.
bool MainWindow::picoWindowActive() const
{
    return picoWindows && picoWindows->isActive() && picoWindows->ownsWindow(QApplication::activeWindow());
}

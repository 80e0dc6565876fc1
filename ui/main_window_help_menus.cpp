// The Network play and Help menus, the Debug menu's tool entries beside the
// CPU debugger, and the about box. Debug entries stay disabled until their
// availability updates enable them.
#include "ui/main_window.h"

#include "app/text_lookup.h"
#include "netplay/netplay_controller.h"
#include "ui/session_port.h"
#include "ui/user_prompts.h"
#include "video/game_view.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace {

// Adds an entry that starts disabled and returns it, so that the caller can keep the pointer and
// enable it later; the menu owns the action.
QAction* addLaterEntry(QMenu* menu, const QString& text, const QString& objectName)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(objectName);
    action->setEnabled(false);
    return action;
}

} // namespace

// The controller must exist before this runs, since its signals and slots are connected here.
// Create and join go through startNetplayDialog for the TAS check, while the lobby and leaving a
// session reach the controller directly.
QMenu* MainWindow::buildNetplayMenu()
{
    NetplayController* controller = netplayController.get();
    QMenu* menu = menuBar()->addMenu(translateText(QStringLiteral("&Сетевая игра")));
    menu->setObjectName(QStringLiteral("onlineMenu"));
    netplayCreateAction = menu->addAction(translateText(QStringLiteral("Создать сеанс…")));
    netplayCreateAction->setObjectName(QStringLiteral("netplayCreateAction"));
    connect(netplayCreateAction, &QAction::triggered, this,
            [this] { startNetplayDialog(&NetplayController::showCreateDialog); });
    netplayJoinAction = menu->addAction(translateText(QStringLiteral("Присоединиться…")));
    netplayJoinAction->setObjectName(QStringLiteral("netplayJoinAction"));
    connect(netplayJoinAction, &QAction::triggered, this,
            [this] { startNetplayDialog(&NetplayController::showJoinDialog); });
    QAction* lobby = menu->addAction(translateText(QStringLiteral("Лобби")));
    lobby->setObjectName(QStringLiteral("netplayLobbyAction"));
    connect(lobby, &QAction::triggered, controller, &NetplayController::showLobby);
    menu->addSeparator();
    netplayLeaveAction = menu->addAction(translateText(QStringLiteral("Выйти из сеанса")));
    netplayLeaveAction->setObjectName(QStringLiteral("netplayLeaveAction"));
    connect(netplayLeaveAction, &QAction::triggered, controller, &NetplayController::leaveSession);
    connect(controller, &NetplayController::activeChanged, this, &MainWindow::followNetplayStartEntries);
    // activeChanged reports only later changes, so the entries are set once by hand. Without this
    // call, leaving would be offered before any session exists.
    followNetplayStartEntries(controller->isActive());
    return menu;
}

// A session is created or joined only while none is active, and left only
// while one is.
void MainWindow::followNetplayStartEntries(bool active)
{
    netplayCreateAction->setEnabled(!active);
    netplayJoinAction->setEnabled(!active);
    netplayLeaveAction->setEnabled(active);
}

// An open TAS project refuses a new session before any dialog opens.
void MainWindow::startNetplayDialog(void (NetplayController::*openDialog)())
{
    // Create and join share this test because the dialog to open arrives as a member pointer.
    // showJoinDialog, for example, is called on the controller only once the test has passed.
    if (session->isTasProjectOpen()) {
        gameView->showToast(translateText(QStringLiteral("Сначала закройте текущий проект TAS.")), 1800,
                            QStringLiteral("tas"));
        return;
    }
    (netplayController.get()->*openDialog)();
}

// buildDebugMenu must have run, because the entries go into debugMenu. refreshDebugTools does
// nothing until debugMemoryAction is set here. Only the actions are made now; the windows behind
// them are left to the connected slots.
void MainWindow::addDebugToolEntries(QMenu* cheatsMenu)
{
    traceAction = addLaterEntry(debugMenu, translateText(QStringLiteral("Трассировка…")), QStringLiteral("traceAction"));
    connect(traceAction, &QAction::triggered, this, &MainWindow::showTraceWindow);
    coverageAction = addLaterEntry(debugMenu, translateText(QStringLiteral("Покрытие кода и данных…")),
                                   QStringLiteral("coverageAction"));
    connect(coverageAction, &QAction::triggered, this, &MainWindow::showCoverageWindow);
    debugGraphicsAction =
        addLaterEntry(debugMenu, translateText(QStringLiteral("Графика…")), QStringLiteral("debugGraphicsAction"));
    // This entry and the audio one start hidden as well as disabled, so both properties have to
    // change before they can be used.
    debugGraphicsAction->setVisible(false);
    connect(debugGraphicsAction, &QAction::triggered, this, &MainWindow::showGraphicsWindow);
    debugAudioAction =
        addLaterEntry(debugMenu, translateText(QStringLiteral("Звуковые каналы…")), QStringLiteral("debugAudioAction"));
    debugAudioAction->setVisible(false);
    connect(debugAudioAction, &QAction::triggered, this, &MainWindow::showAudioWindow);
    debugMemoryAction =
        addLaterEntry(debugMenu, translateText(QStringLiteral("Память…")), QStringLiteral("debugMemoryAction"));
    // The lambda drops the returned value; asking for the dialog is all the entry does.
    connect(debugMemoryAction, &QAction::triggered, this, [this] { ensureDebugMemoryDialog(); });
    debugWatchAction = addLaterEntry(debugMenu, translateText(QStringLiteral("Наблюдение памяти…")),
                                     QStringLiteral("debugWatchAction"));
    connect(debugWatchAction, &QAction::triggered, this, &MainWindow::showWatchDialog);
    // The same action sits in both menus, so enabling it or changing its text takes effect in the
    // two places at once.
    cheatsMenu->addAction(debugWatchAction);
    debugMenu->addSeparator();
    buildDebugProjectMenu(debugMenu->addMenu(translateText(QStringLiteral("Проект отладки"))));
}

void MainWindow::buildHelpMenu()
{
    QMenu* menu = menuBar()->addMenu(translateText(QStringLiteral("&Справка")));
    QAction* checkUpdates = menu->addAction(translateText(QStringLiteral("Проверить обновления…")));
    checkUpdates->setObjectName(QStringLiteral("checkUpdatesAction"));
    // The lambda passes true itself. A direct connection would hand over the checked value of
    // triggered, which is false for an entry that cannot be checked.
    connect(checkUpdates, &QAction::triggered, this, [this] { checkForUpdates(true); });
    menu->addSeparator();
    QAction* about = menu->addAction(translateText(QStringLiteral("О программе")));
    about->setObjectName(QStringLiteral("aboutAction"));
    connect(about, &QAction::triggered, this, &MainWindow::showAboutDialog);
}

namespace {

// The home page comes from the build setting VC_HOME_PAGE; a build without one shows no link.
QString homePageLine()
{
    // QStringLiteral works at compile time, so the build setting must expand to a quoted string
    // literal, even for an empty page.
    const QString page = QStringLiteral(VC_HOME_PAGE);
    if (page.isEmpty())
        return QString();
    // The address stands in an attribute and in visible text, and both need escaping: "a&b"
    // becomes "a&amp;b". One arg call fills both places, since each is marked %1.
    const QString escaped = page.toHtmlEscaped();
    return QStringLiteral("<br><a href=\"%1\">%1</a>").arg(escaped);
}

} // namespace

void MainWindow::showAboutDialog()
{
    // The box reads this text as HTML. The fixed parts bring their own tags, while the version is
    // a plain value and is escaped so that a "<" in it cannot start a tag. homePageLine adds its
    // own line break, so without a page no blank line is left over.
    const QString text =
        translateText(QStringLiteral(
            "<b>Vimo Corvisio</b><br>Компактный эмулятор на базе Genesis Plus GX (Libretro).<br><br>Игры: MD, GEN, "
            "BIN, SMD, 32X, SMS, GG, SG, 68K.<br>Sega CD: CUE, ISO, CHD, M3U.<br>MegaLD: MMI.<br>AtGames Firecore: "
            "ATF, BIN.<br>Sega Pico: PCO, BIN, MD.<br>Поддерживаются архивы ZIP и 7z."))
        + QStringLiteral("<br><br>")
        + translateText(QStringLiteral("Версия: %1")).arg(QApplication::applicationVersion().toHtmlEscaped())
        + homePageLine() + QStringLiteral("<br><br>")
        + translateText(QStringLiteral("Авторы:")) + QStringLiteral("<br>")
        + translateText(QStringLiteral("Разработчики Vimo Corvisio")) + QStringLiteral("<br><br>");
    QMessageBox box(QMessageBox::Information, translateText(QStringLiteral("О Vimo Corvisio")), text, QMessageBox::Ok,
                    this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setObjectName(QStringLiteral("aboutDialog"));
    // Replaces the standard information icon, which the constructor chose, with the window's own
    // at 64 by 64.
    box.setIconPixmap(windowIcon().pixmap(QSize(64, 64), QIcon::Normal, QIcon::Off));
    box.setTextFormat(Qt::RichText);
    // Naming the flags replaces the default set. Selection lets the user copy the version, and
    // without the two link flags the home page could be read but not followed.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                | Qt::LinksAccessibleByKeyboard);
    // CustomizeWindowHint turns off the default title bar parts, so the title, the system menu and
    // the close button are each named. Without the last one the box would have no close button in
    // its title bar.
    box.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint
                       | Qt::WindowCloseButtonHint);
    // The box is modal, so held keys are released before it takes the focus, and the game view
    // gets the focus back after exec returns. The box lives on the stack and is gone when the
    // method ends.
    releaseHeldInput();
    prompts->exec(box);
    focusGameView();
}

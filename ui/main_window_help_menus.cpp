// The Network play and Help menus, the Debug menu's tool entries beside the
// CPU debugger, and the about box. Entries whose windows are still to come
// keep their place and names and stay disabled.
#include "ui/main_window.h"

#include "app/text_lookup.h"
#include "ui/session_port.h"
#include "ui/user_prompts.h"
#include "video/game_view.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace {

QAction* addLaterEntry(QMenu* menu, const QString& text, const QString& objectName)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(objectName);
    action->setEnabled(false);
    return action;
}

} // namespace

QMenu* MainWindow::buildNetplayMenu()
{
    QMenu* menu = menuBar()->addMenu(translateText(QStringLiteral("&Сетевая игра")));
    menu->setObjectName(QStringLiteral("onlineMenu"));
    QAction* create = addLaterEntry(menu, translateText(QStringLiteral("Создать сеанс…")), QStringLiteral("netplayCreateAction"));
    connect(create, &QAction::triggered, this, [this] { startNetplayDialog(); });
    QAction* join = addLaterEntry(menu, translateText(QStringLiteral("Присоединиться…")), QStringLiteral("netplayJoinAction"));
    connect(join, &QAction::triggered, this, [this] { startNetplayDialog(); });
    addLaterEntry(menu, translateText(QStringLiteral("Лобби")), QStringLiteral("netplayLobbyAction"));
    menu->addSeparator();
    addLaterEntry(menu, translateText(QStringLiteral("Выйти из сеанса")), QStringLiteral("netplayLeaveAction"));
    return menu;
}

// The create and join dialogs come with the netplay sessions; an open TAS
// project refuses both first.
void MainWindow::startNetplayDialog()
{
    if (session->isTasProjectOpen())
        gameView->showToast(translateText(QStringLiteral("Сначала закройте текущий проект TAS.")), 1800,
                            QStringLiteral("tas"));
}

void MainWindow::addDebugToolEntries(QMenu* cheatsMenu)
{
    addLaterEntry(debugMenu, translateText(QStringLiteral("Трассировка…")), QStringLiteral("traceAction"));
    addLaterEntry(debugMenu, translateText(QStringLiteral("Покрытие кода и данных…")), QStringLiteral("coverageAction"));
    addLaterEntry(debugMenu, translateText(QStringLiteral("Графика…")), QStringLiteral("debugGraphicsAction"));
    addLaterEntry(debugMenu, translateText(QStringLiteral("Звуковые каналы…")), QStringLiteral("debugAudioAction"));
    addLaterEntry(debugMenu, translateText(QStringLiteral("Память…")), QStringLiteral("debugMemoryAction"));
    debugWatchAction = addLaterEntry(debugMenu, translateText(QStringLiteral("Наблюдение памяти…")),
                                     QStringLiteral("debugWatchAction"));
    connect(debugWatchAction, &QAction::triggered, this, &MainWindow::showWatchDialog);
    cheatsMenu->addAction(debugWatchAction);
    debugMenu->addSeparator();
    buildDebugProjectMenu(debugMenu->addMenu(translateText(QStringLiteral("Проект отладки"))));
}

void MainWindow::buildHelpMenu()
{
    QMenu* menu = menuBar()->addMenu(translateText(QStringLiteral("&Справка")));
    QAction* checkUpdates = menu->addAction(translateText(QStringLiteral("Проверить обновления…")));
    checkUpdates->setObjectName(QStringLiteral("checkUpdatesAction"));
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
    const QString page = QStringLiteral(VC_HOME_PAGE);
    if (page.isEmpty())
        return QString();
    const QString escaped = page.toHtmlEscaped();
    return QStringLiteral("<br><a href=\"%1\">%1</a>").arg(escaped);
}

} // namespace

void MainWindow::showAboutDialog()
{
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
    box.setIconPixmap(windowIcon().pixmap(QSize(64, 64), QIcon::Normal, QIcon::Off));
    box.setTextFormat(Qt::RichText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                | Qt::LinksAccessibleByKeyboard);
    box.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint
                       | Qt::WindowCloseButtonHint);
    releaseHeldInput();
    prompts->exec(box);
    focusGameView();
}

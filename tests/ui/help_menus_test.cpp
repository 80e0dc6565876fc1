// The Network play, Cheats, Settings, Debug and Help menus: entries, order
// and names; the session entries and the TAS refusal of a new session; the
// about box.
#include "netplay/netplay_controller.h"
#include "netplay/netplay_create_dialog.h"
#include "netplay/netplay_join_dialog.h"
#include "netplay/netplay_lobby.h"
#include "tests/ui/window_fixture.h"
#include "video/game_view.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

namespace {

// Checks the main window's menus through the objects Qt exposes: a menu is read as a list of
// strings, its actions are triggered, and the outcome is read back from toasts, dialogs, the lobby
// or the netplay controller. `entries` flattens a menu so that one comparison covers order, texts,
// object names and separators together. A test calls `createWindow` before it looks anything up,
// since the lookups go through `window`. State of the emulation is set on the fixture's `port`,
// and the about box is inspected by a handler placed in `prompts`.
class HelpMenusTest : public WindowFixture {
protected:
    // "text=objectName" of each entry, "-" for a separator.
    static QStringList entries(const QMenu* menu)
    {
        QStringList list;
        // An action without an object name gives "text=" with nothing behind the sign, so an
        // expected string of that form also requires the name to be missing.
        for (const QAction* entry : menu->actions())
            list.append(entry->isSeparator() ? QStringLiteral("-") : entry->text() + QLatin1Char('=') + entry->objectName());
        return list;
    }
};

TEST_F(HelpMenusTest, MenusHoldTheirEntriesInOrder)
{
    createWindow();
    const struct {
        QString title;
        QString objectName;
        QStringList entries;
    } menus[] = {
        {QStringLiteral("&Сетевая игра"), QStringLiteral("onlineMenu"),
         {QStringLiteral("Создать сеанс…=netplayCreateAction"), QStringLiteral("Присоединиться…=netplayJoinAction"),
          QStringLiteral("Лобби=netplayLobbyAction"), QStringLiteral("-"),
          QStringLiteral("Выйти из сеанса=netplayLeaveAction")}},
        {QStringLiteral("Читы"), QStringLiteral("cheatsMenu"),
         {QStringLiteral("Коды / Game Genie…="), QStringLiteral("Поиск читов…="),
          QStringLiteral("Наблюдение памяти…=debugWatchAction")}},
        {QStringLiteral("&Настройки"), QString(),
         {QStringLiteral("Настройки эмулятора…=emulatorSettingsAction"),
          QStringLiteral("Управление…=controlsSettingsAction")}},
        {QStringLiteral("&Отладка"), QStringLiteral("debugMenu"),
         {QStringLiteral("Отладчик процессоров…=cpuDebuggerAction"), QStringLiteral("Трассировка…=traceAction"),
          QStringLiteral("Покрытие кода и данных…=coverageAction"), QStringLiteral("Графика…=debugGraphicsAction"),
          QStringLiteral("Звуковые каналы…=debugAudioAction"), QStringLiteral("Память…=debugMemoryAction"),
          QStringLiteral("Наблюдение памяти…=debugWatchAction"), QStringLiteral("-"), QStringLiteral("Проект отладки=")}},
        {QStringLiteral("&Справка"), QString(),
         {QStringLiteral("Проверить обновления…=checkUpdatesAction"), QStringLiteral("-"),
          QStringLiteral("О программе=aboutAction")}},
    };
    for (const auto& m : menus) {
        QMenu* menu = topMenu(m.title);
        // Fatal, because the next two checks dereference the menu.
        ASSERT_NE(menu, nullptr) << m.title.toStdString();
        EXPECT_EQ(menu->objectName(), m.objectName);
        EXPECT_EQ(entries(menu), m.entries) << m.title.toStdString();
    }
    // The flag is read from the menu's action: a QMenu is a popup and counts as invisible until it
    // is opened, whether or not the menu bar lists it.
    EXPECT_FALSE(topMenu(QStringLiteral("&Отладка"))->menuAction()->isVisible()) << "hidden before a game";
    for (const char* later : {"netplayLeaveAction", "debugWatchAction"})
        EXPECT_FALSE(window->findChild<QAction*>(QLatin1String(later))->isEnabled()) << later;
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("checkUpdatesAction"))->isEnabled());
    // A name set on a QMenu does not carry over to its menuAction, so a named submenu still reads
    // "text=" in its parent's list. This one is therefore fetched by its own name.
    EXPECT_EQ(entries(window->findChild<QMenu*>(QStringLiteral("debugProjectMenu"))),
              (QStringList {QStringLiteral("Без файла="), QStringLiteral("-"), QStringLiteral("Открыть проект…="),
                            QStringLiteral("Сохранить проект="), QStringLiteral("Сохранить проект как…=")}));
}

TEST_F(HelpMenusTest, AnOpenTasProjectRefusesANewSession)
{
    createWindow();
    port.tasProjectOpen = true;
    for (const char* name : {"netplayCreateAction", "netplayJoinAction"}) {
        QAction* start = window->findChild<QAction*>(QLatin1String(name));
        // The open project leaves the entries enabled and the refusal comes on the trigger. On a
        // disabled action trigger() does nothing, and no toast would appear.
        ASSERT_TRUE(start->isEnabled()) << name;
        start->trigger();
        const QList<ToastEntry>& toasts = window->findChild<GameView*>()->toastBoard().toasts();
        // The board is not cleared between the two passes, so a size of 1 in the second pass is
        // what shows the replacement. Being fatal, the check also keeps last() off an empty list.
        ASSERT_EQ(toasts.size(), 1) << "the second refusal replaces the first";
        EXPECT_EQ(toasts.last().text, QStringLiteral("Сначала закройте текущий проект TAS."));
        EXPECT_EQ(toasts.last().key, QStringLiteral("tas"));
    }
    EXPECT_EQ(prompts.dialogs, 0);
    // The main window is a top-level widget too, so this loop passes only as long as the test
    // leaves it unshown.
    for (const QWidget* shown : QApplication::topLevelWidgets())
        EXPECT_FALSE(shown->isVisible()) << "opened " << shown->metaObject()->className();
}

// The session entries follow a session hosted on 127.0.0.1 and reach the
// netplay controller.
TEST_F(HelpMenusTest, NetplayEntriesFollowTheSession)
{
    createWindow();
    auto* controller = window->findChild<NetplayController*>();
    ASSERT_NE(controller, nullptr);
    NetplayLobby* lobby = controller->lobbyWindow();
    QAction* entries[] = {window->findChild<QAction*>(QStringLiteral("netplayCreateAction")),
                          window->findChild<QAction*>(QStringLiteral("netplayJoinAction")),
                          window->findChild<QAction*>(QStringLiteral("netplayLobbyAction")),
                          window->findChild<QAction*>(QStringLiteral("netplayLeaveAction"))};
    // Reads the live states in the order create, join, lobby, leave: {true, true, true, false} is
    // expected without a session and {false, false, true, true} during one.
    const auto enabled = [&] {
        QList<bool> states;
        for (const QAction* entry : entries)
            states.append(entry->isEnabled());
        return states;
    };
    EXPECT_EQ(enabled(), (QList<bool> {true, true, true, false}));
    entries[2]->trigger();
    EXPECT_TRUE(lobby->isVisible()) << "Лобби opens the lobby without a session";
    lobby->hide();
    // Without a session the start entries open their dialogs.
    entries[0]->trigger();
    auto* create = lobby->findChild<NetplayCreateDialog*>();
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(create->isVisible());
    // The first dialog is still open here. Both entries must return from trigger() while their
    // dialog shows, so neither may block in an event loop of its own.
    entries[1]->trigger();
    auto* join = lobby->findChild<NetplayJoinDialog*>();
    ASSERT_NE(join, nullptr);
    EXPECT_TRUE(join->isVisible());
    create->reject();
    join->reject();

    // Emitting the lobby's signal hosts without filling in a dialog. No events are processed
    // before the next check, so the session has to be active when the emit returns.
    emit lobby->createRequested(0, QStringLiteral("127.0.0.1"), QString(), QString());
    ASSERT_TRUE(controller->isActive());
    EXPECT_EQ(enabled(), (QList<bool> {false, false, true, true}));
    // The controller answers a new session during one with its lobby: the
    // entries call it, not a dialog of their own.
    for (QAction* start : {entries[0], entries[1]}) {
        // The session has just disabled both entries, and a disabled action ignores trigger();
        // enabling them by hand is the only way to reach their handler.
        start->setEnabled(true);
        start->trigger();
        EXPECT_TRUE(lobby->isVisible()) << start->objectName().toStdString();
        // Hidden again so that the second pass proves its own entry and does not see the window
        // the first one opened.
        lobby->hide();
    }

    entries[3]->trigger();
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(enabled(), (QList<bool> {true, true, true, false}));
}

TEST_F(HelpMenusTest, AboutShowsTheVersionLiterally)
{
    // The version belongs to the whole process, so it is saved here and put back after the
    // trigger; other tests in the same program would otherwise see the changed one.
    const QString version = QApplication::applicationVersion();
    QApplication::setApplicationVersion(QStringLiteral("1.0<&>"));
    createWindow();
    // The source is larger than the 64x64 expected below, since QIcon does not scale a pixmap up
    // when asked for a bigger size.
    QPixmap picture(128, 128);
    picture.fill(Qt::darkCyan);
    window->setWindowIcon(QIcon(picture));
    QString title;
    QString shown;
    QSize icon;
    Qt::WindowFlags flags;
    prompts.dialogHandler = [&](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        EXPECT_NE(box, nullptr);
        EXPECT_EQ(dialog.objectName(), QStringLiteral("aboutDialog"));
        title = dialog.windowTitle();
        flags = dialog.windowFlags();
        // The check above does not stop the handler, and a fatal one cannot be used in a function
        // that returns a value, so a wrong dialog type has to be skipped here.
        if (box) {
            icon = box->iconPixmap().size();
            // Rendering the text as HTML gives what a user reads: a version escaped properly comes
            // back as 1.0<&>, while one inserted raw would be parsed as markup.
            QTextDocument document;
            document.setHtml(box->text());
            shown = document.toPlainText();
        }
        return int(QDialog::Accepted);
    };
    window->findChild<QAction*>(QStringLiteral("aboutAction"))->trigger();
    QApplication::setApplicationVersion(version);
    EXPECT_EQ(title, QStringLiteral("О Vimo Corvisio"));
    EXPECT_TRUE(shown.contains(QStringLiteral("Версия: 1.0<&>"))) << shown.toStdString();
    EXPECT_EQ(icon, QSize(64, 64));
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

} // namespace

// The Network play, Cheats, Settings, Debug and Help menus: entries, order
// and names; the TAS refusal of a new session; the about box.
#include "tests/ui/window_fixture.h"
#include "video/game_view.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

namespace {

class HelpMenusTest : public WindowFixture {
protected:
    // "text=objectName" of each entry, "-" for a separator.
    static QStringList entries(const QMenu* menu)
    {
        QStringList list;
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
        ASSERT_NE(menu, nullptr) << m.title.toStdString();
        EXPECT_EQ(menu->objectName(), m.objectName);
        EXPECT_EQ(entries(menu), m.entries) << m.title.toStdString();
    }
    EXPECT_FALSE(topMenu(QStringLiteral("&Отладка"))->menuAction()->isVisible()) << "hidden before a game";
    for (const char* later : {"netplayCreateAction", "netplayLeaveAction", "debugWatchAction"})
        EXPECT_FALSE(window->findChild<QAction*>(QLatin1String(later))->isEnabled()) << later;
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("checkUpdatesAction"))->isEnabled());
    EXPECT_EQ(entries(window->findChild<QMenu*>(QStringLiteral("debugProjectMenu"))),
              (QStringList {QStringLiteral("Без файла="), QStringLiteral("-"), QStringLiteral("Открыть проект…="),
                            QStringLiteral("Сохранить проект="), QStringLiteral("Сохранить проект как…=")}));
}

TEST_F(HelpMenusTest, AnOpenTasProjectRefusesANewSession)
{
    createWindow();
    port.tasProjectOpen = true;
    QAction* create = window->findChild<QAction*>(QStringLiteral("netplayCreateAction"));
    create->setEnabled(true);
    create->trigger();
    const ToastEntry& toast = window->findChild<GameView*>()->toastBoard().toasts().last();
    EXPECT_EQ(toast.text, QStringLiteral("Сначала закройте текущий проект TAS."));
    EXPECT_EQ(toast.key, QStringLiteral("tas"));
    EXPECT_EQ(prompts.dialogs, 0);
}

TEST_F(HelpMenusTest, AboutShowsTheVersionLiterally)
{
    const QString version = QApplication::applicationVersion();
    QApplication::setApplicationVersion(QStringLiteral("1.0<&>"));
    createWindow();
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
        if (box) {
            icon = box->iconPixmap().size();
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

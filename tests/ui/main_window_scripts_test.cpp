// The main window's side of the scripts: the scripts window made once from
// "Файл → Скрипты…", its commands posted, refused ones handed back, the
// session's states and panels delivered, the focus rules of its windows and
// the exit question about unsaved edits.
#include "tests/ui/window_fixture.h"

#include "app/data_directories.h"
#include "session/emulation_session.h"
#include "ui/lua_scripts_dialog.h"
#include "ui/lua_source_editor.h"
#include "ui/script_panel_manager.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// A value left out stays an invalid QVariant, as for the button below; the select passes 1.
ScriptPanelControl control(qint32 type, const QString& id, const QString& text, const QVariant& value = {})
{
    ScriptPanelControl made;
    made.type = type;
    made.id = id;
    made.text = text;
    made.value = value;
    return made;
}

// Builds one state with one panel that holds a button and a select. The ids "go" and "pick" matter
// to the tests: they look the made widgets up by these ids as object names.
ScriptUiState panelState(quint64 generation)
{
    ScriptPanelState panel;
    panel.scriptId = 1;
    panel.scriptSerial = 1;
    panel.panelId = 1;
    panel.title = QStringLiteral("Panel");
    panel.controls = {control(ScriptPanelControl::Button, QStringLiteral("go"), QStringLiteral("Go")),
                      control(ScriptPanelControl::Select, QStringLiteral("pick"), QStringLiteral("Pick"), 1)};
    // control() takes no items, so they are set once the list exists. Index 1 is the select and
    // must stay so if controls are added.
    panel.controls[1].items = {QStringLiteral("one"), QStringLiteral("two")};
    ScriptUiState state;
    state.generation = generation;
    state.epoch = 1;
    state.panels = {panel};
    return state;
}

// The lookups run anew on each call, because the dialog and the panel manager are made late: the
// first by the menu entry, the second by a state with a panel. Until then they give null.
class MainWindowScriptsTest : public WindowFixture {
protected:
    void SetUp() override { createWindow(); }

    LuaScriptsDialog* scripts() const { return window->findChild<LuaScriptsDialog*>(); }
    ScriptPanelManager* panels() const { return window->findChild<ScriptPanelManager*>(); }

    // Panels are found among the application's top-level windows by object name. Hidden ones are
    // passed over, so null means that no panel is on screen.
    QWidget* panelWindow() const
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("luaScriptPanel") && widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    // Goes through the menu entry as a user does. A failed ASSERT ends this helper and not the
    // calling test, which then goes on with scripts() possibly null.
    void openScriptsWindow()
    {
        QAction* entry = window->findChild<QAction*>(QStringLiteral("luaScriptsAction"));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isEnabled());
        entry->trigger();
        ASSERT_NE(scripts(), nullptr);
    }

    // Column 1 of the current row. It needs the window open and a row selected, so the tests call
    // it after openScript().
    QString status() const
    {
        return scripts()->findChild<QTreeWidget*>(QStringLiteral("luaScripts"))->currentItem()->text(1);
    }

    // New lines are added at the end, so the last item is the newest; an empty log gives an empty
    // string.
    QString lastLog() const
    {
        auto* log = scripts()->findChild<QListWidget*>(QStringLiteral("luaLog"));
        return log->count() ? log->item(log->count() - 1)->text() : QString();
    }

    // Opens a script file in the scripts window and waits until it is read.
    void openScript(const QByteArray& source)
    {
        // The name shows up again in the expected log lines, such as "t.lua · Запуск скрипта
        // отменён.", and in the exit question's details.
        const QString path = QDir(data.path()).filePath(QStringLiteral("t.lua"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(source);
        // Closing flushes QFile's buffer, so the dialog finds the whole source on disk when it
        // reads the path.
        file.close();
        scripts()->addScriptFile(path);
        ASSERT_TRUE(waitUntil([&] { return status() != QStringLiteral("Чтение скрипта…"); }));
    }

    // The click does not post at once: the row first passes through "Подготовка скрипта…". Callers
    // therefore wait for a posted script or for the status to change.
    void run()
    {
        scripts()->findChild<QPushButton*>(QStringLiteral("luaRun"))->click();
    }

    // The newest recorded call with its arguments, for example "setFocusPaused(true)", or an empty
    // string when no such call was made.
    QString lastCall(const QString& name) const
    {
        const QStringList calls = port.callsNamed(name);
        return calls.isEmpty() ? QString() : calls.last();
    }
};

} // namespace

TEST_F(MainWindowScriptsTest, TheMenuEntryOpensOneWindowWhoseStartsArePosted)
{
    // The folder is made before the open button is clicked; the file request further down must
    // start in it.
    const QString folder = DataDirectories::folderPath(data.path(), QStringLiteral("scripts"));
    ASSERT_TRUE(QDir().mkpath(folder));
    openScriptsWindow();
    // The second trigger has to reuse the dialog that openScriptsWindow() made, so the count stays
    // at one.
    window->findChild<QAction*>(QStringLiteral("luaScriptsAction"))->trigger();
    EXPECT_EQ(window->findChildren<LuaScriptsDialog*>().size(), 1);
    EXPECT_TRUE(scripts()->isVisible());
    EXPECT_EQ(scripts()->objectName(), QStringLiteral("luaScriptsDialog"));
    EXPECT_EQ(scripts()->size(), QSize(690, 430));
    auto* notice = scripts()->findChild<QLabel*>(QStringLiteral("luaUnavailable"));
    EXPECT_TRUE(notice->isVisible()) << "no game, no scripts";
    EXPECT_EQ(notice->text(), QStringLiteral("Запуск Lua сейчас недоступен. Сначала загрузите игру."));

    prompts.fileAnswers.push_back(QString());
    scripts()->findChild<QPushButton*>(QStringLiteral("luaOpen"))->click();
    ASSERT_EQ(prompts.fileRequests.size(), 1);
    EXPECT_EQ(prompts.fileRequests[0].directory, folder);

    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    // The notice goes away on a later pass of the event loop and not within loadGame(), hence the
    // wait.
    ASSERT_TRUE(waitUntil([&] { return !notice->isVisible(); })) << "the input pass follows availability";

    // 42 is just a recognisable number. It is set before the run, and the posted command must
    // carry it as contextGeneration.
    port.context = 42;
    openScript("print('hi')");
    run();
    ASSERT_TRUE(waitUntil([&] { return !port.postedScripts.isEmpty(); }));
    EXPECT_EQ(port.postedScripts[0].source, QByteArray("print('hi')"));
    EXPECT_EQ(port.postedScripts[0].contextGeneration, 42u);
    EXPECT_EQ(status(), QStringLiteral("Запуск скрипта…"));

    // The message is laid in the port first and the signal follows, since the signal itself
    // carries nothing: the window answers it by taking the messages from the port. The row changes
    // within the emit, so no wait is needed.
    port.scriptMessages = {ScriptMessage {1, port.postedScripts[0].path, ScriptMessage::Running, QString(), 0}};
    emit emulation.scriptsReady();
    EXPECT_EQ(status(), QStringLiteral("Работает"));

    // From here the port turns down this call. The stop click must leave the row as it was and
    // write the reason to the log.
    port.refused.insert(QStringLiteral("postScriptCommand"));
    scripts()->findChild<QPushButton*>(QStringLiteral("luaStop"))->click();
    EXPECT_EQ(status(), QStringLiteral("Работает")) << "a refused stop restores the row";
    EXPECT_EQ(lastLog(), QStringLiteral("t.lua · Очередь команд Lua заполнена."));
}

TEST_F(MainWindowScriptsTest, MessagesWithoutTheWindowAreTakenAndAContextChangeCancels)
{
    // No scripts window exists yet. The message must be taken from the port all the same, or
    // messages would pile up there.
    port.scriptMessages = {ScriptMessage {1, QStringLiteral("x.lua"), ScriptMessage::Log, QStringLiteral("lost"), 0}};
    emit emulation.scriptsReady();
    EXPECT_TRUE(port.scriptMessages.isEmpty());

    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    openScriptsWindow();
    openScript("x = 1");
    run();
    // The change comes right after the click, with no pass of the event loop between, so it meets
    // the run while it is still being prepared.
    emit emulation.scriptsContextChanged();
    ASSERT_TRUE(waitUntil([&] { return status() != QStringLiteral("Подготовка скрипта…"); }));
    EXPECT_TRUE(port.postedScripts.isEmpty());
    EXPECT_EQ(lastLog(), QStringLiteral("t.lua · Запуск скрипта отменён."));

    // A game load makes scripting unavailable until it ends.
    run();
    // The test sends no report that this load has ended, so scripting is still unavailable when
    // the notice is checked at the end.
    window->openGame(writeFile(QStringLiteral("other.md")), true);
    ASSERT_TRUE(waitUntil([&] { return status() != QStringLiteral("Подготовка скрипта…"); }));
    // The list was never cleared, so being empty covers the first cancelled run as well as this
    // one.
    EXPECT_TRUE(port.postedScripts.isEmpty());
    EXPECT_EQ(lastLog(), QStringLiteral("t.lua · Запуск скрипта отменён."));
    auto* notice = scripts()->findChild<QLabel*>(QStringLiteral("luaUnavailable"));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("Запуск Lua сейчас недоступен. Игра загружается."));
}

TEST_F(MainWindowScriptsTest, PanelsComeWithTheFirstStateThatHoldsOne)
{
    // The port's state holds no panels at this point. The signal alone must not create a manager.
    emit emulation.scriptUiReady();
    EXPECT_EQ(panels(), nullptr) << "a state without panels makes no manager";

    port.scriptUi = panelState(1);
    emit emulation.scriptUiReady();
    ASSERT_NE(panels(), nullptr);
    QWidget* panel = panelWindow();
    ASSERT_NE(panel, nullptr);

    panel->findChild<QPushButton*>(QStringLiteral("go"))->click();
    ASSERT_EQ(port.postedUiEvents.size(), 1);
    EXPECT_EQ(port.postedUiEvents[0].kind, ScriptUiEvent::Click);
    EXPECT_EQ(port.postedUiEvents[0].control, QStringLiteral("go"));

    // A refused event is still recorded, which is why the count below goes from 1 to 2 although
    // the post fails. The refusal is what brings the panel back.
    port.refused.insert(QStringLiteral("postScriptUiEvent"));
    panel->close();
    EXPECT_EQ(port.postedUiEvents.size(), 2);
    EXPECT_TRUE(panel->isVisible()) << "a refused close shows the window again";
}

TEST_F(MainWindowScriptsTest, ItsWindowsCountAsTheProgramsOwn)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));

    // A top-level window without a parent, unrelated to the main window. Giving it the activation
    // must pause the game for lost focus.
    QWidget stranger;
    stranger.show();
    stranger.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stranger));
    // The focus rule is applied some time after the activation, so the event loop gets 30 ms
    // before the last call is read. The same wait follows each change below.
    QTest::qWait(30);
    EXPECT_EQ(lastCall(QStringLiteral("setFocusPaused")), QStringLiteral("setFocusPaused(true)"));

    openScriptsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scripts()));
    QTest::qWait(30);
    EXPECT_EQ(lastCall(QStringLiteral("setFocusPaused")), QStringLiteral("setFocusPaused(false)"))
        << "the scripts window";

    // Just the newest call is compared, so the panel passes whether the window repeats "false" or
    // makes no further call. A "true" coming last would fail.
    port.scriptUi = panelState(1);
    emit emulation.scriptUiReady();
    QWidget* panel = panelWindow();
    ASSERT_NE(panel, nullptr);
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    QTest::qWait(30);
    EXPECT_EQ(lastCall(QStringLiteral("setFocusPaused")), QStringLiteral("setFocusPaused(false)"))
        << "a panel window";

    auto* pick = panel->findChild<QComboBox*>(QStringLiteral("pick"));
    pick->showPopup();
    // Without an open pop-up the check after it would prove nothing.
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::qWait(30);
    EXPECT_EQ(lastCall(QStringLiteral("setFocusPaused")), QStringLiteral("setFocusPaused(false)"))
        << "a panel's pop-up blocks nothing";
    pick->hidePopup();
}

TEST_F(MainWindowScriptsTest, QuittingWithAnEditedScriptAsksOnce)
{
    window->show();
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    openScriptsWindow();
    openScript("x = 1");
    scripts()->findChild<QToolButton*>(QStringLiteral("luaEditorToggle"))->click();
    auto* editor = scripts()->findChild<LuaSourceEditor*>(QStringLiteral("luaSource"));
    // Replacing the whole text turns "x = 1" into "x = 2". The text now differs from the file,
    // which makes it an unsaved edit.
    editor->selectAll();
    editor->insertPlainText(QStringLiteral("x = 2"));

    // Drops the calls made by start-up and loading, so the zero counts below speak of the close
    // alone.
    port.calls.clear();
    // The question is answered with no. The window, the game and the edit must then all be as
    // before, with no command sent to the session.
    prompts.questionAnswers = {false};
    EXPECT_FALSE(window->close());
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(prompts.questions[0], QStringLiteral("Закрыть эмулятор и потерять несохранённые правки Lua?"));
    EXPECT_EQ(prompts.confirmDetails[0], QStringLiteral("t.lua"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(port.count(QStringLiteral("closeGame")), 0);
    EXPECT_EQ(port.count(QStringLiteral("stopMovie")), 0);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("x = 2"));

    // The declined close left nothing pending: the next one asks afresh, once, which brings the
    // total to 2.
    prompts.questionAnswers = {true};
    EXPECT_TRUE(window->close());
    EXPECT_EQ(prompts.questions.size(), 2);
}

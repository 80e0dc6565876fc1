// Scripts through the whole program on an X server: "Файл → Скрипты…" on a
// main window with a real session, the stand-in core and a toy game; a
// script opened, run, stopped, failing at a line, and opening a panel whose
// button runs its handler. The windows are judged from root-window captures.
#include "support/root_capture.h"
#include "testcore/fixture/rom_writer.h"
#include "tests/ui/scripted_prompts.h"
#include "tests/ui/screen_support.h"
#include "ui/lua_scripts_dialog.h"
#include "ui/lua_source_editor.h"
#include "ui/session_port.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Share of the pixels inside rect (global coordinates) of the captured
// screen that have the colour.
double shareOf(const QImage& screen, const QRect& rect, const QColor& colour)
{
    const QRect inside = rect.intersected(screen.rect());
    if (inside.isEmpty())
        return 0.0;
    qint64 matching = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            matching += screen.pixelColor(x, y) == colour;
    return double(matching) / double(qint64(inside.width()) * inside.height());
}

// The share of a widget's place on the screen, as captured now, in the
// colour (by default its window's background).
double windowColourShare(const QWidget& widget, const QColor& colour = {})
{
    const QImage screen = captureRootWindow();
    const QColor wanted = colour.isValid() ? colour : widget.palette().window().color();
    return shareOf(screen, QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()), wanted);
}

// Without a window manager a window that first appears over another one
// stays black in the capture until it moves (Xvfb does this to a bare Qt
// dialog over a bare Qt window too); the windows are looked at beside it.
void besideTheMainWindow(QWidget& widget, const QPoint& at)
{
    widget.move(at);
    QTest::qWait(300);
}

class ScriptsScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        vcstandin::RomRecipe recipe;
        recipe.family = vcstandin::Family::MegaDrive;
        game = data.filePath(QStringLiteral("toy.md"));
        ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(game).toStdString(), recipe));
        window = std::make_unique<MainWindow>(port, prompts, data.path(), true);
        ASSERT_TRUE(showAtCorner(*window));
        window->openGame(game, true);
        ASSERT_TRUE(waitFor([&] { return session.isGameLoaded(); }));
    }

    void TearDown() override { window.reset(); }

    LuaScriptsDialog* scripts() const { return window->findChild<LuaScriptsDialog*>(); }
    QString status() const
    {
        return scripts()->findChild<QTreeWidget*>(QStringLiteral("luaScripts"))->currentItem()->text(1);
    }
    QListWidget* log() const { return scripts()->findChild<QListWidget*>(QStringLiteral("luaLog")); }
    bool logHas(const QString& prefix) const
    {
        for (int i = 0; i < log()->count(); ++i) {
            if (log()->item(i)->text().startsWith(prefix))
                return true;
        }
        return false;
    }
    void click(const char* name) { scripts()->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }

    void writeScript(const QByteArray& source)
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(source);
    }

    QWidget* panelWindow() const
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("luaScriptPanel") && widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    QTemporaryDir data;
    QString game;
    QString script = data.filePath(QStringLiteral("t.lua"));
    EmulationSession session {QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), data.path()};
    SessionPort port {&session};
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ScriptsScreen, AScriptRunsStopsFailsAndOpensItsPanel)
{
    menuAction(*window, QStringLiteral("Скрипты…"))->trigger();
    ASSERT_NE(scripts(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scripts()));
    EXPECT_EQ(scripts()->objectName(), QStringLiteral("luaScriptsDialog"));
    EXPECT_EQ(scripts()->size(), QSize(690, 430));
    besideTheMainWindow(*scripts(), QPoint(0, 500));
    // The window's background and, in about two thirds, the base of its
    // script list and log.
    const QColor base = scripts()->palette().base().color();
    EXPECT_TRUE(waitFor([&] { return windowColourShare(*scripts()) > 0.15 && windowColourShare(*scripts(), base) > 0.5; },
                        5000))
        << "the scripts window is on the screen";

    writeScript("print(\"hi\")");
    prompts.fileAnswers.push_back(script);
    click("luaOpen");
    ASSERT_TRUE(waitFor([&] { return status() == QStringLiteral("Остановлен"); }));
    click("luaRun");
    ASSERT_TRUE(waitFor([&] { return status() == QStringLiteral("Работает"); }));
    EXPECT_TRUE(waitFor([&] { return logHas(QStringLiteral("t.lua · hi")); }));
    click("luaStop");
    ASSERT_TRUE(waitFor([&] { return status() == QStringLiteral("Остановлен"); }));

    writeScript("local a = 1\nlocal b = 2\nlocal = 3\n");
    click("luaRun");
    ASSERT_TRUE(waitFor([&] { return status() == QStringLiteral("Ошибка"); }));
    ASSERT_TRUE(waitFor([&] { return logHas(QStringLiteral("t.lua:3 · ")); }));
    QListWidgetItem* failure = log()->item(log()->count() - 1);
    ASSERT_TRUE(failure->text().startsWith(QStringLiteral("t.lua:3 · ")));
    EXPECT_FALSE(failure->icon().isNull());
    emit log()->itemActivated(failure);
    auto* editor = scripts()->findChild<LuaSourceEditor*>(QStringLiteral("luaSource"));
    ASSERT_TRUE(waitFor([&] { return editor->isVisible(); }));
    EXPECT_EQ(editor->textCursor().blockNumber(), 2);
    EXPECT_FALSE(editor->extraSelections().isEmpty());

    writeScript("p = ui.window('Tools', {{type='button', id='go', text='Go'}})\n"
                "ui.on(p, function() print('clicked') end)\n");
    click("luaRun");
    ASSERT_TRUE(waitFor([&] { return status() == QStringLiteral("Работает"); }));
    ASSERT_TRUE(waitFor([&] { return panelWindow() != nullptr; }));
    QWidget* panel = panelWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    auto* go = panel->findChild<QPushButton*>(QStringLiteral("go"));
    ASSERT_NE(go, nullptr);
    besideTheMainWindow(*panel, QPoint(800, 500));
    EXPECT_TRUE(waitFor([&] { return windowColourShare(*panel) > 0.3; }, 5000))
        << "the panel window is on the screen";
    EXPECT_LT(windowColourShare(*go, panel->palette().window().color()), 0.9) << "its button is drawn";
    go->click();
    EXPECT_TRUE(waitFor([&] { return logHas(QStringLiteral("t.lua · clicked")); }));

    click("luaStop");
    ASSERT_TRUE(waitFor([&] { return status() == QStringLiteral("Остановлен"); }));
    EXPECT_TRUE(waitFor([&] { return panelWindow() == nullptr; })) << "the panel goes with its script";
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The scripts window laid out in the current font (run under both pinned
// font sets): with the editor open and the longest API hint chosen, the
// hint is whole and clear of the editor and its buttons, and it stays so
// when the window is shown again.
#include "ui/lua_api_hints.h"
#include "ui/lua_scripts_dialog.h"
#include "ui/lua_source_editor.h"
#include "tests/ui/laid_out.h"
#include "tests/ui/scripted_prompts.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

template <typename T>
T& part(QWidget& window, const char* name)
{
    T* found = window.findChild<T*>(QLatin1String(name));
    EXPECT_TRUE(found) << name;
    return *found;
}

// The action of the hint that takes the most room in the label's font.
QAction* longestHint(QToolButton& button, const QFontMetrics& metrics)
{
    QAction* longest = nullptr;
    int widest = -1;
    const QList<QAction*> actions = button.menu()->actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const int width = metrics.horizontalAdvance(luaApiHints().at(i));
        if (width > widest) {
            widest = width;
            longest = actions.at(i);
        }
    }
    return longest;
}

TEST(LuaScriptsRoom, AChosenHintGrowsTheWindowInsteadOfOverlappingTheEditor)
{
    ScriptedPrompts prompts;
    LuaScriptsDialog dialog(prompts, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    part<QToolButton>(dialog, "luaEditorToggle").setChecked(true);
    auto& hints = part<QToolButton>(dialog, "luaApiHints");
    auto& hint = part<QLabel>(dialog, "luaApiHint");
    longestHint(hints, hint.fontMetrics())->trigger();
    QCoreApplication::processEvents();
    ASSERT_GT(hint.heightForWidth(hint.width()), hint.fontMetrics().height() * 3 / 2) << "a hint of two lines or more";

    const auto judge = [&] {
        auto* editor = dialog.findChild<LuaSourceEditor*>();
        ASSERT_TRUE(editor);
        EXPECT_TRUE(laid_out::wrappedTextWhole(hint)) << hint.height() << " px for " << hint.heightForWidth(hint.width());
        EXPECT_TRUE(laid_out::insideWindow(hint));
        EXPECT_GE(editor->height(), editor->minimumHeight());
        for (const QWidget* button : {static_cast<QWidget*>(&part<QPushButton>(dialog, "luaSave")),
                                      static_cast<QWidget*>(&part<QPushButton>(dialog, "luaExternalEditor")),
                                      static_cast<QWidget*>(&hints)}) {
            EXPECT_FALSE(laid_out::overlap(*button, *editor)) << button->objectName().toStdString();
            EXPECT_FALSE(laid_out::overlap(*button, hint)) << button->objectName().toStdString();
            EXPECT_GE(button->height(), button->minimumSizeHint().height()) << button->objectName().toStdString();
        }
    };
    judge();
    dialog.hide();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();
    SCOPED_TRACE("shown again");
    judge();
}

} // namespace

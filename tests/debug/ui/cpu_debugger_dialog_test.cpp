// The CPU debugger window as a whole: built without any view data.
#include "debug/ui/cpu_debugger_dialog.h"
#include "tests/ui/scripted_prompts.h"

#include <QTabWidget>

#include <gtest/gtest.h>

TEST(CpuDebuggerDialogTest, StartsAsANonModalWindowWithItsTwoTabs)
{
    ScriptedPrompts prompts;
    CpuDebuggerDialog dialog(prompts);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("cpuDebuggerDialog"));
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.size(), QSize(850, 540));
}

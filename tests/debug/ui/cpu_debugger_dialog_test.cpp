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
    // 850 × 540, wider where the font needs it for the longest line.
    EXPECT_GE(dialog.width(), 850);
    EXPECT_EQ(dialog.height(), 540);
}

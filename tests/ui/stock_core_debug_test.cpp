// The Debug menu on a core without the program's debugging entry points,
// through the whole program (stock_core_window.h): the CPU debugger opens
// and says why it cannot work, and it offers no Link Cable box, the one
// switch of the link cable besides the lobby's (which online play, refused
// on such a core, never shows).
#include "debug/ui/cpu_debugger_dialog.h"
#include "tests/ui/stock_core_window.h"

#include <QCheckBox>
#include <QLabel>

namespace {

using StockCoreDebug = StockCoreWindow;

TEST_F(StockCoreDebug, TheCpuDebuggerSaysWhyAndOffersNoLinkCable)
{
    openGame(writeToyGame(QStringLiteral("demo.md")));
    QAction* entry = action(QStringLiteral("cpuDebuggerAction"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(waitFor([&] { return entry->isEnabled(); }));
    entry->trigger();
    auto* dialog = window->findChild<CpuDebuggerDialog*>();
    ASSERT_NE(dialog, nullptr);
    auto* feedback = dialog->findChild<QLabel*>(QStringLiteral("debugCpuFeedback"));
    ASSERT_NE(feedback, nullptr);
    EXPECT_TRUE(waitFor([&] {
        return feedback->isVisible()
            && feedback->text() == QStringLiteral("Загруженное ядро не поддерживает отладку и просмотр состояния.");
    })) << feedback->text().toStdString();
    auto* linkCable = dialog->findChild<QCheckBox*>(QStringLiteral("debugCpuLinkCable"));
    ASSERT_NE(linkCable, nullptr);
    EXPECT_FALSE(linkCable->isVisible());
}

} // namespace

// A 32X game on a core that cannot say it runs the 32X, through the whole
// program (stock_core_window.h): opening it is refused in the window and on
// stderr, and no game is left half open.
#include "tests/ui/stderr_capture.h"
#include "tests/ui/stock_core_window.h"

namespace {

using StockCoreGames = StockCoreWindow;

TEST_F(StockCoreGames, OpeningA32xGameSaysTheCoreCannotRunIt)
{
    vcstandin::RomRecipe recipe;
    recipe.family = vcstandin::Family::Mega32x;
    const QString path = data.filePath(QStringLiteral("mars.32x"));
    ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), recipe));
    const QString said = QStringLiteral("Это ядро ещё не поддерживает 32X.");
    const QByteArray errors = stderrOf([&] {
        window->openGame(path, true);
        waitFor([&] { return !prompts.warnings.isEmpty(); });
    });
    EXPECT_EQ(prompts.warnings, QStringList {said});
    EXPECT_NE(errors.indexOf(said.toUtf8()), -1) << errors.constData();
    EXPECT_FALSE(session->isGameLoaded());
}

} // namespace

// The "Проект отладки" submenu on an X server, judged by root-window
// captures: its first row shows the project's state and follows it while
// the menu is open.
#include "debug/ui/debug_watch_dialog.h"
#include "support/root_capture.h"
#include "support/screen_ink.h"
#include "tests/ui/window_fixture.h"

#include <QApplication>
#include <QHash>
#include <QThread>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// The rightmost column of the row whose pixels differ clearly from the
// row's most common colour (its background); -1 when nothing is drawn.
int rightmostInk(const QImage& row)
{
    const QRgb background = commonestColour(row, row.rect());
    // The outer pixels may hold the menu's frame.
    for (int x = row.width() - 4; x >= 3; --x) {
        for (int y = 3; y < row.height() - 3; ++y) {
            if (std::abs(qGray(row.pixel(x, y)) - qGray(background)) > 40)
                return x;
        }
    }
    return -1;
}

class DebugProjectScreen : public WindowFixture {
protected:
    QMenu* projectMenu() const { return window->findChild<QMenu*>(QStringLiteral("debugProjectMenu")); }

    // The label row as the X server shows it.
    QImage labelRow() const
    {
        QTest::qWait(300);
        QProcess xwd;
        startRootCapture(xwd);
        const QImage screen = finishRootCapture(xwd);
        QRect row = projectMenu()->actionGeometry(projectMenu()->actions().first());
        row.moveTopLeft(projectMenu()->mapToGlobal(row.topLeft()));
        return screen.copy(row);
    }
};

TEST_F(DebugProjectScreen, TheLabelRowFollowsTheProjectWhileTheMenuIsOpen)
{
    createWindow();
    // A read that lasts until the test lets it end.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    DebugProjectFileAccess held = DebugProjectFileAccess::files();
    held.read = [release](const QString& path, DebugProject& project, QString& error) {
        while (!release->load())
            QThread::msleep(5);
        return readDebugProject(path, project, error);
    };
    window->setDebugProjectFileAccess(held);
    // Let the read end however the test ends, so that the window can close.
    struct Ending {
        std::shared_ptr<std::atomic<bool>> release;
        ~Ending() { release->store(true); }
    } const ending {release};
    window->setFocusPauseAllowed(false);
    window->move(0, 0);
    window->resize(640, 440);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    window->findChild<QAction*>(QStringLiteral("debugWatchAction"))->trigger();
    auto* watches = window->findChild<DebugWatchDialog*>();
    ASSERT_NE(watches, nullptr);
    watches->hide();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    QMenu* debug = window->findChild<QMenu*>(QStringLiteral("debugMenu"));
    window->menuBar()->setActiveAction(debug->menuAction());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(debug));
    debug->setActiveAction(projectMenu()->menuAction());
    QTest::keyClick(debug, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(projectMenu()));

    const QImage plain = labelRow();
    ASSERT_FALSE(plain.isNull()) << "xwd gave no picture";
    const int plainInk = rightmostInk(plain);
    EXPECT_GT(plainInk, 0) << "\"Без файла\" is drawn";

    // A change adds " *" behind the text.
    watches->addEntry(DebugWatchEntry {0, 0, 2, 0x10, 1, 0, 0, QStringLiteral("lives")});
    ASSERT_TRUE(projectMenu()->isVisible());
    const QImage modified = labelRow();
    const int modifiedInk = rightmostInk(modified);
    EXPECT_GT(modifiedInk, plainInk) << "\"Без файла *\" reaches further";

    // While a file is read the row says so, in a longer text.
    prompts.fileAnswers = {writeFile(QStringLiteral("none.vcdbg"), 0)};
    projectMenu()->actions().at(2)->trigger();
    ASSERT_TRUE(projectMenu()->isVisible());
    const QImage busy = labelRow();
    EXPECT_GT(rightmostInk(busy), modifiedInk) << "\"Обработка проекта…\"";
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

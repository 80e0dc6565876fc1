// The coverage window as the X server shows it: a page of code and read
// cells in their colours, judged by a root-window capture.
#include "debug/ui/debug_coverage_dialog.h"
#include "tests/debug/ui/coverage_fixture.h"
#include "tests/support/root_capture.h"
#include "tests/support/screen_ink.h"
#include "tests/ui/scripted_prompts.h"

#include <QApplication>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(CoverageScreen, CodeAndReadCellsShowInTheirColours)
{
    ScriptedPrompts prompts;
    CoverageDialog dialog(prompts);
    dialog.move(0, 0);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.setCoverageData(coverage_fixture::recording());
    auto* table = dialog.findChild<QTableView*>(QStringLiteral("coveragePage"));
    ASSERT_NE(table, nullptr);
    QTest::qWait(300);
    const QImage screen = captureRootWindow();
    ASSERT_FALSE(screen.isNull()) << "xwd captured the root window";

    // A cell of the page on the screen, shrunk by its grid line.
    const auto cell = [&](int byte) {
        const QRect local = table->visualRect(table->model()->index(byte / 16, byte % 16 + 1)).adjusted(2, 2, -2, -2);
        return onScreen(*table->viewport(), local);
    };
    const QRgb code = qRgb(0xB3, 0xDC, 0xFF);
    const QRgb read = qRgb(0xBC, 0xE7, 0xBB);
    // Byte 0 holds the cursor and shows the selection instead.
    for (int byte = 1; byte < 16; ++byte) {
        const QRect rect = cell(byte);
        ASSERT_TRUE(screen.rect().contains(rect)) << byte;
        EXPECT_GT(pixelsOf(screen, rect, code), rect.width() * rect.height() / 2) << "code byte " << byte;
        EXPECT_EQ(pixelsOf(screen, rect, read), 0) << byte;
    }
    for (int byte = 16; byte < 32; ++byte) {
        const QRect rect = cell(byte);
        EXPECT_GT(pixelsOf(screen, rect, read), rect.width() * rect.height() / 2) << "read byte " << byte;
        EXPECT_EQ(pixelsOf(screen, rect, code), 0) << byte;
    }
    const QRect never = cell(40);
    EXPECT_EQ(pixelsOf(screen, never, code) + pixelsOf(screen, never, read), 0) << "a byte never seen";
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

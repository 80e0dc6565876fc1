// The memory window as the X server shows it: a changed byte drawn amber
// and underlined among plain ones, and the hardware tab's rows, judged by
// root-window captures.
#include "debug/ui/debug_memory_dialog.h"

#include "tests/debug/ui/memory_snapshot_builder.h"
#include "tests/support/root_capture.h"
#include "tests/support/screen_ink.h"
#include "ui/user_prompts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace memory_snapshots;

// The colour that tells a changed byte from its neighbours: the test counts its pixels in two
// cells and again over the whole dialog, so a restyled mark needs a new value here too.
const QRgb kMark = qRgb(233, 190, 80);

QImage screenAfterPaint()
{
    // qWait keeps the event loop running, so queued updates are painted and reach the X server
    // first. An immediate capture could still show the previous state.
    QTest::qWait(300);
    return captureRootWindow();
}

bool dark(QRgb pixel)
{
    // The amber mark has a grey value of 187, well above 96, so a marked background does not count
    // as dark while text and underline do.
    return qGray(pixel) < 96;
}

int darkPixels(const QImage& image, const QRect& rect)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += dark(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// The longest horizontal run of dark pixels in rect.
int longestDarkRun(const QImage& image, const QRect& rect)
{
    int longest = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        // The run starts again on each line, so strokes on neighbouring lines are not joined.
        // Dark, dark, light, dark gives 2.
        int run = 0;
        for (int x = rect.left(); x <= rect.right(); ++x) {
            run = dark(image.pixel(x, y)) ? run + 1 : 0;
            longest = qMax(longest, run);
        }
    }
    return longest;
}

TEST(DebugMemoryScreen, AChangedByteAndTheHardwareTabShowOnTheScreen)
{
    UserPrompts prompts;
    DebugMemoryDialog dialog(prompts);
    dialog.move(10, 10);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    MemoryScene scene;
    QByteArray bytes = domainBytes(0, 259, kRamSize);
    // The first page is the baseline. The second differs only at 0x35, which is row 3, column 5 at
    // sixteen bytes a row.
    dialog.setInspection(scene.page(kRam, 0, bytes));
    bytes[0x35] = 0;
    dialog.setInspection(scene.page(kRam, 0, bytes));

    auto* hex = dialog.findChild<QTableView*>(QStringLiteral("debugMemoryHex"));
    ASSERT_NE(hex, nullptr);
    // The inset by one pixel keeps the cell's edges out of both counts.
    const QRect marked = onScreen(*hex->viewport(), hex->visualRect(hex->model()->index(3, 5)).adjusted(1, 1, -1, -1));
    const QRect plain = onScreen(*hex->viewport(), hex->visualRect(hex->model()->index(3, 6)).adjusted(1, 1, -1, -1));
    const QImage memory = screenAfterPaint();
    ASSERT_FALSE(memory.isNull()) << "xwd captured the root window";
    const int area = marked.width() * marked.height();
    // Digits and underline cover part of the background by an amount that depends on the font,
    // hence a share of the area and not an exact count.
    EXPECT_GT(pixelsOf(memory, marked, kMark), area / 3) << "the changed byte's background";
    EXPECT_EQ(pixelsOf(memory, plain, kMark), 0) << "its neighbour is plain";
    const int digits = QFontMetrics(hex->font()).horizontalAdvance(QStringLiteral("00"));
    // Gaps break up the strokes of two digits, while an underline is one unbroken run. The same
    // threshold therefore separates the marked cell from the plain one.
    EXPECT_GE(longestDarkRun(memory, marked), digits - 2) << "the underline spans both digits";
    EXPECT_LT(longestDarkRun(memory, plain), digits - 2);

    auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("debugMemoryTabs"));
    tabs->setCurrentIndex(1);
    dialog.setInspection(scene.page(kRam, 0, {}, DebugInspectionPage::Hardware));
    auto* state = dialog.findChild<QTableWidget*>(QStringLiteral("debugHardwareState"));
    ASSERT_EQ(state->rowCount(), 2);
    const QRect firstValue = onScreen(*state->viewport(), state->visualItemRect(state->item(0, 2)));
    const QRect lastRow = state->visualItemRect(state->item(1, 0));
    // The band starts 4 pixels under the last row and is three rows high: with a bottom of 59 and
    // a height of 30 it covers 63 to 152.
    const QRect belowRows = onScreen(
        *state->viewport(), QRect(0, lastRow.bottom() + 4, state->viewport()->width(), 3 * lastRow.height()));
    // A band reaching past the viewport would measure something other than the empty part of the
    // table.
    ASSERT_LT(belowRows.bottom(), onScreen(*state->viewport(), state->viewport()->rect()).bottom());
    const QImage hardware = screenAfterPaint();
    ASSERT_FALSE(hardware.isNull());
    EXPECT_GT(darkPixels(hardware, firstValue), 10) << "the value 0x2700 is drawn";
    EXPECT_EQ(darkPixels(hardware, belowRows), 0) << "nothing below the two rows";
    EXPECT_EQ(pixelsOf(hardware, onScreen(dialog, dialog.rect()), kMark), 0) << "the hex page is behind its tab";
}

} // namespace

// Widgets need a QApplication first. It also takes Qt's own arguments out of argc and argv before
// GoogleTest reads the rest.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

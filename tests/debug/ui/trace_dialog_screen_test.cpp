// The trace window's exception report as the X server shows it: the
// exception line above the settings and the faulting instruction's row in
// bold on its red tint, judged by root-window captures.
#include "debug/ui/trace_dialog.h"
#include "debug/ui/trace_table_model.h"
#include "tests/debug/ui/trace_snapshot_builder.h"
#include "tests/support/root_capture.h"
#include "tests/support/screen_ink.h"
#include "tests/ui/scripted_prompts.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace trace_fixture;

namespace {

constexpr int kFaultRow = 20;

// An exception stop of the main 68000: an illegal instruction at 0x1234,
// the 41 instructions of its history on screen.
TraceSnapshot exceptionReport()
{
    TraceSnapshot snapshot = traceSnapshot(41);
    snapshot.exceptionNumber = 1;
    snapshot.exceptionSequence = kFaultRow + 1;
    snapshot.exceptionCpu = kMain68000;
    snapshot.exceptionVector = 4;
    snapshot.exceptionAddress = 0x1234;
    snapshot.exceptionHandler = 0x400;
    return snapshot;
}

// How far in grey the text's ink lies from its background.
constexpr int kInkContrast = 80;

int blended(int below, int over)
{
    return (below * (255 - 80) + over * 80 + 127) / 255;
}

TEST(TraceDialogScreen, TheFaultingRowIsBoldOnItsTint)
{
    ScriptedPrompts prompts;
    TraceDialog dialog(prompts);
    dialog.move(0, 0);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.setTraceData(exceptionReport());
    auto* table = dialog.findChild<QTableView*>(QStringLiteral("traceEvents"));
    auto* line = dialog.findChild<QLabel*>(QStringLiteral("traceException"));
    ASSERT_TRUE(table && line);
    ASSERT_EQ(table->currentIndex().row(), kFaultRow);
    // Another row chosen, so that the selection does not cover the tint.
    table->selectRow(kFaultRow + 5);
    table->scrollTo(table->model()->index(kFaultRow, 0));
    QTest::qWait(300);
    const QImage screen = captureRootWindow();
    ASSERT_FALSE(screen.isNull()) << "xwd captured the root window";

    EXPECT_TRUE(line->text().startsWith(
        QStringLiteral("Main 68000 · Недопустимая инструкция (вектор 4) · Команда: $001234")))
        << line->text().toStdString();
    EXPECT_GT(inkPixels(screen, onScreen(*line), kInkContrast), 100) << "the exception line is drawn";

    const auto cellRect = [&](int row, int column) {
        const QRect cell = table->visualRect(table->model()->index(row, column));
        return onScreen(*table->viewport(), cell.adjusted(1, 1, -1, -1));
    };
    const auto rowRect = [&](int row) { return cellRect(row, 0).united(cellRect(row, 6)); };
    const QRgb plain = commonestColour(screen, rowRect(kFaultRow + 2));
    const QRgb tinted = commonestColour(screen, rowRect(kFaultRow));
    EXPECT_NEAR(qRed(tinted), blended(qRed(plain), 220), 3);
    EXPECT_NEAR(qGreen(tinted), blended(qGreen(plain), 70), 3);
    EXPECT_NEAR(qBlue(tinted), blended(qBlue(plain), 40), 3);
    EXPECT_NE(commonestColour(screen, rowRect(kFaultRow + 1)), tinted) << "only the faulting row is tinted";

    // The same texts ("Исполнение", "nop"), bold in the faulting row.
    for (const int column : {3, 6}) {
        const int bold = inkPixels(screen, cellRect(kFaultRow, column), kInkContrast, tinted);
        const int normal = inkPixels(screen, cellRect(kFaultRow + 2, column), kInkContrast, plain);
        EXPECT_GT(normal, 10) << column;
        EXPECT_GT(bold, normal + normal / 10) << column;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

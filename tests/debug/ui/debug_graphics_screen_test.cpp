// The graphics window's tile sheet as the X server shows it (a root-window
// capture by xwd): the Mode 5 tiles at twice their size, with the clicked
// tile outlined in black and white.
#include "debug/ui/debug_graphics_dialog.h"
#include "support/root_capture.h"
#include "video_snapshot_fixture.h"

#include <QApplication>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace video_fixture;

namespace {

// Compares the captured screen pixel by pixel with decoderSheet(snapshot). The outlined tile is
// left out of that sweep and judged by five single pixels instead: two for the black edge, two for
// the white line and one for the tile inside.
TEST(GraphicsScreen, TheTilesPageShowsTheSheetWithTheSelectedTileOutlined)
{
    QWidget owner;
    DebugGraphicsDialog dialog(&owner);
    dialog.move(0, 0);
    dialog.setHardware(0x1F, 0, false, true, QColor(255, 0, 255), false);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.findChild<QTabWidget*>(QStringLiteral("debugGraphicsTabs"))->setCurrentIndex(1);
    const DebugInspectionSnapshot snapshot = mode5Snapshot();
    dialog.setInspection(snapshot);
    QWidget* image = nullptr;
    for (QWidget* candidate : dialog.findChildren<QWidget*>(QStringLiteral("debugVideoSnapshotImage"))) {
        // A widget of this name may exist on more than one tab, so the visible one is taken. This
        // relies on the tab having been chosen above.
        if (candidate->isVisible())
            image = candidate;
    }
    ASSERT_NE(image, nullptr);
    // Each 8-pixel tile covers 16 screen pixels, so the click at (36, 20) falls inside column 2,
    // row 1.
    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(2 * 16 + 4, 1 * 16 + 4));
    // The capture reads the screen and not the widget, so the repaint after the click must have
    // reached the X server first.
    QTest::qWait(300);

    const QImage root = captureRootWindow();
    ASSERT_FALSE(root.isNull());
    auto* viewport = qobject_cast<QScrollArea*>(image->parentWidget()->parentWidget())->viewport();
    const QRect shownArea(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    const QPoint origin = image->mapToGlobal(QPoint(0, 0));
    ASSERT_GE(shownArea.width(), 128);
    ASSERT_GE(shownArea.height(), 128);
    const QImage sheet = decoderSheet(snapshot);
    const QRect outlined(origin + QPoint(32, 16), QSize(16, 16));
    int differing = 0;
    // The limits keep the halved coordinates inside the sheet: 2047 / 2 gives row 1023 and 255 / 2
    // gives column 127.
    for (int y = shownArea.top(); y <= shownArea.bottom() && y - origin.y() < 2048; ++y) {
        for (int x = shownArea.left(); x <= shownArea.right() && x - origin.x() < 256; ++x) {
            if (outlined.contains(x, y))
                continue;
            const QRgb expected = sheet.pixel((x - origin.x()) / 2, (y - origin.y()) / 2);
            if ((root.pixel(x, y) & 0xFFFFFF) != (expected & 0xFFFFFF))
                ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
    // Tile (2, 1): a black edge, a white line inside it, the tile within.
    EXPECT_EQ(root.pixel(outlined.topLeft()) & 0xFFFFFF, 0u);
    EXPECT_EQ(root.pixel(outlined.bottomRight()) & 0xFFFFFF, 0u);
    EXPECT_EQ(root.pixel(outlined.topLeft() + QPoint(1, 1)) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(root.pixel(outlined.bottomRight() - QPoint(1, 1)) & 0xFFFFFF, 0xFFFFFFu);
    // The sample lies at (34, 18) from the image's corner, which halves to sheet pixel (17, 9).
    EXPECT_EQ(root.pixel(outlined.topLeft() + QPoint(2, 2)) & 0xFFFFFF, sheet.pixel(17, 9) & 0xFFFFFF);
    if (qEnvironmentVariableIsSet("VC_KEEP_CAPTURE"))
        root.save(qEnvironmentVariable("VC_KEEP_CAPTURE"));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The input display strip: layout, the cache and what makes it rebuild or
// repaint, and when it is drawn at all.
#include "tests/support/paint_counter.h"
#include "video/game_view.h"
#include "video/input_display.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Tests the input display at three levels: its layout arithmetic, the reduction of port records to
// what is shown, and its behaviour inside a live GameView. Port states are built as raw snapshots
// by snapshotOf and setX, then handed either to an InputDisplay directly or to the view. The view
// tests tell stored, painted and rebuilt apart by counting paint events and by reading
// rebuildCount, which a grab brings up to date.
PortInputSnapshot snapshotOf(std::initializer_list<std::pair<quint8, quint16>> ports)
{
    PortInputSnapshot snapshot {};
    std::size_t port = 0;
    for (const auto& [code, buttons] : ports) {
        snapshot[port * PortInputRecord::kSize + PortInputRecord::kDeviceCode] = code;
        // Copied as bytes, in the machine's own byte order, so the field needs no particular
        // alignment within the snapshot.
        std::memcpy(snapshot.data() + port * PortInputRecord::kSize + PortInputRecord::kButtons, &buttons,
                    sizeof buttons);
        ++port;
    }
    return snapshot;
}

// Changes one port's x and leaves its code and buttons alone, so a test can vary a value the
// device may not show.
void setX(PortInputSnapshot& snapshot, std::size_t port, qint16 x)
{
    std::memcpy(snapshot.data() + port * PortInputRecord::kSize + PortInputRecord::kX, &x, sizeof x);
}

// Any pixel that is not fully transparent counts, so the canvas must start out transparent. The
// cell has to lie within the image.
bool cellHasInk(const QImage& image, const QRectF& cell)
{
    for (int y = int(cell.top()); y < int(cell.bottom()); ++y)
        for (int x = int(cell.left()); x < int(cell.right()); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

} // namespace

TEST(InputDisplayLayout, StripSizes)
{
    const InputDisplay::Layout one = InputDisplay::layout(1, 1000, 700);
    EXPECT_DOUBLE_EQ(one.unit, 2.0);
    // At unit 2 one cell is 58 * 2 = 116 wide and 30 * 2 = 60 high, 8 pixels from the left and
    // bottom edges.
    EXPECT_EQ(one.strip, QRectF(8, 700 - 68, 116, 60));
    const InputDisplay::Layout eight = InputDisplay::layout(8, 300, 400);
    // Eight cells need 8 * 61 - 3 = 485 units. The width left between the margins is 300 - 16 =
    // 284, so the unit shrinks to about 0.5856 and the height to 30 times that, 17.567.
    EXPECT_NEAR(eight.strip.width(), 284.0, 1e-9);
    EXPECT_NEAR(eight.strip.height(), 17.567, 1e-3);
    EXPECT_TRUE(InputDisplay::layout(0, 1000, 700).empty());
    // A width of 16 is used up by the two margins of 8, leaving no room for a strip.
    EXPECT_TRUE(InputDisplay::layout(1, 16, 700).empty());
}

TEST(InputDisplayLayout, UnknownCodeLeavesAnEmptyCell)
{
    InputDisplay display;
    bool shown = false;
    display.setState(snapshotOf({{1, 0}, {13, 0}, {1, 0}}), shown);
    EXPECT_TRUE(shown);
    QImage canvas(1000, 700, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    display.paint(painter, 1000, 700);
    painter.end();
    const InputDisplay::Layout layout = InputDisplay::layout(3, 1000, 700);
    // Cells start 61 units apart but are 58 wide, so the rectangles below leave out the gap of 3
    // units.
    const double cell = 61 * layout.unit;
    const auto cellRect = [&](int k) {
        return QRectF(layout.strip.left() + k * cell, layout.strip.top(), 58 * layout.unit, layout.strip.height());
    };
    EXPECT_TRUE(cellHasInk(canvas, cellRect(0)));
    // The unknown device keeps its place, so the third port is not moved up into the second cell.
    EXPECT_FALSE(cellHasInk(canvas, cellRect(1)));
    EXPECT_TRUE(cellHasInk(canvas, cellRect(2)));
}

TEST(InputDisplayState, WhatADeviceDoesNotShowIsDropped)
{
    InputDisplay::Records records {};
    records[0] = {PortCodeThreeButtonPad, 0xFFFF, 5, 6, 1};
    records[1] = {PortCodeSmsPaddle, 0xFFFF, 5, 6, 1};
    records[2] = {PortCodeMdMouse, 0x0001, -1, 1, 1};
    records[3] = {PortCodeMenacer, 0x0002, 5, 6, 1};
    const InputDisplay::Records shown = InputDisplay::normalised(records);
    // Of the sixteen button bits 0x1FB keeps bits 0, 1 and 3 to 8; position and the last field
    // become zero.
    EXPECT_EQ(shown[0], (InputDisplay::Record {PortCodeThreeButtonPad, 0x1FB, 0, 0, 0}));
    // The paddle keeps its x and one button, while the mouse below keeps both movements and the
    // Menacer only its buttons and last field.
    EXPECT_EQ(shown[1], (InputDisplay::Record {PortCodeSmsPaddle, 0x1, 5, 0, 0}));
    EXPECT_EQ(shown[2], (InputDisplay::Record {PortCodeMdMouse, 0x1, -1, 1, 0}));
    EXPECT_EQ(shown[3], (InputDisplay::Record {PortCodeMenacer, 0x2, 0, 0, 1}));
}

class InputDisplayViewTest : public ::testing::Test {
protected:
    InputDisplayViewTest()
    {
        view.resize(1000, 600);
        view.show();
        // Fatal assertions need a function returning void, so a constructor can only use EXPECT.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        QImage frame(320, 224, QImage::Format_RGB32);
        frame.fill(Qt::black);
        view.presentFrame(frame, 4.0 / 3.0, QImage(), QRectF(), ScriptOverlayPointer());
        view.setInputDisplayEnabled(true);
        view.installEventFilter(&counter);
        QCoreApplication::processEvents();
    }

    // Events pending from earlier work are handled before the count is reset, so only paints
    // caused by action are counted. Paints from a grab between two calls are wiped by the same
    // reset.
    int paintsAfter(const std::function<void()>& action)
    {
        QCoreApplication::processEvents();
        counter.paints = 0;
        action();
        QCoreApplication::processEvents();
        return counter.paints;
    }

    GameView view;
    PaintCounter counter;
};

TEST_F(InputDisplayViewTest, OnlyShownChangesRebuildAndRepaint)
{
    PortInputSnapshot state = snapshotOf({{PortCodeThreeButtonPad, 0x0001}});
    EXPECT_EQ(paintsAfter([&] { view.setInputDisplayState(state); }), 1);
    // A grab renders the view at once, so the count read next reflects the current state.
    view.grab();
    EXPECT_EQ(view.inputDisplay().rebuildCount(), 1);

    setX(state, 0, 1234);
    EXPECT_EQ(paintsAfter([&] { view.setInputDisplayState(state); }), 0) << "a pad's x is not shown";
    EXPECT_EQ(view.inputDisplay().state(), state) << "but is stored";
    view.grab();
    EXPECT_EQ(view.inputDisplay().rebuildCount(), 1);

    // The new snapshot differs in what is shown only by button bit 1, as the x set above was never
    // shown.
    state = snapshotOf({{PortCodeThreeButtonPad, 0x0003}});
    EXPECT_EQ(paintsAfter([&] { view.setInputDisplayState(state); }), 1);
    view.grab();
    EXPECT_EQ(view.inputDisplay().rebuildCount(), 2);
    view.grab();
    EXPECT_EQ(view.inputDisplay().rebuildCount(), 2) << "the cache serves an unchanged strip";
}

TEST_F(InputDisplayViewTest, NothingWithTheOsdOffWhileLoadingOrInAGrab)
{
    view.setInputDisplayState(snapshotOf({{PortCodeThreeButtonPad, 0x0001}}));
    // Each condition is switched on alone and undone before the next, so every grab tests one
    // reason for leaving the strip out.
    view.setOsdEnabled(false);
    view.grab();
    view.setOsdEnabled(true);
    view.setLoading(true);
    view.grab();
    view.setLoading(false);
    view.grabDisplayedImage();
    EXPECT_EQ(view.inputDisplay().rebuildCount(), 0);
    // An ordinary grab of the same state does build the strip, which shows that the zero above
    // came from the conditions and not from an empty state.
    view.grab();
    EXPECT_EQ(view.inputDisplay().rebuildCount(), 1);
    view.resetPointerInput();
    EXPECT_EQ(view.inputDisplay().state(), PortInputSnapshot {}) << "a closed game clears the state";
}

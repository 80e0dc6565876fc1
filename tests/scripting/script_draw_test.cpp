// The draw table and the overlay of an event pass.
#include "tests/scripting/script_test_support.h"

namespace {

class ScriptDrawTest : public ScriptHostFixture {
protected:
    // Runs one pass and returns its overlay, null when nothing was drawn. The counter moves first,
    // so the first pass of a test is frame 1. The true asks for items to be collected, and 7 comes
    // back as the overlay's generation.
    ScriptOverlayPointer pass(int kind = FrameEvent)
    {
        ++coreHost.frameCounter;
        return host.collectOverlays(kind, coreHost, coreHost.frameCounter, 0, nullptr, true, 7);
    }
};

TEST_F(ScriptDrawTest, ItemsOfAPassFormTheOverlay)
{
    // The frame test in the handler makes the second pass draw nothing, which the last check of
    // this test relies on.
    start(1, "emu.on('frame', function(e) if e.frame == 1 then "
             "draw.rect(10, 20, 30, 40, 0xFF0000FF) draw.text(0, 0, 'hi', 0xFFFFFFFF, 'hud') "
             "draw.circle(10, 20, 5) draw.line(10, 20, 7, 20) end end)");
    const ScriptOverlayPointer overlay = pass();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->generation, 7u);
    EXPECT_EQ(overlay->frame, 1u);
    ASSERT_EQ(overlay->items.size(), 4);
    const ScriptDrawItem& rect = overlay->items[0];
    EXPECT_EQ(rect.kind, ScriptDrawItem::Rect);
    EXPECT_EQ(QRectF(rect.x, rect.y, rect.width, rect.height), QRectF(10, 20, 30, 40));
    // Script colours carry alpha in the lowest byte: 0xFF0000FF is red 255, green 0, blue 0, alpha
    // 255.
    EXPECT_EQ(rect.pen, QColor(255, 0, 0, 255));
    // The call gave no fill colour, so the fill must be fully transparent.
    EXPECT_EQ(rect.fill.alpha(), 0);
    EXPECT_EQ(overlay->items[1].layer, ScriptDrawItem::Hud);
    EXPECT_EQ(overlay->items[1].text, QStringLiteral("hi"));
    const ScriptDrawItem& circle = overlay->items[2];
    // A circle is stored as its bounding box: centre (10, 20) and radius 5 give the corner (5, 15)
    // and a side of 10.
    EXPECT_EQ(QRectF(circle.x, circle.y, circle.width, circle.height), QRectF(5, 15, 10, 10));
    EXPECT_EQ(circle.pen, QColor(Qt::white));
    // A line keeps the signed distance to its end, here 7 - 10 = -3, so a width may be negative.
    EXPECT_EQ(overlay->items[3].width, -3.0);
    EXPECT_FALSE(pass()) << "nothing drawn, no overlay";
}

TEST_F(ScriptDrawTest, TheBudgetDropsOnlyThatScriptsItems)
{
    start(1, "emu.on('frame', function() draw.rect(0, 0, 1, 1) end)");
    // The 129 lines overrun the budget. Script 2 then loses its whole drawing and is removed,
    // while the scripts before and after it keep their items in start order.
    start(2, "emu.on('frame', function() for i = 1, 129 do draw.line(0, 0, 1, 1) end end)");
    start(3, "emu.on('frame', function() draw.text(1, 1, 'x') end)");
    const ScriptOverlayPointer overlay = pass();
    ASSERT_TRUE(overlay);
    ASSERT_EQ(overlay->items.size(), 2);
    EXPECT_EQ(overlay->items[0].kind, ScriptDrawItem::Rect);
    EXPECT_EQ(overlay->items[1].kind, ScriptDrawItem::Text);
    const QStringList messages = texts(host.takeMessages());
    EXPECT_TRUE(messages.join(QLatin1Char(' ')).contains(QLatin1String("drawing budget exceeded")));
    EXPECT_FALSE(host.findScript(2));
}

TEST_F(ScriptDrawTest, ArgumentsAndWhereNothingIsDrawn)
{
    // Each call breaks one argument rule; 0/0 is NaN, which has to fail the range check although
    // it compares false with every bound.
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"draw.rect(0, 0, -1, 1)", "coordinate outside supported range"},
        {"draw.line(0, 0, 8193, 0)", "coordinate outside supported range"},
        {"draw.text(0, 0, 'a', 1, 'screen')", "expected 'game' or 'hud'"},
        {"draw.rect(0, 0, 1, 1, -1)", "expected an unsigned 32-bit integer"},
        {"draw.text(0, 0, string.rep('a', 1025))", "string is too long"},
        {"draw.circle(0, 0, 0/0)", "coordinate outside supported range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        start(1, QByteArray("emu.on('frame', function() ") + c.call + " end)");
        EXPECT_FALSE(pass());
        EXPECT_TRUE(texts(host.takeMessages()).join(QLatin1Char(' ')).contains(QLatin1String(c.error)));
    }
    // No item list: the main chunk, a beforeframe handler, a pass that does
    // not collect.
    EXPECT_EQ(texts(start(2, "draw.rect(0, 0, 1, 1) print(draw.image('none', 0, 0)) "
                             "emu.on('beforeframe', function() draw.rect(0, 0, 1, 1) end) "
                             "emu.on('frame', function() draw.rect(0, 0, 1, 1) end)")), QStringList({QStringLiteral("nil\timage is not prepared"), QString()}));
    // Drawing without an item list is no error. Script 2 survives its main chunk, this handler and
    // the pass that does not collect, and the final pass still gets its rectangle.
    MovieInput input;
    host.runBeforeFrame(coreHost, 1, input);
    EXPECT_FALSE(host.collectOverlays(FrameEvent, coreHost, 1, 0));
    EXPECT_TRUE(pass());
}

TEST_F(ScriptDrawTest, PreparedImagesDrawAtTheirSize)
{
    ScriptCommand with = command(1, "print(draw.image('logo', 0, 0)) "
                                    "emu.on('frame', function() draw.image('logo', 4, 5, 'hud') end)");
    QImage logo(16, 8, QImage::Format_ARGB32);
    logo.fill(Qt::red);
    // The picture has to be in the command before the start, because the main chunk already asks
    // for it.
    with.images.insert(QStringLiteral("logo"), logo);
    host.startScript(with, coreHost);
    EXPECT_EQ(texts(host.takeMessages()).first(), QStringLiteral("true"));
    const ScriptOverlayPointer overlay = pass();
    ASSERT_TRUE(overlay);
    const ScriptDrawItem& image = overlay->items[0];
    // The script gives only the position; width and height come from the 16 × 8 picture.
    EXPECT_EQ(QRectF(image.x, image.y, image.width, image.height), QRectF(4, 5, 16, 8));
    EXPECT_EQ(image.layer, ScriptDrawItem::Hud);
}

} // namespace

// The OpenGL view's overlay layer under Xvfb: after an overlay
// change only the places the overlays may have painted are searched, and
// what is drawn is what a search of the whole layer draws.
#include "core/controller_types.h"
#include "video/game_view.h"
#include "video/gl_overlay_layer.h"
#include "video/paint_bounds.h"
#include "video/shader_view.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// Checks that searching a committed layer only within the bounds the view reports gives the same
// picture as searching all of it. Two GlOverlayLayer objects, bounded and whole, are fed from one
// GameView through commitAndDraw, which paints, checks the bounds, commits, draws into an
// offscreen target and reads the pixels back. Both live for the whole test, so each case starts
// over pictures the previous case left behind. The OpenGL context comes from a small window made
// in SetUp and must stay current until TearDown has released the layers.
constexpr QSize kViewSize(920, 600);

QImage gameFrame()
{
    QImage frame(320, 224, QImage::Format_RGB32);
    frame.fill(qRgb(0x30, 0x60, 0x90));
    return frame;
}

PortInputSnapshot padPressing(quint16 buttons)
{
    // Everything but the first port's device code and buttons stays zero, so no other port reports
    // a device code or a pressed button.
    PortInputSnapshot snapshot {};
    snapshot[PortInputRecord::kDeviceCode] = PortCodeThreeButtonPad;
    std::memcpy(snapshot.data() + PortInputRecord::kButtons, &buttons, sizeof buttons);
    return snapshot;
}

// A box, a line, a text and an image, all in one layer.
ScriptOverlayPointer scriptOverlay(qint32 layer)
{
    auto overlay = std::make_shared<ScriptOverlay>();
    // The returned pointer aims into the list's own storage, so it is good only until the next
    // append. The calls below either use it at once or, for the picture, come last.
    const auto add = [&](qint32 kind, QRectF box) {
        ScriptDrawItem item;
        item.kind = kind;
        item.layer = layer;
        item.x = box.x();
        item.y = box.y();
        item.width = box.width();
        item.height = box.height();
        overlay->items.append(item);
        return &overlay->items.last();
    };
    add(ScriptDrawItem::Rect, QRectF(20, 30, 60, 40))->fill = QColor(200, 40, 40, 160);
    add(ScriptDrawItem::Line, QRectF(300, 200, 15, 20));
    // The box has no size, only a position, so the extent of the painted text has to come from its
    // font and not from the item.
    add(ScriptDrawItem::Text, QRectF(40, 150, 0, 0))->text = QStringLiteral("HP 99");
    ScriptDrawItem* picture = add(ScriptDrawItem::Image, QRectF(250, 20, 8, 8));
    picture->image = QImage(8, 8, QImage::Format_ARGB32_Premultiplied);
    picture->image.fill(qRgba(0, 200, 0, 255));
    return overlay;
}

// How many pixels of image outside bounds are not background.
int paintedOutside(const QImage& image, const PaintBounds& bounds, QRgb background)
{
    // Bounds that cover the whole layer leave no outside, so there is nothing to count.
    if (bounds.whole())
        return 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Rows are read as 32-bit pixels, so the image must be in a four-byte format.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Only pixels that differ from the background are tested against the rectangles, which
            // keeps the inner loop rare on a mostly empty layer.
            if (row[x] == background)
                continue;
            bool inside = false;
            for (int i = 0; i < bounds.count() && !inside; ++i)
                inside = bounds.at(i).contains(x, y);
            count += inside ? 0 : 1;
        }
    }
    return count;
}

// The small window only supplies a context. The views under test are made in the test body and are
// never shown; they paint into the layers' images.
class GlOverlayLayerTest : public ::testing::Test {
protected:
    // The layers live in the context of a shown view's OpenGL child.
    void SetUp() override
    {
        if (qgetenv("QT_XCB_GL_INTEGRATION") == "none")
            GTEST_SKIP() << "needs OpenGL contexts";
        window.resize(64, 48);
        auto* host = new GameView(&window);
        host->resize(64, 48);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The OpenGL child may not exist yet when the window is exposed, so its pointer is tested
        // before it is asked whether it is initialized.
        ASSERT_TRUE(QTest::qWaitFor([host] { return host->shaderView() && host->shaderView()->isInitialized(); }, 5000));
        gpu = host->shaderView();
        // The context is left current on purpose: the test body makes its OpenGL calls without
        // making it current again.
        ASSERT_TRUE(gpu->makeCurrent());
        QString error;
        ASSERT_TRUE(bounded.initialize(error)) << error.toStdString();
        ASSERT_TRUE(whole.initialize(error)) << error.toStdString();
    }

    void TearDown() override
    {
        // TearDown also runs after a skip or a failed assertion in SetUp, when gpu may still be
        // null and there is nothing to release.
        if (!gpu)
            return;
        // The layers and the target own OpenGL objects, so they are let go while the context is
        // current, before doneCurrent.
        gpu->makeCurrent();
        bounded.release();
        whole.release();
        target.reset();
        gpu->doneCurrent();
    }

    // Paints the view's layer into layer and commits it, searched within
    // the view's bounds or, when searchWhole, everywhere; returns what it
    // then draws over an opaque colour.
    QImage commitAndDraw(GlOverlayLayer& layer, GameView& view, QSize size, qreal ratio, bool wholePicture,
                         bool searchWhole)
    {
        QImage& image = layer.beginLayer(size, ratio);
        PaintBounds bounds;
        view.paintLayer(image, wholePicture, bounds);
        // With no frame and the whole picture asked for, the view fills the layer with a
        // background of its own, so the layer is committed as opaque.
        const bool opaque = wholePicture && !view.hasFrame();
        // For an opaque layer the top left pixel stands for the background; otherwise the
        // background is 0, fully transparent. This must come before the bounds are widened below,
        // or it could find nothing.
        EXPECT_EQ(paintedOutside(image, bounds, opaque ? image.pixel(0, 0) : 0), 0) << "painted outside its bounds";
        if (searchWhole) {
            bounds.clear();
            bounds.addWhole();
        }
        opaque ? layer.commitOpaqueLayer(bounds) : layer.commitLayer(bounds);
        // The target is kept between calls and made anew only when the size changes, as it does
        // from 920x600 to 1380x900.
        if (!target || target->size() != size)
            target = std::make_unique<QOpenGLFramebufferObject>(size);
        target->bind();
        QOpenGLFunctions* gl = gpu->context()->functions();
        gl->glViewport(0, 0, size.width(), size.height());
        // A fixed opaque colour wipes the previous drawing and gives translucent overlay pixels
        // the same base in both runs, so the images can be compared exactly.
        gl->glClearColor(0.1f, 0.5f, 0.3f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        layer.drawLayer(size);
        target->release();
        // The pixels are copied into an image, so the next call may clear and reuse the target.
        return target->toImage();
    }

    QWidget window;
    ShaderView* gpu = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> target;
    GlOverlayLayer bounded;
    GlOverlayLayer whole;
};

// Each case is committed three times to both layers: as it is, with a
// toast added, and with a longer toast, so that both of each layer's
// buffers are painted over an earlier picture.
TEST_F(GlOverlayLayerTest, ChangeIsSearchedOnlyWhereOverlaysPaintAndDrawsAsAWholeSearch)
{
    // framed tells whether a game frame is presented before set runs. A share below 1 is a strict
    // upper limit: 0.2 of a 920x600 layer allows fewer than 110400 searched pixels. A share of
    // exactly 1 demands that every pixel was searched.
    const struct {
        const char* name;
        bool framed;
        std::function<void(GameView&)> set;
        // The largest share of the layer's pixels searched; 1 is all.
        double searchedShare;
    } cases[] = {
        {"toast", true, [](GameView& view) { view.showToast(QStringLiteral("Saved to slot 3"), 5000); }, 0.2},
        {"frame rate and pause", true,
         [](GameView& view) {
             view.setEmulationFpsVisible(true);
             view.setEmulationFps(59.9);
             view.setPaused(true);
         },
         0.3},
        {"save-slot strip and recording box", true,
         [](GameView& view) {
             view.setVideoRecordingIndicator(true);
             view.showSlotIndicator(3, 0x00A, 3000);
         },
         0.3},
        {"input display", true,
         [](GameView& view) {
             view.setInputDisplayEnabled(true);
             view.setInputDisplayState(padPressing(0x0011));
         },
         0.4},
        {"popup card", true,
         [](GameView& view) {
             view.setAchievementPopupCorner(5);
             view.showAchievementNotice(QStringLiteral("Achievement unlocked"), QStringLiteral("First steps"),
                                        QStringLiteral("Walk ten steps"), QString(), false);
         },
         0.4},
        {"loading card", false, [](GameView& view) { view.setLoading(true, QStringLiteral("demo.md")); }, 1.0},
        {"script overlay", true,
         [](GameView& view) {
             // The script overlay travels with a frame, so this case presents the frame a second
             // time with the overlay attached.
             view.presentFrame(gameFrame(), 4.0 / 3.0, QImage(), QRectF(), scriptOverlay(ScriptDrawItem::Game));
         },
         0.35},
        {"script overlay with hud items", true,
         [](GameView& view) {
             view.presentFrame(gameFrame(), 4.0 / 3.0, QImage(), QRectF(), scriptOverlay(ScriptDrawItem::Hud));
         },
         0.35},
        {"idle screen", false, [](GameView&) {}, 0.9},
    };
    // The fractional ratio makes overlay edges fall between device pixels, where bounds rounded
    // inwards would cut off painted pixels.
    for (const qreal ratio : {1.0, 1.5}) {
        const QSize size = (QSizeF(kViewSize) * ratio).toSize();
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at ratio " << ratio);
            QWidget parent;
            // Each case gets a fresh view, owned by parent, so no toast or setting carries over
            // from the case before.
            GameView& view = *new GameView(&parent);
            view.resize(kViewSize);
            if (c.framed)
                view.presentFrame(gameFrame(), 4.0 / 3.0, QImage(), QRectF(), ScriptOverlayPointer());
            c.set(view);
            // Only the two cases without a frame, the loading card and the idle screen, paint the
            // whole picture.
            const bool wholePicture = !view.hasFrame();
            const std::function<void()> changes[] = {
                [] {}, [&view] { view.showToast(QStringLiteral("Later"), 5000); },
                [&view] { view.showToast(QStringLiteral("A later and much longer toast than the one before"), 5000); }};
            for (const auto& change : changes) {
                change();
                const QImage drawn = commitAndDraw(bounded, view, size, ratio, wholePicture, false);
                // The count belongs to the latest commit on bounded, the one just made.
                const qint64 searched = bounded.searchedPixels();
                EXPECT_TRUE(drawn == commitAndDraw(whole, view, size, ratio, wholePicture, true));
                const qint64 all = qint64(size.width()) * size.height();
                if (c.searchedShare < 1.0)
                    EXPECT_LT(double(searched), c.searchedShare * double(all)) << searched << " of " << all;
                else
                    EXPECT_EQ(searched, all);
            }
        }
    }
}

} // namespace

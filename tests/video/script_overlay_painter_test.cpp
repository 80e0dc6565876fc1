// The scripts' drawing painted off screen: game lines and outlines, filled as
// the areas their pen covers, give the pixels that stroking them under the
// native-to-view scaling gives; repaints of one overlay from its kept
// picture give the pixels of the first paint.
#include "video/game_view.h"
#include "video/script_overlay_cache.h"
#include "video/script_overlay_painter.h"
#include "tests/video/script_overlay_fixture.h"

#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace script_overlay_fixture;

namespace {

// Leaves the layer at its default, which the tests use as the game layer; items for the other
// layer set it afterwards. The default fill has alpha 0, which stands for no fill.
ScriptDrawItem gameItem(qint32 kind, double x, double y, double width, double height, QColor pen,
                        QColor fill = QColor(0, 0, 0, 0))
{
    ScriptDrawItem item;
    item.kind = kind;
    item.x = x;
    item.y = y;
    item.width = width;
    item.height = height;
    item.pen = pen;
    item.fill = fill;
    return item;
}

// The opaque start of the direct paints and also the baseline that changedPixels() and inkRatio()
// measure against, so all of them need the same colour.
QImage blankDevice()
{
    QImage image(kDevice, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x20, 0x40, 0xA0));
    return image;
}

// The game layer's clip and native-to-view scaling.
void applyGameLayerTransform(QPainter& painter)
{
    // The viewport is given in fractions of the target: 166 + 0.1 * 948 = 260.8 across and 20 +
    // 0.05 * 760 = 58 down, 758.4 wide and 684 high.
    const QRectF viewport(kTarget.x() + kViewport.x() * kTarget.width(), kTarget.y() + kViewport.y() * kTarget.height(),
                          kViewport.width() * kTarget.width(), kViewport.height() * kTarget.height());
    // The clip has to come before the translation and scaling, since the painter reads its
    // rectangle in the coordinates in force at the call.
    painter.setClipRect(kTarget.intersected(viewport));
    painter.translate(viewport.topLeft());
    // The scale comes from the whole target, not from the viewport: 948 / 320 = 2.9625 across and
    // 760 / 224, about 3.39, down. Native (0, 0) lands on the viewport's corner, and what reaches
    // beyond the viewport is cut off instead of shrunk.
    painter.scale(kTarget.width() / kNative.width(), kTarget.height() / kNative.height());
}

// The game layer painted the plain way: strokes under the scaling.
QImage strokedUnderTheScaling(const ScriptDrawItem& item)
{
    QImage image = blankDevice();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    applyGameLayerTransform(painter);
    const QRectF box(item.x, item.y, item.width, item.height);
    if (item.kind == ScriptDrawItem::Line) {
        // A width of 1.0 is one native pixel, so the scaling makes the stroke about three device
        // pixels thick. The flat cap ends the line exactly at its end points.
        painter.setPen(QPen(item.pen, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        // Width and height are the signed way from start to end, so 24 by -8 runs to the right and
        // up.
        painter.drawLine(box.topLeft(), box.topLeft() + QPointF(item.width, item.height));
        return image;
    }
    // Alpha 0 means no outline or no fill. It has to become NoPen or NoBrush here, so that the
    // shape is painted without that part at all.
    painter.setPen(item.pen.alpha() != 0 ? QPen(item.pen) : QPen(Qt::NoPen));
    painter.setBrush(item.fill.alpha() != 0 ? QBrush(item.fill) : QBrush(Qt::NoBrush));
    if (item.kind == ScriptDrawItem::Rect)
        painter.drawRect(box);
    else
        painter.drawEllipse(box);
    return image;
}

// The counterpart of strokedUnderTheScaling(): the same item on the same background, target and
// viewport, but through the code under test.
QImage paintedByTheOverlayPainter(const ScriptDrawItem& item)
{
    ScriptOverlay overlay;
    overlay.items.append(item);
    QImage image = blankDevice();
    QPainter painter(&image);
    ScriptOverlayPainter(QStringLiteral("DejaVu Sans")).paint(painter, overlay, kTarget, kNative, kViewport);
    return image;
}

struct Difference {
    int largest = 0;
    int pixels = 0;
    // Of the largest channel differences, for the ink one picture lays over
    // the other.
    qint64 sum = 0;
};

// Compares the colour channels and leaves alpha out. Both pictures must have 32-bit pixels, as the
// rows are read as QRgb, and b must be at least as large as a, because a's size sets the loops.
Difference compare(const QImage& a, const QImage& b)
{
    Difference difference;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // A pixel counts with its largest channel difference: one that is off by 3, 10 and 0
            // adds 10 to the sum and 1 to the pixel count.
            const int channel = std::max({std::abs(qRed(rowA[x]) - qRed(rowB[x])),
                                          std::abs(qGreen(rowA[x]) - qGreen(rowB[x])),
                                          std::abs(qBlue(rowA[x]) - qBlue(rowB[x]))});
            difference.largest = std::max(difference.largest, channel);
            difference.pixels += channel > 0;
            difference.sum += channel;
        }
    }
    return difference;
}

int changedPixels(const QImage& image)
{
    return compare(image, blankDevice()).pixels;
}

// The ink one picture lays over the blank device, against another's.
double inkRatio(const QImage& image, const QImage& reference)
{
    const QImage blank = blankDevice();
    // The lower limit of 1 avoids a division by zero when the reference shows nothing.
    return double(compare(image, blank).sum) / double(std::max<qint64>(1, compare(reference, blank).sum));
}

struct ShapeCase {
    const char* name;
    ScriptDrawItem item;
    // Set for shapes that must equal the stroked picture exactly; the others are held to
    // tolerances.
    bool stroked;
};

// The stroker's own curve offsets under a large scale lay down up to a few
// percent less ink on ellipses than the exact pen area, and its joins
// overlap by a little: edge pixels differ by some levels of coverage. An
// edge moved by a fraction of a native pixel differs by far more.
TEST(ScriptOverlayPainter, FilledPenAreasGiveTheStrokedPixels)
{
    const QColor red(255, 0, 0);
    const QColor halfGreen(0, 255, 0, 128);
    const ShapeCase cases[] = {
        {"rect outline", gameItem(ScriptDrawItem::Rect, 10, 20, 30, 40, red), false},
        {"rect between pixels", gameItem(ScriptDrawItem::Rect, 50.25, 60.5, 17.5, 9.75, red), false},
        {"translucent rect with a fill", gameItem(ScriptDrawItem::Rect, 80, 30, 16, 12, halfGreen, QColor(0, 0, 255, 128)), false},
        {"rect one pixel wide", gameItem(ScriptDrawItem::Rect, 120, 40, 1, 30, red), false},
        {"rect cut by the picture's edge", gameItem(ScriptDrawItem::Rect, 240, 190, 40, 40, red), false},
        {"circle", gameItem(ScriptDrawItem::Circle, 5, 15, 10, 10, red), false},
        {"large circle with a fill", gameItem(ScriptDrawItem::Circle, 100, 50, 120, 120, red, QColor(0, 0, 255, 128)), false},
        {"ellipse", gameItem(ScriptDrawItem::Circle, 60, 100, 16, 12, red), false},
        {"tall ellipse", gameItem(ScriptDrawItem::Circle, 200, 20, 20, 90, halfGreen), false},
        {"line 3 x 0", gameItem(ScriptDrawItem::Line, 10, 20, 3, 0, red), false},
        {"diagonal line", gameItem(ScriptDrawItem::Line, 30, 150, 24, -8, red), false},
        {"steep line backwards", gameItem(ScriptDrawItem::Line, 250, 10, -5, 120, halfGreen), false},
        // These keep the stroke: their pen areas have no hole.
        {"rect under a pixel", gameItem(ScriptDrawItem::Rect, 140, 140, 0.5, 0.5, red), true},
        {"flat ellipse", gameItem(ScriptDrawItem::Circle, 150, 180, 60, 1.5, red), true},
        {"empty line", gameItem(ScriptDrawItem::Line, 160, 100, 0, 0, red), true},
    };
    for (const ShapeCase& shape : cases) {
        SCOPED_TRACE(shape.name);
        const QImage stroked = strokedUnderTheScaling(shape.item);
        const QImage filled = paintedByTheOverlayPainter(shape.item);
        if (shape.stroked) {
            // The painter is expected to stroke these shapes itself, so there is no rounding to
            // allow for.
            EXPECT_EQ(filled, stroked);
            continue;
        }
        // Without this, two blank pictures would pass the limit on the largest difference.
        EXPECT_GT(changedPixels(stroked), 0);
        // Two limits work together. For the red pen a full change is 255 - 32 = 223 levels, so 64
        // allows an edge pixel to be off by about 29 percent of coverage; the ink total then
        // catches many small errors that lean the same way.
        EXPECT_LE(compare(stroked, filled).largest, 64);
        EXPECT_NEAR(inkRatio(filled, stroked), 1.0, 0.05);
    }
}

// Game pen areas go straight into the painter's image unless the painter has
// a clip of its own; then the painter fills them. Both give the same pixels,
// on either pixel format and through a whole-pixel translation.
TEST(ScriptOverlayPainter, PenAreasInTheImageMatchThePaintersFill)
{
    const QColor halfGreen(0, 255, 0, 128);
    ScriptOverlay overlay;
    // The fractional rectangle tests partly covered edges, the translucent shapes blending, and
    // the last rectangle the cut at the picture's edge.
    overlay.items = {gameItem(ScriptDrawItem::Rect, 50.25, 60.5, 17.5, 9.75, Qt::red),
                     gameItem(ScriptDrawItem::Circle, 100, 50, 120, 120, halfGreen, QColor(0, 0, 255, 128)),
                     gameItem(ScriptDrawItem::Circle, 200, 20, 20, 90, Qt::yellow),
                     gameItem(ScriptDrawItem::Line, 30, 150, 24, -8, halfGreen),
                     gameItem(ScriptDrawItem::Rect, 240, 190, 40, 40, Qt::white)};
    const ScriptOverlayPainter overlayPainter(QStringLiteral("DejaVu Sans"));
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
        // The second shift moves the drawing left and down by whole pixels, so coverage at the
        // edges stays the same while the positions in the image change.
        for (const QPoint shift : {QPoint(0, 0), QPoint(-37, 11)}) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", shift " << shift.x() << "," << shift.y());
            auto paint = [&](bool painterFills) {
                QImage image = blankDevice().convertToFormat(format);
                QPainter painter(&image);
                painter.translate(shift);
                // This clip cuts nothing: it reaches 100 pixels past the device on each side, more
                // than either shift. What matters is that the painter has one, which selects the
                // other way of filling.
                if (painterFills)
                    painter.setClipRect(QRect(QPoint(-100, -100), kDevice + QSize(200, 200)));
                overlayPainter.paint(painter, overlay, kTarget, kNative, kViewport);
                // The painter has to finish before its image is converted.
                painter.end();
                // Both formats are brought back to one, the one blankDevice() has, before they are
                // compared.
                return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            };
            const QImage direct = paint(false);
            const QImage filled = paint(true);
            EXPECT_GT(changedPixels(filled), 0);
            // Tighter than against the stroker (64 levels and 5 percent), since both paths fill
            // the same areas and differ in rounding at most.
            EXPECT_LE(compare(direct, filled).largest, 8);
            EXPECT_NEAR(inkRatio(direct, filled), 1.0, 0.01);
        }
    }
}

// Texts are drawn from pictures of them kept from paint to paint: in either
// layer, opaque or translucent, at positions between pixels, left to right or
// right to left, the first paint and a later one from the kept picture look
// as the painter's own text does.
QImage textDrawnByThePainter(const ScriptDrawItem& item)
{
    QImage image = blankDevice();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font(QStringLiteral("DejaVu Sans"));
    const bool inGame = item.layer == ScriptDrawItem::Game;
    // The size is in pixels of the layer's own coordinates, so the scaling below enlarges the game
    // font along with the rest of its layer.
    font.setPixelSize(inGame ? ScriptOverlayPainter::kGameFontPixels : ScriptOverlayPainter::kHudFontPixels);
    if (inGame)
        applyGameLayerTransform(painter);
    painter.setFont(font);
    painter.setPen(item.pen);
    // An item's y is the top of the text, while drawText() takes the baseline, hence the added
    // ascent.
    painter.drawText(QPointF(item.x, item.y + QFontMetricsF(font).ascent()), item.text);
    return image;
}

TEST(ScriptOverlayPainter, TextsFromTheirPicturesLookAsThePaintersText)
{
    // One painter serves every combination below, so a picture kept for one text, colour or layer
    // must not turn up in place of another.
    const ScriptOverlayPainter overlayPainter(QStringLiteral("DejaVu Sans"));
    const QString texts[] = {QStringLiteral("HP 42 Wgj"), QStringLiteral("\u05E9\u05DC\u05D5\u05DD 42")};
    for (const qint32 layer : {ScriptDrawItem::Game, ScriptDrawItem::Hud}) {
        for (const QColor colour : {QColor(Qt::white), QColor(255, 200, 0, 140)}) {
            for (const QString& text : texts) {
                SCOPED_TRACE(testing::Message() << "layer " << layer << ", alpha " << colour.alpha() << ", "
                                                << text.toStdString());
                // 30.3 and 20.7 fall between pixels in both layers: the HUD text is placed there
                // directly, the game text after scaling.
                ScriptDrawItem item = gameItem(ScriptDrawItem::Text, 30.3, 20.7, 0, 0, colour);
                item.layer = layer;
                item.text = text;
                const QImage expected = textDrawnByThePainter(item);
                ScriptOverlay overlay;
                overlay.items.append(item);
                // The item does not change between the two paints, so the second can use what the
                // first has kept.
                for (int paint = 0; paint < 2; ++paint) {
                    QImage image = blankDevice();
                    QPainter painter(&image);
                    overlayPainter.paint(painter, overlay, kTarget, kNative, kViewport);
                    painter.end();
                    EXPECT_GT(changedPixels(image), 0);
                    EXPECT_LE(compare(image, expected).largest, 2) << "paint " << paint;
                }
            }
        }
    }
}

// Items of both layers crossing band edges, some cut by the viewport's clip
// or by the picture's edge, over a frame drawn scaled: painted band by band,
// whatever the depth of a band, they give the pixels of the whole paint.
TEST(ScriptOverlayPainter, BandByBandPaintGivesTheWholePaintsPixels)
{
    const QImage frame = gradientFrame();
    const QImage sprite = overlaySprite();
    const QColor halfGreen(0, 255, 0, 128);
    // Like gameItem(), but with the layer chosen by the caller.
    auto item = [](qint32 kind, qint32 layer, double x, double y, double width, double height, QColor pen,
                   QColor fill = QColor(0, 0, 0, 0)) {
        ScriptDrawItem drawn = gameItem(kind, x, y, width, height, pen, fill);
        drawn.layer = layer;
        return drawn;
    };
    constexpr qint32 game = ScriptDrawItem::Game;
    constexpr qint32 hud = ScriptDrawItem::Hud;
    ScriptOverlay overlay;
    // The order matters: later items are painted over earlier ones and several are translucent, so
    // a band that changed the order would give other colours.
    overlay.items = {item(ScriptDrawItem::Rect, game, 10, 20, 30, 40, Qt::red),
                     item(ScriptDrawItem::Circle, game, 100, 50, 120, 120, halfGreen, QColor(0, 0, 255, 128)),
                     item(ScriptDrawItem::Line, hud, 100, 700, 800, 20, Qt::cyan),
                     item(ScriptDrawItem::Line, game, 30, 150, 24, -8, halfGreen),
                     item(ScriptDrawItem::Line, game, 10, 20, 3, 0, Qt::white),
                     item(ScriptDrawItem::Rect, game, 240, 190, 40, 40, Qt::white),
                     item(ScriptDrawItem::Rect, game, -20, 100, 60, 30, Qt::yellow, QColor(255, 0, 0, 90)),
                     item(ScriptDrawItem::Circle, game, 290, -10, 40, 30, Qt::green),
                     item(ScriptDrawItem::Rect, hud, 4, 4, 600, 31, Qt::yellow, QColor(0, 0, 255, 100)),
                     item(ScriptDrawItem::Rect, game, 140, 140, 0.5, 0.5, Qt::red),
                     item(ScriptDrawItem::Circle, game, 150, 180, 60, 1.5, Qt::red),
                     item(ScriptDrawItem::Circle, hud, 700, 300, 90, 90, Qt::magenta, QColor(0, 255, 255, 60)),
                     item(ScriptDrawItem::Image, game, 150, 100, 8, 6, Qt::white),
                     item(ScriptDrawItem::Image, hud, 1200, 760, 80, 60, Qt::white),
                     item(ScriptDrawItem::Text, game, 40, 61, 0, 0, Qt::white),
                     item(ScriptDrawItem::Text, game, 300.5, 215.25, 0, 0, halfGreen),
                     item(ScriptDrawItem::Text, hud, 0, 10, 0, 0, Qt::white),
                     item(ScriptDrawItem::Rect, game, 60, 100, 16, 12, Qt::blue)};
    // Pictures and texts are filled in here because the list above sets just their places and
    // colours.
    for (ScriptDrawItem& drawn : overlay.items) {
        if (drawn.kind == ScriptDrawItem::Image)
            drawn.image = sprite;
        if (drawn.kind == ScriptDrawItem::Text)
            drawn.text = QStringLiteral("HP 42 Wgj");
    }
    // Given to the whole paint and the banded one alike. The black fill is needed because the
    // target leaves 166 columns at the sides and 20 rows at top and bottom uncovered. Smoothing is
    // off, so each device pixel takes one native pixel.
    const auto backdrop = [&frame](QPainter& painter) {
        painter.fillRect(QRect(QPoint(0, 0), kDevice), Qt::black);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(kTarget, frame);
    };
    const ScriptOverlayPainter overlayPainter(QStringLiteral("DejaVu Sans"));
    QImage whole = blankDevice();
    {
        QPainter painter(&whole);
        backdrop(painter);
        overlayPainter.paint(painter, overlay, kTarget, kNative, kViewport);
    }
    EXPECT_GT(changedPixels(whole), 0);
    // The device has 800 rows. 1 gives a band per row, 7 leaves a last band of two rows, 32 and
    // 100 divide the height evenly, and 1000 is deeper than the picture.
    for (const int rows : {1, 7, 32, 100, 1000}) {
        QImage banded = blankDevice();
        {
            QPainter painter(&banded);
            overlayPainter.paintInBands(painter, overlay, kTarget, kNative, kViewport, backdrop, rows);
        }
        const Difference difference = compare(banded, whole);
        // No tolerance here: the bands have to match to the last bit, or their edges could show as
        // lines across the picture.
        EXPECT_EQ(difference.pixels, 0) << rows << " rows a band, largest difference " << difference.largest;
    }
}

// A kept picture drawn over the frame rounds its premultiplied colours once
// more than painting straight onto the frame does.
bool samePicture(const QImage& image, const QImage& expected)
{
    // The size is checked first because compare() reads the second picture by the first one's rows
    // and columns.
    return image.size() == expected.size() && compare(image, expected).largest <= 2;
}

// A view that paints one overlay again and again, as a paused game's view
// does for its animations.
class ScriptOverlayRepaint : public ::testing::Test {
protected:
    ScriptOverlayRepaint()
    {
        view.resize(kDevice);
        // With the on-screen display off, the rendered picture holds just the frame and the
        // scripts' overlay.
        view.setOsdEnabled(false);
    }

    QImage render(GameView& target)
    {
        // compare() needs this 32-bit format, and the black fill gives any area the view leaves
        // alone a known colour.
        QImage image(kDevice, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        target.render(&image);
        return image;
    }

    // One plain colour, so that scaling the frame adds no differences of its own and what is left
    // comes from the overlay.
    static QImage frame(QColor backdrop = QColor(0x20, 0x40, 0xA0))
    {
        QImage image(kNative, QImage::Format_RGB32);
        image.fill(backdrop);
        return image;
    }

    // Returns a new overlay object at each call, with a translucent shape and a text in the game
    // layer and an outline in the HUD layer. Tests that need the same overlay again must keep the
    // pointer, not call this twice.
    static ScriptOverlayPointer drawing(double x)
    {
        auto overlay = std::make_shared<ScriptOverlay>();
        overlay->items.append(gameItem(ScriptDrawItem::Circle, x, 30, 40, 40, Qt::red, QColor(0, 255, 0, 96)));
        ScriptDrawItem text = gameItem(ScriptDrawItem::Text, 10, 100, 0, 0, Qt::white);
        text.text = QStringLiteral("HP 42");
        overlay->items.append(text);
        ScriptDrawItem hud = gameItem(ScriptDrawItem::Rect, 4, 4, 60, 20, Qt::yellow);
        hud.layer = ScriptDrawItem::Hud;
        overlay->items.append(hud);
        return overlay;
    }

    // What a view that paints the overlay once shows.
    QImage firstPaint(const ScriptOverlayPointer& overlay, QRectF viewport = QRectF(), double aspect = 4.0 / 3.0,
                      const QImage& shown = frame())
    {
        // A new view has no earlier paint to draw from, so its picture is the reference for the
        // repaints of the long-lived view.
        GameView fresh;
        fresh.resize(kDevice);
        fresh.setOsdEnabled(false);
        fresh.presentFrame(shown, aspect, QImage(), viewport, overlay);
        return render(fresh);
    }

    GameView view;
};

TEST_F(ScriptOverlayRepaint, RepaintsShowTheFirstPaintsPixels)
{
    // One pointer is presented in all three rounds, as a view repainting an unchanged overlay
    // would see it.
    const ScriptOverlayPointer overlay = drawing(40);
    const QImage expected = firstPaint(overlay);
    for (int paint = 0; paint < 3; ++paint) {
        view.presentFrame(frame(), 4.0 / 3.0, QImage(), QRectF(), overlay);
        EXPECT_TRUE(samePicture(render(view), expected)) << "paint " << paint;
    }
}

TEST_F(ScriptOverlayRepaint, TheKeptPictureFollowsTheOverlayAndItsPlace)
{
    const ScriptOverlayPointer overlay = drawing(40);
    // Paints the first place several times, so that the view has had every chance to keep a
    // picture before something changes.
    for (int paint = 0; paint < 3; ++paint) {
        view.presentFrame(frame(), 4.0 / 3.0, QImage(), QRectF(), overlay);
        render(view);
    }
    const QRectF viewport(0.25, 0.25, 0.5, 0.5);
    view.presentFrame(frame(), 4.0 / 3.0, QImage(), viewport, overlay);
    EXPECT_TRUE(samePicture(render(view), firstPaint(overlay, viewport))) << "another viewport";
    // Another repaint at the new viewport, so that the change of aspect ratio below also meets a
    // view that has painted its current place more than once.
    render(view);
    view.presentFrame(frame(), 16.0 / 9.0, QImage(), viewport, overlay);
    EXPECT_TRUE(samePicture(render(view), firstPaint(overlay, viewport, 16.0 / 9.0))) << "another display rectangle";
    // Rendered again without a new presentFrame(): the first paint after a change and the repaint
    // that follows must both be right.
    EXPECT_TRUE(samePicture(render(view), firstPaint(overlay, viewport, 16.0 / 9.0))) << "another display rectangle, repainted";

    const QImage otherFrame = frame(QColor(0x10, 0x80, 0x30));
    // Overlay and place stay the same and only the frame changes, so a kept picture with the old
    // frame behind it would show the wrong background.
    view.presentFrame(otherFrame, 16.0 / 9.0, QImage(), viewport, overlay);
    EXPECT_TRUE(samePicture(render(view), firstPaint(overlay, viewport, 16.0 / 9.0, otherFrame))) << "another frame";
    EXPECT_TRUE(samePicture(render(view), firstPaint(overlay, viewport, 16.0 / 9.0, otherFrame)))
        << "another frame, repainted";

    // A different overlay object whose circle stands 80 native pixels further right; the old
    // circle must be gone.
    const ScriptOverlayPointer moved = drawing(120);
    view.presentFrame(frame(), 4.0 / 3.0, QImage(), QRectF(), moved);
    EXPECT_TRUE(samePicture(render(view), firstPaint(moved))) << "another overlay";
    EXPECT_TRUE(samePicture(render(view), firstPaint(moved))) << "another overlay, repainted";

    // With a null overlay nothing of the previous drawing may stay on the frame.
    view.presentFrame(frame(), 4.0 / 3.0, QImage(), QRectF(), nullptr);
    EXPECT_TRUE(samePicture(render(view), firstPaint(nullptr))) << "no overlay";
}

// Without a backdrop (the OpenGL view's overlay layer) the kept picture is
// the overlay alone, blended over what the painter holds.
TEST_F(ScriptOverlayRepaint, TheOverlayAlonePictureBlendsOverTheDevice)
{
    const ScriptOverlayPointer overlay = drawing(40);
    const ScriptOverlayPainter overlayPainter(QStringLiteral("DejaVu Sans"));
    QImage expected = blankDevice();
    {
        QPainter painter(&expected);
        overlayPainter.paint(painter, *overlay, kTarget, kNative, kViewport);
    }
    // Lives across the loop, so the later rounds can reuse what the first has kept.
    ScriptOverlayCache cache;
    for (int paint = 0; paint < 3; ++paint) {
        // Each round starts from a clean device. The circle's fill is translucent, so painting
        // over the previous round would lay it down twice and darken the result's difference from
        // the expected picture.
        QImage image = blankDevice();
        QPainter painter(&image);
        cache.paint(painter, overlayPainter, overlay, kTarget, kNative, kViewport);
        painter.end();
        // Drawing the overlay through a picture in between rounds its colours once more, so
        // samePicture() with its two levels is used instead of equality.
        EXPECT_TRUE(samePicture(image, expected)) << "paint " << paint;
    }
}

} // namespace

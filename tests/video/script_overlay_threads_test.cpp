// The scripts' drawing painted with its bands shared among threads: the
// pixels are those of painting every band on one thread, on a plain image
// and on a widget rendered at an offset into a larger one.
#include "video/band_threads.h"
#include "video/script_overlay_painter.h"
#include "tests/video/script_overlay_fixture.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace script_overlay_fixture;

namespace {

// Every kind of item in both layers, many of them crossing bands, over the
// whole picture and beyond its edges.
ScriptOverlay busyOverlay()
{
    const QImage sprite = overlaySprite();
    ScriptOverlay overlay;
    // Five kinds against a layer cycle of seven: the two share no factor, so 35 successive items
    // hold each kind in both layers. Values derive from i alone, which makes every call return the
    // same overlay.
    for (int i = 0; i < 600; ++i) {
        ScriptDrawItem item;
        item.kind = i % 5 == 0 ? ScriptDrawItem::Text : i % 5 == 1 ? ScriptDrawItem::Rect
            : i % 5 == 2       ? ScriptDrawItem::Line
            : i % 5 == 3       ? ScriptDrawItem::Circle
                               : ScriptDrawItem::Image;
        item.layer = i % 7 < 2 ? ScriptDrawItem::Hud : ScriptDrawItem::Game;
        // Hud items are spread over four times the range of game items. Item 1 is a hud item at x
        // = 37 * 4 - 10 + 0.25 = 138.25; item 2 is a game item at x = 74 - 10 + 0.5 = 64.5.
        const double span = item.layer == ScriptDrawItem::Hud ? 4.0 : 1.0;
        item.x = double((i * 37) % 340) * span - 10.0 + (i % 3) * 0.25;
        item.y = double((i * 23) % 240) * span - 8.0 + (i % 4) * 0.5;
        item.width = item.kind == ScriptDrawItem::Line ? 24.0 + i % 60 : 6.0 + i % 50;
        // Lines get a negative height and so run upwards, from 8 to 97 units, which covers items
        // whose end lies above their start.
        item.height = item.kind == ScriptDrawItem::Line ? -8.0 - i % 90 : 4.0 + i % 70;
        // Every third item is half transparent, so both painting order and double painting alter
        // the result. From i = 255 the product carries into the alpha byte: item 255 gets
        // 0x810100FD, while an alpha of 0xFF stays as it is.
        item.pen = QColor::fromRgba(QRgb((i % 3 == 0 ? 0x80000000u : 0xFF000000u) | quint32(i * 0x10203)));
        if (i % 4 == 1)
            item.fill = QColor(0, 0, 255, 128);
        if (item.kind == ScriptDrawItem::Text)
            item.text = QStringLiteral("HP %1 Wgj").arg(i);
        if (item.kind == ScriptDrawItem::Image)
            item.image = sprite;
        overlay.items.append(item);
    }
    return overlay;
}

// Compares whole 32-bit pixels, alpha included. Both images must have 32 bits a pixel, and b must
// be at least as large as a, since a's size bounds both loops.
int differentPixels(const QImage& a, const QImage& b)
{
    int pixels = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            pixels += rowA[x] != rowB[x];
    }
    return pixels;
}

// A widget whose paint is the overlay painter's banded paint over a frame.
class OverlayWidget : public QWidget {
public:
    OverlayWidget(const ScriptOverlayPainter& overlayPainter, const ScriptOverlay& overlay, const QImage& frame)
        : m_painter(overlayPainter)
        , m_overlay(overlay)
        , m_frame(frame)
    {
        resize(kDevice);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The callback draws into the painter it is handed, not into the outer one, because the
        // backdrop is painted band by band along with the items. It only reads the widget and the
        // frame.
        m_painter.paintInBands(painter, m_overlay, kTarget, kNative, kViewport, [this](QPainter& onto) {
            onto.fillRect(rect(), Qt::black);
            onto.drawImage(kTarget, m_frame);
        });
    }

private:
    // References, not copies: the painter, overlay and frame must outlive the widget.
    const ScriptOverlayPainter& m_painter;
    const ScriptOverlay& m_overlay;
    const QImage& m_frame;
};

TEST(BandThreads, EverySlotRunsOnceARunAndTheRunWaitsForAll)
{
    // Three workers plus the calling thread make four slots, numbered 0 to 3.
    BandThreads threads(3);
    EXPECT_EQ(threads.workers(), 3);
    // Repeated runs on the same threads bring out a wake-up that is lost or a slot left over from
    // the run before, which a single run could miss.
    for (int run = 0; run < 50; ++run) {
        std::vector<std::atomic<int>> calls(4);
        std::atomic<int> finished {0};
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> slotZeroOnCaller {false};
        // Captures this iteration's locals by reference, so it depends on run() not returning
        // before the last slot has ended.
        auto job = [&](int slot) {
            if (slot == 0)
                slotZeroOnCaller = std::this_thread::get_id() == caller;
            ++calls[std::size_t(slot)];
            // Gives up the processor before counting itself finished, which makes it likelier that
            // a run returning too early is caught with fewer than 4.
            std::this_thread::yield();
            ++finished;
        };
        threads.run(job);
        EXPECT_EQ(finished.load(), 4) << "run " << run;
        EXPECT_TRUE(slotZeroOnCaller.load());
        for (const std::atomic<int>& slot : calls)
            EXPECT_EQ(slot.load(), 1);
    }
    BandThreads alone(0);
    int called = 0;
    // Any slot other than 0 adds 100, so a total of 1 proves a single call, with slot 0.
    auto count = [&called](int slot) { called += slot == 0 ? 1 : 100; };
    alone.run(count);
    EXPECT_EQ(called, 1);
}

TEST(ScriptOverlayPainter, BandsOnSeveralThreadsGiveTheOneThreadsPixels)
{
    const ScriptOverlay overlay = busyOverlay();
    const QImage frame = gradientFrame();
    // Translucent, so that a backdrop painted twice anywhere shows.
    QImage translucentFrame = frame.copy();
    translucentFrame.fill(QColor(40, 0, 0, 100));
    const auto backdrop = [&translucentFrame](QPainter& painter) {
        painter.fillRect(QRect(QPoint(0, 0), kDevice), QColor(0, 0, 0, 90));
        // Nearest sampling for the scaled frame, set explicitly so that the result does not hang
        // on the hint the painter arrives with.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(kTarget, translucentFrame);
    };
    // No workers here against three below; everything else about the two painters is equal, so a
    // differing pixel comes from sharing the bands.
    const ScriptOverlayPainter alone(QStringLiteral("DejaVu Sans"), 0);
    const ScriptOverlayPainter together(QStringLiteral("DejaVu Sans"), 3);
    // With one row a band nearly every item is cut many times; larger bands move the seams
    // elsewhere and leave fewer of them.
    for (const int rows : {1, 7, 32, 500}) {
        for (const bool withBackdrop : {true, false}) {
            QImage expected(kDevice, QImage::Format_ARGB32_Premultiplied);
            expected.fill(QColor(0x20, 0x40, 0xA0, 0xC0));
            // Copied before anything is painted on expected, so both sides start from the same
            // translucent fill.
            QImage image = expected.copy();
            // Left empty when there is no backdrop; the items then blend straight onto the fill
            // already in the image.
            std::function<void(QPainter&)> under;
            if (withBackdrop)
                under = backdrop;
            {
                // The inner scope ends the painter before the image is compared.
                QPainter painter(&expected);
                alone.paintInBands(painter, overlay, kTarget, kNative, kViewport, under, rows);
            }
            // Twice: the second paint reuses the threads and their painters.
            for (int paint = 0; paint < 2; ++paint) {
                // A fresh copy for each paint, as translucent items painted over the first result
                // would differ from expected.
                QImage painted = image.copy();
                {
                    QPainter painter(&painted);
                    together.paintInBands(painter, overlay, kTarget, kNative, kViewport, under, rows);
                }
                EXPECT_EQ(differentPixels(painted, expected), 0)
                    << rows << " rows a band, backdrop " << withBackdrop << ", paint " << paint;
            }
        }
    }
}

// A widget's painter reaches the image through an offset and a clip of the
// system's: the threads' painters keep both.
TEST(ScriptOverlayPainter, BandsOnSeveralThreadsKeepAWidgetsOffsetAndClip)
{
    const ScriptOverlay overlay = busyOverlay();
    const QImage frame = gradientFrame();
    const ScriptOverlayPainter alone(QStringLiteral("DejaVu Sans"), 0);
    const ScriptOverlayPainter together(QStringLiteral("DejaVu Sans"), 3);
    OverlayWidget paintedAlone(alone, overlay, frame);
    OverlayWidget paintedTogether(together, overlay, frame);
    const QSize larger = kDevice + QSize(60, 90);
    // Non-zero in both directions and different in each, so an offset that is dropped or swapped
    // moves the picture.
    const QPoint offset(13, 37);
    const QRegion part(QRect(100, 50, 900, 601));
    // An empty region makes QWidget::render() paint the whole widget; the other one adds a clip to
    // the offset.
    for (const QRegion& region : {QRegion(), part}) {
        QImage expected(larger, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::darkGray);
        QImage image = expected.copy();
        paintedAlone.render(&expected, offset, region);
        paintedTogether.render(&image, offset, region);
        EXPECT_EQ(differentPixels(image, expected), 0) << "clipped " << !region.isEmpty();
        // Two images left blank would be equal as well, so this makes sure that something was
        // painted.
        QImage untouched(larger, QImage::Format_ARGB32_Premultiplied);
        untouched.fill(Qt::darkGray);
        EXPECT_GT(differentPixels(image, untouched), 0);
        // The point lies left of and above the offset (13, 37), where neither rendering may write.
        EXPECT_EQ(image.pixel(5, 5), QColor(Qt::darkGray).rgb());
    }
}

} // namespace

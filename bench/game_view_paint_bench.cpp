// What one presented frame costs the GUI thread on the raster path: hand the
// frame over and paint the 1920 x 1080 view, with and without the on-screen
// display's boxes, with the input display and two crosshairs as well, and
// with eight scripts' full drawing budgets: the same drawing again (a
// repaint without a new frame) and a new drawing with every frame.
#include "video/game_view.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>

namespace {

QImage standInFrame()
{
    QImage frame(320, 224, QImage::Format_RGB32);
    frame.fill(QColor(0x20, 0x40, 0xA0));
    QPainter painter(&frame);
    painter.fillRect(QRect(80, 56, 40, 28), QColor(0xF0, 0xC0, 0x10));
    return frame;
}

void showStatus(GameView& view)
{
    view.setEmulationFpsVisible(true);
    view.setEmulationFps(59.9);
    view.setRunTimerMode(1);
    view.setRunTime(223380, 3723004000ULL);
    view.setPaused(true);
    view.setFastForwardActive(true);
    view.setMuted(true);
    view.setMovieCounter(2, 216000, 432000, 60.0);
    view.showToast(QStringLiteral("Состояние сохранено в слот 3"), 12000);
}

// Two pads with buttons held and two crosshairs on the picture.
void showPlayerOverlays(GameView& view)
{
    PortInputSnapshot input {};
    const quint16 held = 0x0013;
    for (std::size_t port = 0; port < 2; ++port) {
        input[port * PortInputRecord::kSize] = PortCodeSixButtonPad;
        std::memcpy(input.data() + port * PortInputRecord::kSize + PortInputRecord::kButtons, &held, sizeof held);
    }
    view.setInputDisplayEnabled(true);
    view.setInputDisplayState(input);
    for (uint player = 0; player < 2; ++player) {
        view.setCrosshairEnabled(player, true, player);
        view.setCrosshairPosition(player, QPointF(0.3 + 0.4 * player, 0.5), false);
    }
}

// Eight scripts drawing 128 items each: outlines, filled boxes, lines,
// circles and texts, a quarter of them on the view's own layer.
ScriptOverlayPointer eightFullDrawingBudgets()
{
    auto overlay = std::make_shared<ScriptOverlay>();
    overlay->generation = 1;
    overlay->frame = 1;
    constexpr int kScripts = 8;
    constexpr int kItemsPerScript = 128;
    for (int script = 0; script < kScripts; ++script) {
        for (int i = 0; i < kItemsPerScript; ++i) {
            ScriptDrawItem item;
            item.kind = (i % 4 == 0) ? ScriptDrawItem::Text : (i % 4 == 1) ? ScriptDrawItem::Rect
                : (i % 4 == 2)       ? ScriptDrawItem::Line
                                     : ScriptDrawItem::Circle;
            item.layer = (i % 8 < 2) ? ScriptDrawItem::Hud : ScriptDrawItem::Game;
            item.x = double((i * 37 + script * 11) % 300);
            item.y = double((i * 23 + script * 29) % 200);
            item.width = item.kind == ScriptDrawItem::Line ? 24.0 : 16.0;
            item.height = item.kind == ScriptDrawItem::Line ? -8.0 : 12.0;
            item.pen = QColor::fromRgb(QRgb(0xFF000000u | quint32(i * 0x10203 + script * 0x302010)));
            if (i % 8 == 1)
                item.fill = QColor(0, 0, 255, 128);
            if (item.kind == ScriptDrawItem::Text)
                item.text = QStringLiteral("HP %1").arg(i * 7 + script);
            overlay->items.append(item);
        }
    }
    return overlay;
}

enum class Overlays { None, Osd, OsdInputAndCrosshairs, ScriptDrawing, NewScriptDrawing };

void presentAndPaint(benchmark::State& state, Overlays overlays)
{
    GameView view;
    view.resize(1920, 1080);
    const bool drawing = overlays == Overlays::ScriptDrawing || overlays == Overlays::NewScriptDrawing;
    if (overlays == Overlays::None || drawing)
        view.setOsdEnabled(false);
    else
        showStatus(view);
    if (overlays == Overlays::OsdInputAndCrosshairs)
        showPlayerOverlays(view);
    // Two equal drawings taken in turn are a new overlay for every frame.
    const std::array<ScriptOverlayPointer, 2> drawings {drawing ? eightFullDrawingBudgets() : nullptr,
                                                        drawing ? eightFullDrawingBudgets() : nullptr};
    const std::size_t turns = overlays == Overlays::NewScriptDrawing ? 2 : 1;
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const QImage frame = standInFrame();
    std::size_t turn = 0;
    for (auto _ : state) {
        view.presentFrame(frame, 4.0 / 3.0, QImage(), QRectF(), drawings[turn++ % turns]);
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RasterPaint1080pWithOsd(benchmark::State& state)
{
    presentAndPaint(state, Overlays::Osd);
}
BENCHMARK(BM_RasterPaint1080pWithOsd)->Unit(benchmark::kMicrosecond);

void BM_RasterPaint1080pWithOsdInputDisplayAndCrosshairs(benchmark::State& state)
{
    presentAndPaint(state, Overlays::OsdInputAndCrosshairs);
}
BENCHMARK(BM_RasterPaint1080pWithOsdInputDisplayAndCrosshairs)->Unit(benchmark::kMicrosecond);

void BM_RasterPaint1080pPlain(benchmark::State& state)
{
    presentAndPaint(state, Overlays::None);
}
BENCHMARK(BM_RasterPaint1080pPlain)->Unit(benchmark::kMicrosecond);

// The scripts' drawing is painted with the on-screen display off too. The
// same frame and drawing presented again: after the first two paints the
// view repaints them from its kept picture.
void BM_RasterPaint1080pEightScriptsFullDrawing(benchmark::State& state)
{
    presentAndPaint(state, Overlays::ScriptDrawing);
}
BENCHMARK(BM_RasterPaint1080pEightScriptsFullDrawing)->Unit(benchmark::kMicrosecond);

// What a running game pays: every frame brings its own drawing.
void BM_RasterPaint1080pEightScriptsNewDrawingEveryFrame(benchmark::State& state)
{
    presentAndPaint(state, Overlays::NewScriptDrawing);
}
BENCHMARK(BM_RasterPaint1080pEightScriptsNewDrawingEveryFrame)->Unit(benchmark::kMicrosecond);

} // namespace

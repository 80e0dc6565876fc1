// What one presented frame costs the GUI thread on the raster path: hand the
// frame over and paint the 1920 x 1080 view, with and without the on-screen
// display's boxes, and with the input display and two crosshairs as well.
#include "video/game_view.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstring>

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

enum class Overlays { None, Osd, OsdInputAndCrosshairs };

void presentAndPaint(benchmark::State& state, Overlays overlays)
{
    GameView view;
    view.resize(1920, 1080);
    if (overlays == Overlays::None)
        view.setOsdEnabled(false);
    else
        showStatus(view);
    if (overlays == Overlays::OsdInputAndCrosshairs)
        showPlayerOverlays(view);
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const QImage frame = standInFrame();
    for (auto _ : state) {
        view.presentFrame(frame, 4.0 / 3.0, QImage(), QRectF(), ScriptOverlayPointer());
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

} // namespace

// What one presented frame costs the GUI thread on the raster path: hand the
// frame over and paint the 1920 x 1080 view, with and without the on-screen
// display's boxes.
#include "video/game_view.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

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

void presentAndPaint(benchmark::State& state, bool withOsd)
{
    GameView view;
    view.resize(1920, 1080);
    if (withOsd)
        showStatus(view);
    else
        view.setOsdEnabled(false);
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
    presentAndPaint(state, true);
}
BENCHMARK(BM_RasterPaint1080pWithOsd)->Unit(benchmark::kMicrosecond);

void BM_RasterPaint1080pPlain(benchmark::State& state)
{
    presentAndPaint(state, false);
}
BENCHMARK(BM_RasterPaint1080pPlain)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The input display's cost: rebuilding the strip of eight devices at an
// overlay scale of 1.5 on a screen of device pixel ratio 2, from nothing
// and after one button changed, and the rebuilds that 600 frames of a held
// pad cause (the target is none after the first).
#include "video/game_view.h"
#include "video/input_display.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr quint8 kEightDevices[] = {PortCodeSixButtonPad, PortCodeThreeButtonPad, PortCodeMasterSystemPad,
                                    PortCodeMenacer,      PortCodeJustifier,      PortCodeMdMouse,
                                    PortCodeSmsPaddle,    PortCodeSportsPad};

PortInputSnapshot eightDevices()
{
    PortInputSnapshot snapshot {};
    const quint16 held = 0x0155;
    for (std::size_t port = 0; port < 8; ++port) {
        snapshot[port * PortInputRecord::kSize] = kEightDevices[port];
        std::memcpy(snapshot.data() + port * PortInputRecord::kSize + PortInputRecord::kButtons, &held, sizeof held);
    }
    return snapshot;
}

void BM_EightDeviceStripRebuild(benchmark::State& state)
{
    InputDisplay display;
    bool shown = false;
    display.setState(eightDevices(), shown);
    QImage target(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2.0);
    constexpr double kScale = 1.5;
    const double canvasWidth = 1920 / kScale;
    const double canvasHeight = 1080 / kScale;
    for (auto _ : state) {
        display.dropCache();
        QPainter painter(&target);
        painter.scale(kScale, kScale);
        display.paint(painter, canvasWidth, canvasHeight);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["rebuilds"] = display.rebuildCount();
}
BENCHMARK(BM_EightDeviceStripRebuild)->Unit(benchmark::kMicrosecond);

// One button of one of the eight devices changes: only its cell is drawn
// again.
void BM_EightDeviceStripOneButton(benchmark::State& state)
{
    InputDisplay display;
    bool shown = false;
    PortInputSnapshot snapshot = eightDevices();
    QImage target(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2.0);
    constexpr double kScale = 1.5;
    quint16 buttons = 0x0155;
    for (auto _ : state) {
        buttons ^= 0x0001;
        std::memcpy(snapshot.data() + PortInputRecord::kButtons, &buttons, sizeof buttons);
        display.setState(snapshot, shown);
        QPainter painter(&target);
        painter.scale(kScale, kScale);
        display.paint(painter, 1920 / kScale, 1080 / kScale);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["rebuilds"] = display.rebuildCount();
}
BENCHMARK(BM_EightDeviceStripOneButton)->Unit(benchmark::kMicrosecond);

// The held pad's x keeps changing (a pad does not show it) and the view is
// painted every frame.
void BM_HeldPadOver600Frames(benchmark::State& state)
{
    GameView view;
    view.resize(1920, 1080);
    view.setInputDisplayEnabled(true);
    QImage frame(320, 224, QImage::Format_RGB32);
    frame.fill(Qt::black);
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    PortInputSnapshot input {};
    input[0] = PortCodeSixButtonPad;
    const quint16 held = 0x0011;
    std::memcpy(input.data() + PortInputRecord::kButtons, &held, sizeof held);
    int rebuildsAfterFirst = 0;
    for (auto _ : state) {
        view.presentFrame(frame, 4.0 / 3.0, QImage(), QRectF(), ScriptOverlayPointer());
        view.setInputDisplayState(input);
        view.render(&target);
        const int first = view.inputDisplay().rebuildCount();
        for (qint16 n = 1; n < 600; ++n) {
            std::memcpy(input.data() + PortInputRecord::kX, &n, sizeof n);
            view.presentFrame(frame, 4.0 / 3.0, QImage(), QRectF(), ScriptOverlayPointer());
            view.setInputDisplayState(input);
            view.render(&target);
        }
        rebuildsAfterFirst += view.inputDisplay().rebuildCount() - first;
    }
    state.counters["rebuilds after the first"] = rebuildsAfterFirst;
}
BENCHMARK(BM_HeldPadOver600Frames)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

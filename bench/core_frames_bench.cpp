// The console's frame path: converting the core's frames into images, and a
// whole stand-in frame through CoreHost::runFrame, with the heap allocations
// each makes.
#include "bench/support/heap_watch.h"
#include "bench/support/toy_host.h"
#include "core/core_host.h"
#include "core/frame_image.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A frame of the given size with a changing pattern in the core's format.
std::vector<unsigned char> coreFrame(unsigned width, unsigned height, unsigned format)
{
    const unsigned bytes = corePixelBytes(format);
    std::vector<unsigned char> data(size_t(width) * height * bytes);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 31 + i / 977);
    return data;
}

void reportAllocations(benchmark::State& state, size_t before)
{
    state.counters["allocs/frame"] =
        benchmark::Counter(double(heapwatch::allocations() - before) / double(state.iterations()));
}

void BM_ConvertFrame(benchmark::State& state)
{
    const unsigned width = unsigned(state.range(0));
    const unsigned height = unsigned(state.range(1));
    const unsigned format = unsigned(state.range(2));
    const std::vector<unsigned char> data = coreFrame(width, height, format);
    const size_t pitch = size_t(width) * corePixelBytes(format);
    const size_t before = heapwatch::allocations();
    for (auto _ : state) {
        QImage image = convertCoreFrame(data.data(), width, height, pitch, format);
        benchmark::DoNotOptimize(image.constBits());
    }
    reportAllocations(state, before);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// What the 16-bit formats would cost through a QImage view and Qt's own
// conversion, for comparison.
void BM_QtViewConvert(benchmark::State& state)
{
    const unsigned width = unsigned(state.range(0));
    const unsigned height = unsigned(state.range(1));
    const unsigned format = unsigned(state.range(2));
    const std::vector<unsigned char> data = coreFrame(width, height, format);
    const QImage::Format view = format == VCORE_PIXEL_FORMAT_RGB565 ? QImage::Format_RGB16 : QImage::Format_RGB555;
    const size_t before = heapwatch::allocations();
    for (auto _ : state) {
        QImage image =
            QImage(data.data(), int(width), int(height), int(width * 2), view).convertToFormat(QImage::Format_RGB32);
        benchmark::DoNotOptimize(image.constBits());
    }
    reportAllocations(state, before);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// The whole video callback on a console: checks, conversion, native size.
void BM_VideoRefreshCallback(benchmark::State& state)
{
    const unsigned format = unsigned(state.range(0));
    const std::vector<unsigned char> data = coreFrame(320, 224, format);
    QTemporaryDir dataDir;
    CoreHost host(QStringLiteral("absent_libretro.so"), dataDir.path());
    host.pixelFormat = format;
    CurrentCoreHostScope current(&host);
    const size_t pitch = 320 * corePixelBytes(format);
    CoreHost::videoRefreshCallback(data.data(), 320, 224, pitch);
    const size_t before = heapwatch::allocations();
    for (auto _ : state)
        CoreHost::videoRefreshCallback(data.data(), 320, 224, pitch);
    reportAllocations(state, before);
}

// A filtered 640-pixel frame that carries the console's 320 pixels under the
// native-size keys.
void BM_VideoRefreshWithNativeSize(benchmark::State& state)
{
    const std::vector<unsigned char> data = coreFrame(640, 224, VCORE_PIXEL_FORMAT_XRGB8888);
    QTemporaryDir dataDir;
    CoreHost host(QStringLiteral("absent_libretro.so"), dataDir.path());
    host.pixelFormat = VCORE_PIXEL_FORMAT_XRGB8888;
    host.avInfo.geometry.base_width = 640;
    host.coreOptions.insert("genesis_plus_gx_blargg_ntsc_filter", "composite");
    CurrentCoreHostScope current(&host);
    CoreHost::videoRefreshCallback(data.data(), 640, 224, 640 * 4);
    const size_t before = heapwatch::allocations();
    for (auto _ : state)
        CoreHost::videoRefreshCallback(data.data(), 640, 224, 640 * 4);
    reportAllocations(state, before);
}

// One whole frame of the stand-in through the console, with video and audio.
void BM_StandInFrame(benchmark::State& state)
{
    QTemporaryDir dataDir;
    CoreHost host(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), dataDir.path());
    if (!loadToyGame(host, state))
        return;
    host.controllerPorts[0].padButtons = 1u << VCORE_JOYPAD_RIGHT;
    runToyFrames(host, state);
}

} // namespace

BENCHMARK(BM_ConvertFrame)
    ->ArgNames({"w", "h", "format"})
    ->Args({320, 224, VCORE_PIXEL_FORMAT_0RGB1555})
    ->Args({320, 224, VCORE_PIXEL_FORMAT_XRGB8888})
    ->Args({320, 224, VCORE_PIXEL_FORMAT_RGB565})
    ->Args({4096, 4096, VCORE_PIXEL_FORMAT_XRGB8888})
    ->Args({4096, 4096, VCORE_PIXEL_FORMAT_RGB565})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QtViewConvert)
    ->ArgNames({"w", "h", "format"})
    ->Args({320, 224, VCORE_PIXEL_FORMAT_0RGB1555})
    ->Args({320, 224, VCORE_PIXEL_FORMAT_RGB565})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VideoRefreshCallback)
    ->ArgNames({"format"})
    ->Arg(VCORE_PIXEL_FORMAT_0RGB1555)
    ->Arg(VCORE_PIXEL_FORMAT_XRGB8888)
    ->Arg(VCORE_PIXEL_FORMAT_RGB565)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VideoRefreshWithNativeSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StandInFrame)->Unit(benchmark::kMicrosecond);

// The NTSC filter: CPU frames per second on one core, kernel build time
// per variant, the raster path's repaint of an unchanged frame, and on the
// context's renderer (llvmpipe under Xvfb) the GPU pass per frame, the
// lookup upload and a width switch that uploads nothing.
#include "video/ntsc_gpu_filter.h"
#include "video/ntsc_kernel.h"
#include "video/ntsc_raster_filter.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Random pixels from a palette of colours (0: every colour), short runs
// of one colour as in game pictures.
QImage noiseFrame(int width, int height, int colours = 0)
{
    QImage frame(width, height, QImage::Format_RGB32);
    std::mt19937 random {1};
    std::vector<QRgb> palette;
    for (int i = 0; i < colours; ++i)
        palette.push_back(0xFF000000u | (random() & 0xFFFFFFu));
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uint32_t pick = random();
            row[x] = colours == 0 ? 0xFF000000u | (pick & 0xFFFFFFu) : palette[pick % uint32_t(colours)];
        }
    }
    return frame;
}

void CpuFilterFrame(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const bool megaDrive = ntscUsesMegaDrive(width);
    const NtscKernel kernel = buildNtscKernel(2, megaDrive);
    const QImage frame = noiseFrame(width, height, int(state.range(2)));
    std::vector<uint32_t> out(size_t(ntscOutputWidth(width, megaDrive)) * size_t(height));
    const size_t stride = size_t(ntscOutputWidth(width, megaDrive));
    for (auto _ : state) {
        for (int y = 0; y < height; ++y)
            ntscFilterRow(kernel, megaDrive, reinterpret_cast<const uint32_t*>(frame.constScanLine(y)), width,
                          out.data() + size_t(y) * stride);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// A console's 64 on-screen colours, and every colour (each pixel's group
// is another cache line of the 8 MiB table).
BENCHMARK(CpuFilterFrame)
    ->Args({320, 224, 64})
    ->Args({640, 480, 64})
    ->Args({256, 192, 32})
    ->Args({320, 224, 0})
    ->Unit(benchmark::kMillisecond);

void KernelBuild(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(buildNtscKernel(2, state.range(0) != 0).entries.data());
}
BENCHMARK(KernelBuild)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A repaint presents the frame it already filtered.
void RasterRepaint(benchmark::State& state)
{
    NtscRasterFilter filter;
    const QImage frame = noiseFrame(320, 224);
    filter.apply(frame, 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.apply(frame, 2).constBits());
    state.counters["frames_filtered"] = filter.framesFiltered();
}
BENCHMARK(RasterRepaint)->Unit(benchmark::kMicrosecond);

struct GlSetup {
    GlSetup()
    {
        surface.create();
        context.create();
        context.makeCurrent(&surface);
    }
    QOffscreenSurface surface;
    QOpenGLContext context;
};

// Made in main so that it goes before the application does.
GlSetup* glContext = nullptr;

GlSetup& glSetup()
{
    return *glContext;
}

struct GpuFrames {
    QOpenGLFunctions gl;
    GLuint textures[2] = {0, 0};
    QSize sizes[2] = {QSize(320, 224), QSize(256, 192)};
    GpuFrames()
    {
        gl.initializeOpenGLFunctions();
        gl.glGenTextures(2, textures);
        for (int i = 0; i < 2; ++i) {
            const QImage frame = noiseFrame(sizes[i].width(), sizes[i].height());
            gl.glBindTexture(GL_TEXTURE_2D, textures[i]);
            gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, frame.width(), frame.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                            frame.constBits());
        }
    }
    ~GpuFrames() { gl.glDeleteTextures(2, textures); }
};

// range(0): 0 a 320-wide frame each time, 1 alternating 320 and 256.
void GpuPassFrame(benchmark::State& state)
{
    GlSetup& setup = glSetup();
    if (!setup.context.isValid()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    NtscGpuFilter filter;
    QString error;
    GpuFrames frames;
    if (!filter.initialize(error) || !filter.apply(frames.textures[0], frames.sizes[0], 2, true, error)
        || !filter.apply(frames.textures[1], frames.sizes[1], 2, false, error)) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    const int uploads = filter.lookupUploads();
    int i = 0;
    for (auto _ : state) {
        const int slot = state.range(0) != 0 ? (i++ & 1) : 0;
        filter.apply(frames.textures[slot], frames.sizes[slot], 2, slot == 0, error);
        setup.context.functions()->glFinish();
    }
    state.counters["lookup_uploads"] = filter.lookupUploads() - uploads;
    filter.release();
}
BENCHMARK(GpuPassFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Building and uploading one lookup texture (range(0): 1 Mega Drive).
void LookupUpload(benchmark::State& state)
{
    GlSetup& setup = glSetup();
    if (!setup.context.isValid()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    NtscGpuFilter filter;
    QString error;
    filter.initialize(error);
    for (auto _ : state) {
        filter.releaseLookup();
        filter.ensureLookup(2, state.range(0) != 0, error);
        setup.context.functions()->glFinish();
    }
    filter.release();
}
BENCHMARK(LookupUpload)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    GlSetup gl;
    glContext = &gl;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

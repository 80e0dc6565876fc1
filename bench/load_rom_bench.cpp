// Opening a 128 MiB cartridge with CoreHost::loadRom on the stand-in core:
// the time of one open and the heap it holds at its peak. This program
// interposes malloc to follow the live heap (the stand-in module's share
// included, as it allocates through the same functions). Under the address
// sanitizer, which owns the heap, the peak is not followed.
#include "core/cartridge_image.h"
#include "core/core_host.h"
#include "media/cartridge_recognition.h"
#include "media/firecore_rom.h"
#include "testcore/fixture/rom_writer.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cerrno>

#if !defined(__SANITIZE_ADDRESS__)
#define VC_FOLLOW_HEAP 1
#endif

namespace {

std::atomic<qint64> g_liveBytes {0};
std::atomic<qint64> g_peakBytes {0};

} // namespace

#ifdef VC_FOLLOW_HEAP
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

void* counted(void* pointer)
{
    if (!pointer)
        return pointer;
    const qint64 size = qint64(malloc_usable_size(pointer));
    const qint64 live = g_liveBytes.fetch_add(size) + size;
    qint64 peak = g_peakBytes.load();
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live)) {
    }
    return pointer;
}

void uncounted(void* pointer)
{
    if (pointer)
        g_liveBytes.fetch_sub(qint64(malloc_usable_size(pointer)));
}

} // namespace

extern "C" {

void* malloc(size_t size)
{
    return counted(__libc_malloc(size));
}

void* calloc(size_t count, size_t size)
{
    return counted(__libc_calloc(count, size));
}

void* realloc(void* pointer, size_t size)
{
    uncounted(pointer);
    return counted(__libc_realloc(pointer, size));
}

void* memalign(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    *out = counted(__libc_memalign(alignment, size));
    return *out ? 0 : ENOMEM;
}

void free(void* pointer)
{
    uncounted(pointer);
    __libc_free(pointer);
}

} // extern "C"
#endif

namespace {

constexpr uint32_t kCartridgeSize = 134217728;
constexpr double kMiB = 1048576.0;

// Writes the cartridge once per process.
const QString& cartridgePath()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        vcstandin::RomRecipe recipe;
        recipe.size = kCartridgeSize;
        const std::vector<uint8_t> rom = vcstandin::buildToyRom(recipe);
        const QString file = folder.filePath(QStringLiteral("large.md"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(reinterpret_cast<const char*>(rom.data()), qint64(rom.size()))
                                                    != qint64(rom.size()))
            return QString();
        return file;
    }();
    return path;
}

// Argument 0: the console has no game; 1: a game of the same size runs and
// stays in memory until the new one has been read and checked.
void BM_LoadRom128MiB(benchmark::State& state)
{
    const bool replacing = state.range(0) != 0;
    const QString& path = cartridgePath();
    QTemporaryDir data;
    CoreHost host(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), data.path());
    QString error;
    if (path.isEmpty() || !host.loadRom(path, &error)) {
        state.SkipWithError(qPrintable(error.isEmpty() ? QStringLiteral("no cartridge") : error));
        return;
    }
    double peakMiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!replacing)
            host.unloadGame();
        const qint64 before = g_liveBytes.load();
        g_peakBytes.store(before);
        state.ResumeTiming();
        if (!host.loadRom(path, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        peakMiB = std::max(peakMiB, double(g_peakBytes.load() - before) / kMiB);
    }
#ifdef VC_FOLLOW_HEAP
    state.counters["peak_MiB"] = peakMiB;
#else
    Q_UNUSED(peakMiB);
#endif
    state.counters["image_MiB"] = double(kCartridgeSize) / kMiB;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCartridgeSize));
}

BENCHMARK(BM_LoadRom128MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The loader's own share before the core is called: one read, one digest and
// the recognition.
void BM_ReadAndRecognise128MiB(benchmark::State& state)
{
    const QString& path = cartridgePath();
    for (auto _ : state) {
        QString error;
        const QByteArray image = readCartridgeFile(path, &error);
        if (image.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        const QByteArray digest = cartridgeDigest(image);
        const QString suffix = QStringLiteral("md");
        benchmark::DoNotOptimize(picoCartridgeProfile(suffix, image));
        benchmark::DoNotOptimize(isFirecoreImage(suffix, image, digest));
        benchmark::DoNotOptimize(is32xCartridge(suffix, image));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCartridgeSize));
}

BENCHMARK(BM_ReadAndRecognise128MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

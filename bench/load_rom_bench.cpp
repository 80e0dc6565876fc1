// Opening a 128 MiB cartridge with CoreHost::loadRom on the stand-in core:
// the time of one open and the heap it holds at its peak.
#include "bench/support/heap_watch.h"
#include "core/cartridge_image.h"
#include "core/core_host.h"
#include "media/cartridge_recognition.h"
#include "media/firecore_rom.h"
#include "testcore/fixture/rom_writer.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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
        const qint64 before = heapwatch::liveBytes();
        heapwatch::resetPeak();
        state.ResumeTiming();
        if (!host.loadRom(path, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        peakMiB = std::max(peakMiB, double(heapwatch::peakBytes() - before) / kMiB);
    }
    if (heapwatch::following())
        state.counters["peak_MiB"] = peakMiB;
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

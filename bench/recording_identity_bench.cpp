// The recording description of a 128 MiB cartridge against one SHA-256 of
// its image, the description of a 99-track CUE game with the bytes it reads
// per source file, and the power cycle of a 4 MiB cartridge and a CD game.
#include "core/core_host.h"
#include "core/recording_identity.h"
#include "testcore/fixture/disc_writer.h"
#include "testcore/fixture/rom_writer.h"
#include "tests/support/bios_images.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t kLargeCartridge = 134217728;
constexpr uint32_t kSmallCartridge = 4194304;

// The folder is created at first use and lives until the process exits, so every benchmark shares
// it. File names inside it must therefore differ wherever the contents do.
QTemporaryDir& benchDirectory()
{
    static QTemporaryDir folder;
    return folder;
}

// Returns an empty path when the image can't be written in full, which openedConsole turns into a
// skipped benchmark. The size is part of the name, so the 4 MiB and 128 MiB images don't overwrite
// each other.
QString cartridge(uint32_t size)
{
    vcstandin::RomRecipe recipe;
    recipe.size = size;
    const std::vector<uint8_t> rom = vcstandin::buildToyRom(recipe);
    const QString path = benchDirectory().filePath(QStringLiteral("toy%1.md").arg(size));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)
        || out.write(reinterpret_cast<const char*>(rom.data()), qint64(rom.size())) != qint64(rom.size()))
        return {};
    return path;
}

// One Japanese data track and 98 audio tracks of 700 KiB, each its own file.
QString ninetyNineTrackSheet()
{
    const QString folder = benchDirectory().filePath(QStringLiteral("disc99"));
    // Succeeds when the folder is already there, so a second call rewrites the same files in
    // place.
    QDir().mkpath(folder);
    std::vector<vcstandin::CueFile> files;
    for (int n = 1; n <= 99; ++n) {
        // Pads to two digits: 1 gives track01.bin, 99 gives track99.bin.
        const QString name = QStringLiteral("track%1.bin").arg(n, 2, 10, QLatin1Char('0'));
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        if (n == 1) {
            const std::vector<uint8_t> data = vcstandin::buildDataTrack({2352, 64, 0xA1, false, false});
            file.write(reinterpret_cast<const char*>(data.data()), qint64(data.size()));
        } else {
            // 300 sectors of 2352 bytes are 705600 bytes. The fill byte is the track number, so no
            // two audio files have the same content.
            file.write(QByteArray(2352 * 300, char(n)));
        }
        files.push_back({name.toStdString(), "BINARY", n == 1 ? "MODE1/2352" : "AUDIO"});
    }
    // The sheet lies beside the tracks because it names them without a folder.
    const QString sheet = QDir(folder).filePath(QStringLiteral("game.cue"));
    QFile cue(sheet);
    if (!cue.open(QIODevice::WriteOnly))
        return {};
    cue.write(QByteArray::fromStdString(vcstandin::cueSheetText(files, true)));
    return sheet;
}

// Linux only. The rchar line counts bytes handed over by read calls, including those served from
// the page cache, so a cached file still counts. It covers the whole process since its start, so
// callers take the difference of two samples.
qint64 bytesReadByProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// A console of the stand-in core with the game open, or null with the reason.
std::unique_ptr<CoreHost> openedConsole(const QString& path, const QTemporaryDir& data, benchmark::State& state)
{
    auto host = std::make_unique<CoreHost>(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), data.path());
    QString error;
    // An empty path never reaches loadRom and leaves error empty, hence the "no game" text.
    if (path.isEmpty() || !host->loadRom(path, &error)) {
        state.SkipWithError(qPrintable(error.isEmpty() ? QStringLiteral("no game") : error));
        return nullptr;
    }
    return host;
}

void BM_Sha256Of128MiB(benchmark::State& state)
{
    // Allocated and filled before the loop, so the time is that of the hashing alone.
    const QByteArray image(kLargeCartridge, 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(QCryptographicHash::hash(image, QCryptographicHash::Sha256));
}
BENCHMARK(BM_Sha256Of128MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RecordingOptions128MiB(benchmark::State& state)
{
    // Declared before the host so that it is destroyed after it: the host's folder must outlast
    // the host.
    QTemporaryDir data;
    const std::unique_ptr<CoreHost> host = openedConsole(cartridge(kLargeCartridge), data, state);
    if (!host)
        return;
    // A new RecordingIdentity each time, so nothing kept in that object carries over between
    // iterations; the host stays the same.
    for (auto _ : state)
        benchmark::DoNotOptimize(RecordingIdentity(*host).description(false));
}
BENCHMARK(BM_RecordingOptions128MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

// With no fixed iteration count the library may call this several times to find one, and each call
// writes the disc and opens the console again, outside the timing.
void BM_RecordingOptions99TrackCue(benchmark::State& state)
{
    QTemporaryDir data;
    // The BIOS goes into the host's own data folder before the game is opened, with the region of
    // the Japanese data track.
    if (!writeSegaCdBios(QDir(data.path()).filePath(QStringLiteral("bios/bios_CD_J.bin")), 'J')) {
        state.SkipWithError("no BIOS");
        return;
    }
    const std::unique_ptr<CoreHost> host = openedConsole(ninetyNineTrackSheet(), data, state);
    if (!host)
        return;
    qint64 read = 0;
    for (auto _ : state) {
        const qint64 before = bytesReadByProcess();
        if (RecordingIdentity(*host).description(false).isEmpty())
            state.SkipWithError("no description");
        state.PauseTiming();
        // Overwritten, not summed: bytes_read reports the last iteration alone.
        read = bytesReadByProcess() - before;
        state.ResumeTiming();
    }
    const qsizetype files = host->discs.constFirst().sourceFiles.size();
    // The media digest alone.
    const qint64 before = bytesReadByProcess();
    benchmark::DoNotOptimize(RecordingIdentity(*host).mediaIdentity());
    state.counters["media_bytes_read"] = double(bytesReadByProcess() - before);

    // /proc/self/io itself is read once between the two samples.
    state.counters["bytes_read"] = double(read);
    state.counters["source_files"] = double(files);
}
// Wall time, so that waiting for the disk counts as well as CPU time.
BENCHMARK(BM_RecordingOptions99TrackCue)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument 0: a 4 MiB cartridge; 1: a one-disc Sega CD game.
void BM_PowerCycle(benchmark::State& state)
{
    QTemporaryDir data;
    QString game;
    if (state.range(0) == 0) {
        game = cartridge(kSmallCartridge);
    } else {
        writeSegaCdBios(QDir(data.path()).filePath(QStringLiteral("bios/bios_CD_J.bin")), 'J');
        game = ninetyNineTrackSheet();
    }
    const std::unique_ptr<CoreHost> host = openedConsole(game, data, state);
    if (!host)
        return;
    // The same console is cycled throughout; opening the game is not timed.
    for (auto _ : state) {
        QString error;
        if (!host->powerCycle(&error, true)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
}
BENCHMARK(BM_PowerCycle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

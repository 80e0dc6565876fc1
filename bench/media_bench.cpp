// Archive scans and patch application on cartridge-sized data.

#include "media/rom_archive.h"
#include "media/rom_patch.h"
#include "tests/media/archive_fixtures.h"
#include "tests/media/patch_fixtures.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>


namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Cartridge-like bytes: per 64-byte block a run of one value, a block of a
// few distinct values (tiles, tables) or plain noise (code, compressed
// graphics), so that deflate and LZMA pack it about 2:1 as with real images.
QByteArray cartridgeBytes(qint64 size, quint32 seed)
{
    // The bytes depend on size and seed alone, so a fixture is the same in every run. The order of
    // the random() calls is part of that: kind, run value and palette are drawn for each block
    // even when the kind does not use them.
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    for (qint64 block = 0; block < size; block += 64) {
        const qint64 end = std::min<qint64>(block + 64, size);
        // Kind 0 is a run, 3 is noise, and both 1 and 2 are palette blocks, which makes those
        // about half of the data.
        const quint32 kind = random() % 4;
        const char runValue = char(random());
        // Four byte values packed into one word. A shift of 0, 8, 16 or 24 picks one of them for
        // each byte: with 0x11223344 a shift of 16 gives 0x22.
        const quint32 palette = random();
        for (qint64 k = block; k < end; ++k) {
            if (kind == 0)
                bytes[k] = runValue;
            else if (kind == 3)
                bytes[k] = char(random());
            else
                bytes[k] = char((palette >> ((random() % 4) * 8)) & 0xFF);
        }
    }
    return bytes;
}

// One folder shared by the archive fixtures. It is created on the first call and removed when the
// process ends, so the paths kept in the statics below stay usable for the whole run.
QTemporaryDir& benchDirectory()
{
    static QTemporaryDir directory;
    return directory;
}

// A ZIP with one 128 MiB entry, written once.
const QString& zipWith128MiBEntry()
{
    static const QString path = [] {
        const QString file = benchDirectory().filePath("entry128.zip");
        writeArchive(file, FixtureFormat::Zip, {fileEntry("game.md", cartridgeBytes(128 * kMiB, 1))});
        return file;
    }();
    return path;
}

// A solid 7z with eight 16 MiB entries, written once.
const QString& solid7z()
{
    static const QString path = [] {
        const QString file = benchDirectory().filePath("solid.7z");
        QList<FixtureEntry> entries;
        // Seeds 7 to 14 give each entry its own contents, 128 MiB in all, the same unpacked size
        // as the ZIP fixture.
        for (int k = 0; k < 8; ++k)
            entries.append(fileEntry(QByteArray("game") + QByteArray::number(k) + ".md", cartridgeBytes(16 * kMiB, quint32(k + 7))));
        writeArchive(file, FixtureFormat::SevenZip, entries, {"7zip:compression=lzma2,7zip:compression-level=1", nullptr});
        return file;
    }();
    return path;
}

// Lists the archive once outside the clock, then times the reading of a single entry. A size that
// differs from the listed one counts as a failed read and ends the benchmark with the reader's
// error.
void runArchiveRead(benchmark::State& state, const QString& path, bool readLast)
{
    QString error;
    const QList<ArchiveRomEntry> entries = listArchiveRoms(path, &error);
    if (entries.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    const ArchiveRomEntry entry = readLast ? entries.last() : entries.first();
    for (auto _ : state) {
        const QByteArray bytes = readArchiveRom(path, entry, &error);
        if (bytes.size() != entry.size) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(bytes.constData());
    }
    // The rate counts all listed entries although one is returned: the last entry of a solid
    // archive can be reached only by unpacking those before it. For the 7z that is 8 x 16 = 128
    // MiB per iteration; for the ZIP it is just its one entry.
    qint64 unpacked = 0;
    for (const ArchiveRomEntry& listed : entries)
        unpacked += listed.size;
    state.SetBytesProcessed(state.iterations() * unpacked);
    state.counters["packed_MiB"] = double(QFileInfo(path).size()) / double(kMiB);
}

void runArchiveList(benchmark::State& state, const QString& path)
{
    QString error;
    qint64 unpacked = 0;
    for (auto _ : state) {
        const QList<ArchiveRomEntry> entries = listArchiveRoms(path, &error);
        if (entries.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        // Starts again in each iteration, so the sum covers one listing and is multiplied by the
        // iteration count only once, below.
        unpacked = 0;
        for (const ArchiveRomEntry& entry : entries)
            unpacked += entry.size;
    }
    state.SetBytesProcessed(state.iterations() * unpacked);
    state.counters["packed_MiB"] = double(QFileInfo(path).size()) / double(kMiB);
}

void BM_ReadZipEntry128MiB(benchmark::State& state)
{
    runArchiveRead(state, zipWith128MiBEntry(), false);
}
BENCHMARK(BM_ReadZipEntry128MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListZipEntry128MiB(benchmark::State& state)
{
    runArchiveList(state, zipWith128MiBEntry());
}
BENCHMARK(BM_ListZipEntry128MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadSolid7zLastEntry(benchmark::State& state)
{
    runArchiveRead(state, solid7z(), true);
}
BENCHMARK(BM_ReadSolid7zLastEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListSolid7z(benchmark::State& state)
{
    runArchiveList(state, solid7z());
}
BENCHMARK(BM_ListSolid7z)->Unit(benchmark::kMillisecond)->UseRealTime();

// An IPS patch with a 64-byte record every KiB of the image.
void BM_ApplyIpsPatch(benchmark::State& state)
{
    const QByteArray image = cartridgeBytes(state.range(0), 3);
    IpsBuilder builder;
    // The bound keeps the last record whole inside the image. 4 MiB gives 4,096 records; at 16 MiB
    // the last offset is 0xFFFC00, which still fits the 24-bit offsets of IPS.
    for (qint64 offset = 0; offset + 64 <= image.size(); offset += 1024)
        builder.record(quint32(offset), QByteArray(64, 'p'));
    const QByteArray patch = builder.end();
    QString error;
    for (auto _ : state) {
        const QByteArray patched = applyRomPatch(image, patch, &error);
        benchmark::DoNotOptimize(patched.constData());
    }
    state.SetBytesProcessed(state.iterations() * image.size());
}
BENCHMARK(BM_ApplyIpsPatch)->Arg(4 * kMiB)->Arg(16 * kMiB)->Unit(benchmark::kMillisecond);

// A BPS patch that, per 4 KiB of output, keeps most bytes, inserts new ones,
// moves a block from elsewhere and repeats the block's first bytes.
QByteArray bpsPatchFor(const QByteArray& source, QByteArray* target)
{
    const qint64 size = source.size();
    BpsBuilder builder {quint64(size), quint64(size)};
    *target = source;
    // BPS copy commands carry signed offsets relative to where the previous copy of the same kind
    // ended. These two cursors follow that position, one for source copies and one for target
    // copies; reads do not move them.
    qint64 sourceCursor = 0;
    qint64 targetCursor = 0;
    qint64 offset = 0;
    // Each round emits 3000 + 64 + 1000 + 32 = 4096 bytes, and each edit of target replaces a span
    // by one of equal length. A changed length must be changed in both the command and the edit,
    // or patch and target drift apart.
    for (; offset + 4096 <= size; offset += 4096) {
        builder.sourceRead(3000);
        const QByteArray inserted(64, char(offset >> 12));
        builder.targetRead(inserted);
        target->replace(offset + 3000, 64, inserted);
        // The modulus keeps from + 1000 inside the source. In a 4 MiB image the block at 4096
        // copies from 28,672; the first block left the cursor at 1000, so the encoded offset is
        // 27,672.
        const qint64 from = (offset * 7) % (size - 1000);
        builder.sourceCopy(1000, from - sourceCursor);
        target->replace(offset + 3064, 1000, source.mid(from, 1000));
        sourceCursor = from + 1000;
        // Repeats the first 32 bytes of this block, which are already in the output by now. For
        // the block at 4096 the cursor stands at 32, so the encoded offset is 4064.
        builder.targetCopy(32, offset - targetCursor);
        target->replace(offset + 4064, 32, target->mid(offset, 32));
        targetCursor = offset + 32;
    }
    if (offset < size)
        builder.sourceRead(quint64(size - offset));
    // Needs the finished target, so it has to come after the last edit.
    return builder.finish(source, *target);
}

void BM_ApplyBpsPatch(benchmark::State& state)
{
    const QByteArray image = cartridgeBytes(state.range(0), 5);
    QByteArray target;
    const QByteArray patch = bpsPatchFor(image, &target);
    QString error;
    // The full comparison is made once, outside the clock. The timed loop compares sizes only, so
    // that comparing up to 128 MiB does not enter the result.
    if (applyRomPatch(image, patch, &error) != target) {
        state.SkipWithError("the patch does not give its target");
        return;
    }
    for (auto _ : state) {
        const QByteArray patched = applyRomPatch(image, patch, &error);
        if (patched.size() != target.size()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(patched.constData());
    }
    state.SetBytesProcessed(state.iterations() * image.size());
}
BENCHMARK(BM_ApplyBpsPatch)->Arg(4 * kMiB)->Arg(128 * kMiB)->Unit(benchmark::kMillisecond);

} // namespace

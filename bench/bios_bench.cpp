// BIOS folders: listing Sega CD images cold and warm (the verification
// cache), folders past the cache's 256 entries, folders of files of other
// sizes, and resolving the three 32X parts among 1,000 files.
#include "core/bios_known_digests.h"
#include "core/bios_manager.h"
#include "testcore/fixture/bios_writer.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <string>

namespace {

// Times BiosManager's folder listing and part lookup on generated files, all kept in one temporary
// directory that lasts until the process exits. The folder builders write a given folder once and
// reuse it, since the benchmark library may call a function again with more iterations. Cold cases
// renew the modification times before every pass, and warm cases make one untimed pass first.
// Where bytes are reported, they are the difference between two samples of the process's own read
// counter.
QTemporaryDir& benchDirectory()
{
    static QTemporaryDir directory;
    return directory;
}

// Copies the bytes, so the result stays valid after a temporary vector passed in is gone.
QByteArray bytesOf(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write ends the process as a failed open does, because timings over a truncated image
    // would mean nothing. The file is closed, and its buffer flushed, on return.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

// Bytes this process has read through read(2) and its kin so far.
long long bytesReadByProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    // The file consists of "name: number" pairs, so one word and one number are read per turn.
    // rchar also counts reads served from the page cache, which is why files that are already in
    // memory still show up.
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    // Without procfs both samples are 0, and so is their difference.
    return 0;
}

// A folder of `images` Sega CD images (regions in turn) in ten subfolders.
QString segaCdFolder(int images)
{
    static std::map<int, QString> made;
    if (const auto found = made.find(images); found != made.end())
        return found->second;
    const QString folder = benchDirectory().filePath(QStringLiteral("cd%1").arg(images));
    for (int i = 0; i < images; ++i) {
        vcstandin::SegaCdBiosRecipe recipe;
        // Images 0, 1 and 2 get J, U and E, and image 3 starts again with J.
        recipe.region = "JUE"[i % 3];
        recipe.seed = uint32_t(i + 1);
        // The last digit picks the subfolder: image 23 becomes s3/23.bin.
        const QString sub = QDir(folder).filePath(QStringLiteral("s%1").arg(i % 10));
        QDir().mkpath(sub);
        writeFile(QDir(sub).filePath(QStringLiteral("%1.bin").arg(i)), bytesOf(vcstandin::buildSegaCdBios(recipe)));
    }
    made[images] = folder;
    return folder;
}

// Gives every file below the folder a new modification time, so that every
// cached verdict is stale.
void touchAll(const QString& folder, int round)
{
    // The growing number of seconds gives two rounds within the same clock second different times,
    // even on a file system that stores whole seconds.
    const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(round);
    QDirIterator walk(folder, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        QFile file(walk.next());
        // setFileTime needs an open file. ReadWrite keeps the contents, whereas WriteOnly alone
        // would truncate the image.
        file.open(QIODevice::ReadWrite);
        file.setFileTime(when, QFileDevice::FileModificationTime);
    }
}

// Takes the second sample itself, so it has to be called right after the loop: whatever the
// process reads before that is shared out over the iterations as well.
void reportRead(benchmark::State& state, long long before)
{
    state.counters["bytes_read_per_listing"] =
        benchmark::Counter(double(bytesReadByProcess() - before) / double(state.iterations()));
}

void BM_ListSegaCdImagesCold(benchmark::State& state)
{
    const int images = int(state.range(0));
    const QString folder = segaCdFolder(images);
    int round = 0;
    long long read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        touchAll(folder, ++round);
        // Sampled after the files were touched and with the timer stopped, so that neither the
        // time nor the bytes include the preparation. This is also why the bytes are summed per
        // iteration here instead of being taken once around the loop.
        const long long before = bytesReadByProcess();
        state.ResumeTiming();
        const auto list = BiosManager::listSegaCdImages(folder);
        state.PauseTiming();
        read += bytesReadByProcess() - before;
        // The count is checked in every pass, as a listing that missed images would look fast.
        if (list.size() != images)
            state.SkipWithError("wrong listing");
        state.ResumeTiming();
    }
    state.counters["bytes_read_per_listing"] = benchmark::Counter(double(read) / double(state.iterations()));
}
BENCHMARK(BM_ListSegaCdImagesCold)->Arg(200)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ListSegaCdImagesWarm(benchmark::State& state)
{
    const int images = int(state.range(0));
    const QString folder = segaCdFolder(images);
    // The folder may be newly written or just touched by the cold benchmark, so one untimed
    // listing comes before the first sample.
    BiosManager::listSegaCdImages(folder);
    const long long before = bytesReadByProcess();
    for (auto _ : state) {
        const auto list = BiosManager::listSegaCdImages(folder);
        if (list.size() != images)
            state.SkipWithError("wrong listing");
    }
    reportRead(state, before);
}
BENCHMARK(BM_ListSegaCdImagesWarm)->Arg(200)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ListSegaCdImagesAmongOtherSizes(benchmark::State& state)
{
    const QString folder = benchDirectory().filePath(QStringLiteral("other"));
    // The folder itself records that the files exist; a later call of this function finds it and
    // skips the 10,000 writes.
    if (!QDir(folder).exists()) {
        for (int i = 0; i < 10000; ++i) {
            const QString sub = QDir(folder).filePath(QStringLiteral("s%1").arg(i % 20));
            QDir().mkpath(sub);
            // The sizes alternate between 131071 and 131073, one byte either side of 131072, so no
            // file is exactly 128 KiB and the listing has to come back empty.
            writeFile(QDir(sub).filePath(QStringLiteral("%1.bin").arg(i)), QByteArray(131071 + 2 * (i % 2), 'x'));
        }
    }
    const long long before = bytesReadByProcess();
    for (auto _ : state) {
        if (!BiosManager::listSegaCdImages(folder).isEmpty())
            state.SkipWithError("wrong listing");
    }
    reportRead(state, before);
}
BENCHMARK(BM_ListSegaCdImagesAmongOtherSizes)->Unit(benchmark::kMillisecond);

// The three parts under other names among 1,000 files, `decoys` of them of
// the parts' sizes (and so read once each), the rest of other sizes.
QString x32Folder(int decoys)
{
    static std::map<int, QString> made;
    if (const auto found = made.find(decoys); found != made.end())
        return found->second;
    const QString folder = benchDirectory().filePath(QStringLiteral("x32-%1").arg(decoys));
    QDir().mkpath(folder);
    for (int kind = 0; kind < 3; ++kind) {
        const QByteArray part = bytesOf(vcstandin::build32xBiosPart(kind));
        // The generated part is registered under its kind by its SHA-256, which lets the lookup
        // recognise it by content although its name says nothing. The zz- prefix places the parts
        // after all the filler files in name order.
        BiosManager::addKnownBiosDigest(BiosManager::BiosTable::X32, kind, BiosManager::sha256Hex(part));
        writeFile(QDir(folder).filePath(QStringLiteral("zz-part%1.rom").arg(kind)), part);
    }
    static const int kPartSizes[] = {256, 1024, 2048};
    static const int kOtherSizes[] = {100, 512, 4096, 131072};
    for (int i = 0; i < 997; ++i) {
        // With 30 decoys, files 0 to 29 take the three part sizes in turn, ten of each, and the
        // other 967 get sizes no part has.
        const int size = i < decoys ? kPartSizes[i % 3] : kOtherSizes[i % 4];
        // The fill byte repeats every 256 files and the decoy size every 3, so two decoys could be
        // equal only 768 files apart. With at most 600 decoys each one has contents of its own.
        writeFile(QDir(folder).filePath(QStringLiteral("file%1.bin").arg(i, 4, 10, QLatin1Char('0'))),
                  QByteArray(size, char(i)));
    }
    made[decoys] = folder;
    return folder;
}

// Looks up the three kinds one after another in the same folder. An empty path marks the run as
// failed, but the remaining kinds are still looked up.
void resolveAllParts(benchmark::State& state, const QString& folder)
{
    for (int kind = 0; kind < 3; ++kind) {
        QString error;
        if (BiosManager::resolve32xBios(folder, kind, &error).isEmpty())
            state.SkipWithError("part not found");
    }
}

void BM_Resolve32xPartsCold(benchmark::State& state)
{
    const QString folder = x32Folder(int(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // One touch covers all three lookups, so the second and third can profit from whatever the
        // first one left in the cache.
        touchAll(folder, ++round);
        state.ResumeTiming();
        resolveAllParts(state, folder);
    }
}
BENCHMARK(BM_Resolve32xPartsCold)->Arg(30)->Arg(600)->Unit(benchmark::kMillisecond);

void BM_Resolve32xPartsWarm(benchmark::State& state)
{
    const QString folder = x32Folder(int(state.range(0)));
    // This untimed round leaves the verdicts behind before the read counter is sampled.
    resolveAllParts(state, folder);
    const long long before = bytesReadByProcess();
    for (auto _ : state)
        resolveAllParts(state, folder);
    reportRead(state, before);
}
BENCHMARK(BM_Resolve32xPartsWarm)->Arg(30)->Arg(600)->Unit(benchmark::kMillisecond);

} // namespace

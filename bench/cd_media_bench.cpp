// MP3 tracks served as WAV and opening CD images: decode speed, seeks,
// opening long tracks, heap per stream, and a 99-track sheet.
#include "core/mp3_wav_stream.h"
#include "media/cd_image.h"
#include "support/heap_watch.h"
#include "testcore/fixture/disc_writer.h"
#include "testcore/fixture/mp3_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Created on first use and removed with its contents at exit, so the benchmarks of one run share
// their tracks.
QTemporaryDir& benchDirectory()
{
    static QTemporaryDir directory;
    return directory;
}

// An encoded tone track of that many minutes at 44.1 kHz, written once.
QString toneTrack(int minutes)
{
    static std::map<int, QString> made;
    auto found = made.find(minutes);
    if (found != made.end())
        return found->second;
    const QString path = benchDirectory().filePath(QStringLiteral("tone%1.mp3").arg(minutes));
    std::string error;
    // A failure is printed and the path is remembered all the same; the benchmarks check open()
    // for themselves.
    if (!vcstandin::writeMp3(path.toStdString(), {minutes * 60.0, 44100, 2, 128000}, error))
        std::fprintf(stderr, "%s\n", error.c_str());
    made[minutes] = path;
    return path;
}

// Silent 48 kHz frames: 1152 samples per channel each.
QString silentTrack(int minutes)
{
    const QString path = benchDirectory().filePath(QStringLiteral("silent%1.mp3").arg(minutes));
    // The file's presence takes the place of a map here: a second call for the same length finds
    // it and writes nothing.
    if (!QFileInfo::exists(path)) {
        std::string error;
        // One minute gives 60 * 48000 / 1152 = 2500 frames and 100 minutes give 250,000, both
        // without a remainder.
        vcstandin::writeSilentMp3Frames(path.toStdString(), uint64_t(minutes) * 60 * 48000 / 1152, error);
    }
    return path;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void BM_Mp3SequentialDecode(benchmark::State& state)
{
    const QString track = toneTrack(10);
    std::vector<char> buffer(65536);
    double audioSeconds = 0;
    for (auto _ : state) {
        // Opening the track is kept out of the time, which then covers reading from start to end
        // only.
        state.PauseTiming();
        Mp3WavStream stream;
        if (!stream.open(track, nullptr, 44100)) {
            state.SkipWithError("open failed");
            return;
        }
        state.ResumeTiming();
        while (stream.read(buffer.data(), qint64(buffer.size())) > 0) {
        }
        // Takes off the 44 bytes of WAV header and divides by 4 bytes per stereo frame of 16-bit
        // samples: 105,840,044 bytes at 44.1 kHz are 600 seconds.
        audioSeconds += double(stream.size() - 44) / (4.0 * 44100);
    }
    // kIsRate divides the sum by the elapsed time, giving seconds of audio decoded per second.
    state.counters["audio_s_per_s"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp3SequentialDecode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Mp3SeekAndRead4KiB(benchmark::State& state)
{
    Mp3WavStream stream;
    if (!stream.open(toneTrack(10), nullptr, 44100)) {
        state.SkipWithError("open failed");
        return;
    }
    // A fixed seed makes repeated runs visit the same offsets, so their percentiles can be
    // compared.
    std::mt19937_64 random(7);
    // The upper bound is inclusive and still leaves 4096 bytes to read, so no read is cut short by
    // the end of the track.
    std::uniform_int_distribution<qint64> offset(0, stream.size() - 4096);
    char buffer[4096];
    std::vector<double> micros;
    for (auto _ : state) {
        // The library reports a mean only, so each seek and read is timed here as well to get at
        // the slow ones.
        const auto start = Clock::now();
        stream.seek(offset(random));
        benchmark::DoNotOptimize(stream.read(buffer, sizeof buffer));
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["max_us"] = percentile(micros, 1.0);
}
// The fixed 2,000 iterations decide how many samples the percentiles rest on: 20 of them lie at or
// above the 99% mark.
BENCHMARK(BM_Mp3SeekAndRead4KiB)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_Mp3Open74Minutes(benchmark::State& state)
{
    // The track is encoded ahead of the loop, so the time holds only constructing, opening and
    // destroying a stream.
    const QString track = toneTrack(74);
    for (auto _ : state) {
        Mp3WavStream stream;
        if (!stream.open(track, nullptr, 44100))
            state.SkipWithError("open failed");
    }
    state.counters["file_MiB"] = double(QFileInfo(track).size()) / (1 << 20);
}
BENCHMARK(BM_Mp3Open74Minutes)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Heap held by one open stream after a seek into the middle and a read.
void BM_Mp3HeapPerStream(benchmark::State& state)
{
    const QString track = silentTrack(int(state.range(0)));
    int64_t held = 0;
    for (auto _ : state) {
        // The baseline is taken after the track was written, so memory used for writing it does
        // not count. The stream is allocated on the heap to have its own size included, while the
        // read buffer is on the stack and stays out.
        const int64_t before = heapwatch::liveBytes();
        auto stream = std::make_unique<Mp3WavStream>();
        if (!stream->open(track, nullptr, 0)) {
            state.SkipWithError("open failed");
            return;
        }
        char buffer[4096];
        stream->seek(stream->size() / 2);
        stream->read(buffer, sizeof buffer);
        // Has to be sampled while the stream is still alive, as its memory is released at the end
        // of the iteration.
        held = heapwatch::liveBytes() - before;
    }
    state.counters["heap_KiB"] = double(held) / 1024;
    state.counters["following_heap"] = heapwatch::following() ? 1 : 0;
}
// Tracks of 1 and 100 minutes side by side show whether the heap grows with the length of the
// track.
BENCHMARK(BM_Mp3HeapPerStream)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

// Gives -1 if the counter cannot be read; two such samples still subtract to 0.
qint64 bytesReadByProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        // The prefix is six characters long, so mid(6) leaves the number with its leading blank,
        // which trimmed() removes.
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// A sheet of one data track and 98 audio tracks, each its own BIN file.
QString ninetyNineTrackSheet()
{
    const QString folder = benchDirectory().filePath(QStringLiteral("disc99"));
    QDir().mkpath(folder);
    std::vector<vcstandin::CueFile> files;
    for (int n = 1; n <= 99; ++n) {
        const QString name = QStringLiteral("track%1.bin").arg(n, 2, 10, QLatin1Char('0'));
        QFile file(QDir(folder).filePath(name));
        file.open(QIODevice::WriteOnly);
        if (n == 1) {
            const std::vector<uint8_t> data = vcstandin::buildDataTrack({2352, 64, 0xA1, true, false});
            file.write(reinterpret_cast<const char*>(data.data()), qint64(data.size()));
        } else {
            // Extending the empty file fills it with zeros: 300 sectors of 2352 bytes, or 705,600
            // bytes of silence, which is four seconds at 75 sectors a second.
            file.resize(2352 * 300);
        }
        // The sheet names its files without a folder, so it has to lie beside them. The order of
        // this list is the order of the tracks.
        files.push_back({name.toStdString(), "BINARY", n == 1 ? "MODE1/2352" : "AUDIO"});
    }
    const QString sheet = QDir(folder).filePath(QStringLiteral("game.cue"));
    QFile cue(sheet);
    cue.open(QIODevice::WriteOnly);
    // The text reaches the disk when cue is destroyed on return, before the caller opens the
    // sheet.
    cue.write(QByteArray::fromStdString(vcstandin::cueSheetText(files, true)));
    return sheet;
}

void BM_OpenCdImageList99Tracks(benchmark::State& state)
{
    const QString sheet = ninetyNineTrackSheet();
    QList<CdImage> discs;
    QString error;
    openCdImageList(sheet, discs, &error); // warm
    qint64 readPerOpen = 0;
    for (auto _ : state) {
        const qint64 before = bytesReadByProcess();
        if (!openCdImageList(sheet, discs, &error))
            state.SkipWithError(error.toUtf8().constData());
        state.PauseTiming();
        // Overwritten in each iteration, so the counter shows the last open and not a sum.
        readPerOpen = bytesReadByProcess() - before;
        state.ResumeTiming();
    }
    // /proc/self/io itself is read once between the two samples.
    state.counters["bytes_read"] = double(readPerOpen);
    // Set beside the bytes read, the sheet's size shows how much of the reading went beyond the
    // sheet.
    state.counters["sheet_bytes"] = double(QFileInfo(sheet).size());
}
BENCHMARK(BM_OpenCdImageList99Tracks)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The movie tape's cost per recorded and played frame (mean and p99, with
// the allocations made while an input is held), the size and time of a
// checkpoint at 1,000, 100,000 and 645,277 runs (and, for the largest, its
// encoding and its SHA-256 apart), and the peak memory of
// saving and loading a movie file of about 100 MB.
#include "bench/support/heap_watch.h"
#include "recording/movie_tape.h"

#include <benchmark/benchmark.h>

#include <QJsonObject>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>

#include <openssl/sha.h>

namespace {

using Clock = std::chrono::steady_clock;

MovieTape freshTape(qsizetype stateBytes = 64 * 1024)
{
    MovieTape tape;
    QString error;
    tape.create(QJsonObject {{QStringLiteral("frameRate"), 60.0}}, QByteArray(stateBytes, 's'), error);
    return tape;
}

MovieInput inputNumber(quint64 n, bool pico = false)
{
    MovieInput input;
    input.buttons[0] = quint16(n & 0xFFFF);
    input.buttons[1] = quint16((n >> 16) & 0xFFFF);
    if (pico) {
        input.extension[0] = 1;
        input.extension[4] = quint8(n);
    }
    return input;
}

// Fills the run store directly: runs of two frames with distinct inputs.
void fillRuns(MovieTape& tape, qsizetype count, bool pico = false)
{
    for (qsizetype i = 0; i < count; ++i)
        tape.runs.push_back({inputNumber(quint64(i), pico), quint64(2 * (i + 1))});
    tape.frameCount = quint64(2 * count);
    tape.extendedInput = pico;
}

void reportPercentiles(benchmark::State& state, std::vector<double>& nanoseconds)
{
    if (nanoseconds.empty())
        return;
    std::sort(nanoseconds.begin(), nanoseconds.end());
    state.counters["p50_ns"] = nanoseconds[nanoseconds.size() / 2];
    state.counters["p99_ns"] = nanoseconds[nanoseconds.size() * 99 / 100];
    state.counters["max_ns"] = nanoseconds.back();
}

// range(0): 0 the same input every frame, 1 a new input every frame.
void recordFrame(benchmark::State& state)
{
    const bool changing = state.range(0) != 0;
    MovieTape tape = freshTape();
    std::vector<double> times;
    times.reserve(1 << 20);
    QString error;
    quint64 frame = 0;
    heapwatch::setThreadCounting(true);
    const std::uint64_t before = heapwatch::countedAllocations();
    for (auto _ : state) {
        const MovieInput input = inputNumber(changing ? frame : 7);
        const auto start = Clock::now();
        const bool ok = tape.appendFrame(input, error);
        const auto end = Clock::now();
        benchmark::DoNotOptimize(ok);
        if (times.size() < times.capacity())
            times.push_back(double(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()));
        if (++frame == quint64(MovieTape::maxRuns()) - 1) {
            state.PauseTiming();
            tape.truncate(0);
            frame = 0;
            state.ResumeTiming();
        }
    }
    const std::uint64_t allocations = heapwatch::countedAllocations() - before;
    heapwatch::setThreadCounting(false);
    state.counters["allocations_per_frame"] =
        benchmark::Counter(double(allocations) / double(state.iterations()));
    reportPercentiles(state, times);
}
BENCHMARK(recordFrame)->Arg(0)->Arg(1);

// Playback's lookup of a frame's input in a tape of 645,277 runs.
void playFrame(benchmark::State& state)
{
    MovieTape tape = freshTape();
    fillRuns(tape, MovieTape::maxRuns());
    std::vector<double> times;
    times.reserve(1 << 20);
    quint64 frame = 0;
    MovieInput input;
    heapwatch::setThreadCounting(true);
    const std::uint64_t before = heapwatch::countedAllocations();
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool ok = tape.inputAt(frame, input);
        const auto end = Clock::now();
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(input);
        if (times.size() < times.capacity())
            times.push_back(double(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()));
        frame = (frame + 1) % tape.frameCount;
    }
    const std::uint64_t allocations = heapwatch::countedAllocations() - before;
    heapwatch::setThreadCounting(false);
    state.counters["allocations_per_frame"] =
        benchmark::Counter(double(allocations) / double(state.iterations()));
    reportPercentiles(state, times);
}
BENCHMARK(playFrame);

void checkpointOf(benchmark::State& state)
{
    MovieTape tape = freshTape();
    fillRuns(tape, qsizetype(state.range(0)));
    QString error;
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = tape.checkpoint(tape.frameCount, error);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["bytes"] = double(size);
    state.counters["expected_bytes"] = double(104 + 45 * state.range(0));
}
BENCHMARK(checkpointOf)->Arg(1000)->Arg(100000)->Arg(645277)->Unit(benchmark::kMillisecond);

// The two parts of the largest checkpoint: range(0) 0 the runs encoded into
// a fresh buffer of their size, 1 the SHA-256 trailer over those bytes.
void checkpointPart(benchmark::State& state)
{
    MovieTape tape = freshTape();
    fillRuns(tape, MovieTape::maxRuns());
    QByteArray encoded;
    tape.encodeRuns(encoded, tape.frameCount, 2);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    for (auto _ : state) {
        if (state.range(0) == 0) {
            QByteArray bytes;
            bytes.reserve(encoded.size());
            tape.encodeRuns(bytes, tape.frameCount, 2);
            benchmark::DoNotOptimize(bytes.constData());
        } else {
            SHA256(reinterpret_cast<const unsigned char*>(encoded.constData()), size_t(encoded.size()), digest);
            benchmark::DoNotOptimize(digest);
        }
    }
    state.counters["MB_per_s"] = benchmark::Counter(double(encoded.size()) * double(state.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(checkpointPart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 32 MiB start state, a 20 MiB continuation and 645,277 runs of Pico
// input: a file of about 102 MB. Peak heap over the bytes kept by the tape.
void largeFile(benchmark::State& state)
{
    const bool loading = state.range(0) != 0;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.vcm"));
    const QString written = folder.filePath(QStringLiteral("written.vcm"));
    MovieTape tape = freshTape(MovieTape::stateLimit);
    fillRuns(tape, MovieTape::maxRuns(), true);
    QString error;
    tape.setContinuation(QByteArray(20 * 1024 * 1024, 'c'), tape.frameCount, error);
    tape.save(path, error);
    const double fileBytes = double(QFileInfo(path).size());
    std::int64_t peak = 0;
    for (auto _ : state) {
        MovieTape loaded;
        heapwatch::resetPeak();
        const std::int64_t base = heapwatch::liveBytes();
        if (!loading) {
            state.PauseTiming();
            QFile::remove(written);
            state.ResumeTiming();
        }
        const bool ok = loading ? loaded.load(path, error) : tape.save(written, error);
        benchmark::DoNotOptimize(ok);
        peak = std::max(peak, heapwatch::peakBytes() - base);
    }
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["peak_extra_MB"] = double(peak) / 1e6;
}
BENCHMARK(largeFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

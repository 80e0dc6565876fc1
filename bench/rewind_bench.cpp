// The rewind history's cost per captured frame, its allocations per capture
// while it grows and while it evicts, the latency of a 16-state step back
// and how much time a 128 MiB budget holds, for stand-in states
// of 256 KiB and 1 MiB with a share of their bytes changed every frame.
#include "bench/support/heap_watch.h"
#include "session/rewind_history.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr qint64 kBudget = 134217728;
constexpr double kFramesPerSecond = 60.0;

// How the changed bytes of a frame lie: single bytes at random places (the
// worst case for the run encoding), or 32-byte blocks at random places, as
// memory written by a game mostly is.
enum ChangePattern { Scattered = 0, Blocks = 1 };
constexpr qsizetype kBlockSize = 32;

// A machine state: a random half (work RAM, registers) and a patterned half
// (video memory, tables), so that it compresses about as a real one does.
class StandInStates {
public:
    StandInStates(qsizetype size, int changedPerMille, int pattern)
        : m_state(size, Qt::Uninitialized)
        , m_changes(std::max<qsizetype>(1, size * changedPerMille / 1000))
        , m_block(pattern == Blocks ? kBlockSize : 1)
        , m_random(1234)
    {
        const qsizetype half = size / 2;
        m_random.fillRange(reinterpret_cast<quint32*>(m_state.data()), half / 4);
        for (qsizetype i = half; i < size; ++i)
            m_state[i] = char((i * 7) >> 5);
    }

    // The next frame's state: the given share of bytes changed at random
    // places.
    const QByteArray& next()
    {
        char* bytes = m_state.data();
        const quint32 places = quint32(m_state.size() / m_block);
        for (qsizetype done = 0; done < m_changes; done += m_block) {
            char* at = bytes + qsizetype(m_random.bounded(places)) * m_block;
            for (qsizetype i = 0; i < m_block; ++i)
                at[i] ^= char(1 + m_random.bounded(255u));
        }
        return m_state;
    }

private:
    QByteArray m_state;
    qsizetype m_changes;
    qsizetype m_block;
    QRandomGenerator m_random;
};

double percentile(std::vector<double> samples, double share)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[size_t(double(samples.size() - 1) * share)];
}

bool push(RewindHistory& history, const QByteArray& state)
{
    return history.pushWithoutPicture(state, 4.0 / 3.0, MovieInput {}, nullptr, false, QByteArray());
}

// Args: state size in KiB, changed bytes per thousand, change pattern.
void BM_Capture(benchmark::State& state)
{
    const qsizetype size = state.range(0) * 1024;
    StandInStates states(size, int(state.range(1)), int(state.range(2)));
    RewindHistory history;
    history.setEnabled(true);
    history.setBudget(kBudget);
    push(history, states.next());
    std::vector<double> micros;
    micros.reserve(100000);
    for (auto _ : state) {
        const QByteArray& next = states.next();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = push(history, next);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (!ok) {
            state.SkipWithError("push failed");
            break;
        }
        state.SetIterationTime(elapsed.count());
        micros.push_back(elapsed.count() * 1e6);
    }
    const qint64 entries = history.entryCount();
    const double entryBytes = entries > 0 ? double(qint64(history.usedBytes()) - size) / double(entries) : 0;
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["bytes_per_frame"] = entryBytes;
}
BENCHMARK(BM_Capture)
    ->ArgsProduct({{256, 1024}, {1, 10, 100}, {Scattered, Blocks}})
    ->ArgNames({"KiB", "permille", "blocks"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Allocations of the history per captured frame of a 64 KiB state with 1 %
// of its bytes changed in blocks: while it grows under the 128 MiB budget,
// and once a 2 MiB budget is full and every capture evicts the oldest entry
// (arg 1). The states are made outside the count.
void BM_CaptureAllocations(benchmark::State& state)
{
    const bool evicting = state.range(0) != 0;
    StandInStates states(65536, 10, Blocks);
    RewindHistory history;
    history.setEnabled(true);
    history.setBudget(evicting ? 2097152 : kBudget);
    qsizetype entries = -1;
    // Until the entries stop growing when evicting, else a few frames.
    for (int frame = 0; frame < 20000 && (evicting ? history.entryCount() != entries : frame < 10); ++frame) {
        entries = history.entryCount();
        for (int i = 0; i < 100; ++i)
            push(history, states.next());
    }
    quint64 frames = 0;
    quint64 allocations = 0;
    for (auto _ : state) {
        const QByteArray& next = states.next();
        const quint64 before = heapwatch::countedAllocations();
        heapwatch::setThreadCounting(true);
        const bool ok = push(history, next);
        heapwatch::setThreadCounting(false);
        allocations += heapwatch::countedAllocations() - before;
        ++frames;
        if (!ok) {
            state.SkipWithError("push failed");
            break;
        }
    }
    state.counters["allocations_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
    state.counters["entries"] = double(history.entryCount());
}
BENCHMARK(BM_CaptureAllocations)->Arg(0)->Arg(1)->ArgName("evicting")->Iterations(20000);

// Args: state size in KiB, changed bytes per thousand, change pattern.
void BM_StepBack16(benchmark::State& state)
{
    const qsizetype size = state.range(0) * 1024;
    StandInStates states(size, int(state.range(1)), int(state.range(2)));
    RewindHistory history;
    history.setEnabled(true);
    history.setBudget(kBudget);
    QByteArray restored;
    QImage image;
    double aspect = 0;
    RewindReplayRecord replay;
    std::vector<double> micros;
    for (auto _ : state) {
        if (history.count() < 17) {
            for (int frame = 0; frame < 320; ++frame)
                push(history, states.next());
        }
        const auto start = std::chrono::steady_clock::now();
        const bool ok = history.stepBack(restored, image, aspect, 16, nullptr, &replay);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (!ok) {
            state.SkipWithError("step back failed");
            break;
        }
        state.SetIterationTime(elapsed.count());
        micros.push_back(elapsed.count() * 1e6);
    }
    state.counters["p99_us"] = percentile(micros, 0.99);
}
BENCHMARK(BM_StepBack16)
    ->ArgsProduct({{1024}, {1, 10, 100}, {Scattered, Blocks}})
    ->ArgNames({"KiB", "permille", "blocks"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Args: state size in KiB, changed bytes per thousand, change pattern. Pushes until the
// budget is full; the time reported is the filling, the counter the
// seconds of play a full history goes back.
void BM_HistoryHeldBy128MiB(benchmark::State& state)
{
    const qsizetype size = state.range(0) * 1024;
    for (auto _ : state) {
        StandInStates states(size, int(state.range(1)), int(state.range(2)));
        RewindHistory history;
        history.setEnabled(true);
        history.setBudget(kBudget);
        quint64 held = 0;
        quint64 pushes = 0;
        // Full once the count stops growing for a while.
        while (pushes < 400000) {
            push(history, states.next());
            ++pushes;
            if (history.count() > held) {
                held = history.count();
            } else if (pushes > held + 1000) {
                break;
            }
        }
        state.counters["seconds_held"] = double(held) / kFramesPerSecond;
        state.counters["states_held"] = double(held);
    }
}
BENCHMARK(BM_HistoryHeldBy128MiB)
    ->ArgsProduct({{256, 1024}, {1, 10, 100}, {Scattered, Blocks}})
    ->ArgNames({"KiB", "permille", "blocks"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

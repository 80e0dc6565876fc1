// Posting commands to a running session from another thread: the latency of
// one post while the run loop drains the queue, and the cost of posting a
// large cheat list offline and as a network command.

#include "session/emulation_session.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One post every 100 µs keeps the queue far from its limits, as a window
// posting its commands would.
constexpr auto kPostInterval = std::chrono::microseconds(100);

double percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0.0;
    const size_t index = std::min(samples.size() - 1, size_t(fraction * double(samples.size())));
    std::nth_element(samples.begin(), samples.begin() + qsizetype(index), samples.end());
    return samples[index];
}

CheatList largeCheatList()
{
    CheatList cheats;
    for (int i = 0; i < 4096; ++i)
        cheats.append(CheatEntry {QStringLiteral("FFFF-%1").arg(i, 4, 16, QLatin1Char('0')),
                                  QStringLiteral("Бесконечные жизни %1").arg(i), i % 2 == 0});
    return cheats;
}

void BM_PostLatency(benchmark::State& state)
{
    QTemporaryDir data;
    EmulationSession session(QStringLiteral("/nonexistent/core.so"), data.path());
    std::vector<double> latencies;
    latencies.reserve(100000);
    int mode = 0;
    auto next = Clock::now();
    for (auto _ : state) {
        std::this_thread::sleep_until(next);
        const auto start = Clock::now();
        session.setNtscFilter(mode++ & 3);
        const auto end = Clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        latencies.push_back(seconds * 1e9);
        next = end + kPostInterval;
    }
    state.counters["p50_ns"] = percentile(latencies, 0.50);
    state.counters["p99_ns"] = percentile(latencies, 0.99);
    state.counters["max_ns"] = *std::max_element(latencies.begin(), latencies.end());
    session.stop();
}
BENCHMARK(BM_PostLatency)->UseManualTime()->Iterations(20000)->Unit(benchmark::kNanosecond);

void BM_CheatListPost(benchmark::State& state)
{
    QTemporaryDir data;
    EmulationSession session(QStringLiteral("/nonexistent/core.so"), data.path());
    const CheatList cheats = largeCheatList();
    for (auto _ : state)
        session.setCheats(cheats);
    state.counters["entries"] = double(cheats.size());
    session.stop();
}
BENCHMARK(BM_CheatListPost)->Unit(benchmark::kMicrosecond);

void BM_CheatListNetworkEncoding(benchmark::State& state)
{
    SessionCommand command;
    command.kind = CommandKind::Cheats;
    command.cheats = largeCheatList();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray encoding = EmulationSession::encodeNetworkCommand(command);
        bytes = encoding.size();
        benchmark::DoNotOptimize(encoding.constData());
    }
    state.counters["json_bytes"] = double(bytes);
}
BENCHMARK(BM_CheatListNetworkEncoding)->Unit(benchmark::kMicrosecond);

} // namespace

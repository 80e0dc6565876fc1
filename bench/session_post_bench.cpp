// Posting commands from another thread to a session whose own thread runs a
// 60 fps stand-in game: the latency of one post while the run loop drains
// the queue between frames, the post of a 4,096-entry cheat list and the
// time until the running game has applied it, and the list's network
// encoding.

#include "bench/support/standin_session.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One post every 100 µs keeps the queue far from its limits (about 170
// records wait for a pass), far more often than a window posts.
constexpr auto kPostInterval = std::chrono::microseconds(100);
// One cheat list a frame: a new list replaces one still queued, so faster
// posts would measure the replacement, not the application.
constexpr auto kCheatPostInterval = std::chrono::milliseconds(20);

double percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0.0;
    const size_t index = std::min(samples.size() - 1, size_t(fraction * double(samples.size())));
    std::nth_element(samples.begin(), samples.begin() + qsizetype(index), samples.end());
    return samples[index];
}

void reportSpread(benchmark::State& state, const char* unit, const std::vector<double>& samples)
{
    const std::string suffix = std::string("_") + unit;
    state.counters["p50" + suffix] = percentile(samples, 0.50);
    state.counters["p99" + suffix] = percentile(samples, 0.99);
    state.counters["max" + suffix] = samples.empty() ? 0.0 : *std::max_element(samples.begin(), samples.end());
}

// The frame rate the game kept while the posts ran, and the drops.
void reportGame(benchmark::State& state, StandInSession& running, quint64 firstFrame, Clock::time_point start)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["game_fps"] = double(running.frames() - firstFrame) / seconds;
    state.counters["errors"] = double(running.errorCount());
    if (running.errorCount() != 0)
        state.SkipWithError(running.firstError().toUtf8().constData());
}

// 4,096 entries, 64 of them on (a game takes at most 100 at once).
// Context switches of the calling thread so far: waits (on a lock) and
// preemptions.
struct Switches {
    long waits = 0;
    long preemptions = 0;
};

Switches threadSwitches()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nvcsw, usage.ru_nivcsw};
}

CheatList largeCheatList()
{
    CheatList cheats;
    for (int i = 0; i < 4096; ++i)
        cheats.append(CheatEntry {QStringLiteral("FFFF-%1").arg(i, 4, 16, QLatin1Char('0')),
                                  QStringLiteral("Бесконечные жизни %1").arg(i), i % 64 == 0});
    return cheats;
}

// A setting whose command costs the run loop next to nothing, so that the
// posts leave the game at its rate.
void BM_PostLatency(benchmark::State& state)
{
    StandInSession running;
    QString error;
    if (!running.start(error)) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    std::vector<double> latencies;
    latencies.reserve(size_t(state.max_iterations));
    bool on = false;
    // Posts slower than 20 µs, and those of them during which the posting
    // thread slept on the queue's lock or was preempted (read outside the
    // timed span).
    constexpr double kSlowPost = 20000.0;
    int slow = 0;
    int slowWaited = 0;
    int slowPreempted = 0;
    const quint64 firstFrame = running.frames();
    const auto started = Clock::now();
    auto next = started;
    for (auto _ : state) {
        std::this_thread::sleep_until(next);
        const Switches before = threadSwitches();
        const auto start = Clock::now();
        running.session().setShowEmulationFps(on = !on);
        const auto end = Clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        latencies.push_back(seconds * 1e9);
        if (latencies.back() > kSlowPost) {
            ++slow;
            const Switches after = threadSwitches();
            slowWaited += after.waits != before.waits ? 1 : 0;
            slowPreempted += after.preemptions != before.preemptions ? 1 : 0;
        }
        next = Clock::now() + kPostInterval;
    }
    reportSpread(state, "ns", latencies);
    state.counters["over_20us"] = slow;
    state.counters["over_20us_waited"] = slowWaited;
    state.counters["over_20us_preempted"] = slowPreempted;
    reportGame(state, running, firstFrame, started);
}
BENCHMARK(BM_PostLatency)->UseManualTime()->Iterations(30000)->Unit(benchmark::kNanosecond);

// The post itself, and from the post to the session's cheatsChanged, which
// the run loop emits once the game has the list.
void BM_CheatListPost(benchmark::State& state)
{
    StandInSession running;
    QString error;
    if (!running.start(error)) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    std::atomic<qint64> appliedAt {0};
    QObject::connect(
        &running.session(), &EmulationSession::cheatsChanged, &running.session(),
        [&appliedAt](const CheatList& cheats) {
            if (cheats.size() == 4096)
                appliedAt = Clock::now().time_since_epoch().count();
        },
        Qt::DirectConnection);
    // Two lists that differ in one entry, so that every post changes what
    // the game runs with.
    const CheatList first = largeCheatList();
    CheatList second = first;
    second[0].enabled = !second[0].enabled;
    std::vector<double> posts;
    std::vector<double> applied;
    const quint64 firstFrame = running.frames();
    const auto started = Clock::now();
    bool useSecond = false;
    for (auto _ : state) {
        appliedAt = 0;
        const CheatList& cheats = (useSecond = !useSecond) ? second : first;
        const auto start = Clock::now();
        running.session().setCheats(cheats);
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        posts.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        std::this_thread::sleep_until(end + kCheatPostInterval);
        while (appliedAt.load() == 0 && Clock::now() - end < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (appliedAt.load() == 0) {
            const QString reason = running.errorCount() ? running.firstError() : QStringLiteral("no answer");
            state.SkipWithError(("the cheat list was not applied within 2 s: " + reason).toUtf8().constData());
            return;
        }
        applied.push_back(double(appliedAt.load() - start.time_since_epoch().count()) / 1e6);
    }
    reportSpread(state, "us", posts);
    state.counters["applied_p50_ms"] = percentile(applied, 0.50);
    state.counters["applied_max_ms"] = *std::max_element(applied.begin(), applied.end());
    state.counters["entries"] = double(first.size());
    reportGame(state, running, firstFrame, started);
}
BENCHMARK(BM_CheatListPost)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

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

// The run loop's frames with the stand-in core: unpaced throughput against a
// bare loop that only runs and converts frames, the lateness of paced frame
// starts and the drift of the frame clock, and the allocations of a steady
// frame. The loop runs on the benchmark thread while the session's own
// thread is held inside a command.
//
// VC_BENCH_PACED_FRAMES sets the number of paced frames (default 10000;
// 36000 measure the drift over ten minutes).

#include "bench/support/heap_watch.h"
#include "platform/monotonic_clock.h"
#include "session/emulation_session.h"
#include "session/session_run_loop.h"
#include "testcore/fixture/rom_writer.h"

#include <QSemaphore>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kSecond = 1000000000;

QString standInPath()
{
    return QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so");
}

// A session whose own thread waits inside a command, so that the loop under
// measurement is the only one touching the queue.
class HeldSession {
public:
    HeldSession()
        : session(std::make_unique<EmulationSession>(standInPath(), data.path()))
    {
        EmulationSession* const emulationThread = session.get();
        QObject::connect(
            emulationThread, &EmulationSession::scriptsContextChanged, emulationThread,
            [this, emulationThread] {
                if (QThread::currentThread() != emulationThread || held.exchange(true))
                    return;
                entered.release();
                release.acquire();
            },
            Qt::DirectConnection);
        session->powerCycle();
        entered.acquire();
    }

    ~HeldSession()
    {
        release.release();
        session.reset();
    }

    QTemporaryDir data;
    std::unique_ptr<EmulationSession> session;
    std::atomic<bool> held {false};
    QSemaphore entered;
    QSemaphore release;
};

bool loadToyGame(CoreHost& coreHost, std::vector<uint8_t>& rom)
{
    QString error;
    if (!coreHost.load(&error))
        return false;
    rom = vcstandin::buildToyRom(vcstandin::RomRecipe {});
    const retro_game_info game {"toy.md", rom.data(), rom.size(), nullptr};
    return coreHost.loadCoreGame(game);
}

// A loop with a running game on the benchmark thread.
struct RunningLoop {
    RunningLoop()
        : loop(*held.session)
    {
        ready = loadToyGame(loop.coreHost, rom);
        loop.restartPacing();
    }

    HeldSession held;
    SessionRunLoop loop;
    std::vector<uint8_t> rom;
    bool ready = false;
};

double percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(fraction * double(samples.size())))];
}

// What only the core costs: run a frame, convert its picture, collect its
// audio (argument 1), or run it without either (argument 0).
void BM_BareFrames(benchmark::State& state)
{
    const bool render = state.range(0) != 0;
    QTemporaryDir data;
    CoreHost coreHost(standInPath(), data.path());
    std::vector<uint8_t> rom;
    if (!loadToyGame(coreHost, rom)) {
        state.SkipWithError("the stand-in game did not load");
        return;
    }
    const quint64 before = heapwatch::countedAllocations();
    heapwatch::setThreadCounting(true);
    for (auto _ : state) {
        coreHost.runFrame(render, render);
        benchmark::DoNotOptimize(coreHost.frameImage().constBits());
    }
    heapwatch::setThreadCounting(false);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocations_per_frame"] = double(heapwatch::countedAllocations() - before) / double(state.iterations());
}
BENCHMARK(BM_BareFrames)->Arg(1)->Arg(0)->MinTime(3.0)->Unit(benchmark::kMicrosecond);

// The session's passes with unlimited fast-forward: no pacing, a frame
// shown at most every 16.7 ms, no audio.
void BM_SessionUnpacedFrames(benchmark::State& state)
{
    RunningLoop running;
    if (!running.ready) {
        state.SkipWithError("the stand-in game did not load");
        return;
    }
    running.held.session->setFastForwardFactor(0);
    running.held.session->setFastForwardHeld(true);
    running.loop.runPass();
    const quint64 first = running.loop.coreHost.frameCounter;
    for (auto _ : state)
        running.loop.runPass();
    const double frames = double(running.loop.coreHost.frameCounter - first);
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SessionUnpacedFrames)->MinTime(3.0)->Unit(benchmark::kMicrosecond);

// How late each paced frame starts after its deadline, and how far the
// frame clock drifts from the console's rate over the whole run.
void BM_PacedFrameStarts(benchmark::State& state)
{
    const char* setting = std::getenv("VC_BENCH_PACED_FRAMES");
    const int frames = setting ? std::max(100, std::atoi(setting)) : 10000;
    for (auto _ : state) {
        RunningLoop running;
        if (!running.ready) {
            state.SkipWithError("the stand-in game did not load");
            return;
        }
        // The first frames settle the pacer.
        for (int i = 0; i < 10; ++i)
            running.loop.runPass();
        std::vector<double> lateness;
        lateness.reserve(size_t(frames));
        const quint64 firstFrame = running.loop.coreHost.frameCounter;
        const qint64 firstDeadline = running.loop.framePacer.deadline();
        while (lateness.size() < size_t(frames)) {
            running.loop.runPass();
            const qint64 now = vc::platform::monotonicNanoseconds();
            lateness.push_back(double(now - running.loop.framePacer.deadline()) / 1000.0);
        }
        const qint64 elapsed = running.loop.framePacer.deadline() - firstDeadline;
        const double ideal = double(running.loop.coreHost.frameCounter - firstFrame) * double(kSecond)
            / running.loop.coreHost.avInfo.timing.fps;
        state.counters["late_p50_us"] = percentile(lateness, 0.50);
        state.counters["late_p99_us"] = percentile(lateness, 0.99);
        state.counters["late_max_us"] = *std::max_element(lateness.begin(), lateness.end());
        state.counters["drift_percent"] = (double(elapsed) - ideal) / ideal * 100.0;
        state.counters["frames"] = double(frames);
    }
}
BENCHMARK(BM_PacedFrameStarts)->Iterations(1)->Unit(benchmark::kSecond);

// Allocations of the emulation thread per steady frame at each speed; the
// core's converted picture is the one the frame publishes.
void BM_SteadyFrameAllocations(benchmark::State& state)
{
    const int speed = int(state.range(0));
    RunningLoop running;
    if (!running.ready) {
        state.SkipWithError("the stand-in game did not load");
        return;
    }
    running.held.session->setSpeedPercent(speed);
    for (int i = 0; i < 30; ++i)
        running.loop.runPass();
    quint64 frames = 0;
    quint64 allocations = 0;
    for (auto _ : state) {
        const quint64 first = running.loop.coreHost.frameCounter;
        const quint64 before = heapwatch::countedAllocations();
        heapwatch::setThreadCounting(true);
        for (int pass = 0; pass < 20; ++pass)
            running.loop.runPass();
        heapwatch::setThreadCounting(false);
        frames += running.loop.coreHost.frameCounter - first;
        allocations += heapwatch::countedAllocations() - before;
    }
    state.counters["allocations_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
    state.counters["frames"] = double(frames);
}
BENCHMARK(BM_SteadyFrameAllocations)->Arg(100)->Arg(50)->Arg(200)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

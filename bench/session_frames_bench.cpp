// The session's frames with the stand-in core: unpaced throughput of the
// session's own thread against a bare loop over the core's retro_run, the
// start times of paced frames against the wall clock, and the allocations of
// a steady frame, on a bare loop and on the session's thread with the main
// window's receivers connected.
//
// VC_BENCH_PACED_SECONDS runs the paced frames for that long instead of
// 10,000 frames (scripts/bench --long: ten minutes, for the drift).

#include "bench/support/bare_standin.h"
#include "bench/support/heap_watch.h"
#include "bench/support/standin_session.h"
#include "platform/frame_timer.h"
#include "platform/monotonic_clock.h"
#include "session/emulation_session.h"
#include "session/session_run_loop.h"
#include "testcore/fixture/rom_writer.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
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

qint64 wallNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Frames a second of a bare loop over the stand-in's retro_run for the given
// time, with audio and video off as in unlimited fast-forward.
double bareFramesPerSecond(double seconds)
{
    BareStandIn core;
    if (!core.ready())
        return 0.0;
    BareStandIn::setAvEnable(0);
    for (int i = 0; i < 60; ++i)
        core.run();
    const qint64 start = vc::platform::monotonicNanoseconds();
    const qint64 end = start + qint64(seconds * double(kSecond));
    quint64 frames = 0;
    qint64 now = start;
    while (now < end) {
        for (int i = 0; i < 64; ++i)
            core.run();
        frames += 64;
        now = vc::platform::monotonicNanoseconds();
    }
    return double(frames) * double(kSecond) / double(now - start);
}

// The session's own thread in unlimited fast-forward: the mean of the
// emulation rate it reports over the given number of one-second windows,
// the first window after the switch left out (the 0 that a reset of the
// counter reports is no window). 0 with the reason in error.
double sessionFramesPerSecond(int windows, QString& error)
{
    StandInSession running;
    if (!running.start(error))
        return 0.0;
    QMutex lock;
    std::vector<double> rates;
    QObject::connect(
        &running.session(), &EmulationSession::emulationFpsChanged, &running.session(),
        [&](double fps) {
            const QMutexLocker locker(&lock);
            if (fps > 0.0)
                rates.push_back(fps);
        },
        Qt::DirectConnection);
    running.session().setFastForwardFactor(0);
    running.session().setFastForwardHeld(true);
    running.session().setShowEmulationFps(true);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(windows + 10);
    for (;;) {
        {
            const QMutexLocker locker(&lock);
            if (rates.size() > size_t(windows))
                break;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            error = QStringLiteral("the session reported no emulation rate");
            return 0.0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const QMutexLocker locker(&lock);
    double sum = 0.0;
    for (int i = 1; i <= windows; ++i)
        sum += rates[size_t(i)];
    return sum / double(windows);
}

// The real session thread against the bare core loop, in alternating runs
// so that both see the same load; the module is never open twice at once.
void BM_UnpacedThroughput(benchmark::State& state)
{
    constexpr int kRounds = 2;
    constexpr int kWindows = 3;
    for (auto _ : state) {
        double bare = 0.0;
        double session = 0.0;
        for (int round = 0; round < kRounds; ++round) {
            const double bareRate = bareFramesPerSecond(double(kWindows));
            QString error;
            const double sessionRate = sessionFramesPerSecond(kWindows, error);
            if (bareRate == 0.0 || sessionRate == 0.0) {
                state.SkipWithError(bareRate == 0.0 ? "the stand-in module did not load" : error.toUtf8().constData());
                return;
            }
            bare += bareRate;
            session += sessionRate;
            state.counters["bare_fps_" + std::to_string(round + 1)] = bareRate;
            state.counters["session_fps_" + std::to_string(round + 1)] = sessionRate;
        }
        state.counters["bare_fps"] = bare / kRounds;
        state.counters["session_fps"] = session / kRounds;
        state.counters["session_percent"] = session / bare * 100.0;
    }
}
BENCHMARK(BM_UnpacedThroughput)->Iterations(1)->Unit(benchmark::kSecond);

int pacedFrameCount(double fps)
{
    const char* setting = std::getenv("VC_BENCH_PACED_SECONDS");
    const int seconds = setting ? std::atoi(setting) : 0;
    return seconds > 0 ? int(std::ceil(double(seconds) * fps)) : 10000;
}

// A thread that only waits with the frame timer on a schedule at the given
// period, half a period off the frames, and records how late it wakes: what
// the machine's load alone does to the wake-ups while the frames run.
class TimerBaseline {
public:
    explicit TimerBaseline(double period)
        : m_thread([this, period] { run(period); })
    {
    }

    // Stops the thread; the wake-up lateness in microseconds.
    std::vector<double> finish()
    {
        m_stop = true;
        m_thread.join();
        return std::move(m_lateness);
    }

private:
    void run(double period)
    {
        const vc::platform::FrameTimer timer;
        m_lateness.reserve(40000);
        const qint64 first = vc::platform::monotonicNanoseconds() + qint64(period / 2.0);
        for (qint64 n = 0; !m_stop.load(); ++n) {
            const qint64 deadline = first + qint64(double(n) * period);
            timer.waitUntil(deadline);
            m_lateness.push_back(double(vc::platform::monotonicNanoseconds() - deadline) / 1000.0);
        }
    }

    std::atomic<bool> m_stop {false};
    std::vector<double> m_lateness;
    std::thread m_thread;
};

// The drift between the schedule's earliest starts in the first and in the
// last tenth of the run, in percent of the time between them: the earliest
// wake-ups are the ones nearest their deadlines, so a change of the load
// during the run does not pass for drift. lateness is in microseconds.
double earliestStartDriftPercent(const std::vector<double>& lateness, double period)
{
    const size_t tenth = std::max<size_t>(1, lateness.size() / 10);
    const auto first = std::min_element(lateness.begin(), lateness.begin() + qsizetype(tenth));
    const auto last = std::min_element(lateness.end() - qsizetype(tenth), lateness.end());
    const double span = double(last - first) * period / 1000.0;
    return span > 0.0 ? (*last - *first) / span * 100.0 : 0.0;
}

// How far the mean frame period, fitted by least squares over all starts,
// is from the ideal period, in percent; unlike the first and the last start
// alone, it does not take their lateness for drift.
double fittedDriftPercent(const std::vector<qint64>& starts, double period)
{
    const double count = double(starts.size());
    const double meanIndex = (count - 1.0) / 2.0;
    double meanTime = 0.0;
    for (const qint64 start : starts)
        meanTime += double(start - starts.front()) / count;
    double covariance = 0.0;
    double variance = 0.0;
    for (size_t i = 0; i < starts.size(); ++i) {
        const double index = double(i) - meanIndex;
        covariance += index * (double(starts[i] - starts.front()) - meanTime);
        variance += index * index;
    }
    return (covariance / variance - period) / period * 100.0;
}

// The clocks read at the top of each paced frame (when the pass before has
// returned from its wait) against a schedule at the console's rate: how late
// each start is behind the schedule laid through the earliest one (the
// pacer never wakes early, so that one is nearest its deadline), how far
// each interval is from the period, and the drift of the frame rate: between
// the earliest starts of the first and the last tenth, and fitted over all
// starts, read from the monotonic clock and from the real-time (wall) clock;
// beside them, how late a bare timer thread wakes meanwhile.
void BM_PacedFrameStarts(benchmark::State& state)
{
    for (auto _ : state) {
        RunningLoop running;
        if (!running.ready) {
            state.SkipWithError("the stand-in game did not load");
            return;
        }
        // The first frames settle the pacer.
        for (int i = 0; i < 10; ++i)
            running.loop.runPass();
        const double period = double(kSecond) / running.loop.coreHost.avInfo.timing.fps;
        const int frames = pacedFrameCount(running.loop.coreHost.avInfo.timing.fps);
        std::vector<qint64> starts;
        std::vector<qint64> wallStarts;
        starts.reserve(size_t(frames) + 1);
        wallStarts.reserve(size_t(frames) + 1);
        starts.push_back(vc::platform::monotonicNanoseconds());
        wallStarts.push_back(wallNanoseconds());
        quint64 counted = running.loop.coreHost.frameCounter;
        int passes = 0;
        TimerBaseline baseline(period);
        while (starts.size() <= size_t(frames)) {
            running.loop.runPass();
            const qint64 now = vc::platform::monotonicNanoseconds();
            const qint64 wallNow = wallNanoseconds();
            ++passes;
            // A pass that ran no frame starts none.
            if (running.loop.coreHost.frameCounter == counted)
                continue;
            counted = running.loop.coreHost.frameCounter;
            starts.push_back(now);
            wallStarts.push_back(wallNow);
        }
        const std::vector<double> timerLateness = baseline.finish();

        std::vector<double> lateness;
        std::vector<double> intervalError;
        lateness.reserve(starts.size());
        intervalError.reserve(starts.size());
        std::vector<double> wallLateness;
        wallLateness.reserve(starts.size());
        for (size_t n = 0; n < starts.size(); ++n) {
            lateness.push_back((double(starts[n] - starts[0]) - double(n) * period) / 1000.0);
            wallLateness.push_back((double(wallStarts[n] - wallStarts[0]) - double(n) * period) / 1000.0);
        }
        const double earliest = *std::min_element(lateness.begin(), lateness.end());
        for (double& late : lateness)
            late -= earliest;
        for (size_t n = 1; n < starts.size(); ++n)
            intervalError.push_back(std::abs(double(starts[n] - starts[n - 1]) - period) / 1000.0);
        const double ideal = double(frames) * period;
        state.counters["late_p50_us"] = percentile(lateness, 0.50);
        state.counters["late_p99_us"] = percentile(lateness, 0.99);
        state.counters["late_max_us"] = *std::max_element(lateness.begin(), lateness.end());
        state.counters["timer_late_p50_us"] = percentile(timerLateness, 0.50);
        state.counters["timer_late_p99_us"] = percentile(timerLateness, 0.99);
        state.counters["timer_late_max_us"] = *std::max_element(timerLateness.begin(), timerLateness.end());
        state.counters["interval_err_p50_us"] = percentile(intervalError, 0.50);
        state.counters["interval_err_p99_us"] = percentile(intervalError, 0.99);
        state.counters["interval_err_max_us"] = *std::max_element(intervalError.begin(), intervalError.end());
        state.counters["drift_percent"] = earliestStartDriftPercent(lateness, period);
        state.counters["wall_drift_percent"] = earliestStartDriftPercent(wallLateness, period);
        state.counters["drift_fit_percent"] = fittedDriftPercent(starts, period);
        state.counters["wall_drift_fit_percent"] = fittedDriftPercent(wallStarts, period);
        state.counters["drift_ends_percent"] = (double(starts.back() - starts.front()) - ideal) / ideal * 100.0;
        state.counters["frames"] = double(frames);
        state.counters["passes"] = double(passes);
    }
}
BENCHMARK(BM_PacedFrameStarts)->Iterations(1)->Unit(benchmark::kSecond);

// Allocations per steady frame at each speed of the run loop on the
// benchmark thread, with no receiver connected to the session's signals.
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

// Counts the allocations of the thread that publishes frames, from one
// published frame to the one the given number of frames later; the frames
// are seen through a direct receiver on the publishing thread.
class PublishedFrameAllocations {
public:
    void arm(int frames)
    {
        m_done = false;
        m_announcements = 0;
        m_remaining = frames;
    }
    bool done() const { return m_done.load(); }
    quint64 allocations() const { return m_allocations.load(); }
    // videoFrameReady signals sent within the counted frames.
    quint64 announcements() const { return m_announcements.load(); }

    // Runs on the publishing thread, before the frame's frame().
    void announced()
    {
        if (m_counting)
            ++m_announcements;
    }

    // Runs on the publishing thread.
    void frame()
    {
        const int remaining = m_remaining.load();
        if (remaining < 0)
            return;
        if (!m_counting) {
            m_counting = true;
            m_before = heapwatch::countedAllocations();
            heapwatch::setThreadCounting(true);
            return;
        }
        if (remaining > 1) {
            m_remaining = remaining - 1;
            return;
        }
        heapwatch::setThreadCounting(false);
        m_counting = false;
        m_allocations = heapwatch::countedAllocations() - m_before;
        m_remaining = -1;
        m_done = true;
    }

private:
    std::atomic<int> m_remaining {-1};
    std::atomic<bool> m_done {false};
    std::atomic<quint64> m_allocations {0};
    std::atomic<quint64> m_announcements {0};
    bool m_counting = false;
    quint64 m_before = 0;
};

// Allocations per frame on the session's own thread while the real main
// window (offscreen) is connected to the session's signals and serves its
// queued events, and how many frames were announced to it. The audio output plays to the sound server PULSE_SERVER
// names; without one it reports itself unavailable and takes the blocks all
// the same.
void BM_WindowFrameAllocations(benchmark::State& state)
{
    constexpr int kFrames = 120;
    StandInSession running;
    // Nothing ever activates an offscreen window.
    QFile settings(QDir(running.dataDirectory()).filePath(QStringLiteral("settings.ini")));
    if (!settings.open(QIODevice::WriteOnly) || settings.write("[emulation]\npauseOnFocusLoss=false\n") < 0) {
        state.SkipWithError("the settings file could not be written");
        return;
    }
    settings.close();
    auto window = std::make_unique<MainWindow>(&running.session(), running.dataDirectory(), true);
    window->show();
    QString error;
    if (!running.start(error) || !running.waitForFrames(60, 10000)) {
        state.SkipWithError(error.isEmpty() ? "the game stopped" : error.toUtf8().constData());
        return;
    }
    PublishedFrameAllocations counter;
    QObject::connect(
        &running.session(), &EmulationSession::videoFrameReady, &running.session(),
        [&counter] { counter.announced(); }, Qt::DirectConnection);
    QObject::connect(
        &running.session(), &EmulationSession::videoFrame, &running.session(), [&counter] { counter.frame(); },
        Qt::DirectConnection);
    quint64 allocations = 0;
    quint64 announcements = 0;
    quint64 frames = 0;
    for (auto _ : state) {
        counter.arm(kFrames);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!counter.done() && std::chrono::steady_clock::now() < giveUp) {
            StandInSession::pumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!counter.done()) {
            state.SkipWithError("the game stopped publishing frames");
            break;
        }
        allocations += counter.allocations();
        announcements += counter.announcements();
        frames += kFrames;
    }
    state.counters["allocations_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
    // Each queues one event, the allocation Qt makes for a queued signal;
    // none goes out while a frame still waits for the window.
    state.counters["ready_signals_per_frame"] = frames ? double(announcements) / double(frames) : 0.0;
    state.counters["frames"] = double(frames);
    state.counters["errors"] = double(running.errorCount());
    // As the program ends: the session stops before the window goes.
    running.session().stop();
    window.reset();
}
BENCHMARK(BM_WindowFrameAllocations)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

// The window needs the application object, which has to go before Qt's own
// globals do: it lives in main, not in a static.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QApplication application(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

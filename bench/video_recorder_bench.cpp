// The video recorder on stand-in frames: how fast a movie exports (frames
// as fast as the encoder takes them), what submitFrame costs the emulation
// thread, whether a paced live recording ever fills the queue, and the
// encoder's CPU time per frame.
#include "core/core_host.h"
#include "recording/video_recorder.h"
#include "testcore/fixture/rom_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Joined by the compiler from adjacent string literals, so VC_CORE_DIR has to be defined as a
// quoted string.
constexpr const char* kCorePath = VC_CORE_DIR "/vcstandin_libretro.so";

// The clock decides what is counted: CLOCK_PROCESS_CPUTIME_ID covers all threads,
// CLOCK_THREAD_CPUTIME_ID only the caller. 2 s and 500,000,000 ns give 2.5.
double cpuSeconds(clockid_t clock)
{
    timespec time {};
    clock_gettime(clock, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

// Passes a setting to the core library's control function and returns its answer, or -1 when the
// library or the symbol is not found. If the library is already loaded from this path, dlopen only
// raises its reference count, so the setting reaches that same instance.
int standInControl(const char* setting)
{
    void* handle = ::dlopen(kCorePath, RTLD_NOW);
    if (!handle)
        return -1;
    auto* control = reinterpret_cast<int (*)(const char*)>(::dlsym(handle, "vcstandin_control"));
    // The call has to come before dlclose, which may unmap the function.
    const int result = control ? control(setting) : -1;
    ::dlclose(handle);
    return result;
}

// A stand-in console with a toy game and its clean video on.
struct StandInVideo {
    QTemporaryDir dataDir;
    std::unique_ptr<CoreHost> host;
    std::vector<uint8_t> rom;
    // Empty means the console is ready. The constructor reports failure only here, so each
    // benchmark checks it before running a frame.
    QString error;

    explicit StandInVideo(bool tall)
    {
        host = std::make_unique<CoreHost>(QString::fromUtf8(kCorePath), dataDir.path());
        if (!host->load(&error))
            return;
        standInControl("reset");
        vcstandin::RomRecipe recipe;
        if (tall)
            recipe.header.videoMode = vcstandin::ToyHeader::kVideoTall;
        rom = vcstandin::buildToyRom(recipe);
        host->romImage = QByteArray(reinterpret_cast<const char*>(rom.data()), qsizetype(rom.size()));
        // Runs after romImage is set and before the game is described, because the description
        // points into coreImage. That array must stay unchanged until loadCoreGame() returns.
        host->configureHeaderChecksum();
        const retro_game_info game {"bench.md", host->coreImage.constData(), size_t(host->coreImage.size()), nullptr};
        // Clean video is requested only once the game has loaded; either failure ends in the same
        // error text.
        if (!host->loadCoreGame(game) || !host->recordingFrames().setVideo(true))
            error = QStringLiteral("the stand-in gives no clean video");
        // Set once and not cleared, so Right stays held for every frame a benchmark runs.
        host->controllerPorts[0].padButtons = 1u << VCORE_JOYPAD_RIGHT;
    }
    ~StandInVideo()
    {
        // The host goes first, so the library's settings are reset only after the console that
        // used them is gone.
        host.reset();
        standInControl("reset");
    }

    int rate() const { return int(host->avInfo.timing.sample_rate); }
    double fps() const { return host->avInfo.timing.fps; }
};

// Returns the fallback only when the variable is unset. Text that is not a number reads as 0 and
// is raised to 1, as are 0 and negative numbers, so the callers get at least one frame or second.
int environmentNumber(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value ? std::max(1, std::atoi(value)) : fallback;
}

// Polls every millisecond until the recorder reports the end, then returns whether it finished
// without an error. Call it after stop().
bool waitFinished(const VideoRecorder& recorder)
{
    while (!recorder.hasFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return recorder.result().error.isEmpty();
}

// Export: every frame of the console is run and handed over as soon as the
// recorder can take one, as the session's export step does. Range: frames
// (VC_EXPORT_FRAMES overrides), tall (0: 320×224, 1: 320×448).
void BM_ExportSpeed(benchmark::State& state)
{
    const int frames = environmentNumber("VC_EXPORT_FRAMES", int(state.range(0)));
    StandInVideo console(state.range(1) != 0);
    if (!console.error.isEmpty()) {
        state.SkipWithError(console.error.toUtf8().constData());
        return;
    }
    QTemporaryDir out;
    double producerCpu = 0;
    double processCpu = 0;
    double seconds = 0;
    int height = 0;
    for (auto _ : state) {
        VideoRecorder recorder;
        QString error;
        const QString path = QDir(out.path()).filePath(QStringLiteral("export%1.mov").arg(state.iterations()));
        // The process clock is read before the thread clock here and after it at the end. The
        // process span thus encloses the thread span, and their difference does not lose encoder
        // time at the edges.
        const double processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        recorder.start(path, error);
        for (int frame = 0; frame < frames;) {
            // A full queue makes the loop sleep without advancing frame, so no frame is skipped.
            // The wait adds to the wall time but hardly to the producer's CPU time.
            if (!recorder.canAcceptFrame()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            console.host->runFrame(true, true);
            const QImage image = console.host->recordingFrames().frame();
            height = image.height();
            recorder.submitFrame(image, console.host->frameAudio(), console.rate(), console.fps());
            ++frame;
        }
        // Stopping and waiting belong to the measured span, so frames still queued at the end
        // count towards the export time.
        recorder.stop();
        if (!waitFinished(recorder)) {
            state.SkipWithError(recorder.result().error.toUtf8().constData());
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        producerCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
        processCpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
        QFile::remove(path);
    }
    const double total = double(frames) * double(state.iterations());
    state.counters["height"] = height;
    state.counters["fps"] = total / seconds;
    // For example, 1800 frames in 6 s are 300 fps, and for a 60 fps console that is 5 times real
    // time.
    state.counters["realtime_x"] = total / seconds / console.fps();
    // Everything the process spent outside this thread, per frame. With 12 s in total, 3 s of it
    // here, and 1800 frames: 9 s * 1000 / 1800 = 5 ms.
    state.counters["encoder_cpu_ms/frame"] = (processCpu - producerCpu) * 1e3 / total;
    state.counters["producer_cpu_ms/frame"] = producerCpu * 1e3 / total;
}

// The emulation thread's side of live recording: one submitFrame per frame
// of a fresh clean image, timed one by one; the queue is kept from filling
// (untimed), so the figure is the call itself.
void BM_SubmitFrameLatency(benchmark::State& state)
{
    StandInVideo console(false);
    if (!console.error.isEmpty()) {
        state.SkipWithError(console.error.toUtf8().constData());
        return;
    }
    QTemporaryDir out;
    std::vector<double> latencies;
    for (auto _ : state) {
        VideoRecorder recorder;
        QString error;
        recorder.start(QDir(out.path()).filePath(QStringLiteral("live%1.mov").arg(state.iterations())), error);
        for (int frame = 0; frame < 1200; ++frame) {
            console.host->runFrame(true, true);
            const QImage image = console.host->recordingFrames().frame();
            // The wait and the fetching of the image both come before the first clock reading, so
            // neither enters the latency.
            while (!recorder.canAcceptFrame())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            const auto before = std::chrono::steady_clock::now();
            const bool queued = recorder.submitFrame(image, console.host->frameAudio(), console.rate(), console.fps());
            latencies.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before)
                                    .count());
            benchmark::DoNotOptimize(queued);
        }
        recorder.stop();
        waitFinished(recorder);
    }
    std::sort(latencies.begin(), latencies.end());
    // Picks a sample from the sorted list by rounding the index down. With 1200 samples, 0.99
    // gives index 1187, which leaves 12 slower ones above it.
    const auto at = [&](double q) { return latencies[size_t(q * double(latencies.size() - 1))]; };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = latencies.back();
}

// A paced live recording: one frame every 1/fps seconds for the given
// number of seconds (VC_LIVE_SECONDS, default 60); counts the frames the
// full queue refused.
void BM_PacedLiveRecording(benchmark::State& state)
{
    const int seconds = environmentNumber("VC_LIVE_SECONDS", 60);
    StandInVideo console(false);
    if (!console.error.isEmpty()) {
        state.SkipWithError(console.error.toUtf8().constData());
        return;
    }
    QTemporaryDir out;
    int refused = 0;
    int frames = 0;
    for (auto _ : state) {
        VideoRecorder recorder;
        QString error;
        recorder.start(QDir(out.path()).filePath(QStringLiteral("paced.mov")), error);
        const auto period = std::chrono::duration<double>(1.0 / console.fps());
        // The fraction is cut off: 60 s at 59.92 fps are 3595 frames.
        const int count = int(double(seconds) * console.fps());
        auto deadline = std::chrono::steady_clock::now();
        // Also ends when the recorder stops by itself, so the frames counter reports the frames
        // actually run.
        for (int frame = 0; frame < count && recorder.isRecording(); ++frame) {
            console.host->runFrame(true, true);
            // A refused frame is counted and dropped, not offered again, since a retry would upset
            // the pacing.
            if (!recorder.submitFrame(console.host->recordingFrames().frame(), console.host->frameAudio(),
                                      console.rate(), console.fps()))
                ++refused;
            ++frames;
            // Moves on from the previous deadline and not from the current time, so late wake-ups
            // do not add up. After a slow frame the deadline may already have passed; sleep_until
            // then returns at once and the loop catches up.
            deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(deadline);
        }
        recorder.stop();
        waitFinished(recorder);
    }
    state.counters["frames"] = frames;
    state.counters["refused"] = refused;
}

// One iteration already spans 1800 frames, so repeating it is not needed for a stable figure. The
// second argument selects the tall picture.
BENCHMARK(BM_ExportSpeed)->Args({1800, 0})->Args({1800, 1})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubmitFrameLatency)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacedLiveRecording)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// The TAS editor's costs: a seek 1,000 frames back with a warm cache (frames
// the stand-in replays and the time), the seek slices of the poll, a
// one-frame edit on a 1,000,000-frame project of about 500,000 runs (latency
// and bytes per undo entry), a 512-row view state, and saving and loading a
// project near the editor's budget (time and peak heap).
#include "bench/support/heap_watch.h"
#include "core/core_host.h"
#include "core/recording_identity.h"
#include "recording/movie_session.h"
#include "recording/movie_tape.h"
#include "recording/tas_command.h"
#include "recording/tas_controller.h"
#include "recording/tas_frame_cache.h"
#include "recording/tas_input_editor.h"
#include "testcore/fixture/rom_writer.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <dlfcn.h>
#include <memory>
#include <vector>

namespace {

// 96 MiB (96 * 1048576), the budget given to every editor in these benchmarks.
constexpr qint64 kBudget = 100663296;
const char* const kModule = VC_CORE_DIR "/vcstandin_libretro.so";

MovieInput pad(quint16 word)
{
    MovieInput input;
    input.buttons[0] = word;
    return input;
}

// Frames the stand-in core has run, from its own counter.
quint64 standInFrames()
{
    // Looked up once, on the first call, and kept. RTLD_NOLOAD finds the module only if it is
    // already loaded, so a host must have loaded it before that call; otherwise the null result is
    // kept too and the count stays 0.
    static auto* counter = [] {
        void* handle = ::dlopen(kModule, RTLD_NOW | RTLD_NOLOAD);
        return handle ? reinterpret_cast<quint64 (*)(const char*)>(::dlsym(handle, "vcstandin_counter")) : nullptr;
    }();
    return counter ? counter("retro_run") : 0;
}

// Sorts its own copy and takes the element at share * size, rounded down: 5 values at 0.5 give
// index 2, the median, and 60 values at 0.99 give index 59, the largest. The cap keeps a share of
// 1.0 inside the vector.
double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// The toy game loaded on a host, with an editor and a frame cache for it. The constructor sets
// ready from the ROM load and project() can only turn it false, so one check after project()
// covers both steps. The cache is null until project() has run, so seek() must come after it.
struct StandInProject {
    StandInProject()
        : host(QString::fromLatin1(kModule), data.path())
        , session(host, data.path())
    {
        const QString path = QDir(data.path()).filePath(QStringLiteral("Racer.md"));
        vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), {});
        QString error;
        ready = host.loadRom(path, &error);
    }

    void project(quint64 frames)
    {
        MovieTape tape;
        QString error;
        tape.create(RecordingIdentity(host).description(false), host.movie().startState(true), error);
        // One run per five frames, 600 for a 3000-frame project; the minimum shortens the last one
        // when frames is not a multiple of five (12 gives 5, 5, 2). The product scatters the
        // buttons over bits 4 to 11: frame 0 gives 0, frame 5 gives 202515 >> 4 = 0x3171, masked
        // to 0x170, and frame 10 gives 0x2E0.
        for (quint64 f = 0; f < frames; f += 5)
            tape.appendRun(pad(quint16(f * 40503u >> 4 & 0xFF0)), std::min<quint64>(5, frames - f), error);
        editor.importTape(tape, &error);
        cache = std::make_unique<TasFrameCache>(host, session, editor, 67108864, 60);
        // The cache is not opened when the ROM failed to load.
        ready = ready && cache->open(&error);
    }

    // Drives a seek to its end and returns the milliseconds of each advanceSeek() call. The call
    // that ends the seek is included, so the list is never empty; the initial seek() request is
    // not timed as a slice. Any result other than TasSeekContinues ends the loop.
    std::vector<double> seek(quint64 target)
    {
        std::vector<double> slices;
        QString error;
        cache->seek(target, &error);
        QElapsedTimer timer;
        for (;;) {
            timer.start();
            const TasSeekResult result = cache->advanceSeek(&error, 32, 8);
            slices.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (result != TasSeekContinues)
                break;
        }
        return slices;
    }

    // Declaration order matters: host and session are built from this folder's path, and the
    // cache, built last from host, session and editor, is destroyed before them.
    QTemporaryDir data;
    CoreHost host;
    MovieSession session;
    TasInputEditor editor {kBudget, 256};
    std::unique_ptr<TasFrameCache> cache;
    bool ready = false;
};

void BM_SeekBack1000(benchmark::State& state)
{
    StandInProject project;
    project.project(3000);
    if (!project.ready) {
        state.SkipWithError("the stand-in project did not open");
        return;
    }
    // Plays to the end once before timing, so that the first measured seek starts at frame 3000
    // with a filled cache, like the later ones.
    project.seek(3000);
    quint64 replayed = 0;
    std::vector<double> slices;
    for (auto _ : state) {
        const quint64 before = standInFrames();
        const std::vector<double> times = project.seek(2000);
        // Only the seek back lies between the two counter readings; the frames run on the way
        // forward to 3000 again are left out, as is their time.
        replayed += standInFrames() - before;
        slices.insert(slices.end(), times.begin(), times.end());
        state.PauseTiming();
        project.seek(3000);
        state.ResumeTiming();
    }
    state.counters["frames replayed"] = benchmark::Counter(double(replayed) / double(state.iterations()));
    state.counters["slice p99 ms"] = percentile(slices, 0.99);
}

// Slices of a long forward seek with a cold cache.
void BM_PollSlices(benchmark::State& state)
{
    StandInProject project;
    project.project(3000);
    if (!project.ready) {
        state.SkipWithError("the stand-in project did not open");
        return;
    }
    std::vector<double> slices;
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied before every iteration, outside the timing, so that none profits from what the
        // one before it cached.
        project.cache->clearEntries();
        QString error;
        project.cache->seek(0, &error);
        state.ResumeTiming();
        const std::vector<double> times = project.seek(3000);
        slices.insert(slices.end(), times.begin(), times.end());
    }
    // The total over all iterations, not the number for one seek.
    state.counters["slices"] = double(slices.size());
    state.counters["slice p50 ms"] = percentile(slices, 0.5);
    state.counters["slice p99 ms"] = percentile(slices, 0.99);
}

void BM_OneFrameEdit(benchmark::State& state)
{
    TasInputEditor editor(kBudget, 256);
    MovieTape tape;
    QString error;
    tape.create(QJsonObject {{QStringLiteral("game"), QStringLiteral("toy")}}, QByteArray("start"), error);
    // f moves in steps of two, so f % 4 alternates between 0 and 2. Neighbouring runs therefore
    // always differ and cannot be merged, which gives 1,000,000 / 2 = 500,000 runs.
    for (quint64 f = 0; f < 1000000; f += 2)
        tape.appendRun(pad(quint16(f % 4)), 2, error);
    editor.importTape(tape, &error);
    std::vector<double> latencies;
    qint64 grown = 0;
    quint64 edits = 0;
    quint64 frame = 7;
    QElapsedTimer timer;
    for (auto _ : state) {
        const qint64 before = editor.memoryUsage();
        timer.start();
        editor.setButtons(frame, 1, 1, 0x10, (edits & 1) == 0, &error);
        latencies.push_back(double(timer.nsecsElapsed()) / 1e3);
        // Growth is summed over the first 200 edits only, and the divisor below is capped to
        // match: after 2000 edits the sum is still divided by 200.
        if (editor.canUndo() && edits < 200)
            grown += editor.memoryUsage() - before;
        ++edits;
        // A fixed pseudo-random walk, so that edits land all over the project yet repeat from run
        // to run: 7, then 7 * 7919 + 104729 = 160162, then 427607. The modulo keeps each frame
        // inside the 1,000,000 of the tape.
        frame = (frame * 7919 + 104729) % 1000000;
    }
    // Follows from the loop that built the tape; it is not read back from the editor.
    state.counters["runs"] = double(500000);
    state.counters["p99 us"] = percentile(latencies, 0.99);
    state.counters["bytes/undo"] = double(grown) / double(std::min<quint64>(edits, 200));
}

void BM_ViewState512(benchmark::State& state)
{
    StandInProject project;
    if (!project.ready) {
        state.SkipWithError("the stand-in game did not load");
        return;
    }
    // The controller works on the fixture's host and session. project() is not called here, so the
    // fixture's own cache stays null.
    TasController controller(project.host, project.session, project.data.path());
    QString error;
    TasCommand command;
    command.kind = TasCommand::NewProject;
    controller.command(command, &error);
    // Cleared before each command is filled in, so that fields set for the previous one, such as
    // the mask, do not carry over.
    command = {};
    command.kind = TasCommand::SetButtons;
    command.frame = 1;
    command.mask = 0x10;
    command.value = 1;
    controller.command(command, &error);
    command = {};
    // SetButtons addressed frame 1 alone, so the repeated pair is made of two different frames and
    // the rows shown do not all hold the same input. The window below starts far into the repeated
    // part, at frame 5000.
    command.kind = TasCommand::RepeatRange;
    command.frame = 0;
    command.count = 2;
    command.value = 10000;
    controller.command(command, &error);
    command = {};
    command.kind = TasCommand::ViewWindow;
    command.frame = 5000;
    command.count = 512;
    controller.command(command, &error);
    for (auto _ : state) {
        TasViewState view = controller.viewState();
        benchmark::DoNotOptimize(view.rows.constData());
    }
    // Read from an actual view state, so the counter shows how many rows were really built.
    state.counters["rows"] = double(controller.viewState().rows.size());
}

// A project of about 80 MiB: 600,000 runs and a variant whose second half
// differs everywhere.
void BM_SaveAndLoadNearTheBudget(benchmark::State& state)
{
    TasInputEditor editor(kBudget, 256);
    MovieTape tape;
    QString error;
    tape.create(QJsonObject {{QStringLiteral("game"), QStringLiteral("toy")}}, QByteArray(1 << 20, 's'), error);
    // The words alternate between 0 and 1, so neighbouring runs stay separate. The lengths cycle
    // through 1, 2 and 3, two on average, which makes 1,200,000 frames.
    for (quint64 run = 0; run < 600000; ++run)
        tape.appendRun(pad(quint16(run % 2)), 1 + run % 3, error);
    editor.importTape(tape, &error);
    editor.createVariant(QStringLiteral("before"), 0, &error);
    // Edits from frame 600,000 to the end. The variant is created first, so that this edit sets
    // the two apart.
    editor.setButtons(editor.frameCount() / 2, editor.frameCount() / 2, 2, 0x1, true, &error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.vctas"));
    double saveMs = 0;
    double loadMs = 0;
    std::int64_t savePeak = 0;
    std::int64_t loadPeak = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        heapwatch::resetPeak();
        // Both peaks are measured against this one level, taken before the save; the peak itself
        // is reset again before the load, so the save's maximum does not leak into it.
        const std::int64_t base = heapwatch::liveBytes();
        timer.start();
        // The freeze is an argument of the call, so its cost is part of the save time.
        TasInputEditor::saveProject(editor.freeze(0), path, &error);
        saveMs += double(timer.nsecsElapsed()) / 1e6;
        savePeak = std::max(savePeak, heapwatch::peakBytes() - base);
        heapwatch::resetPeak();
        timer.start();
        // Built inside the timed part, but destroyed only after the load time has been read.
        TasInputEditor loaded(kBudget, 256);
        quint64 frame = 0;
        if (!loaded.loadProject(path, frame, &error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        loadMs += double(timer.nsecsElapsed()) / 1e6;
        loadPeak = std::max(loadPeak, heapwatch::peakBytes() - base);
    }
    const double n = double(state.iterations());
    state.counters["input MiB"] = double(editor.memoryUsage()) / 1048576.0;
    state.counters["file MiB"] = double(QFileInfo(path).size()) / 1048576.0;
    state.counters["save ms"] = saveMs / n;
    state.counters["load ms"] = loadMs / n;
    state.counters["save peak MiB"] = double(savePeak) / 1048576.0;
    state.counters["load peak MiB"] = double(loadPeak) / 1048576.0;
}

} // namespace

BENCHMARK(BM_SeekBack1000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PollSlices)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OneFrameEdit)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_ViewState512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveAndLoadNearTheBudget)->Unit(benchmark::kMillisecond)->Iterations(3);

// The movie work of the run loop for one frame on the stand-in core, as
// SessionRunLoop does it around the frame: the live input made a movie frame,
// MovieSession::processFrameInput (the tape's append or look-up and
// MoviePlayback::applyInput through the ports' device kinds) before it and
// MovieSession::advanceFrame with the end-of-playback test after it. The
// core's own frame runs between, untimed. Mean (the reported time), p50,
// p99 and max per frame and the allocations of the timed part, for a held
// input, a new input every frame and playback of a tape of 645,277 runs,
// beside the same step without a movie (the live input applied as it is).
// Then a movie slot save (MovieSession::saveSlot) with a 1 MiB core state
// and the stand-in's 320x224 picture as the preview, and its parts.
#include "bench/support/heap_watch.h"
#include "core/core_host.h"
#include "core/recording_identity.h"
#include "media/slot_file_writer.h"
#include "netplay/rollback/frame_input.h"
#include "recording/movie_session.h"
#include "recording/movie_slot_file.h"
#include "recording/movie_tape.h"
#include "testcore/fixture/rom_writer.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <dlfcn.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kModule = VC_CORE_DIR "/vcstandin_libretro.so";
constexpr int kFrames = 100'000;
constexpr qsizetype kSlotStateBytes = 1024 * 1024;

double nanosecondsBetween(Clock::time_point start, Clock::time_point end)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
}

void reportPercentiles(benchmark::State& state, std::vector<double> values, double scale, const char* unit)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    const auto at = [&](double share) {
        return values[std::min(values.size() - 1, size_t(share * double(values.size())))] / scale;
    };
    state.counters[std::string("p50_") + unit] = at(0.5);
    state.counters[std::string("p99_") + unit] = at(0.99);
    state.counters[std::string("max_") + unit] = values.back() / scale;
}

// The stand-in module's own entry points beside the host's.
template <typename F> F standInEntry(const char* name)
{
    void* handle = ::dlopen(kModule, RTLD_NOW | RTLD_NOLOAD);
    return handle ? reinterpret_cast<F>(::dlsym(handle, name)) : nullptr;
}

// The stand-in console with a Mega Drive toy game loaded through the
// cartridge path, and the movie session of the emulation thread on it.
struct StandInMovies {
    StandInMovies()
        : host(QString::fromLatin1(kModule), data.path())
        , movies(host, data.path())
    {
        const QString path = QDir(data.path()).filePath(QStringLiteral("Racer.md"));
        vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), {});
        ready = host.loadRom(path, &error);
        if (auto* control = standInEntry<int (*)(const char*)>("vcstandin_control"))
            control("reset");
    }

    // Pads the core's state to the given size.
    bool padStateTo(qsizetype bytes)
    {
        auto* query = standInEntry<int (*)(const char*, char*, size_t)>("vcstandin_query");
        auto* control = standInEntry<int (*)(const char*)>("vcstandin_control");
        char answer[64] = {};
        if (!query || !control || query("state_size", answer, sizeof answer) <= 0)
            return false;
        const qsizetype base = QByteArray(answer).trimmed().toLongLong();
        if (base <= 0 || base > bytes)
            return false;
        return control(QByteArray("state_padding=" + QByteArray::number(bytes - base)).constData()) >= 0;
    }

    // A tape of the running game with runs distinct inputs of one frame each.
    bool playTapeOf(qsizetype runs)
    {
        MovieTape tape;
        if (!tape.create(RecordingIdentity(host).description(false), host.movie().startState(true), error))
            return false;
        MovieInput input;
        for (qsizetype i = 0; i < runs; ++i) {
            input.buttons[0] = quint16(i);
            input.buttons[1] = quint16(i >> 16);
            if (!tape.appendFrame(input, error))
                return false;
        }
        return movies.startTape(QString(), tape, false, error);
    }

    QTemporaryDir data;
    CoreHost host;
    MovieSession movies;
    QString error;
    bool ready = false;
};

struct TimedFrame {
    double nanoseconds = 0;
    // False when the movie refused the frame or its playback ended.
    bool ran = false;
};

// What the run loop does for the movie around one frame, timed without the
// core's frame (run between unless runCore is false).
TimedFrame movieFrame(StandInMovies& fixture, const FrameInput& live, MovieInput& applied, QString& error,
                      bool runCore = true)
{
    TimedFrame frame;
    heapwatch::setThreadCounting(true);
    const auto start = Clock::now();
    const bool accepted = fixture.movies.processFrameInput(movieInputOf(live), error, &applied);
    const auto acceptedAt = Clock::now();
    heapwatch::setThreadCounting(false);
    benchmark::DoNotOptimize(applied);
    if (!accepted)
        return frame;
    if (runCore)
        fixture.host.runFrame(true, true);
    heapwatch::setThreadCounting(true);
    const auto endStart = Clock::now();
    fixture.movies.advanceFrame();
    const bool finished = fixture.movies.mode == MovieSession::Finished;
    const auto end = Clock::now();
    heapwatch::setThreadCounting(false);
    frame.nanoseconds = nanosecondsBetween(start, acceptedAt) + nanosecondsBetween(endStart, end);
    frame.ran = !finished;
    return frame;
}

// How many calls into the core one movie step makes (the stand-in logs a
// line for each).
double coreCallsPerStep(StandInMovies& fixture, const FrameInput& live)
{
    auto* clear = standInEntry<void (*)()>("vcstandin_log_clear");
    auto* read = standInEntry<size_t (*)(char*, size_t)>("vcstandin_log_read");
    if (!clear || !read)
        return -1;
    QString error;
    MovieInput applied;
    clear();
    fixture.movies.processFrameInput(movieInputOf(live), error, &applied);
    fixture.movies.advanceFrame();
    std::vector<char> log(1 << 16);
    const size_t length = std::min(read(log.data(), log.size()), log.size());
    return double(std::count(log.begin(), log.begin() + qsizetype(length), '\n'));
}

// Live: no movie, the input applied as it is (the baseline of every frame).
enum class Feed { Live, Held, Changing, Playback };

bool startFeed(StandInMovies& fixture, Feed feed)
{
    switch (feed) {
    case Feed::Live: return true;
    case Feed::Playback: return fixture.playTapeOf(MovieTape::maxRuns());
    default: return fixture.movies.startRecording(QString(), fixture.error, false);
    }
}

// range(0): 1 the core's frame runs between the steps, as in the run loop;
// 0 the steps follow each other with warm caches.
void runMovieFrames(benchmark::State& state, Feed feed)
{
    const bool runCore = state.range(0) != 0;
    StandInMovies fixture;
    if (!fixture.ready) {
        state.SkipWithError("the stand-in game did not load");
        return;
    }
    if (!startFeed(fixture, feed)) {
        state.SkipWithError(fixture.error.toUtf8().constData());
        return;
    }
    FrameInput live;
    live.pads[0] = 0x0010;
    MovieInput applied;
    QString error;
    // The first frame drops the continuation point the start left.
    movieFrame(fixture, live, applied, error);
    state.counters["core_calls_per_frame"] = coreCallsPerStep(fixture, live);

    std::vector<double> times;
    times.reserve(size_t(state.max_iterations));
    quint32 frame = 0;
    const std::uint64_t before = heapwatch::countedAllocations();
    for (auto _ : state) {
        if (feed == Feed::Changing) {
            ++frame;
            live.pads[0] = quint16(frame);
            live.pads[1] = quint16(frame >> 16);
        }
        const TimedFrame timed = movieFrame(fixture, live, applied, error, runCore);
        if (!timed.ran) {
            state.SkipWithError(error.isEmpty() ? "the movie ended" : error.toUtf8().constData());
            break;
        }
        state.SetIterationTime(timed.nanoseconds * 1e-9);
        times.push_back(timed.nanoseconds);
    }
    const std::uint64_t allocations = heapwatch::countedAllocations() - before;
    state.counters["allocations_per_frame"] = double(allocations) / double(std::max<size_t>(times.size(), 1));
    state.counters["allocations"] = double(allocations);
    state.counters["runs"] = double(fixture.movies.tape.runCount());
    reportPercentiles(state, times, 1.0, "ns");
}

#define VC_MOVIE_FRAMES(name, feed)                                                                              \
    BENCHMARK_CAPTURE(runMovieFrames, name, feed)                                                                  \
        ->Arg(1)                                                                                                   \
        ->Arg(0)                                                                                                   \
        ->Iterations(kFrames)                                                                                      \
        ->UseManualTime()                                                                                          \
        ->Unit(benchmark::kNanosecond)

VC_MOVIE_FRAMES(NoMovie, Feed::Live);
VC_MOVIE_FRAMES(RecordHeldInput, Feed::Held);
VC_MOVIE_FRAMES(RecordNewInputEveryFrame, Feed::Changing);
VC_MOVIE_FRAMES(Playback, Feed::Playback);

// A recording of 600 frames whose input changes every 10 frames, at frame
// 600, with a 1 MiB core state and one frame shown.
bool prepareSlotRecording(StandInMovies& fixture)
{
    if (!fixture.padStateTo(kSlotStateBytes) || !fixture.movies.startRecording(QString(), fixture.error, false))
        return false;
    FrameInput live;
    MovieInput applied;
    for (int frame = 0; frame < 600; ++frame) {
        live.pads[0] = quint16(frame / 10);
        if (!movieFrame(fixture, live, applied, fixture.error).ran)
            return false;
    }
    return !fixture.host.frameImage().isNull();
}

void reportSlotSizes(benchmark::State& state, StandInMovies& fixture, const QString& path)
{
    const QImage& picture = fixture.host.frameImage();
    state.counters["preview_w"] = picture.width();
    state.counters["preview_h"] = picture.height();
    state.counters["state_bytes"] = double(fixture.host.movie().startState(true).size());
    state.counters["file_bytes"] = double(QFileInfo(path).size());
}

void BM_MovieSlotSave(benchmark::State& state)
{
    StandInMovies fixture;
    if (!fixture.ready || !prepareSlotRecording(fixture)) {
        state.SkipWithError(fixture.error.isEmpty() ? "the recording did not start" : fixture.error.toUtf8().constData());
        return;
    }
    std::vector<double> times;
    QString error;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool saved = fixture.movies.saveSlot(3, &error);
        const auto end = Clock::now();
        if (!saved) {
            state.SkipWithError(error.toUtf8().constData());
            break;
        }
        times.push_back(nanosecondsBetween(start, end));
    }
    reportSlotSizes(state, fixture, fixture.movies.slotPath(3));
    reportPercentiles(state, times, 1e6, "ms");
}
BENCHMARK(BM_MovieSlotSave)->Iterations(200)->Unit(benchmark::kMillisecond);

// The parts of one save: range(0) 0 the digested core state, 1 the
// checkpoint, 2 the encoded file (payload digest and compressed preview), 3
// the locked slot write with its backup, and 4 of 2 the payload digest alone.
void BM_MovieSlotSavePart(benchmark::State& state)
{
    StandInMovies fixture;
    if (!fixture.ready || !prepareSlotRecording(fixture)) {
        state.SkipWithError("the recording did not start");
        return;
    }
    MovieSlotContents contents;
    contents.state = fixture.host.movie().startState(true);
    QString error;
    contents.checkpoint = fixture.movies.tape.checkpoint(fixture.movies.currentFrame, error);
    contents.preview = fixture.host.frameImage();
    contents.aspect = fixture.host.aspectRatio();
    const QByteArray file = encodeMovieSlotFile(contents, error);
    const QString path = QDir(fixture.data.path()).filePath(QStringLiteral("part.vcs"));
    bool ok = !file.isEmpty();
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: ok = !fixture.host.movie().startState(true).isEmpty(); break;
        case 1: ok = !fixture.movies.tape.checkpoint(fixture.movies.currentFrame, error).isEmpty(); break;
        case 2: ok = !encodeMovieSlotFile(contents, error).isEmpty(); break;
        case 3: ok = saveSlotFileLocked(path, file, true, &error); break;
        default:
            ok = !QCryptographicHash::hash(QByteArrayView(file).sliced(40), QCryptographicHash::Sha256).isEmpty();
            break;
        }
        if (!ok) {
            state.SkipWithError(error.isEmpty() ? "a part failed" : error.toUtf8().constData());
            break;
        }
    }
    state.counters["file_bytes"] = double(file.size());
}
BENCHMARK(BM_MovieSlotSavePart)->DenseRange(0, 4)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

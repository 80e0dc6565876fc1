// A movie through the whole program in two fresh processes: the first
// records scripted pad input from the "Ввод" menu of a window on a real
// session, the second plays the file back. Each traces every published
// frame (the stand-in's frame number, the picture's digest and the state
// hash), and the test compares the traces frame by frame.
//
// The test binary is its own child: "--movie-step=record|play <folder>"
// runs one step instead of the tests.
#include "session/emulation_session.h"
#include "support/gui_thread_spy.h"
#include "support/standin_module.h"
#include "tests/app/program_runner.h"
#include "tests/app/toy_games.h"
#include "tests/ui/screen_support.h"
#include "tests/ui/scripted_prompts.h"
#include "ui/main_window.h"
#include "ui/session_port.h"
#include "video/game_view.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// The least number of frames a recording must have. The recording step waits for it, and the final
// comparison checks it again, so that two short or empty traces cannot pass as equal.
constexpr int kRecordedFrames = 600;
constexpr unsigned kSaveRamMemory = 0;
// Limits a whole child process, so it has to stay above the longest wait inside a step, the 60000
// ms for the end of the playback.
constexpr int kStepTimeoutMs = 150000;

// One published frame: the stand-in's frame number, the digest of the
// picture and the stand-in's state hash.
struct FrameTrace {
    quint64 frame = 0;
    QByteArray picture;
    QByteArray state;

    bool operator==(const FrameTrace&) const = default;
    QByteArray line() const { return QByteArray::number(frame) + ' ' + picture.toHex() + ' ' + state + '\n'; }
};

// Collects a trace of each frame the session publishes while the movie is in
// one of the traced modes. Both receivers run on the emulation thread,
// between frames; the tracer must outlive the session.
class FrameTracer {
public:
    void attach(EmulationSession& session, std::initializer_list<int> tracedModes)
    {
        // The modes and the save-RAM function are set before the connections are made, because the
        // receivers read both without further checks on when they were set.
        m_tracedModes = tracedModes;
        using GetMemory = void* (*)(unsigned);
        m_saveRam = reinterpret_cast<GetMemory>(m_standIn.symbol("retro_get_memory_data"));
        // A direct connection runs the receiver on the thread that emits, so the mode changes in
        // step with the frames. A queued one could assign frames around a change to the wrong
        // mode. The receiver takes the mode and drops the other arguments of the signal.
        QObject::connect(
            &session, &EmulationSession::movieStatusChanged, &session,
            [this](int mode) {
                const QMutexLocker locker(&m_lock);
                m_mode = mode;
            },
            Qt::DirectConnection);
        QObject::connect(
            &session, &EmulationSession::videoFrame, &session, [this](const QImage& image) { trace(image); },
            Qt::DirectConnection);
    }

    std::vector<FrameTrace> traces() const
    {
        // Returns a copy made under the lock, since the emulation thread may append while the test
        // reads.
        const QMutexLocker locker(&m_lock);
        return m_traces;
    }
    int count() const
    {
        const QMutexLocker locker(&m_lock);
        return int(m_traces.size());
    }
    int framesAfterTracing() const
    {
        const QMutexLocker locker(&m_lock);
        return m_framesAfter;
    }
    // Save RAM byte 4 (START + A counts there) when tracing began and now.
    std::pair<int, int> saveRamCounter() const
    {
        // A value of -1 means that no save RAM has been read.
        const QMutexLocker locker(&m_lock);
        return {m_firstCounter, m_lastCounter};
    }

private:
    void trace(const QImage& image)
    {
        const quint64 frame = QByteArray::fromStdString(m_standIn.query("frame")).toULongLong();
        const QMutexLocker locker(&m_lock);
        // Outside the traced modes a frame is only counted, and only once tracing has begun and
        // the number has passed the last traced one. Frames shown before the movie therefore count
        // nowhere.
        if (std::find(m_tracedModes.begin(), m_tracedModes.end(), m_mode) == m_tracedModes.end()) {
            if (!m_traces.empty() && frame > m_traces.back().frame)
                ++m_framesAfter;
            return;
        }
        // A picture published again without a new frame (after a load) is not a frame.
        if (!m_traces.empty() && m_traces.back().frame == frame)
            return;
        // The view hashes the image's own buffer without copying it, which works because the image
        // outlives this call.
        const QByteArray picture = QCryptographicHash::hash(
            QByteArrayView(image.constBits(), image.sizeInBytes()), QCryptographicHash::Sha1);
        m_traces.push_back({frame, picture, QByteArray::fromStdString(m_standIn.query("state_hash"))});
        const auto* saveRam = m_saveRam ? static_cast<const quint8*>(m_saveRam(kSaveRamMemory)) : nullptr;
        m_lastCounter = saveRam ? saveRam[4] : -1;
        // The first value is read at the first traced frame, so counting done before the movie
        // does not look like a change made during it.
        if (m_traces.size() == 1)
            m_firstCounter = m_lastCounter;
    }

    StandInModule m_standIn;
    void* (*m_saveRam)(unsigned) = nullptr;
    std::vector<int> m_tracedModes;
    // Guards the mode, the traces and the counters, which the emulation thread writes and the
    // test's thread reads; mutable so that the const getters can lock it.
    mutable QMutex m_lock;
    // Neither step traces mode 0, so nothing is collected until the session reports a movie.
    int m_mode = 0;
    std::vector<FrameTrace> m_traces;
    int m_framesAfter = 0;
    int m_firstCounter = -1;
    int m_lastCounter = -1;
};

// What a step found wrong, on stderr, as the child's exit status.
class StepFailure {
public:
    // Returns the condition, so a caller can stop at once where going on makes no sense, or carry
    // on and gather further messages. One failure is enough to make the exit status 1.
    bool check(bool condition, const char* what)
    {
        if (!condition) {
            std::fprintf(stderr, "movie step: %s\n", what);
            m_failed = true;
        }
        return condition;
    }
    int exitCode() const { return m_failed ? 1 : 0; }

private:
    bool m_failed = false;
};

QString gamePath(const QDir& folder) { return folder.filePath(QStringLiteral("demo.md")); }
QString moviePath(const QDir& folder) { return folder.filePath(QStringLiteral("run.vcm")); }

bool writeTraces(const QString& path, const std::vector<FrameTrace>& traces)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const FrameTrace& trace : traces)
        file.write(trace.line());
    // The lines are buffered until here, so the result of the flush is what tells the caller
    // whether they went out.
    return file.flush();
}

std::vector<QByteArray> readTraceLines(const QString& path)
{
    QFile file(path);
    std::vector<QByteArray> lines;
    // A file that cannot be opened gives an empty list, which the size check of the test then
    // catches.
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd())
            lines.push_back(file.readLine().trimmed());
    }
    return lines;
}

// A window on a real session with the stand-in core and its own data folder.
class MovieWindow {
public:
    MovieWindow(const QString& dataFolder, std::initializer_list<int> tracedModes)
        : session(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), dataFolder)
        , window(port, prompts, dataFolder, false)
    {
        // The tracer is connected before a game is opened, so no mode report or frame of the game
        // is missed.
        tracer.attach(session, tracedModes);
    }

    bool openGame(const QString& game)
    {
        // Spy and counter are set up before the game is opened, so that a quick load cannot slip
        // past them.
        GuiThreadSpy loaded(&session, &EmulationSession::gameLoaded);
        // Atomic because the direct connection increments it on the emulation thread while the
        // wait below reads it here.
        std::atomic<int> frames {0};
        const QMetaObject::Connection counter = QObject::connect(
            &session, &EmulationSession::videoFrame, &session, [&frames] { ++frames; }, Qt::DirectConnection);
        window.show();
        window.activateWindow();
        const bool shown = QTest::qWaitForWindowActive(&window);
        window.openGame(game, true);
        // Loading alone is not enough: more than ten published frames show that the game really
        // runs. A window that never became active fails without this wait.
        const bool running = shown && waitFor([&] { return loaded.count() > 0 && frames.load() > 10; });
        // The receiver holds a reference to the local `frames`, so it must be gone before this
        // method returns.
        QObject::disconnect(counter);
        view()->setFocus();
        return running;
    }

    QAction* named(const char* name) const { return window.findChild<QAction*>(QString::fromUtf8(name)); }
    GameView* view() const { return window.findChild<GameView*>(); }

    // Members are destroyed in reverse order, so the window goes first, then the prompts and the
    // port, then the session, and the tracer last. The session's receivers point into the tracer,
    // and the port points to the session, so this order must stay.
    FrameTracer tracer;
    EmulationSession session;
    SessionPort port {&session};
    ScriptedPrompts prompts;
    MainWindow window;
};

// Keys held for a number of frames, one chord after another: the directions,
// B (X), A (Z), C and START (Return) + A, which counts in save RAM.
struct HeldKeys {
    std::vector<Qt::Key> keys;
    int frames;
};

// The chords add up to 615 frames, a little over the 600 required; shortening one by more than 15
// would leave the recording step waiting for frames it has not scripted. The empty chords record a
// released pad, and the START + A chords make the save RAM change during the movie.
const HeldKeys kScript[] = {
    {{Qt::Key_Right}, 70},
    {{Qt::Key_Return, Qt::Key_Z}, 50},
    {{}, 20},
    {{Qt::Key_Down, Qt::Key_X}, 45},
    {{Qt::Key_C}, 90},
    {{Qt::Key_Left}, 60},
    {{Qt::Key_Up, Qt::Key_Z}, 40},
    {{Qt::Key_Return, Qt::Key_Z}, 35},
    {{Qt::Key_C, Qt::Key_Z}, 10},
    {{}, 30},
    {{Qt::Key_X}, 25},
    {{Qt::Key_Right, Qt::Key_Down}, 80},
    {{Qt::Key_C}, 60},
};

// The time is kept beside the bytes so that rewriting a file with the same content also shows as a
// change.
struct SaveFileSnapshot {
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const SaveFileSnapshot&) const = default;
};

SaveFileSnapshot snapshotSaveFiles(const QString& dataFolder)
{
    SaveFileSnapshot snapshot;
    const QDir saves(QDir(dataFolder).filePath(QStringLiteral("saves")));
    // The directory lists its files sorted by name, so joining their bytes gives the same result
    // for the same files. A missing folder gives an empty snapshot.
    for (const QFileInfo& info : saves.entryInfoList({QStringLiteral("*.srm")}, QDir::Files)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            snapshot.bytes += file.readAll();
        // Starts from an invalid time, which compares as earlier than any valid one, and ends as
        // the latest time among the files.
        snapshot.modified = std::max(snapshot.modified, info.lastModified());
    }
    return snapshot;
}

int recordStep(const QDir& folder)
{
    StepFailure failure;
    const QString data = folder.filePath(QStringLiteral("record-data"));
    MovieWindow movie(data, {1});
    FrameTracer& tracer = movie.tracer;
    if (!failure.check(movie.openGame(gamePath(folder)), "the game did not start"))
        return failure.exitCode();

    // Something for the save-RAM file to hold before the recording starts.
    QTest::keyPress(movie.view(), Qt::Key_Return);
    // The wait lets the emulation run some frames with the key held; pressing and releasing
    // without a pause could fall between two frames.
    QTest::qWait(100);
    QTest::keyPress(movie.view(), Qt::Key_Z);
    QTest::qWait(100);
    QTest::keyRelease(movie.view(), Qt::Key_Z);
    QTest::keyRelease(movie.view(), Qt::Key_Return);

    GuiThreadSpy status(&movie.session, &EmulationSession::movieStatusChanged);
    movie.prompts.fileAnswers = {moviePath(folder)};
    movie.named("movieRecord")->trigger();
    // The spy is asked whether it is empty first, as there is no last report before the first one
    // arrives. Later waits can skip this.
    if (!failure.check(waitFor([&] { return !status.isEmpty() && status.last()[0].toInt() == 1; }),
                       "the recording did not start"))
        return failure.exitCode();
    // Taken only after recording was reported, so that save data written on the way into the
    // recording belongs to the reference.
    const SaveFileSnapshot saveFile = snapshotSaveFiles(data);
    failure.check(!saveFile.bytes.isEmpty(), "no save-RAM file before the recording");

    for (const HeldKeys& chord : kScript) {
        for (Qt::Key key : chord.keys)
            QTest::keyPress(movie.view(), key);
        // Chords last for traced frames, not for clock time: with 3 frames traced so far, the
        // first chord is held until there are 73. A few more may pass before the release, which
        // does no harm because the movie records what was really pressed.
        const int until = tracer.count() + chord.frames;
        failure.check(waitFor([&] { return tracer.count() >= until; }), "the recording stalled");
        for (Qt::Key key : chord.keys)
            QTest::keyRelease(movie.view(), key);
    }
    failure.check(waitFor([&] { return tracer.count() >= kRecordedFrames; }), "fewer frames than scripted");
    const auto [before, after] = tracer.saveRamCounter();
    failure.check(before >= 0 && after != before, "the game did not change its save RAM while recording");
    // Together with the counter check above, this shows that the game changed its save RAM in
    // memory while the file on disk kept its bytes and its time.
    failure.check(snapshotSaveFiles(data) == saveFile, "the save-RAM file changed while recording");

    movie.named("movieStop")->trigger();
    // The file alone is not enough, as it may exist while the write is still going on. The pending
    // operation must also be over and the mode back at 0.
    failure.check(waitFor([&] {
        return QFileInfo::exists(moviePath(folder)) && !movie.session.isMovieFileOperationPending()
            && status.last()[0].toInt() == 0;
    }),
                  "the movie was not saved");
    failure.check(movie.prompts.warnings.isEmpty(), "the window warned");
    failure.check(writeTraces(folder.filePath(QStringLiteral("record.trace")), tracer.traces()),
                  "could not write the trace");
    return failure.exitCode();
}

int playStep(const QDir& folder)
{
    StepFailure failure;
    // The last frame may be published after the mode became "finished".
    MovieWindow movie(folder.filePath(QStringLiteral("play-data")), {2, 3});
    FrameTracer& tracer = movie.tracer;
    if (!failure.check(movie.openGame(gamePath(folder)), "the game did not start"))
        return failure.exitCode();

    GuiThreadSpy status(&movie.session, &EmulationSession::movieStatusChanged);
    GuiThreadSpy notices(&movie.session, &EmulationSession::actionNotice);
    GuiThreadSpy paused(&movie.session, &EmulationSession::pausedChanged);
    movie.prompts.fileAnswers = {moviePath(folder)};
    movie.named("moviePlay")->trigger();
    // Both signals are needed: the session must have paused, and the movie must have reached its
    // end rather than been paused midway.
    const bool ended = waitFor(
        [&] { return !paused.isEmpty() && paused.last()[0].toBool() && status.last()[0].toInt() == 3; }, 60000);
    if (!failure.check(ended, "the playback did not pause at its end"))
        return failure.exitCode();
    // Gives a notice still on its way to this thread the time to arrive.
    QTest::qWait(50);
    failure.check(!notices.isEmpty() && notices.last()[0].toString() == QStringLiteral("Воспроизведение завершено"),
                  "no end-of-playback notice");
    // Written while the game is still paused. After resuming, a frame published before the mode
    // leaves 3 would be added to the trace and make it longer than the recording.
    failure.check(writeTraces(folder.filePath(QStringLiteral("play.trace")), tracer.traces()),
                  "could not write the trace");

    // Resuming ends the playback and the game goes on.
    menuAction(movie.window, QStringLiteral("Пауза"))->trigger();
    // More than 30 frames past the last traced one, in mode 0, show that the game really runs on
    // and did not just change its state.
    failure.check(waitFor([&] { return status.last()[0].toInt() == 0 && tracer.framesAfterTracing() > 30; }),
                  "the game did not go on without the movie");
    failure.check(movie.prompts.warnings.isEmpty(), "the window warned");
    return failure.exitCode();
}

ProgramRun runStep(const char* step, const QString& folder)
{
    // Starts this same executable again, with the step as the first argument and the shared folder
    // as the second, which is the form `main` looks for.
    return runProgram({QStringLiteral("--movie-step=") + QLatin1String(step), folder},
                      QCoreApplication::applicationFilePath(), programEnvironment(false), {}, kStepTimeoutMs);
}

TEST(MovieProcesses, ARecordingThroughTheWindowReplaysFrameForFrameInAFreshProcess)
{
    // Both steps work in this folder: the game, the movie and the two traces pass between the
    // processes here and nowhere else.
    QTemporaryDir folder;
    ASSERT_TRUE(writeDemoGame(gamePath(QDir(folder.path()))));

    const ProgramRun record = runStep("record", folder.path());
    ASSERT_TRUE(record.finished);
    // On failure the child's stderr, with the messages of its failed checks, becomes part of the
    // test's output.
    ASSERT_EQ(record.exitCode, 0) << record.errors.toStdString();
    const ProgramRun play = runStep("play", folder.path());
    ASSERT_TRUE(play.finished);
    ASSERT_EQ(play.exitCode, 0) << play.errors.toStdString();

    const std::vector<QByteArray> recorded = readTraceLines(folder.filePath(QStringLiteral("record.trace")));
    const std::vector<QByteArray> played = readTraceLines(folder.filePath(QStringLiteral("play.trace")));
    ASSERT_GE(recorded.size(), size_t(kRecordedFrames));
    // Equal sizes are required before the loop, which uses one index for both lists.
    ASSERT_EQ(played.size(), recorded.size());
    // Stops at the first frame that differs, as those after it would mostly repeat the same
    // divergence. The frame number is part of each line, so the playback must also run under the
    // same numbers as the recording.
    for (size_t i = 0; i < recorded.size(); ++i)
        ASSERT_EQ(played[i], recorded[i]) << "frame " << i << " of the movie";
}

} // namespace

int main(int argc, char** argv)
{
    // Created before the choice below, because the steps open windows and the test asks the
    // application for its own path.
    QApplication application(argc, argv);
    // With any other number of arguments the step stays empty and the tests run, so test options
    // still reach the framework.
    const QString step = argc == 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (step == QStringLiteral("--movie-step=record"))
        return recordStep(QDir(QString::fromLocal8Bit(argv[2])));
    if (step == QStringLiteral("--movie-step=play"))
        return playStep(QDir(QString::fromLocal8Bit(argv[2])));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The movie commands on the stand-in core: a recording saved in the
// background, a failed save held for the next stop, damaged files refused
// before anything changes, the recovery file at teardown and the pause at
// the end of a playback.
#include "recording/movie_tape.h"
#include "support/file_bytes.h"
#include "tests/session/running_standin_session.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

class MovieRequestTest : public RunningStandInSessionTest {
protected:
    void SetUp() override
    {
        RunningStandInSessionTest::SetUp();
        EmulationSession* const emitter = session.get();
        // Direct, because the test thread sleeps in waitFor() and runs no event loop that could
        // deliver a queued call. The session is its own context, so the connection ends with it.
        QObject::connect(
            emitter, &EmulationSession::actionNotice, emitter,
            [this](const QString& text) {
                const QMutexLocker locker(&m_lock);
                m_notices.append(text);
            },
            Qt::DirectConnection);
        QObject::connect(
            emitter, &EmulationSession::movieStatusChanged, emitter,
            [this](int mode, const QString&, qulonglong frame, qulonglong, double) {
                movieMode = mode;
                movieFrame = frame;
                ++statuses;
            },
            Qt::DirectConnection);
    }

    template <typename Condition> static bool waitFor(Condition condition)
    {
        // Up to 1000 sleeps of 10 ms give a condition about ten seconds. Events are not processed
        // meanwhile.
        for (int i = 0; i < 1000 && !condition(); ++i)
            std::this_thread::sleep_for(10ms);
        // Evaluated once more, so a change during the last sleep still counts. A condition
        // therefore has to stay true once met and be free of side effects.
        return condition();
    }

    QStringList notices() const
    {
        const QMutexLocker locker(&m_lock);
        return m_notices;
    }

    bool hasError(const QString& text) const { return errors().contains(text); }

    // Records a movie of at least the given frames into name and waits for its file.
    QString recordMovie(const QString& name, qulonglong atLeast)
    {
        const QString movie = data.filePath(name);
        // The steps short-circuit: the first to fail skips the rest and yields an empty name,
        // which callers assert on. The file may exist while the operation is still pending, so
        // both are awaited.
        if (!session->startMovieRecording(movie)
            || !waitFor([&] { return movieMode == 1 && movieFrame >= atLeast; }) || !session->stopMovie()
            || !waitFor([&] { return QFileInfo::exists(movie) && !session->isMovieFileOperationPending(); }))
            return {};
        return movie;
    }

    // The stand-in's state, options and the calls logged since the last look.
    struct CoreView {
        std::string state;
        std::string options;
        std::vector<std::string> log;
    };

    // On the thread that calls the core.
    void keepCoreView()
    {
        CoreView view {module.query("state_hash"), module.query("options"), module.logLines()};
        // Cleared after reading, so each view lists just the calls since the view before it.
        module.clearLog();
        // The lock covers the shared list alone; the core has already been queried by then.
        const QMutexLocker locker(&m_lock);
        m_coreViews.push_back(std::move(view));
    }

    std::vector<CoreView> coreViews() const
    {
        const QMutexLocker locker(&m_lock);
        return m_coreViews;
    }

    // 0 is no movie, 1 recording, 2 playing and 3 a playback that has reached its end. Written on
    // the emulation thread and polled by the test.
    std::atomic<int> movieMode {0};
    std::atomic<qulonglong> movieFrame {0};
    std::atomic<int> statuses {0};

private:
    mutable QMutex m_lock;
    QStringList m_notices;
    std::vector<CoreView> m_coreViews;
};

TEST_F(MovieRequestTest, ARecordingIsSavedInTheBackgroundAndItsPlaybackEndsPaused)
{
    openToyGame(QStringLiteral("toy.md"), 2);
    const QString movie = data.filePath(QStringLiteral("run.vcm"));
    ASSERT_TRUE(session->startMovieRecording(movie));
    ASSERT_TRUE(waitFor([&] { return movieMode == 1 && movieFrame >= 30; })) << errors().join(u'\n').toStdString();
    ASSERT_TRUE(session->stopMovie());
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(movie) && !session->isMovieFileOperationPending(); }));
    MovieTape tape;
    QString error;
    ASSERT_TRUE(tape.load(movie, error)) << error.toStdString();
    EXPECT_GE(tape.frameCount, 30u);

    ASSERT_TRUE(session->startMoviePlayback(movie));
    ASSERT_TRUE(waitFor([&] { return notices().contains(QStringLiteral("Воспроизведение завершено")); }))
        << errors().join(u'\n').toStdString();
    EXPECT_EQ(movieMode.load(), 3);
    // The last frame reported matches the tape as loaded from disk, so the playback neither
    // stopped short nor ran over.
    EXPECT_EQ(movieFrame.load(), tape.frameCount);
    EXPECT_TRUE(errors().isEmpty()) << errors().join(u'\n').toStdString();
}

// Frames without a movie send no status: it goes out when a movie starts,
// while it runs, and once more when it ends.
// Frame advance through the last recorded frame ends the playback as the
// paced run does: the end is published and told.
TEST_F(MovieRequestTest, APlaybackEndedByFrameAdvanceIsReported)
{
    openToyGame(QStringLiteral("toy.md"), 2);
    // Ninety frames leave room for the pause to take effect before the playback runs out.
    const QString movie = recordMovie(QStringLiteral("steps.vcm"), 90);
    ASSERT_FALSE(movie.isEmpty()) << errors().join(u'\n').toStdString();
    MovieTape tape;
    QString error;
    ASSERT_TRUE(tape.load(movie, error)) << error.toStdString();

    std::atomic<bool> pausedNow {false};
    EmulationSession* const emitter = session.get();
    QObject::connect(
        emitter, &EmulationSession::effectivePauseChanged, emitter, [&pausedNow](bool paused) { pausedNow = paused; },
        Qt::DirectConnection);
    ASSERT_TRUE(session->startMoviePlayback(movie));
    session->setPaused(true);
    // setPaused() only asks for the pause. Stepping before it takes effect would mix paced frames
    // with advanced ones.
    ASSERT_TRUE(waitFor([&] { return pausedNow.load() && movieMode == 2; })) << errors().join(u'\n').toStdString();
    ASSERT_LT(movieFrame.load(), tape.frameCount) << "paused before the end";
    // The bound makes a playback that fails to end leave the loop rather than step for ever.
    for (quint64 step = 0; step <= tape.frameCount && movieMode == 2; ++step) {
        // Read before the request, so its frame cannot be missed. Waiting for each frame keeps one
        // advance in flight at a time.
        const int shown = frames.load();
        session->frameAdvance();
        ASSERT_TRUE(waitFor([&] { return frames.load() > shown; })) << "step " << step;
    }
    ASSERT_TRUE(waitFor([&] { return notices().contains(QStringLiteral("Воспроизведение завершено")); }))
        << errors().join(u'\n').toStdString();
    EXPECT_EQ(movieMode.load(), 3);
    EXPECT_EQ(movieFrame.load(), tape.frameCount);
    EXPECT_TRUE(pausedNow.load());
}

TEST_F(MovieRequestTest, WithoutAMovieTheStatusIsSentOnlyWhenItChanges)
{
    openToyGame(QStringLiteral("toy.md"), 2);
    // The baseline is taken after loading, which may send statuses of its own.
    const int loaded = statuses.load();
    waitForFrames(30);
    EXPECT_EQ(statuses.load(), loaded) << "half a second of frames without a movie";

    ASSERT_FALSE(recordMovie(QStringLiteral("take.vcm"), 30).isEmpty()) << errors().join(u'\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return movieMode == 0; }));
    // The save's own status goes out in the pass that ends it, before its frame.
    waitForFrames(2);
    const int stopped = statuses.load();
    // At least two more statuses than at the baseline: a recording has both a running and a final
    // one to send.
    EXPECT_GT(stopped, loaded + 1);
    waitForFrames(30);
    EXPECT_EQ(statuses.load(), stopped) << "half a second of frames after the recording";
}

TEST_F(MovieRequestTest, AFailedSaveIsHeldUntilTheNextStop)
{
    openToyGame(QStringLiteral("toy.md"), 2);
    const QString movie = data.filePath(QStringLiteral("held.vcm"));
    ASSERT_TRUE(session->startMovieRecording(movie));
    ASSERT_TRUE(waitFor([&] { return movieMode == 1 && movieFrame >= 10; }));
    // Created after the recording began, so the start succeeds and the save is what meets the
    // existing file.
    ASSERT_TRUE(writeBytes(movie, "in the way"));
    ASSERT_TRUE(session->stopMovie());
    ASSERT_TRUE(waitFor([&] { return session->hasUnsavedRecording() && !session->isMovieFileOperationPending(); }));
    // The flag and the message are separate results, so the error gets its own wait.
    ASSERT_TRUE(waitFor([&] { return !errors().isEmpty(); }));
    EXPECT_TRUE(errors().constFirst().startsWith(QStringLiteral("Не удалось сохранить запись"))) << errors().join(u'\n').toStdString();
    // A save does not overwrite a file it finds at its target.
    EXPECT_EQ(fileBytes(movie), QByteArray("in the way"));

    // True means that the request was accepted, not that a recording started. The refusal arrives
    // later as an error.
    ASSERT_TRUE(session->startMovieRecording(data.filePath(QStringLiteral("other.vcm"))));
    ASSERT_TRUE(waitFor([&] { return hasError(QStringLiteral("Дождитесь завершения текущей операции с записью.")); }));

    ASSERT_TRUE(QFile::remove(movie));
    // No recording is running now; this stop retries the held save, and the freed name lets it
    // succeed.
    ASSERT_TRUE(session->stopMovie());
    ASSERT_TRUE(waitFor([&] { return !session->hasUnsavedRecording() && QFileInfo::exists(movie); }));
    MovieTape tape;
    QString error;
    ASSERT_TRUE(tape.load(movie, error)) << error.toStdString();
    EXPECT_GE(tape.frameCount, 10u);
    EXPECT_FALSE(QFileInfo::exists(data.filePath(QStringLiteral("other.vcm"))));
}

TEST_F(MovieRequestTest, ADamagedMovieIsRefusedBeforeAnythingChanges)
{
    openToyGame(QStringLiteral("toy.md"), 2);
    const QString movie = recordMovie(QStringLiteral("run.vcm"), 20);
    ASSERT_FALSE(movie.isEmpty()) << errors().join(u'\n').toStdString();
    const QByteArray bytes = fileBytes(movie);
    QByteArray flipped = bytes;
    // Flipping one bit keeps the length, so this copy has to be caught by its content, while the
    // other lacks its last byte.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x10);
    // The core is looked at on the emulation thread, which calls it even
    // while paused: when the pause takes effect and when a refusal is told.
    EmulationSession* const emitter = session.get();
    QObject::connect(
        emitter, &EmulationSession::effectivePauseChanged, emitter,
        [this](bool paused) {
            if (paused)
                keepCoreView();
        },
        Qt::DirectConnection);
    QObject::connect(
        emitter, &EmulationSession::errorOccurred, emitter,
        [this](const QString& text) {
            // Compared by prefix, as the path of the refused file follows.
            if (text.startsWith(QStringLiteral("Повреждённый")))
                keepCoreView();
        },
        Qt::DirectConnection);
    session->setPaused(true);
    // This first view is the baseline. Taking it also empties the log, so calls from loading and
    // recording do not count against the refusals.
    ASSERT_TRUE(waitFor([&] { return coreViews().size() == 1; }));
    const CoreView paused = coreViews().front();

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"cut.vcm", bytes.left(bytes.size() - 1)}, {"flipped.vcm", flipped}};
    for (const auto& c : cases) {
        const QString path = data.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeBytes(path, c.bytes));
        // Counted before the request, so the wait below ends on this refusal and not on an earlier
        // one.
        const size_t seen = coreViews().size();
        ASSERT_TRUE(session->startMoviePlayback(path));
        const QString message = QStringLiteral("Повреждённый или неподдерживаемый файл записи: %1")
                                    .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
        ASSERT_TRUE(waitFor([&] { return coreViews().size() > seen; })) << c.name;
        EXPECT_TRUE(hasError(message)) << c.name << ": " << errors().join(u'\n').toStdString();
        EXPECT_EQ(movieMode.load(), 0) << c.name;
        // Exactly one new view means that its log covers this attempt alone.
        ASSERT_EQ(coreViews().size(), seen + 1) << c.name;
        const CoreView refused = coreViews().back();
        EXPECT_TRUE(std::none_of(refused.log.begin(), refused.log.end(), [](const std::string& line) {
            return line.find("retro_load_game") != std::string::npos || line.find("retro_reset") != std::string::npos;
        })) << c.name << ": the game was power-cycled";
        // Comparable because the session stays paused: running frames would change the state by
        // themselves.
        EXPECT_EQ(refused.state, paused.state) << c.name;
        EXPECT_EQ(refused.options, paused.options) << c.name;
    }
}

// A recording whose file cannot be written when the session ends goes to a
// free name beside it.
TEST_F(MovieRequestTest, ARecordingThatCannotBeWrittenAtTeardownIsRecoveredBesideItsFile)
{
    openToyGame(QStringLiteral("toy.md"), 2);
    const QString movie = data.filePath(QStringLiteral("run.vcm"));
    // Takes the first recovery name, so the session has to move on to the one ending in -2.
    ASSERT_TRUE(writeBytes(data.filePath(QStringLiteral("run-recovered.vcm")), "taken"));
    ASSERT_TRUE(session->startMovieRecording(movie));
    ASSERT_TRUE(waitFor([&] { return movieMode == 1 && movieFrame >= 10; }));
    ASSERT_TRUE(writeBytes(movie, "in the way"));
    // Ends the recording without stopMovie(). The destructor waits for the session's thread, so
    // the files can be read straight away without polling.
    session.reset();

    EXPECT_EQ(fileBytes(movie), QByteArray("in the way"));
    EXPECT_EQ(fileBytes(data.filePath(QStringLiteral("run-recovered.vcm"))), QByteArray("taken"));
    MovieTape tape;
    QString error;
    ASSERT_TRUE(tape.load(data.filePath(QStringLiteral("run-recovered-2.vcm")), error)) << error.toStdString();
    EXPECT_GE(tape.frameCount, 10u);
}

// A recording whose last state cannot be captured when the session ends is
// still written with every frame it has, to its file or beside it, and the
// failure is told.
TEST_F(MovieRequestTest, ARecordingWhoseEndCannotBeCapturedAtTeardownIsStillWritten)
{
    const struct {
        const char* name;
        bool targetTaken;
        const char* written;
    } cases[] = {{"free.vcm", false, "free.vcm"}, {"taken.vcm", true, "taken-recovered.vcm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before destroyed its session, so the fixture is set up again by hand. A failed
        // ASSERT in SetUp() just returns from it, hence the explicit check.
        if (!session) {
            SetUp();
            ASSERT_FALSE(HasFatalFailure());
        }
        // Values left by the case before, mode 1 and ten or more frames, would satisfy the wait
        // below before the new recording had begun.
        movieMode = 0;
        movieFrame = 0;
        openToyGame(QStringLiteral("toy.md"), 2);
        const QString movie = data.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(session->startMovieRecording(movie));
        ASSERT_TRUE(waitFor([&] { return movieMode == 1 && movieFrame >= 10; }));
        if (c.targetTaken) {
            ASSERT_TRUE(writeBytes(movie, "in the way"));
        }
        // Refused from here on and not earlier, so the recording can start normally and the
        // capture at its end is what fails.
        ASSERT_GT(module.control("serialize_refuse=1"), 0);
        // The game runs on until the teardown, so this is a lower bound for the saved length, not
        // its exact value.
        const qulonglong recorded = movieFrame.load();
        session.reset();
        // Undone after the session has gone, so that the refusal lasts through the whole teardown
        // but does not reach the next case.
        ASSERT_GE(module.control("reset"), 0);

        MovieTape tape;
        QString error;
        ASSERT_TRUE(tape.load(data.filePath(QString::fromLatin1(c.written)), error)) << error.toStdString();
        EXPECT_GE(tape.frameCount, recorded);
        // The continuation point may lie before the end of the tape, but not beyond it.
        EXPECT_LE(tape.continuationFrame, tape.frameCount);
        const QString told = QStringLiteral(
            "Не удалось сохранить состояние в конце записи: запись сохранена без точки продолжения в конце.");
        // The error list carries over between cases, so the message is expected once after the
        // first and twice after the second.
        EXPECT_EQ(errors().count(told), int(&c - cases) + 1) << errors().join(u'\n').toStdString();
        if (c.targetTaken) {
            EXPECT_EQ(fileBytes(movie), QByteArray("in the way"));
        }
    }
}

} // namespace

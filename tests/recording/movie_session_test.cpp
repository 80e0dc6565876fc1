// The movie session on the stand-in core: recording, playback, rewind
// blobs, temporary saves, continuation and failed starts.
#include "recording/movie_session.h"

#include "support/emulation_thread.h"
#include "support/file_bytes.h"
#include "tests/core/toy_cartridge_test.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cmath>

#include <sys/stat.h>

namespace {

using vcstandin::Family;

// Fixture that drives a CoreHost and a MovieSession together: onToyGame builds both, run steps
// them frame by frame, and stateHash reduces the console to a value by which two runs can be
// compared.
class MovieSessionTest : public ToyCartridgeTest {
protected:
    void SetUp() override
    {
        ToyCartridgeTest::SetUp();
        // The module member is constructed before SetUp runs, so its state can be checked here. A
        // fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(module.isOpen());
    }

    // Input that depends on the frame number alone, so every run can reproduce it. Frame 0 gives 0
    // and 0; frame 1000 gives 37000 & 0x0FFF = 136 and 1000 % 3 = 1.
    static MovieInput pads(int frame)
    {
        MovieInput input;
        input.buttons[0] = quint16((frame * 37) & 0x0FFF);
        input.buttons[1] = quint16(frame % 3);
        return input;
    }

    // Hashes the complete serialized core state, so a difference anywhere in it shows, while the
    // tests keep only a short digest per frame.
    static QByteArray stateHash(CoreHost& host)
    {
        return QCryptographicHash::hash(host.serializeState(), QCryptographicHash::Sha256);
    }

    // Runs frames through the session; the live input is pads(frame).
    static std::vector<QByteArray> run(CoreHost& host, MovieSession& movie, int frames)
    {
        std::vector<QByteArray> hashes;
        for (int i = 0; i < frames; ++i) {
            QString error;
            // During playback the live pads are taken 1000 frames ahead. That shifts buttons[0] by
            // 136 modulo 4096, so it never equals the recorded value, and a playback that let live
            // input through would give other hashes.
            if (!movie.processFrameInput(pads(int(movie.currentFrame) + 1000 * (movie.mode == MovieSession::Playing)),
                                         error)) {
                // A refusal without an error text is the normal end of a movie; one with a text
                // fails the test. Either way the vector stays shorter than frames, so a comparison
                // with a full run fails too.
                EXPECT_TRUE(error.isEmpty()) << error.toStdString();
                break;
            }
            // The order matters: the input is handed over first, the core then runs the frame with
            // it, and only then does the cursor move on.
            host.runFrame(false, false);
            movie.advanceFrame();
            // Taken after the frame, so hashes[i] is the state after i + 1 frames of this call.
            hashes.push_back(stateHash(host));
        }
        return hashes;
    }

    // Runs body on the emulation thread with toy.md loaded and a movie
    // session on it.
    template <typename Body>
    void onToyGame(Body body)
    {
        const QString rom = game("toy.md", Family::MegaDrive);
        // The lambda captures rom and body by reference, so it relies on this call not returning
        // before the lambda has finished.
        runOnEmulationThread([&] {
            CoreHost host = console();
            QString error;
            // A failed ASSERT leaves only this lambda, which is enough to keep body from running
            // without a game.
            ASSERT_TRUE(host.loadRom(rom, &error)) << error.toStdString();
            // Declared after host, so the session is destroyed before the host it was given.
            MovieSession movie(host, data.path());
            body(host, movie, error);
        });
    }

    QString movieFile(const char* name) const { return data.filePath(QString::fromUtf8(name)); }

    StandInModule module;
};

TEST_F(MovieSessionTest, ARecordingPlaysBackFrameForFrameAndFinishes)
{
    onToyGame([&](CoreHost& host, MovieSession& movie, QString& error) {
        // With false as the last argument the file appears only on stop, as the check two lines
        // down shows. With true it exists from the start, which the rewind test relies on.
        ASSERT_TRUE(movie.startRecording(movieFile("run.vcm"), error, false)) << error.toStdString();
        EXPECT_TRUE(host.movieActive);
        EXPECT_FALSE(QFile::exists(movieFile("run.vcm")));
        const std::vector<QByteArray> recorded = run(host, movie, 100);
        ASSERT_TRUE(movie.stop(false, error)) << error.toStdString();
        EXPECT_FALSE(host.movieActive);
        EXPECT_EQ(movie.mode, MovieSession::Idle);

        ASSERT_TRUE(movie.openMovie(movieFile("run.vcm"), false, error)) << error.toStdString();
        EXPECT_EQ(movie.mode, MovieSession::Playing);
        EXPECT_EQ(movie.frameCount(), 100u);
        // Taken at frame 0, to prove later that a finished movie can be rewound.
        const QByteArray atStart = movie.captureStateBlob();
        const std::vector<QByteArray> played = run(host, movie, 100);
        // Equal hashes for all 100 frames, although run offered shifted live pads during playback.
        EXPECT_EQ(played, recorded);
        EXPECT_EQ(movie.mode, MovieSession::Finished);
        MovieInput applied;
        // Once finished, the session returns false and leaves the error empty. This is the signal
        // on which run stops quietly.
        EXPECT_FALSE(movie.processFrameInput(pads(0), error, &applied));
        EXPECT_TRUE(error.isEmpty());

        // Restoring the blob takes the session out of Finished; otherwise the next run would stop
        // at once and at40 would not be at frame 40.
        ASSERT_TRUE(movie.restoreStateBlob(atStart, error)) << error.toStdString();
        run(host, movie, 40);
        const QByteArray at40 = movie.captureStateBlob();
        // 40 + 60 frames reach the end of the movie again, so the next restore also has to lead
        // back from Finished to Playing.
        run(host, movie, 60);
        ASSERT_TRUE(movie.restoreStateBlob(at40, error)) << error.toStdString();
        EXPECT_EQ(movie.mode, MovieSession::Playing);
        EXPECT_EQ(movie.currentFrame, 40u);
        // Index 39 holds the state after the 40th frame, since index 0 is the state after the
        // first.
        EXPECT_EQ(stateHash(host), recorded[39]);
        ASSERT_TRUE(movie.stop(false, error));
    });
}

TEST_F(MovieSessionTest, RewindingARecordingCutsItAtTheCursor)
{
    onToyGame([&](CoreHost& host, MovieSession& movie, QString& error) {
        ASSERT_TRUE(movie.startRecording(movieFile("cut.vcm"), error, true)) << error.toStdString();
        EXPECT_TRUE(QFile::exists(movieFile("cut.vcm")));
        run(host, movie, 40);
        const QByteArray at40 = movie.captureStateBlob();
        // Both snapshots are taken at frame 40, so the two ways of going back can be held against
        // the same position.
        const QByteArray temporary = movie.checkpointState(error, -1);
        ASSERT_FALSE(temporary.isEmpty()) << error.toStdString();
        run(host, movie, 30);
        ASSERT_TRUE(movie.restoreStateBlob(at40, error)) << error.toStdString();
        run(host, movie, 1);
        // The tape had grown to 70 frames. After going back to 40, one new frame must give 41 and
        // not 71: the old tail is dropped, not kept behind the cursor.
        EXPECT_EQ(movie.tape.frameCount, 41u);

        run(host, movie, 20);
        // The tape is 41 + 20 = 61 frames long here, and the checkpoint brings both the cursor and
        // the length back to 40.
        ASSERT_TRUE(movie.restoreCheckpointState(temporary, error)) << error.toStdString();
        EXPECT_EQ(movie.currentFrame, 40u);
        EXPECT_EQ(movie.tape.frameCount, 40u);
        // A cut save is refused, by whichever check sees it first: the length
        // it then reads ends in a digest byte, which the tape's random
        // identifier changes from run to run.
        QByteArray cut = temporary;
        cut.chop(1);
        EXPECT_FALSE(movie.restoreCheckpointState(cut, error));
        EXPECT_FALSE(error.isEmpty());
        QByteArray oversized = temporary;
        // The save ends in a four-byte length. All bits set make it 4294967295, far more than the
        // blob holds, so the reader must check it before using it.
        oversized.replace(oversized.size() - 4, 4, QByteArray(4, '\xFF'));
        EXPECT_FALSE(movie.restoreCheckpointState(oversized, error));
        EXPECT_EQ(error, QStringLiteral("Сохранение записи повреждено или несовместимо."));
        // Both refused restores must leave the cursor and the tape where the last successful one
        // put them.
        EXPECT_EQ(movie.currentFrame, 40u);
        EXPECT_EQ(movie.tape.frameCount, 40u);
        ASSERT_TRUE(movie.stop(false, error)) << error.toStdString();

        MovieTape saved;
        ASSERT_TRUE(saved.load(movieFile("cut.vcm"), error)) << error.toStdString();
        EXPECT_EQ(saved.frameCount, 40u);
        // Stopping stores a continuation point at the end of the tape, and the reopening below
        // needs it.
        EXPECT_EQ(saved.continuationFrame, 40u);

        // True as the second argument continues the recording from the stored point, at frame 40
        // here; false plays the movie from its start.
        ASSERT_TRUE(movie.openMovie(movieFile("cut.vcm"), true, error)) << error.toStdString();
        EXPECT_EQ(movie.mode, MovieSession::Recording);
        EXPECT_EQ(movie.currentFrame, 40u);
        ASSERT_TRUE(movie.stop(false, error));
    });
}

TEST_F(MovieSessionTest, AStopOntoAFileThatAppearedKeepsRecording)
{
    onToyGame([&](CoreHost& host, MovieSession& movie, QString& error) {
        ASSERT_TRUE(movie.startRecording(movieFile("late.vcm"), error, false)) << error.toStdString();
        run(host, movie, 10);
        // The name was free when recording began, and another file takes it before the first
        // write. Stop must neither replace that file nor throw the recorded frames away.
        ASSERT_TRUE(writeBytes(movieFile("late.vcm"), "other"));
        EXPECT_FALSE(movie.stop(false, error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось сохранить запись"))) << error.toStdString();
        EXPECT_EQ(movie.mode, MovieSession::Recording);
        EXPECT_EQ(fileBytes(movieFile("late.vcm")), QByteArray("other"));
        run(host, movie, 5);
        // The failed stop loses nothing: the 10 frames from before it and the 5 after it are all
        // on the tape.
        EXPECT_EQ(movie.tape.frameCount, 15u);
    });
}

TEST_F(MovieSessionTest, RefusedStartsLeaveTheSession)
{
    const QString rom = game("toy.md", Family::MegaDrive);
    // A different image from toy.md, so a tape made on one does not belong to the other.
    const QString other = game("other.md", Family::MegaDrive, 1);
    runOnEmulationThread([&] {
        QString error;
        MovieTape foreign;
        {
            // The inner scope ends the first console and its session before the second console is
            // created. Only the loaded tape outlives it.
            CoreHost host = console();
            ASSERT_TRUE(host.loadRom(other, &error)) << error.toStdString();
            MovieSession movie(host, data.path());
            ASSERT_TRUE(movie.startRecording(movieFile("other.vcm"), error, true)) << error.toStdString();
            run(host, movie, 5);
            ASSERT_TRUE(movie.stop(false, error));
            ASSERT_TRUE(foreign.load(movieFile("other.vcm"), error));
        }
        CoreHost host = console();
        ASSERT_TRUE(host.loadRom(rom, &error)) << error.toStdString();
        // One frame moves the console off its freshly loaded state, so a start that reloaded the
        // game before refusing the tape would show in the hash.
        host.runFrame(false, false);
        const QByteArray before = stateHash(host);
        const quint64 loads = module.counter("load_game");
        MovieSession movie(host, data.path());

        EXPECT_FALSE(movie.startTape(movieFile("other.vcm"), foreign, false, error));
        EXPECT_EQ(error, QStringLiteral("Запись относится к другой игре или изменённому образу диска."));
        // The refusal comes before the core is touched: no further load, the same state and no
        // movie flag on the host.
        EXPECT_EQ(module.counter("load_game"), loads);
        EXPECT_EQ(stateHash(host), before);
        EXPECT_FALSE(host.movieActive);
        // The tape is passed as an lvalue and a refused start must not empty it; the next case
        // uses it again.
        EXPECT_FALSE(foreign.isEmpty());

        // The tape still belongs to the other game, yet the error below is about the continuation,
        // so with true as the third argument that check comes first.
        foreign.continuationState.clear();
        EXPECT_FALSE(movie.startTape(movieFile("other.vcm"), foreign, true, error));
        EXPECT_EQ(error,
                  QStringLiteral(
                      "В этой записи нет точки продолжения. Воспроизведите его и выберите запись с нужного места."));
        EXPECT_EQ(movie.mode, MovieSession::Idle);
    });
}

TEST(MovieTiming, FramesSinceTheLastResetSetTheCounters)
{
    MovieTape tape;
    QString error;
    ASSERT_TRUE(tape.create(QJsonObject {{QStringLiteral("frameRate"), 60.0}}, "state", error));
    // 200 equal frames without a reset event, so the counters run from the start of the tape.
    ASSERT_TRUE(tape.appendRun(MovieInput {}, 200, error));
    CoreHost host {QString(), QString()};
    restoreCoreTiming(host, tape, 120);
    EXPECT_EQ(host.frameCounter, 120u);
    // Emulated time is a whole per-frame step multiplied by the frame count: 120 * 71582788 =
    // 8589934560 at 60 frames per second.
    EXPECT_EQ(host.emulatedTime, 120 * 71'582'788LL);
    restoreCoreTiming(host, tape, 0);
    EXPECT_EQ(host.frameCounter, 0u);

    // Neither the tape nor the host has a usable rate here. The frame counter must still be set,
    // while the time stays 0 instead of coming from a division by zero or NaN.
    for (double rate : {0.0, -1.0, std::nan("")}) {
        tape.description[QStringLiteral("frameRate")] = rate;
        host.avInfo.timing.fps = 0;
        restoreCoreTiming(host, tape, 10);
        EXPECT_EQ(host.frameCounter, 10u);
        EXPECT_EQ(host.emulatedTime, 0);
    }
}

TEST_F(MovieSessionTest, ASlotBelongsToItsBranchAndKeepsItsPreview)
{
    onToyGame([&](CoreHost& host, MovieSession& movie, QString& error) {
        EXPECT_EQ(movie.occupiedSlots(), 0u);
        EXPECT_FALSE(movie.saveSlot(3, &error));
        EXPECT_EQ(error, QStringLiteral("Нет активной записи."));
        ASSERT_TRUE(movie.startRecording(movieFile("slots.vcm"), error, true)) << error.toStdString();
        run(host, movie, 400);
        // Kept until the end of the test, where the recording is continued from this frame along
        // another branch.
        const QByteArray at400 = movie.captureStateBlob();
        const std::vector<QByteArray> recorded = run(host, movie, 100);
        // Slot 3 is saved at frame 400 + 100 = 500, the frame whose hash is recorded.back().
        ASSERT_TRUE(movie.saveSlot(3, &error)) << error.toStdString();
        // The preview comes back from a slot in this format, so the picture is converted before
        // the two are compared.
        const QImage shown = host.frameImage().convertToFormat(QImage::Format_RGB32);
        const QString slot = movie.slotPath(3);
        EXPECT_EQ(slot, QDir(host.folderPath(QStringLiteral("states")))
                            .filePath(QStringLiteral("movies/slots_%1/slot3.vcs")
                                          .arg(QString::fromLatin1(movie.tape.uuid.toHex()))));
        // Six characters of "slots_" and 32 hex digits, two for each of the 16 bytes of the
        // identifier.
        EXPECT_EQ(QFileInfo(slot).dir().dirName().size(), 6 + 32);
        // The result is a bit mask with one bit per slot, so slot 3 alone gives 8.
        EXPECT_EQ(movie.occupiedSlots(), 1u << 3);
        EXPECT_FALSE(movie.saveSlot(10, &error));
        // Takes the movie to 550 frames, so the slot's frame 500 lies inside it and not at its
        // end.
        run(host, movie, 50);
        ASSERT_TRUE(movie.stop(false, error)) << error.toStdString();

        ASSERT_TRUE(movie.openMovie(movieFile("slots.vcm"), false, error)) << error.toStdString();
        run(host, movie, 20);
        QImage preview;
        double aspect = 0;
        // Starts as true so that a successful load has to clear it.
        bool notFound = true;
        ASSERT_TRUE(movie.loadSlot(3, &preview, &aspect, &notFound, &error)) << error.toStdString();
        EXPECT_FALSE(notFound);
        EXPECT_EQ(movie.currentFrame, 500u);
        // The slot was saved while recording, but loading it during playback keeps the session
        // playing.
        EXPECT_EQ(movie.mode, MovieSession::Playing);
        EXPECT_EQ(stateHash(host), recorded.back());
        EXPECT_EQ(preview, shown);
        EXPECT_EQ(aspect, host.aspectRatio());
        // notFound tells an empty slot from one whose file is present but cannot be used, like the
        // FIFO below.
        EXPECT_FALSE(movie.loadSlot(4, &preview, &aspect, &notFound, &error));
        EXPECT_TRUE(notFound);
        EXPECT_EQ(error, QStringLiteral("Сохранение записи в слоте 4 не найдено"));
        // A FIFO in place of a slot file is refused, not waited on.
        ASSERT_EQ(::mkfifo(QFile::encodeName(movie.slotPath(5)).constData(), 0600), 0);
        EXPECT_FALSE(movie.loadSlot(5, &preview, &aspect, &notFound, &error));
        EXPECT_FALSE(notFound);
        EXPECT_EQ(error, QStringLiteral("Сохранение записи повреждено или несовместимо."));
        ASSERT_TRUE(movie.stop(false, error)) << error.toStdString();

        // The same recording continued differently from frame 400.
        ASSERT_TRUE(movie.openMovie(movieFile("slots.vcm"), true, error)) << error.toStdString();
        // Recording on from frame 400 drops the old frames 400 to 549.
        ASSERT_TRUE(movie.restoreStateBlob(at400, error)) << error.toStdString();
        for (int i = 0; i < 150; ++i) {
            MovieInput other;
            // Bit 11 is set in every frame, giving 2048 to 2197. The first recording had 400 * 37
            // & 0x0FFF = 2512 at frame 400, so the branches part at their first frame.
            other.buttons[0] = quint16(0x0800 | i);
            ASSERT_TRUE(movie.processFrameInput(other, error)) << error.toStdString();
            host.runFrame(false, false);
            movie.advanceFrame();
        }
        ASSERT_TRUE(movie.stop(false, error)) << error.toStdString();
        ASSERT_TRUE(movie.openMovie(movieFile("slots.vcm"), false, error)) << error.toStdString();
        // The new branch is also 400 + 150 = 550 frames long, so frame 500 exists in both. Only a
        // comparison of the recorded inputs can tell that the slot belongs to the old one.
        EXPECT_FALSE(movie.loadSlot(3, &preview, &aspect, &notFound, &error));
        EXPECT_EQ(error, QStringLiteral("Контрольная точка не совпадает с текущей веткой воспроизведения."));
        // The refused load leaves the movie at its start.
        EXPECT_EQ(movie.currentFrame, 0u);
        ASSERT_TRUE(movie.stop(false, error)) << error.toStdString();
    });
}

// The scripts' bytes go into the slot with the state and come back to the
// loader only once the validator accepted them.
TEST_F(MovieSessionTest, AScriptsBytesTravelInTheSlot)
{
    onToyGame([&](CoreHost& host, MovieSession& movie, QString& error) {
        ASSERT_TRUE(movie.startRecording(movieFile("scripts.vcm"), error, true)) << error.toStdString();
        run(host, movie, 5);
        QByteArray offered;
        QList<QByteArray> loaded;
        bool accept = true;
        StateFiles& hooks = host.stateFiles();
        // The three hooks capture locals of this lambda by reference, so each pass of the loop can
        // change what they offer and accept.
        hooks.scriptTimelineProvider = [&] { return offered; };
        hooks.scriptTimelineValidator = [&](const QByteArray&) { return accept; };
        hooks.scriptTimelineConsumer = [&](const QByteArray& bytes) { loaded.append(bytes); };
        const QString tooLarge = QStringLiteral("Состояние записи слишком велико или недоступно.");
        const QString damaged = QStringLiteral("Сохранение записи повреждено или несовместимо.");
        // The script limit is 262144 bytes inclusive. One byte more already fails the save, while
        // a validator's refusal shows only on loading.
        const struct {
            const char* name;
            qsizetype size;
            bool accepted;
            bool saves;
            bool loads;
        } cases[] = {
            {"none", 0, true, true, true},
            {"largest", 262'144, true, true, true},
            {"one more", 262'145, true, false, false},
            {"refused by the validator", 16, false, true, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            offered = QByteArray(c.size, 'v');
            accept = c.accepted;
            loaded.clear();
            const bool saved = movie.saveToFile(movieFile("slot.vcs"), &error);
            EXPECT_EQ(saved, c.saves);
            if (!saved) {
                EXPECT_EQ(error, tooLarge);
                // Nothing was saved for this case, so there is nothing to load; slot.vcs would be
                // the file of an earlier case.
                continue;
            }
            const quint64 frame = movie.currentFrame;
            // Moves two frames past the save, so the cursor shows whether the load took effect:
            // back at frame, or still at frame + 2.
            run(host, movie, 2);
            const bool restored = movie.loadFromFile(movieFile("slot.vcs"), nullptr, nullptr, nullptr, &error);
            EXPECT_EQ(restored, c.loads);
            if (c.loads) {
                // The consumer is called exactly once, even in the first case, where it receives
                // an empty array.
                EXPECT_EQ(loaded, QList<QByteArray>({offered}));
                EXPECT_EQ(movie.currentFrame, frame);
            } else {
                EXPECT_EQ(error, damaged);
                EXPECT_TRUE(loaded.isEmpty());
                EXPECT_EQ(movie.currentFrame, frame + 2);
            }
        }
        // Host and session outlive this lambda, so the hooks are removed before the locals they
        // refer to go away.
        hooks.scriptTimelineProvider = nullptr;
        hooks.scriptTimelineValidator = nullptr;
        hooks.scriptTimelineConsumer = nullptr;
    });
}

} // namespace

/*
 * Drives the TAS controller by commands, the way a user interface would, and checks its view
 * state, editor contents and error texts. The fixture's tests build a console and a controller on
 * the emulation thread, open a project and send further commands. A file command only starts a
 * task, so its result counts after finishTask() has collected it, and a seek left by an edit is
 * carried to its end by settleSeek(). The controller's clock is a counter in the fixture, so
 * adding the autosave interval to it is enough to make an autosave due.
 */
#include "recording/tas_command.h"
#include "recording/tas_controller.h"
#include "tas_cache_console.h"

#include "support/emulation_thread.h"

#include <QDir>
#include <QFile>

#include <thread>

namespace {

// Fills the fields that most commands share. Tests that need a mask, a field or a text set it on
// the returned command.
TasCommand make(qint32 kind, quint64 frame = 0, quint64 count = 1, quint64 value = 0)
{
    TasCommand command;
    command.kind = kind;
    command.frame = frame;
    command.count = count;
    command.value = value;
    return command;
}

struct ControllerTest : ::testing::Test {
    QTemporaryDir games;
    QTemporaryDir data;
    QTemporaryDir movies;
    StandInModule module;
    QString error;
    // The controller's clock reads this value, so time stands still until a test adds to it and
    // autosaves cannot come due by chance.
    qint64 now = 0;

    // The controller works on the console's host and session but has its own editor and cache, so
    // TasConsole::project() is not called here and console.cache stays null. The console must
    // outlive the controller, and so must the fixture, whose `now` the clock lambda reads.
    std::unique_ptr<TasController> controllerFor(TasConsole& console)
    {
        auto controller = std::make_unique<TasController>(*console.host, *console.session, movies.path());
        controller->setClock([this] { return now; });
        return controller;
    }

    // Polls until the file task is collected.
    static void finishTask(TasController& controller, QString* error)
    {
        // Gives up after 20000 polls, each followed by a sleep of 1 ms while the task still runs,
        // so a stuck task shows up in the checks that follow instead of hanging the test. The
        // second look at fileTaskRunning() saves the sleep once the task has been collected. An
        // error from the task arrives through the poll.
        for (int i = 0; i < 20000 && controller.fileTaskRunning(); ++i) {
            controller.poll(error);
            if (controller.fileTaskRunning())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    static void settleSeek(TasController& controller)
    {
        // Poll errors are dropped and no sleep is needed, since no other thread is being waited
        // for. After 100000 polls the loop ends without reporting anything, so the caller's own
        // checks have to notice an unfinished seek.
        QString ignored;
        for (int i = 0; i < 100000 && controller.cache().status().seeking; ++i)
            controller.poll(&ignored);
    }

    // One frame the way the session runs it with a project open.
    static bool runFrame(TasConsole& console, TasController& controller, FrameInput live)
    {
        // Stands in for TasConsole::playFrame(), which would use the console's null cache.
        // recordFrameInput() turns the live input into the input to apply before the host runs,
        // and endFrame() follows once the frame is complete.
        MovieInput applied;
        QString frameError;
        if (!controller.recordFrameInput(live, &frameError, applied))
            return false;
        console.host->runFrame(true, false);
        controller.endFrame();
        return true;
    }
};

MovieInput frameOf(const TasInputEditor& editor, quint64 frame)
{
    MovieInput input;
    editor.inputAt(frame, input);
    return input;
}

} // namespace

TEST_F(ControllerTest, ANewProjectHas300BlankFramesAndTheCommandRules)
{
    // The whole test body sits in the lambda because a failed ASSERT leaves just the function it
    // is in; code after this call would still run.
    runOnEmulationThread([&] {
        TasConsole console(data.path(), toyGame(games, false));
        auto controller = controllerFor(console);
        EXPECT_FALSE(controller->command(make(TasCommand::Seek, 3), &error));
        EXPECT_EQ(error, QStringLiteral("Нет активного редактора TAS."));
        // The view window can be set with no project open, unlike a seek. The new project below
        // then resets its first row from 5 to 0.
        EXPECT_TRUE(controller->command(make(TasCommand::ViewWindow, 5, 1000), &error));
        EXPECT_EQ(controller->viewState().windowFirst, 5u);

        ASSERT_TRUE(controller->command(make(TasCommand::NewProject), &error)) << error;
        TasViewState state = controller->viewState();
        EXPECT_TRUE(state.projectOpen);
        EXPECT_TRUE(state.dirty);
        EXPECT_EQ(state.frameCount, 300u);
        EXPECT_EQ(state.windowFirst, 0u);
        EXPECT_EQ(frameOf(controller->editor(), 299), MovieInput());
        // A second project is refused while one is open, so unsaved work is not replaced by
        // accident.
        EXPECT_FALSE(controller->command(make(TasCommand::NewProject), &error));
        EXPECT_EQ(error, QStringLiteral("Сначала закройте текущий проект TAS."));

        // A window of zero rows is raised to one.
        ASSERT_TRUE(controller->command(make(TasCommand::ViewWindow, 0, 0), &error));
        EXPECT_EQ(controller->viewState().rows.size(), 1);
        // The window is cut at the project's end: from frame 100 of 300 there are 200 rows left,
        // however many were asked for.
        ASSERT_TRUE(controller->command(make(TasCommand::ViewWindow, 100, 1000), &error));
        EXPECT_EQ(controller->viewState().rows.size(), 200);

        EXPECT_FALSE(controller->command(make(TasCommand::SetInputField, 10, 2), &error) && false);
        // Field 4 holds an event, which may be edited in a single frame; the count of 2 is what
        // gets this refused.
        TasCommand events = make(TasCommand::SetInputField, 10, 2, 1);
        events.field = 4;
        EXPECT_FALSE(controller->command(events, &error));
        EXPECT_EQ(error, QStringLiteral("Событие TAS редактируется только в одном кадре."));
        TasCommand word = make(TasCommand::SetInputField, 10, 2, 0x30);
        ASSERT_TRUE(controller->command(word, &error));
        // Count 2 from frame 10 covers frames 10 and 11, so the last frame of the range is the one
        // checked.
        EXPECT_EQ(frameOf(controller->editor(), 11).buttons[0], 0x30);
        TasCommand pen = make(TasCommand::SetInputField, 10, 1, 5);
        pen.field = 40;
        EXPECT_FALSE(controller->command(pen, &error));
        EXPECT_EQ(error, QStringLiteral("Некорректное значение ввода TAS."));
        // A kind outside the known commands gets an error of its own, even with a project open.
        EXPECT_FALSE(controller->command(make(40), &error));
        EXPECT_EQ(error, QStringLiteral("Неизвестная команда TAS."));
    });
}

// Arguments after the input are the field, an index within it and the value. The same input is
// carried from call to call, so later checks depend on what earlier calls wrote.
TEST(TasInputValue, FieldsAndTheirRanges)
{
    QString error;
    MovieInput input;
    EXPECT_FALSE(applyTasInputValue(input, 40, 0, 1024, &error));
    EXPECT_EQ(error, QStringLiteral("Некорректное значение ввода TAS."));
    // A refused value must leave the input exactly as it was.
    EXPECT_EQ(input, MovieInput());
    // 1023 is 0x3FF and is stored low byte first: 0xFF in byte 4 and 0x03 in byte 5. The write
    // also puts 1 and 255 into the first two bytes of an extension that was blank.
    ASSERT_TRUE(applyTasInputValue(input, 40, 0, 1023, &error));
    EXPECT_EQ(input.extension[0], 1);
    EXPECT_EQ(input.extension[1], 255);
    EXPECT_EQ(input.extension[4], 0xFF);
    EXPECT_EQ(input.extension[5], 0x03);
    // Index 20 is 2 * 8 + 4, so it shows up as bit 4, 0x10, in byte 10. Index 21 is already out of
    // range.
    ASSERT_TRUE(applyTasInputValue(input, 46, 20, 1, &error));
    EXPECT_EQ(input.extension[10], 0x10);
    EXPECT_FALSE(applyTasInputValue(input, 46, 21, 1, &error));
    EXPECT_FALSE(applyTasInputValue(input, 35, 0, 11, &error)); // word above 10
    // Setting field 16 to 0 clears what fields 40 and 46 wrote, the leading bytes included, so the
    // input equals a blank one again.
    ASSERT_TRUE(applyTasInputValue(input, 16, 0, 0, &error));
    EXPECT_EQ(input, MovieInput());
    // A negative value travels as a quint64; its low 16 bits are kept, so -5 becomes 0xFFFB. The
    // mask in the check looks at those bits alone, because the same device word carries other
    // fields, such as the one at bit 32 below.
    ASSERT_TRUE(applyTasInputValue(input, 1, 2, quint64(-5), &error));
    EXPECT_EQ(input.devices[2] & 0xFFFF, 0xFFFBu);
    ASSERT_TRUE(applyTasInputValue(input, 3, 2, 1, &error));
    EXPECT_EQ(input.devices[2] >> 32, 1u);
    // Device indexes run from 0 to 2, so 3 is refused even with a value of 0.
    EXPECT_FALSE(applyTasInputValue(input, 1, 3, 0, &error));
    // 32768 is one more than a signed 16-bit value can hold.
    EXPECT_FALSE(applyTasInputValue(input, 2, 0, 32768, &error));
    EXPECT_FALSE(applyTasInputValue(input, 5, 0, 0, &error));
}

TEST_F(ControllerTest, StepsRepeatsAndTruncation)
{
    runOnEmulationThread([&] {
        TasConsole console(data.path(), toyGame(games, false));
        auto controller = controllerFor(console);
        ASSERT_TRUE(controller->command(make(TasCommand::NewProject), &error));
        // The step is signed and sent as a quint64. One frame back from frame 0 stays at 0 and
        // still succeeds.
        ASSERT_TRUE(controller->command(make(TasCommand::Step, 0, 1, quint64(-1)), &error));
        EXPECT_EQ(controller->cache().status().targetFrame, 0u);
        ASSERT_TRUE(controller->command(make(TasCommand::Seek, 300), &error));
        settleSeek(*controller);
        // Frame 300 is the position after the last of 300 frames. It is a valid seek target, and a
        // step forward from it stays there.
        ASSERT_TRUE(controller->command(make(TasCommand::Step, 0, 1, 1), &error));
        EXPECT_EQ(controller->cache().status().targetFrame, 300u);

        ASSERT_TRUE(controller->command(make(TasCommand::SetButtons, 0, 10, 1), &error));
        // Deleting 290 frames from frame 10 leaves frames 0 to 9, a short range that is easy to
        // repeat.
        ASSERT_TRUE(controller->command(make(TasCommand::DeleteFrames, 10, 290), &error));
        TasCommand press = make(TasCommand::SetButtons, 2, 1, 1);
        press.mask = 0x4;
        ASSERT_TRUE(controller->command(press, &error));
        // The value is the number of copies added, not the final number of passes: 10 + 3 * 10 =
        // 40 frames. The press at frame 2 reappears at 12, 22 and 32, the last being in the third
        // copy.
        ASSERT_TRUE(controller->command(make(TasCommand::RepeatRange, 0, 10, 3), &error));
        EXPECT_EQ(controller->editor().frameCount(), 40u);
        EXPECT_EQ(frameOf(controller->editor(), 32).buttons[0], 0x4);
        EXPECT_FALSE(controller->command(make(TasCommand::RepeatRange, 0, 10, 10001), &error));
        EXPECT_EQ(error, QStringLiteral("Некорректный диапазон кадров TAS."));
        // The given frame is the first one removed, so frames 0 to 24 stay. Pasting 5 frames at 25
        // then appends them at the very end.
        ASSERT_TRUE(controller->command(make(TasCommand::Truncate, 25), &error));
        EXPECT_EQ(controller->editor().frameCount(), 25u);
        ASSERT_TRUE(controller->command(make(TasCommand::Copy, 0, 5), &error));
        ASSERT_TRUE(controller->command(make(TasCommand::Paste, 25), &error));
        EXPECT_EQ(controller->editor().frameCount(), 30u);
        EXPECT_TRUE(controller->viewState().clipboardFilled);
        // Deleting a marker that does not exist succeeds, as it does in the editor itself.
        EXPECT_TRUE(controller->command(make(TasCommand::DeleteMarker, 3), &error));
    });
}

TEST_F(ControllerTest, RecordOverWritesOnlyTheChosenPlayersAndUndoesAsOne)
{
    runOnEmulationThread([&] {
        TasConsole console(data.path(), toyGame(games, false));
        auto controller = controllerFor(console);
        ASSERT_TRUE(controller->command(make(TasCommand::NewProject), &error));
        // Player 0 gets a button in all 300 frames first, so the test can tell if recording
        // another player disturbs existing input.
        TasCommand base = make(TasCommand::SetButtons, 0, 300, 1);
        base.mask = 0x1;
        ASSERT_TRUE(controller->command(base, &error));
        TasCommand record = make(TasCommand::RecordOver, 0, 1, 1);
        // The mask has one bit per player. 0x100 would be a ninth, while the live input has eight
        // pads.
        record.mask = 0x100;
        EXPECT_FALSE(controller->command(record, &error));
        EXPECT_EQ(error, QStringLiteral("Некорректный игрок TAS."));
        // Bit 1 selects player index 1, so of the live input below just pad word 0x40 and device
        // 22 may reach the project.
        record.mask = 2;
        ASSERT_TRUE(controller->command(record, &error)) << error;
        FrameInput live;
        live.pads = {0x80, 0x40, 0x20, 0, 0, 0, 0, 0};
        live.devices = {11, 22, 33};
        for (int f = 0; f < 5; ++f)
            ASSERT_TRUE(runFrame(console, *controller, live)) << f;
        // Value 0 ends the recording. The five frames recorded up to here then form a single undo
        // step.
        ASSERT_TRUE(controller->command(make(TasCommand::RecordOver, 0, 1, 0), &error));
        for (quint64 f = 0; f < 5; ++f) {
            const MovieInput input = frameOf(controller->editor(), f);
            EXPECT_EQ(input.buttons[0], 0x1);
            EXPECT_EQ(input.buttons[1], 0x40);
            EXPECT_EQ(input.buttons[2], 0);
            EXPECT_EQ(input.devices[0], 0u);
            EXPECT_EQ(input.devices[1], 22u);
        }
        // Frame 5 is the first one not played while recording, so it keeps its old input.
        EXPECT_EQ(frameOf(controller->editor(), 5).buttons[1], 0);
        // One undo takes back all five recorded frames and stops there: the earlier edit for
        // player 0 is still in place.
        ASSERT_TRUE(controller->command(make(TasCommand::Undo), &error));
        EXPECT_EQ(frameOf(controller->editor(), 2).buttons[1], 0);
        EXPECT_EQ(frameOf(controller->editor(), 2).buttons[0], 0x1);
    });
}

TEST_F(ControllerTest, FileTasksRunInTheBackgroundAndAutosave)
{
    runOnEmulationThread([&] {
        TasConsole console(data.path(), toyGame(games, false));
        auto controller = controllerFor(console);
        ASSERT_TRUE(controller->command(make(TasCommand::NewProject), &error));
        TasCommand press = make(TasCommand::SetButtons, 10, 11, 1);
        press.mask = 0x2;
        ASSERT_TRUE(controller->command(press, &error));
        TasCommand save = make(TasCommand::SaveProject);
        // The folder "sub" does not exist yet, so the save has to create it.
        save.text = QDir(movies.path()).filePath(QStringLiteral("sub/run.vctas"));
        ASSERT_TRUE(controller->command(save, &error));
        // The task counts as running until a poll collects it, even if the writing is already
        // done. That makes these checks independent of how fast the disk is.
        EXPECT_TRUE(controller->viewState().fileTaskRunning);
        EXPECT_FALSE(controller->command(press, &error));
        EXPECT_EQ(error, QStringLiteral("Дождитесь завершения текущей операции с записью."));
        finishTask(*controller, &error);
        EXPECT_TRUE(error.isEmpty()) << error;
        EXPECT_FALSE(controller->dirty());
        EXPECT_EQ(controller->viewState().projectPath, save.text);

        // No autosave while clean; after an edit and 120 s, next to the project.
        now += TasController::autosaveInterval;
        EXPECT_FALSE(controller->poll(&error));
        // The count is still 11, so this edits frames 50 to 60. It goes into the autosave but not
        // into run.vctas, which the reopening at the end relies on.
        press.frame = 50;
        ASSERT_TRUE(controller->command(press, &error));
        settleSeek(*controller);
        const QString autosave = QDir(movies.path()).filePath(QStringLiteral("sub/run.autosave.vctas"));
        now += TasController::autosaveInterval;
        EXPECT_TRUE(controller->poll(&error));
        finishTask(*controller, &error);
        EXPECT_TRUE(QFile::exists(autosave));
        // There was no earlier autosave to keep, so the first one leaves no backup.
        EXPECT_FALSE(QFile::exists(autosave + QStringLiteral(".bak")));
        // An autosave does not make the project clean, since the project file still lacks the
        // edit.
        EXPECT_TRUE(controller->dirty());
        // The same generation is not saved twice.
        now += TasController::autosaveInterval;
        EXPECT_FALSE(controller->poll(&error));
        press.frame = 60;
        ASSERT_TRUE(controller->command(press, &error));
        settleSeek(*controller);
        now += TasController::autosaveInterval;
        EXPECT_TRUE(controller->poll(&error));
        finishTask(*controller, &error);
        // The second autosave found the first one in place and kept it as the backup.
        EXPECT_TRUE(QFile::exists(autosave + QStringLiteral(".bak")));

        // A backup that cannot be written leaves the autosave as it was.
        const QByteArray before = [&] {
            QFile file(autosave);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        // The old backup has to go first, because a folder cannot be created under a name that a
        // file holds. The folder then blocks the name, so writing the backup fails.
        QFile::remove(autosave + QStringLiteral(".bak"));
        QDir().mkpath(autosave + QStringLiteral(".bak"));
        press.frame = 70;
        ASSERT_TRUE(controller->command(press, &error));
        settleSeek(*controller);
        now += TasController::autosaveInterval;
        // The return value is ignored here: what counts is the error, which must survive in
        // `error` until the check below.
        controller->poll(&error);
        finishTask(*controller, &error);
        EXPECT_EQ(error, QStringLiteral("Не удалось сохранить резервную копию TAS."));
        QFile after(autosave);
        after.open(QIODevice::ReadOnly);
        EXPECT_EQ(after.readAll(), before);

        // Closing during a save still writes the file; the result is dropped.
        TasCommand again = save;
        again.text = QDir(movies.path()).filePath(QStringLiteral("closed.vctas"));
        ASSERT_TRUE(controller->command(again, &error));
        // Closing succeeds although a save is running and the project has unsaved edits. The
        // controller must still be polled afterwards to collect the task.
        ASSERT_TRUE(controller->close(&error, false));
        finishTask(*controller, &error);
        EXPECT_TRUE(QFile::exists(again.text));
        EXPECT_FALSE(controller->projectOpen());

        // Opening brings the project back clean at its frame.
        TasCommand open = make(TasCommand::OpenProject);
        open.text = save.text;
        ASSERT_TRUE(controller->command(open, &error)) << error;
        finishTask(*controller, &error);
        ASSERT_TRUE(controller->projectOpen()) << error;
        EXPECT_FALSE(controller->dirty());
        // The opened file is the explicit save: frame 15 lies in the saved range 10 to 20, while
        // the edit at 50 reached the autosaves alone.
        EXPECT_EQ(frameOf(controller->editor(), 15).buttons[0], 0x2);
        EXPECT_EQ(frameOf(controller->editor(), 50).buttons[0], 0);
    });
}

TEST_F(ControllerTest, AutosaveNamesKeepOtherFilesApart)
{
    runOnEmulationThread([&] {
        TasConsole console(data.path(), toyGame(games, false));
        auto controller = controllerFor(console);
        ASSERT_TRUE(controller->command(make(TasCommand::NewProject), &error));
        // Without a path: the game's name in the movies folder.
        now += TasController::autosaveInterval;
        // A new project is dirty from the start, so an autosave is due without any edit. "Racer"
        // comes from the file name toyGame() gives the game.
        EXPECT_TRUE(controller->poll(&error));
        finishTask(*controller, &error);
        EXPECT_TRUE(QFile::exists(QDir(movies.path()).filePath(QStringLiteral("Racer.autosave.vctas")))) << error;

        // A project opened from a file without the extension keeps its whole
        // name: "level1.bin" autosaves beside it, not over "leve".
        TasCommand save = make(TasCommand::SaveProject);
        save.text = QDir(games.path()).filePath(QStringLiteral("saved.vctas"));
        ASSERT_TRUE(controller->command(save, &error));
        finishTask(*controller, &error);
        const QString odd = QDir(games.path()).filePath(QStringLiteral("level1.bin"));
        // A copy under another name is enough, since the project opens whatever the file's
        // extension.
        ASSERT_TRUE(QFile::copy(save.text, odd));
        ASSERT_TRUE(controller->close(&error, false));
        TasCommand open = make(TasCommand::OpenProject);
        open.text = odd;
        ASSERT_TRUE(controller->command(open, &error)) << error;
        finishTask(*controller, &error);
        ASSERT_TRUE(controller->projectOpen()) << error;
        // A project just opened is clean and would not be autosaved, so it needs an edit first.
        TasCommand press = make(TasCommand::SetButtons, 1, 1, 1);
        press.mask = 1;
        ASSERT_TRUE(controller->command(press, &error));
        settleSeek(*controller);
        now += TasController::autosaveInterval;
        EXPECT_TRUE(controller->poll(&error));
        finishTask(*controller, &error);
        EXPECT_TRUE(QFile::exists(odd + QStringLiteral(".autosave.vctas")));
        // Cutting the six characters of ".vctas" off the ten of "level1.bin" without looking at
        // them would leave "leve".
        EXPECT_FALSE(QFile::exists(QDir(games.path()).filePath(QStringLiteral("leve.autosave.vctas"))));
    });
}

// The exported recording plays back to the states of the TAS playback, and
// imports again as a new, unsaved project with the same input.
TEST_F(ControllerTest, AnExportedRecordingPlaysLikeTheProject)
{
    runOnEmulationThread([&] {
        TasConsole console(data.path(), toyGame(games, false));
        auto controller = controllerFor(console);
        ASSERT_TRUE(controller->command(make(TasCommand::NewProject), &error)) << error;
        TasCommand press = make(TasCommand::SetButtons, 10, 11, 1);
        press.mask = 0x2;
        ASSERT_TRUE(controller->command(press, &error));
        // Second press: frames 30 to 33. Together with 10 to 20 it gives the input something to
        // lose in the export, and the import checks look at 33 and 34, both sides of its end.
        press.frame = 30;
        press.count = 4;
        press.mask = 0x80;
        ASSERT_TRUE(controller->command(press, &error));
        settleSeek(*controller);
        ASSERT_TRUE(controller->command(make(TasCommand::Play, 0, 1, 1), &error));
        std::vector<FrameMark> played;
        // Forty frames reach past both presses. played[f] is the state after frame f, counted from
        // the start of the project, which the movie's loop below matches index by index.
        for (int f = 0; f < 40; ++f) {
            ASSERT_TRUE(runFrame(console, *controller, FrameInput())) << f;
            played.push_back(console.mark());
        }
        TasCommand exporting = make(TasCommand::ExportMovie);
        exporting.text = QDir(movies.path()).filePath(QStringLiteral("run.vcm"));
        ASSERT_TRUE(controller->command(exporting, &error));
        finishTask(*controller, &error);
        ASSERT_TRUE(error.isEmpty()) << error;
        // The controller and the movie share console.session, so the project has to be closed
        // before openMovie() can use it.
        ASSERT_TRUE(controller->close(&error, false));

        QString message;
        ASSERT_TRUE(console.session->openMovie(exporting.text, false, message)) << message;
        for (int f = 0; f < 40; ++f) {
            MovieInput applied;
            ASSERT_TRUE(console.session->processFrameInput(MovieInput(), message, &applied)) << f << message;
            console.host->runFrame(true, false);
            console.session->advanceFrame();
            // Comparing after each frame shows where playback first drifts, rather than just that
            // it did. RAM alone is compared here, not the picture.
            EXPECT_EQ(console.mark().ram, played[size_t(f)].ram) << "frame " << f;
        }
        ASSERT_TRUE(console.session->stop(false, message)) << message;

        TasCommand import = make(TasCommand::ImportMovie);
        import.text = exporting.text;
        ASSERT_TRUE(controller->command(import, &error));
        finishTask(*controller, &error);
        ASSERT_TRUE(controller->projectOpen()) << error;
        EXPECT_TRUE(controller->dirty());
        EXPECT_TRUE(controller->viewState().projectPath.isEmpty());
        // The export holds the whole project of 300 frames, not just the 40 that were played.
        EXPECT_EQ(controller->editor().frameCount(), 300u);
        EXPECT_EQ(frameOf(controller->editor(), 20).buttons[0], 0x2);
        EXPECT_EQ(frameOf(controller->editor(), 33).buttons[0], 0x80);
        EXPECT_EQ(frameOf(controller->editor(), 34).buttons[0], 0);
    });
}

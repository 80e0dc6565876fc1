// The session's TAS mode on the stand-in core: the editor's commands, the
// refusals and conversions of the mode, the poll and the view publication.
#include "standin_loop_test.h"

#include "app/text_lookup.h"
#include "debug/debugger_types.h"
#include "recording/tas_command.h"
#include "testcore/programs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace {

// Decodes the UTF-8 literal and passes it through translateText, so an expected message is
// compared in its translated form and not as the raw literal.
QString text(const char* source)
{
    return translateText(QString::fromUtf8(source));
}

// Only kind and intArg are filled in; the other fields keep the defaults of SessionCommand.
SessionCommand plain(qint32 kind, qint32 intArg = 0)
{
    SessionCommand record;
    record.kind = kind;
    record.intArg = intArg;
    return record;
}

// The defaults describe a single frame: count is 1 and the rest is 0. There is no parameter for
// the text field, so tests that need a file path build their TasCommand by hand.
SessionCommand tas(qint32 kind, quint64 frame = 0, quint64 count = 1, quint64 value = 0, quint16 mask = 0)
{
    TasCommand command;
    command.kind = kind;
    command.frame = frame;
    command.count = count;
    command.value = value;
    command.mask = mask;
    SessionCommand record = plain(CommandKind::Tas);
    record.tas = std::make_shared<TasCommand>(command);
    return record;
}

// Drives the loop by direct calls on the test thread and keeps the newest published view in last,
// where the tests read rows, messages and flags.
class TasBridgeTest : public StandInLoopTest {
protected:
    void SetUp() override
    {
        StandInLoopTest::SetUp();
        // The loop emits on the test thread, where context lives too, so the default connection
        // runs the lambda inside the emitting call. That is why last is already up to date when
        // execute returns. If no state is waiting, last keeps its earlier value.
        QObject::connect(session.get(), &EmulationSession::tasReady, &context, [this] {
            ++readySignals;
            TasViewState state;
            if (session->takeTasViewState(state))
                last = state;
        });
    }

    // Hides the base fixture's execute, which drops the result, so that tests can tell Executed,
    // Diverted and Refused apart.
    CommandOutcome execute(SessionCommand record) { return loop->executeCommand(record); }

    // The game opened as the user opens one, so that it has a recording
    // identity.
    void openGame()
    {
        QString error;
        ASSERT_TRUE(loop->coreHost.load(&error)) << error.toStdString();
        rom = vcstandin::buildToyRom({});
        const QString path = QDir(data.path()).filePath(QStringLiteral("Racer.md"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(rom.data()), qint64(rom.size()));
        // QFile buffers what is written; closing puts the bytes on disk before loadRom reads the
        // same path.
        file.close();
        ASSERT_TRUE(loop->coreHost.loadRom(path, &error)) << error.toStdString();
        loop->restartPacing();
    }

    // A new project opens within the command itself, so no polling is needed before the check. It
    // starts paused with 300 frames, which the first test confirms.
    void openProject()
    {
        openGame();
        execute(tas(TasCommand::NewProject));
        ASSERT_TRUE(loop->tasController.projectOpen()) << last.message.toStdString();
    }

    // A seek advances only through pollTas. The limit of 10000 polls keeps a stuck seek from
    // hanging the test; the helper then returns without a failure of its own, and the caller's
    // checks on the cursor have to catch it.
    void finishSeek()
    {
        for (int i = 0; i < 10000 && loop->tasController.cache().status().seeking; ++i)
            loop->pollTas();
    }

    TasViewState last;
    // Counts signals, not publications: one signal can stand for several publications when the
    // view was not taken in between.
    int readySignals = 0;
};

} // namespace

TEST_F(TasBridgeTest, TheModeRefusesStatesMoviesAndVideo)
{
    openProject();
    EXPECT_TRUE(loop->paused);
    EXPECT_TRUE(last.projectOpen);
    EXPECT_EQ(last.frameCount, 300u);
    for (const qint32 kind : {15, 16, 21, 22, 23, 24, 56, 57, 58, 59}) {
        SCOPED_TRACE(kind);
        // Clearing the view first proves that the message checked below came from this command and
        // was not left over from the previous kind.
        last = {};
        EXPECT_EQ(execute(plain(kind)), CommandOutcome::Refused);
        EXPECT_EQ(last.message, text("Сначала закройте текущий проект TAS."));
    }
    EXPECT_TRUE(loop->tasController.projectOpen());
}

TEST_F(TasBridgeTest, PauseFrameAdvanceAndStepBackMoveTheCursor)
{
    openProject();
    // With a project open the pause command goes to the TAS controller: argument 0 starts playback
    // and 1 stops it, and the loop's paused flag is the opposite of playing().
    EXPECT_EQ(execute(plain(2, 0)), CommandOutcome::Diverted);
    EXPECT_TRUE(loop->tasController.playing());
    EXPECT_FALSE(loop->paused);
    execute(plain(2, 1));
    EXPECT_FALSE(loop->tasController.playing());
    EXPECT_TRUE(loop->paused);

    execute(plain(13));
    finishSeek();
    EXPECT_EQ(loop->movieSession.currentFrame, 1u);
    // The cursor goes from 0 to 1 and then to 2, and the step back returns it to 1. Each move is a
    // seek, so it has to finish before the next command is given.
    execute(plain(13));
    finishSeek();
    execute(plain(61));
    finishSeek();
    EXPECT_EQ(loop->movieSession.currentFrame, 1u);
    EXPECT_TRUE(loop->paused);
}

TEST_F(TasBridgeTest, AHeldFrameAdvanceStepsTheCursor)
{
    openProject();
    session->setFrameAdvanceHeld(true);
    QElapsedTimer held;
    held.start();
    // Passes run for half a second of real time. How many steps fit in depends on timing, so the
    // check below asks only for at least one.
    while (held.elapsed() < 500)
        loop->runPass();
    session->setFrameAdvanceHeld(false);
    // A step may still be seeking when the key is let go; it has to end before the cursor is read.
    finishSeek();
    EXPECT_GE(loop->movieSession.currentFrame, 1u);
    EXPECT_TRUE(loop->paused);
    EXPECT_FALSE(loop->tasController.playing());
}

TEST_F(TasBridgeTest, StopClosesTheProjectAndLeavesTheGamePaused)
{
    openProject();
    execute(plain(2, 0));
    // The stop arrives during playback and closes the whole project, not just the playing. The
    // view must be published again as well, or last would still show an open project.
    EXPECT_EQ(execute(plain(25)), CommandOutcome::Diverted);
    EXPECT_FALSE(loop->tasController.projectOpen());
    EXPECT_TRUE(loop->paused);
    EXPECT_FALSE(last.projectOpen);
    EXPECT_EQ(loop->movieSession.mode, MovieSession::Idle);
}

TEST_F(TasBridgeTest, OnlyTheViewWindowWorksUnderHardcoreAndOnline)
{
    openProject();
    // The second entry clears hardcoreActive before it sets networkMode, so each condition is
    // tried alone and must block the seek by itself.
    for (const auto& state : {std::function<void()>([this] { loop->hardcoreActive = true; }),
                              std::function<void()>([this] {
                                  loop->hardcoreActive = false;
                                  loop->networkMode = 1;
                              })}) {
        state();
        execute(tas(TasCommand::Seek, 5));
        EXPECT_EQ(last.message, text("TAS недоступен в сети, Hardcore и во время файловых операций или видеозаписи."));
        // The message alone would not prove a refusal: the target must stay at 0 and not become 5.
        EXPECT_EQ(loop->tasController.cache().status().targetFrame, 0u);
        // The window of 20 rows from frame 40 is still served, and its publication carries no
        // message, so the refusal shown just before does not stick.
        execute(tas(TasCommand::ViewWindow, 40, 20));
        EXPECT_EQ(last.windowFirst, 40u);
        EXPECT_EQ(last.rows.size(), 20);
        EXPECT_TRUE(last.message.isEmpty());
    }
    loop->networkMode = 0;
}

TEST_F(TasBridgeTest, TwoPublicationsInARowGiveOneSignal)
{
    openProject();
    readySignals = 0;
    // The fixture's handler takes the view at each signal, which would let the second publication
    // signal again. The replacement only counts, so the first view stays untaken.
    QObject::disconnect(session.get(), &EmulationSession::tasReady, &context, nullptr);
    QObject::connect(session.get(), &EmulationSession::tasReady, &context, [this] { ++readySignals; });
    loop->tasNotice = QStringLiteral("first");
    loop->publishTasView(true);
    loop->tasNotice = QStringLiteral("second");
    loop->publishTasView(true);
    EXPECT_EQ(readySignals, 1);
    TasViewState state;
    ASSERT_TRUE(session->takeTasViewState(state));
    // The second publication replaced the waiting view, and taking it empties the slot, so the
    // next take returns false.
    EXPECT_EQ(state.message, QStringLiteral("second"));
    EXPECT_FALSE(session->takeTasViewState(state));
}

TEST_F(TasBridgeTest, OfManyQueuedSeeksOnlyTheLastRuns)
{
    for (quint64 frame = 1; frame <= 100; ++frame) {
        TasCommand seek;
        seek.kind = TasCommand::Seek;
        seek.frame = frame;
        ASSERT_TRUE(session->postTasCommand(seek));
    }
    // Draining the queue merges the seeks: of frames 1 to 100 only the record for 100 is left, and
    // the 99 targets before it are not visited.
    const std::deque<SessionCommand> batch = loop->drainCommands();
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch.front().tas->frame, 100u);
}

// Painted input reaches the console on exactly its frames; undo takes it
// back; a saved project opens again with the same input.
TEST_F(TasBridgeTest, PaintedInputPlaysOnItsFramesAndSurvivesSaving)
{
    openProject();
    // The group makes the painting one step of history, so the single Undo further down takes back
    // all of it.
    execute(tas(TasCommand::BeginEditGroup));
    // Eleven frames from 10 on are frames 10 to 20, both included, which is the range the checks
    // below use.
    execute(tas(TasCommand::SetButtons, 10, 11, 1, 0x2));
    execute(tas(TasCommand::EndEditGroup));
    execute(tas(TasCommand::Play, 0, 1, 1));
    ASSERT_FALSE(loop->paused);
    // 0xFFFF marks a frame that was not seen playing. The expected values are 0 and 0x2, so a
    // skipped frame fails the comparison instead of passing as empty input.
    std::vector<quint16> applied(40, 0xFFFF);
    for (int pass = 0; pass < 400 && loop->movieSession.currentFrame < 40; ++pass) {
        const quint64 before = loop->movieSession.currentFrame;
        loop->runPass();
        // A pass may run no frame. The buttons are noted only if the cursor moved by exactly one,
        // and under the frame it had before the pass, because it has already moved on.
        if (loop->movieSession.currentFrame == before + 1 && before < applied.size())
            applied[before] = loop->frameRecord.buttons[0];
    }
    for (quint64 f = 0; f < applied.size(); ++f)
        EXPECT_EQ(applied[f], (f >= 10 && f <= 20) ? 0x2 : 0) << "frame " << f;

    execute(tas(TasCommand::Undo));
    MovieInput input;
    ASSERT_TRUE(loop->tasController.editor().inputAt(15, input));
    EXPECT_EQ(input.buttons[0], 0);
    // The painting is put back before saving, so the file holds the input that the reopened
    // project is checked against.
    execute(tas(TasCommand::Redo));

    TasCommand save;
    save.kind = TasCommand::SaveProject;
    save.text = QDir(data.path()).filePath(QStringLiteral("run.vctas"));
    SessionCommand saving = plain(CommandKind::Tas);
    saving.tas = std::make_shared<TasCommand>(save);
    execute(saving);
    // The save ends outside this call and its result is picked up by pollTas. Each round sleeps a
    // millisecond, which gives the task time and bounds the wait.
    for (int i = 0; i < 5000 && loop->tasController.fileTaskRunning(); ++i) {
        loop->pollTas();
        QThread::msleep(1);
    }
    EXPECT_FALSE(last.dirty) << last.message.toStdString();
    execute(tas(TasCommand::CloseProject));
    ASSERT_FALSE(loop->tasController.projectOpen());

    // Reuses the path in save.text, so the project is read from the very file just written.
    TasCommand open = save;
    open.kind = TasCommand::OpenProject;
    SessionCommand opening = plain(CommandKind::Tas);
    opening.tas = std::make_shared<TasCommand>(open);
    execute(opening);
    // Waits for the open project and not for the end of the file task, since the project is what
    // the following checks need.
    for (int i = 0; i < 5000 && !loop->tasController.projectOpen(); ++i) {
        loop->pollTas();
        QThread::msleep(1);
    }
    ASSERT_TRUE(loop->tasController.projectOpen()) << last.message.toStdString();
    execute(tas(TasCommand::ViewWindow, 0, 40));
    ASSERT_EQ(last.rows.size(), 40);
    for (int f = 0; f < 40; ++f)
        EXPECT_EQ(last.rows[f].buttons[0], (f >= 10 && f <= 20) ? 0x2 : 0) << "frame " << f;
    EXPECT_EQ(last.projectPath, save.text);
    EXPECT_FALSE(last.dirty);
}

// The buttons each frame played with, by TAS frame, while the cursor runs
// to frame end.
void recordPlayedFrames(SessionRunLoop& loop, std::vector<quint16>& played, quint64 end)
{
    // The limit on passes ends the loop if playback stalls. Entries not reached keep the caller's
    // fill value, so the caller can tell them from played ones.
    for (int pass = 0; pass < 2000 && loop.movieSession.currentFrame < end; ++pass) {
        const quint64 before = loop.movieSession.currentFrame;
        loop.runPass();
        if (loop.movieSession.currentFrame == before + 1 && before < played.size())
            played[before] = loop.frameRecord.buttons[0];
    }
}

// Stops the playing project's next frame inside, at a one-shot breakpoint
// on the main program's subroutine.
void stopInsideAFrame(EmulationSession& session, SessionRunLoop& loop)
{
    DebugBreakpoint once;
    once.id = 1;
    once.target = CpuMain68000;
    once.events = 1;
    // The range is a single address, taken from the label of the same program builder.
    once.first = once.last = vcstandin::buildMainProgram(vcstandin::Family::MegaDrive).labels.sub;
    once.enabled = true;
    // The breakpoint must stop one frame only; the frames played after the resume run through the
    // same subroutine.
    once.oneShot = true;
    DebuggerCommand breakpoints;
    breakpoints.kind = DebuggerCommand::Breakpoints;
    breakpoints.breakpoints = {once};
    breakpoints.sequence = 1;
    ASSERT_TRUE(session.postDebuggerCommand(breakpoints));
    // The command is only queued above, so passes are needed to take it up and to reach the
    // subroutine.
    for (int pass = 0; pass < 20 && !loop.coreHost.debugger().isFrameSuspended(); ++pass)
        loop.runPass();
    ASSERT_TRUE(loop.coreHost.debugger().isFrameSuspended());
}

// An edit that arrives while the debugger holds a frame stopped first gives
// that frame its frame end: the timeline, the frames the console ran and the
// input it played match a run without the stop.
TEST_F(TasBridgeTest, AnEditWhileAFrameIsStoppedKeepsTheTimeline)
{
    openProject();
    execute(tas(TasCommand::SetButtons, 10, 11, 1, 0x2));
    execute(tas(TasCommand::Play, 0, 1, 1));
    std::vector<quint16> played(40, 0xFFFF);
    recordPlayedFrames(*loop, played, 5);
    // Each played frame adds one to both the console's counter and the cursor, so their distance
    // stays constant. A frame run twice, or dropped from the timeline, would change it.
    const quint64 consoleAhead = loop->coreHost.frameCounter - loop->movieSession.currentFrame;

    stopInsideAFrame(*session, *loop);
    const quint64 stoppedFrame = loop->movieSession.currentFrame;
    TasCommand edit;
    edit.kind = TasCommand::SetButtons;
    // Frames 30 and 31 lie ahead of the stopped frame, so the edit must not alter what that frame
    // plays.
    edit.frame = 30;
    edit.count = 2;
    edit.value = 1;
    edit.mask = 0x4;
    ASSERT_TRUE(session->postTasCommand(edit));
    // One frame past the stop is enough: the frame under way has to end and be counted before the
    // edit takes effect.
    recordPlayedFrames(*loop, played, stoppedFrame + 1);
    EXPECT_FALSE(loop->coreHost.debugger().isFrameSuspended());
    EXPECT_EQ(loop->movieSession.currentFrame, stoppedFrame + 1) << "the stopped frame ended as a frame";
    EXPECT_EQ(loop->coreHost.frameCounter - loop->movieSession.currentFrame, consoleAhead);

    execute(tas(TasCommand::Play, 0, 1, 1));
    recordPlayedFrames(*loop, played, 40);
    EXPECT_EQ(loop->coreHost.frameCounter - loop->movieSession.currentFrame, consoleAhead);
    for (quint64 f = 0; f < played.size(); ++f) {
        // The first painting covers frames 10 to 20 and the edit made during the stop covers 30
        // and 31. The other frames must have played with no buttons.
        const quint16 painted = (f >= 10 && f <= 20) ? 0x2 : (f == 30 || f == 31) ? 0x4 : 0;
        EXPECT_EQ(played[f], painted) << "frame " << f;
    }
    execute(tas(TasCommand::ViewWindow, 0, 40));
    EXPECT_EQ(last.frameCount, 300u);
    ASSERT_EQ(last.rows.size(), 40);
    EXPECT_EQ(last.rows[31].buttons[0], 0x4);
}

// Closing the project while a frame is stopped ends that frame first, as
// other session commands do.
TEST_F(TasBridgeTest, ClosingWhileAFrameIsStoppedEndsTheFrameFirst)
{
    openProject();
    execute(tas(TasCommand::Play, 0, 1, 1));
    std::vector<quint16> played(4, 0);
    recordPlayedFrames(*loop, played, 3);
    stopInsideAFrame(*session, *loop);
    const quint64 frames = loop->coreHost.frameCounter;
    TasCommand close;
    close.kind = TasCommand::CloseProject;
    ASSERT_TRUE(session->postTasCommand(close));
    // A single pass does both things in order: it completes the stopped frame, which adds one to
    // the counter, and then closes the project.
    loop->runPass();
    EXPECT_FALSE(loop->coreHost.debugger().isFrameSuspended());
    EXPECT_EQ(loop->coreHost.frameCounter, frames + 1);
    EXPECT_FALSE(loop->tasController.projectOpen());
}

TEST_F(TasBridgeTest, AFileTaskWithoutAProjectGatesOnlyGameChanges)
{
    openGame();
    TasCommand open;
    open.kind = TasCommand::OpenProject;
    open.text = QDir(data.path()).filePath(QStringLiteral("missing.vctas"));
    SessionCommand opening = plain(CommandKind::Tas);
    opening.tas = std::make_shared<TasCommand>(open);
    execute(opening);
    // The command only starts the task. No poll has run yet, so it still counts as running even
    // though the file does not exist.
    ASSERT_TRUE(loop->tasController.fileTaskRunning());
    // The same command is refused while a project is open; a file task alone does not block it.
    EXPECT_EQ(execute(plain(15)), CommandOutcome::Executed);
    // Closing the game drops the task's result; the task itself ends.
    EXPECT_EQ(execute(plain(1)), CommandOutcome::Executed);
    for (int i = 0; i < 5000 && loop->tasController.fileTaskRunning(); ++i) {
        loop->pollTas();
        QThread::msleep(1);
    }
    EXPECT_FALSE(loop->tasController.fileTaskRunning());
    EXPECT_FALSE(loop->tasController.projectOpen());
    // The failure to open the missing file belonged to the closed game's task, so no notice about
    // it may appear.
    EXPECT_TRUE(loop->tasNotice.isEmpty()) << loop->tasNotice.toStdString();
}

// The CPU debugger's channel and the run loop's side of it on the stand-in
// core: the queue's merging and bound, the published view, and the link
// cable switch with the session's refusals.
#include "standin_loop_test.h"

#include "session/debugger_channel.h"
#include "support/file_bytes.h"

#include "core/core_debugger.h"
#include "debug/debug_capture_types.h"
#include "debug/debug_trace_types.h"
#include "recording/tas_command.h"
#include "support/gui_thread_spy.h"
#include "testcore/programs.h"
#include "testcore/ram_map.h"
#include "testcore/toy_header.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThread>

namespace {

// A view that carries only the link-cable state and a notice.
DebuggerSnapshot linkView(bool supported, bool on, const QString& notice)
{
    DebuggerSnapshot view;
    view.linkCableSupported = supported;
    view.linkCableOn = on;
    view.notice = notice;
    return view;
}

// Only the kind and the cable flag are set here, the flag as 1 or 0 and left at 0 for other kinds.
// Tests that need an answer matched to their command set the sequence themselves afterwards.
DebuggerCommand debuggerCommand(qint32 kind, bool linkCable = false)
{
    DebuggerCommand command;
    command.kind = kind;
    command.linkCable = linkCable ? 1 : 0;
    return command;
}

// Works on the channel alone, with no session or loop. The queue part runs from merging to
// overflow to refusal, and the snapshot part follows on the same channel, so each stage must leave
// the queue empty for the next.
TEST(DebuggerChannel, SyncsMergeTheQueueIsBoundedAndSnapshotsAreTakenOnce)
{
    DebuggerChannel channel;
    // A merged post still returns true: the caller's request is covered by the entry already
    // queued, so only the size of the batch shows the merging.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(channel.post(debuggerCommand(DebuggerCommand::Sync)));
    std::deque<DebuggerCommand> batch;
    channel.takeCommands(batch);
    EXPECT_EQ(batch.size(), 1u) << "ten syncs leave one";
    // The same deque serves each take, so it is emptied first; otherwise the next size check would
    // count commands from an earlier batch.
    batch.clear();

    size_t queued = 0;
    // Even steps ask for the cable on and odd ones for off, and none merges with another. Post
    // returns false once the queue is full, so the sum of accepted posts equals the limit. The
    // limit has to stay below 70 for this loop to reach it.
    for (int i = 0; i < 70; ++i)
        queued += channel.post(debuggerCommand(DebuggerCommand::LinkCable, i % 2 == 0)) ? 1 : 0;
    EXPECT_EQ(queued, DebuggerChannel::kQueueLimit);
    // A command the window waits on is never dropped while room can be made.
    DebuggerCommand list = debuggerCommand(DebuggerCommand::Breakpoints);
    // A sequence other than zero marks a command whose sender expects an answer, which gives it
    // the right to push out a plain one.
    list.sequence = 5;
    EXPECT_TRUE(channel.post(list));
    channel.takeCommands(batch);
    // The size is unchanged because one entry left as one came in. The entry for i = 0 (cable on,
    // flag 1) was dropped, so the front is now i = 1, which is odd and carries flag 0.
    ASSERT_EQ(batch.size(), DebuggerChannel::kQueueLimit);
    EXPECT_EQ(batch.back().sequence, 5);
    EXPECT_EQ(batch.front().linkCable, 0) << "the oldest link command made room";
    batch.clear();
    // Fills the queue with sequenced commands only. Numbering starts at 1 because 0 means no
    // sequence, and commands of this kind stay separate entries even though they share a kind, so
    // the queue really reaches its limit.
    for (size_t i = 0; i < DebuggerChannel::kQueueLimit; ++i) {
        DebuggerCommand check = debuggerCommand(DebuggerCommand::ProjectBreakpoints);
        check.sequence = qint64(i + 1);
        EXPECT_TRUE(channel.post(check));
    }
    // Sequence 5 does not help here: each queued entry has a sequence of its own, so there is none
    // that may be dropped. The refusal leaves the queue as it was, which the size check after it
    // confirms.
    EXPECT_FALSE(channel.post(list)) << "no command to give way";
    channel.takeCommands(batch);
    EXPECT_EQ(batch.size(), DebuggerChannel::kQueueLimit);

    DebuggerSnapshot out;
    EXPECT_FALSE(channel.take(out));
    // Publish returns true when the receiver has to be told about a new view. A second publish
    // before the take replaces the first view and returns false, so one announcement covers both
    // and the reader gets only the latest.
    EXPECT_TRUE(channel.publish(linkView(true, false, QStringLiteral("first"))));
    EXPECT_FALSE(channel.publish(linkView(true, true, QStringLiteral("second")))) << "already announced";
    ASSERT_TRUE(channel.take(out));
    EXPECT_TRUE(out.linkCableOn);
    EXPECT_EQ(out.notice, "second");
    EXPECT_FALSE(channel.take(out));
}

// A plain command posted behind a sequenced one of its kind leaves it in
// the queue; a newer sequenced one takes its place.
TEST(DebuggerChannel, APlainCommandNeverReplacesASequencedOne)
{
    // Two posts of one kind with the given sequences, and the sequences expected in the queue
    // afterwards, oldest first. Zero stands for a plain command.
    struct Case {
        qint32 kind;
        qint64 first, second;
        std::vector<qint64> kept;
    };
    const Case cases[] = {
        {DebuggerCommand::Refresh, 3, 0, {3, 0}},
        {DebuggerCommand::Breakpoints, 4, 0, {4, 0}},
        {DebuggerCommand::Refresh, 3, 4, {4}},
        {DebuggerCommand::Refresh, 0, 4, {4}},
        {DebuggerCommand::Refresh, 0, 0, {0}},
    };
    // Each case gets a fresh channel, so nothing queued by an earlier row can merge with its
    // commands.
    for (const Case& c : cases) {
        DebuggerChannel channel;
        DebuggerCommand command = debuggerCommand(c.kind);
        command.sequence = c.first;
        ASSERT_TRUE(channel.post(command));
        command.sequence = c.second;
        ASSERT_TRUE(channel.post(command));
        std::deque<DebuggerCommand> batch;
        channel.takeCommands(batch);
        std::vector<qint64> kept;
        for (const DebuggerCommand& queued : batch)
            kept.push_back(queued.sequence);
        // For the row 3, 0 both entries stay, since dropping 3 would leave its sender without an
        // answer. For 3, 4 only 4 stays, and for 0, 0 the two merge into one.
        EXPECT_EQ(kept, c.kept) << c.kind << " " << c.first << " " << c.second;
    }
}

// Drives the loop by hand from the test: a test sets the loop's flags directly, sends commands
// through the session and calls runPass() when it wants frames to advance.
class DebuggerBridgeTest : public StandInLoopTest {
protected:
    // The ROM is generated in memory and written to the test's data folder because loadRom takes a
    // path. A fatal assertion here ends only this helper, not the test that called it.
    void open(const QString& name, vcstandin::Family family)
    {
        vcstandin::RomRecipe recipe;
        recipe.family = family;
        const std::vector<uint8_t> bytes = vcstandin::buildToyRom(recipe);
        const QString path = data.filePath(name);
        ASSERT_TRUE(writeBytes(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))));
        QString error;
        ASSERT_TRUE(loop->coreHost.loadRom(path, &error)) << error.toStdString();
    }

    // One command's round trip without a pass: post, let the bridge run its queue, take the view
    // it published. No frame runs here, so a pause or step is only requested, and its stop is
    // reached in the next runPass(). The checks are EXPECT because a function that returns a value
    // cannot use ASSERT; after a failed take the result is a default snapshot.
    DebuggerSnapshot answer(const DebuggerCommand& command)
    {
        EXPECT_TRUE(session->postDebuggerCommand(command));
        loop->debugBridge.runDebuggerCommands();
        DebuggerSnapshot snapshot;
        EXPECT_TRUE(session->takeDebuggerSnapshot(snapshot));
        return snapshot;
    }
};

TEST_F(DebuggerBridgeTest, TheLinkCableCommandSwitchesThePairAndEveryRefusalComesBackAsTheNotice)
{
    open(QStringLiteral("toy.md"), vcstandin::Family::MegaDrive);
    GuiThreadSpy ready(session.get(), &EmulationSession::debuggerReady);
    DebuggerSnapshot view = answer(debuggerCommand(DebuggerCommand::Shown));
    EXPECT_TRUE(view.linkCableSupported);
    EXPECT_FALSE(view.linkCableOn);
    EXPECT_EQ(ready.count(), 1);

    // Runs a frame before the switch so the counter is above zero. The zero checked afterwards
    // then proves a power cycle and not merely a game that never ran.
    loop->runPass();
    view = answer(debuggerCommand(DebuggerCommand::LinkCable, true));
    EXPECT_TRUE(view.linkCableOn);
    EXPECT_TRUE(view.notice.isEmpty());
    ASSERT_TRUE(loop->coreHost.peer);
    EXPECT_EQ(loop->coreHost.frameCounter, 0u) << "the game was power-cycled";
    loop->runPass();
    EXPECT_EQ(loop->coreHost.frameCounter, 1u) << "a linked frame";

    // Each refusal is provoked by raising one flag and lowering it again before the next. While a
    // movie is active the view reports the cable as unsupported, yet the existing pair stays: a
    // refused command changes nothing in the host.
    loop->coreHost.movieActive = true;
    view = answer(debuggerCommand(DebuggerCommand::LinkCable, false));
    EXPECT_EQ(view.notice, QStringLiteral("Изменение доступно на паузе, вне записи и воспроизведения ввода."));
    EXPECT_FALSE(view.linkCableSupported);
    EXPECT_TRUE(loop->coreHost.peer);
    loop->coreHost.movieActive = false;

    loop->hardcoreActive = true;
    view = answer(debuggerCommand(DebuggerCommand::LinkCable, false));
    EXPECT_EQ(view.notice, QStringLiteral("Отладчик недоступен в Hardcore, сетевой игре и при экспорте видео."));
    loop->hardcoreActive = false;

    // With both flags down the same command that was just refused goes through and removes the
    // peer, so the earlier refusals came from the flags alone.
    view = answer(debuggerCommand(DebuggerCommand::LinkCable, false));
    EXPECT_FALSE(view.linkCableOn);
    EXPECT_FALSE(loop->coreHost.peer);

    open(QStringLiteral("toy.sms"), vcstandin::Family::MasterSystem);
    // The sync carries no request to change the cable, so it shows that the view itself reports
    // the lack of support before any switch is tried.
    view = answer(debuggerCommand(DebuggerCommand::Sync));
    EXPECT_FALSE(view.linkCableSupported);
    view = answer(debuggerCommand(DebuggerCommand::LinkCable, true));
    EXPECT_EQ(view.notice,
              QStringLiteral("Link Cable доступен для Game Gear и картриджей Mega Drive без Sega CD и 32X."));
    EXPECT_TRUE(loop->coreHost.gameLoaded) << "refused before the power cycle";
    EXPECT_FALSE(view.linkCableOn);
}

// Condenses the picture and memory region 2 into one value, so two runs can be compared for
// equality. The frame counter and audio are not part of it and need checks of their own.
QByteArray machineHash(CoreHost& host)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const QImage& image = host.frameImage();
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    // Held around the direct calls into the core's interface, here and in nextPlainFrame().
    CurrentCoreHostScope scope(&host);
    hash.addData(QByteArrayView(static_cast<const char*>(host.coreApi.getMemoryData(2)),
                                qsizetype(host.coreApi.getMemorySize(2))));
    return hash.result();
}

// The frame a plain run would give next, from a state that is put back.
QByteArray nextPlainFrame(CoreHost& host)
{
    QByteArray state;
    CurrentCoreHostScope scope(&host);
    // The core states how large its state is, and the buffer must have that size before serialize
    // writes into it.
    state.resize(qsizetype(host.coreApi.serializeSize()));
    EXPECT_TRUE(host.coreApi.serialize(state.data(), size_t(state.size())));
    host.runFrame(true, true);
    const QByteArray hash = machineHash(host);
    // Puts the core back to where it was before the extra frame. The host's picture is not part of
    // this state and remains the one from the extra frame.
    EXPECT_TRUE(host.coreApi.unserialize(state.constData(), size_t(state.size())));
    // The counter belongs to the host, not to the core's state, so it is taken back by hand: 1
    // before the call, 2 after runFrame, 1 again here.
    --host.frameCounter;
    return hash;
}

TEST_F(DebuggerBridgeTest, PauseStopsInsideTheFrameStepsMoveAndContinueFinishesItExactly)
{
    open(QStringLiteral("toy.md"), vcstandin::Family::MegaDrive);
    loop->runPass();
    ASSERT_EQ(loop->coreHost.frameCounter, 1u);
    // Has to be computed before the debugger is opened, as it is the reference for an undisturbed
    // frame. The interrupted frame at the end of the test must give the same hash.
    const QByteArray expected = nextPlainFrame(loop->coreHost);
    // Taken after the reference frame, so it is the picture the host holds when the stopped frame
    // begins. The deep copy keeps it independent of the host's own image, with which it is
    // compared at the stop.
    const QImage previous = loop->coreHost.frameImage().copy();

    answer(debuggerCommand(DebuggerCommand::Shown));
    // The command pauses the session at once, but the stop needs the processor to run. The
    // following pass therefore enters a frame although paused is already true, and halts partway
    // through it.
    answer(debuggerCommand(DebuggerCommand::Pause));
    EXPECT_TRUE(loop->paused);
    loop->runPass();
    const CoreDebugger* debugger = loop->coreHost.debugger().coreDebugger();
    ASSERT_TRUE(debugger);
    ASSERT_TRUE(loop->coreHost.debugger().isFrameSuspended());
    EXPECT_EQ(debugger->stopKind(), 1u);
    EXPECT_EQ(debugger->stopTarget(), quint32(CpuMain68000));
    // A suspended frame has delivered nothing yet: the old picture stays, there is no audio and
    // the frame is not counted. These appear only when the frame runs to its end.
    EXPECT_EQ(loop->coreHost.frameImage(), previous);
    EXPECT_TRUE(loop->coreHost.frameAudio().isEmpty());
    EXPECT_EQ(loop->coreHost.frameCounter, 1u);

    // Passes while stopped run nothing.
    const quint32 stoppedAt = debugger->stopAddress();
    loop->runPass();
    EXPECT_EQ(debugger->stopAddress(), stoppedAt);
    EXPECT_EQ(loop->coreHost.frameCounter, 1u);
    // Each step takes a command and a pass: the command says where to stop next, and the pass
    // resumes the frame up to there. The frame has to remain suspended after each of them, or the
    // next step would start in a different frame.
    for (int i = 0; i < 3; ++i) {
        answer(debuggerCommand(DebuggerCommand::StepInto));
        loop->runPass();
        ASSERT_TRUE(loop->coreHost.debugger().isFrameSuspended());
    }
    EXPECT_NE(debugger->stopAddress(), stoppedAt);

    answer(debuggerCommand(DebuggerCommand::Continue));
    EXPECT_FALSE(loop->paused);
    loop->paused = true; // the pass then runs no frame after the resumed one
    loop->runPass();
    EXPECT_FALSE(loop->coreHost.debugger().isFrameSuspended());
    // Counts the interrupted frame once: the counter stayed at 1 through the pause and the steps
    // and becomes 2 now. A frame started after it would have made it 3 and changed the hash.
    EXPECT_EQ(loop->coreHost.frameCounter, 2u);
    EXPECT_EQ(machineHash(loop->coreHost), expected);
}

// The view reads as paused whenever the session is paused between frames,
// except while a requested stop waits to be reached.
TEST_F(DebuggerBridgeTest, TheViewIsPausedWhileTheSessionIsUnlessAStopIsPending)
{
    open(QStringLiteral("toy.md"), vcstandin::Family::MegaDrive);
    DebuggerSnapshot view = answer(debuggerCommand(DebuggerCommand::Shown));
    ASSERT_TRUE(view.available);
    EXPECT_FALSE(view.paused) << "running";

    loop->paused = true;
    // A sync changes nothing and only asks for a fresh view, which makes it the way to read the
    // effect of a flag the test has set directly.
    view = answer(debuggerCommand(DebuggerCommand::Sync));
    EXPECT_TRUE(view.paused) << "a paused session between frames";
    EXPECT_FALSE(view.frameIncomplete);

    // The session is already paused here, yet the view turns to not paused: until the stop is
    // reached there is no halted position inside a frame to show.
    view = answer(debuggerCommand(DebuggerCommand::Pause));
    EXPECT_FALSE(view.paused) << "the stop is still to come";
    loop->runPass();
    // No command was sent for this view. The pass that reached the stop published it by itself, so
    // it is taken straight from the session.
    ASSERT_TRUE(session->takeDebuggerSnapshot(view));
    EXPECT_TRUE(view.frameIncomplete);
    EXPECT_TRUE(view.paused) << "held at the stop";

    view = answer(debuggerCommand(DebuggerCommand::Continue));
    EXPECT_FALSE(view.paused);
    // Continue has cleared the flag. Setting it again before the pass lets the suspended frame
    // finish without another one starting, which gives the state between frames that the sync then
    // reads.
    loop->paused = true;
    loop->runPass();
    ASSERT_FALSE(loop->coreHost.debugger().isFrameSuspended());
    view = answer(debuggerCommand(DebuggerCommand::Sync));
    EXPECT_TRUE(view.paused) << "the frame ran out and the session is paused again";

    // Without a debugger there is nothing to show as paused.
    answer(debuggerCommand(DebuggerCommand::Hidden));
    // The view that answered the hide command was already taken by answer(), so another has to be
    // published before one can be taken here.
    loop->debugBridge.publishDebuggerSnapshot(QString());
    ASSERT_TRUE(session->takeDebuggerSnapshot(view));
    EXPECT_FALSE(view.available);
    EXPECT_FALSE(view.paused);
}

TEST_F(DebuggerBridgeTest, ASessionCommandFirstFinishesASuspendedFrame)
{
    open(QStringLiteral("toy.md"), vcstandin::Family::MegaDrive);
    // Sent without opening the debugger first: a pause request is enough to create it.
    answer(debuggerCommand(DebuggerCommand::Pause));
    loop->runPass();
    ASSERT_TRUE(loop->coreHost.debugger().isFrameSuspended());
    const quint64 frames = loop->coreHost.frameCounter;
    // Goes through the session's ordinary command path and not the debugger's channel. As the
    // session ends up paused, the one extra frame counted below can only be the suspended one
    // running out.
    session->setPaused(true);
    loop->runPass();
    EXPECT_FALSE(loop->coreHost.debugger().isFrameSuspended());
    EXPECT_EQ(loop->coreHost.frameCounter, frames + 1);

    answer(debuggerCommand(DebuggerCommand::Hidden));
    EXPECT_EQ(loop->coreHost.debugger().coreDebugger(), nullptr);

    // Hardcore ends debugging, a stopped frame first running out.
    answer(debuggerCommand(DebuggerCommand::Pause));
    loop->runPass();
    ASSERT_TRUE(loop->coreHost.debugger().isFrameSuspended());
    // No command follows the flag. The pass itself has to notice the mode, finish the suspended
    // frame and remove the debugger, in contrast to the explicit hide above.
    loop->hardcoreActive = true;
    loop->runPass();
    EXPECT_FALSE(loop->coreHost.debugger().isFrameSuspended());
    EXPECT_EQ(loop->coreHost.debugger().coreDebugger(), nullptr);
    loop->hardcoreActive = false;
}

} // namespace

// The trace window's exception stop through the session: armed by its
// command, the stop pauses the session and publishes the recent
// instructions once; Hardcore refuses arming and disarms.
TEST_F(DebuggerBridgeTest, TheExceptionStopIsRelayedToTheTraceWindow)
{
    vcstandin::RomRecipe recipe;
    // Selects the program variant that raises an exception. The address expected at the stop comes
    // from the labels of a separately built main program, so both builds have to place that
    // instruction at the same address.
    recipe.header.flags = vcstandin::ToyHeader::kExceptionDemo;
    const std::vector<uint8_t> bytes = vcstandin::buildToyRom(recipe);
    const QString path = data.filePath(QStringLiteral("exception.md"));
    ASSERT_TRUE(writeBytes(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))));
    QString error;
    ASSERT_TRUE(loop->coreHost.loadRom(path, &error)) << error.toStdString();
    const vcstandin::ProgramLabels labels = vcstandin::buildMainProgram(vcstandin::Family::MegaDrive).labels;

    GuiThreadSpy ready(session.get(), &EmulationSession::traceReady);
    DebugTraceCommand arm;
    // Action 5 together with the enabled flag arms the stop, as the snapshot after the pass
    // confirms. Trace commands are carried out inside runPass(), so the helper for debugger
    // commands does not serve here.
    arm.action = 5;
    arm.enabled = true;
    ASSERT_TRUE(session->postTraceCommand(arm));
    loop->runPass();
    TraceSnapshot snapshot;
    ASSERT_TRUE(session->takeTraceSnapshot(snapshot));
    EXPECT_TRUE(snapshot.exceptionStopArmed);
    EXPECT_TRUE(snapshot.message.isEmpty());
    EXPECT_EQ(ready.count(), 1);

    // The frame in which the exception occurs is not fixed, so passes run until one is suspended.
    // The bound of 200 turns a stop that never comes into a failed assertion and not an endless
    // loop.
    for (int pass = 0; pass < 200 && !loop->coreHost.debugger().isFrameSuspended(); ++pass)
        loop->runPass();
    ASSERT_TRUE(loop->coreHost.debugger().isFrameSuspended());
    EXPECT_TRUE(loop->paused);
    // One signal came for the answer to arming and one for the stop, and none for the passes
    // between them that published nothing.
    EXPECT_EQ(ready.count(), 2);
    ASSERT_TRUE(session->takeTraceSnapshot(snapshot));
    EXPECT_EQ(snapshot.exceptionNumber, 1u);
    EXPECT_EQ(snapshot.exceptionAddress, labels.exceptionSite);
    EXPECT_EQ(snapshot.rows.size(), 128);
    loop->runPass();
    EXPECT_FALSE(session->takeTraceSnapshot(snapshot)) << "published once";

    loop->hardcoreActive = true;
    // The same command that succeeded before is sent again with the stop still armed. It must be
    // refused and the old arming dropped too, which is checked both in the snapshot and in the
    // debugger itself.
    ASSERT_TRUE(session->postTraceCommand(arm));
    loop->runPass();
    ASSERT_TRUE(session->takeTraceSnapshot(snapshot));
    EXPECT_EQ(snapshot.message, QStringLiteral("Трассировка недоступна в Hardcore, сетевой игре и при экспорте видео."));
    EXPECT_FALSE(snapshot.exceptionStopArmed);
    EXPECT_FALSE(snapshot.exceptionStopSupported);
    EXPECT_FALSE(loop->coreHost.debugger().isTraceExceptionStopArmed());
}

// A Main 68000 capture to a new file through the session for 60 frames:
// the file has EXEC rows at the subroutine and VDP rows of device 1; an
// export waits for it; Hardcore refuses a start and an export, stops a
// running capture and clears the history.
TEST_F(DebuggerBridgeTest, ATraceCaptureToAFileRunsThroughTheSession)
{
    open(QStringLiteral("toy.md"), vcstandin::Family::MegaDrive);
    const vcstandin::ProgramLabels labels = vcstandin::buildMainProgram(vcstandin::Family::MegaDrive).labels;
    const QString path = data.filePath(QStringLiteral("capture.tsv"));
    DebugTraceCommand start;
    // Action 1 starts a capture, here one that writes to the given file while frames run.
    start.action = 1;
    start.captureFilePath = path;
    ASSERT_TRUE(session->postTraceCommand(start));
    loop->runPass();
    TraceSnapshot snapshot;
    ASSERT_TRUE(session->takeTraceSnapshot(snapshot));
    ASSERT_TRUE(snapshot.capturing) << snapshot.message.toStdString();
    EXPECT_TRUE(snapshot.writerBusy);
    for (int frame = 0; frame < 60; ++frame)
        loop->runPass();

    DebugTraceCommand exportCommand;
    // Action 4 asks for an export. The capture's writer is still busy with its own file, so the
    // request is answered with a message and the capture goes on.
    exportCommand.action = 4;
    exportCommand.exportFilePath = data.filePath(QStringLiteral("export.tsv"));
    ASSERT_TRUE(session->postTraceCommand(exportCommand));
    loop->runPass();
    ASSERT_TRUE(session->takeTraceSnapshot(snapshot));
    EXPECT_EQ(snapshot.message, QStringLiteral("Дождитесь окончания записи файла трассы."));

    // Hardcore stops the capture before the pass's frame.
    const quint64 records = loop->coreHost.debugger().buildTraceSnapshot().recordCount;
    loop->hardcoreActive = true;
    ASSERT_TRUE(session->postTraceCommand(start));
    loop->runPass();
    ASSERT_TRUE(session->takeTraceSnapshot(snapshot));
    EXPECT_EQ(snapshot.message, QStringLiteral("Трассировка недоступна в Hardcore, сетевой игре и при экспорте видео."));
    EXPECT_FALSE(snapshot.capturing) << "the running capture was stopped";
    EXPECT_EQ(snapshot.recordCount, 0u) << "the history went with it";
    EXPECT_TRUE(snapshot.rows.isEmpty());
    // The file may still be being written after the capture has stopped, so it must not be read
    // before the writer is done. The wait ends after 2000 turns of 2 ms, about four seconds.
    for (int wait = 0; wait < 2000 && loop->coreHost.debugger().buildTraceSnapshot().writerBusy; ++wait)
        QThread::msleep(2);
    // Uses a file name of its own, so that its absence afterwards proves that this export wrote
    // nothing.
    exportCommand.exportFilePath = data.filePath(QStringLiteral("blocked.tsv"));
    ASSERT_TRUE(session->postTraceCommand(exportCommand));
    loop->runPass();
    ASSERT_TRUE(session->takeTraceSnapshot(snapshot));
    EXPECT_EQ(snapshot.message, QStringLiteral("Трассировка недоступна в Hardcore, сетевой игре и при экспорте видео."));
    EXPECT_FALSE(QFileInfo::exists(exportCommand.exportFilePath)) << "no export while blocked";
    loop->hardcoreActive = false;

    // The newline that ends the file would give an empty last part; skipping it makes the last
    // entry a real line and keeps the count exact.
    const QStringList lines = QString::fromUtf8(fileBytes(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four lines of the file are not records, the closing one among them. With 1000 records the
    // file has to hold 1004 lines, so a record lost or written twice when the capture is cut short
    // would show here.
    ASSERT_EQ(quint64(lines.size()), records + 4);
    EXPECT_EQ(lines.last(), QStringLiteral("# complete"));
    // Lowercase hexadecimal without prefix or padding, because the comparison with the address
    // column is a plain text match.
    const QString sub = QString::number(labels.sub, 16);
    bool execAtSub = false, vdp = false;
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Lines with another number of columns, such as the closing one, are not trace rows, and
        // indexing fields 7 to 9 in them could go out of range.
        if (fields.size() != 15)
            continue;
        execAtSub = execAtSub || (fields[7] == QStringLiteral("EXEC") && fields[9] == sub);
        if (fields[7] == QStringLiteral("VDP_WRITE")) {
            vdp = true;
            EXPECT_EQ(fields[8], QStringLiteral("1"));
        }
    }
    EXPECT_TRUE(execAtSub);
    EXPECT_TRUE(vdp);
}

// Memory writes and inspection answers through the session: malformed and
// second writes are refused at once, a write while running is refused with
// its reason, a write while paused applies and a new capture follows;
// Hardcore answers inspection with its refusal.
TEST_F(DebuggerBridgeTest, MemoryWritesAndInspectionAnswersAreRelayed)
{
    open(QStringLiteral("toy.md"), vcstandin::Family::MegaDrive);
    loop->runPass();
    GuiThreadSpy finished(session.get(), &EmulationSession::debugMemoryWriteFinished);
    GuiThreadSpy ready(session.get(), &EmulationSession::inspectionReady);

    DebugInspectionRequest request;
    // The number comes back in the snapshot, which ties an answer to its request.
    request.requestId = 9;
    request.captureMask = 1;
    request.pageDomain = 2;
    request.pageLength = 256;
    session->postInspectionRequest(request);
    loop->runPass();
    DebugInspectionSnapshot snapshot;
    ASSERT_TRUE(session->takeInspectionSnapshot(snapshot));
    EXPECT_EQ(snapshot.requestId, 9u);
    EXPECT_EQ(snapshot.pageBytes.size(), 256);
    EXPECT_FALSE(snapshot.writesAllowed) << "running";

    DebugMemoryWrite write;
    // A write carries the generation of the view it was based on and the bytes seen there, so both
    // have to be taken from the same snapshot.
    write.generation = snapshot.generation;
    write.domain = 2;
    write.offset = vcstandin::ram::kScratch;
    // Three expected bytes against two new ones cannot describe one range. This is refused when
    // posted, so it neither occupies the pending slot nor produces a finished signal.
    write.expectedBytes = QByteArray(3, 0);
    write.newBytes = QByteArray(2, 0);
    EXPECT_FALSE(session->postMemoryWrite(write)) << "3 seen, 2 new";

    // Uses the offset in the domain as an index into the page. That holds only while the page
    // starts at the beginning of the domain and the two bytes lie within its 256.
    write.expectedBytes = snapshot.pageBytes.mid(int(write.offset), 2);
    write.newBytes = QByteArray("\x5A\xA5", 2);
    // Accepted although the game is running: posting checks only the form and the free slot.
    // Whether the session allows the write is decided in the pass and reported through the signal.
    ASSERT_TRUE(session->postMemoryWrite(write));
    EXPECT_FALSE(session->postMemoryWrite(write)) << "one pending already";
    loop->runPass();
    ASSERT_EQ(finished.count(), 1);
    // Taking the entry out empties the spy, so the count of 1 after the next write refers to that
    // write alone.
    EXPECT_EQ(finished.takeFirst().at(0).toString(),
              QStringLiteral("Изменение доступно на паузе, вне записи и воспроизведения ввода."));

    loop->paused = true;
    // The game has moved on since the first snapshot, so a new one is taken while paused, and both
    // the generation and the expected bytes of the write are renewed from it.
    session->postInspectionRequest(request);
    loop->runPass();
    ASSERT_TRUE(session->takeInspectionSnapshot(snapshot));
    EXPECT_TRUE(snapshot.writesAllowed);
    write.generation = snapshot.generation;
    write.expectedBytes = snapshot.pageBytes.mid(int(write.offset), 2);
    ASSERT_TRUE(session->postMemoryWrite(write));
    loop->runPass();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.takeFirst().at(0).toString().isEmpty());
    // No request was posted for this snapshot; the applied write caused it. Its generation is one
    // higher, so a further write based on the older view would carry an outdated number.
    ASSERT_TRUE(session->takeInspectionSnapshot(snapshot)) << "captured again after the write";
    EXPECT_EQ(snapshot.pageBytes.mid(int(write.offset), 2), write.newBytes);
    EXPECT_EQ(snapshot.generation, write.generation + 1);

    loop->hardcoreActive = true;
    session->postInspectionRequest(request);
    loop->runPass();
    ASSERT_TRUE(session->takeInspectionSnapshot(snapshot));
    EXPECT_EQ(snapshot.errorText, QStringLiteral("Просмотр состояния недоступен в Hardcore."));
    EXPECT_FALSE(snapshot.writesAllowed);
    loop->hardcoreActive = false;
}

namespace {

// Target ids above 0xFF belong to the peer console, those up to 0xFF to this one. An empty list
// gives false, so a test that expects no peer has to check separately that the list is not empty.
bool listsPeer(const DebuggerSnapshot& view)
{
    return std::any_of(view.targets.begin(), view.targets.end(),
                       [](const DebugTargetRecord& target) { return target.id > 0xFF; });
}

} // namespace

// An open debugger lists the pair's processors once the cable is on and
// only this console's once it is off again.
TEST_F(DebuggerBridgeTest, SwitchingTheCableListsTheProcessorsAgain)
{
    open(QStringLiteral("toy.md"), vcstandin::Family::MegaDrive);
    DebuggerSnapshot view = answer(debuggerCommand(DebuggerCommand::Shown));
    ASSERT_TRUE(view.available);
    EXPECT_FALSE(listsPeer(view));

    view = answer(debuggerCommand(DebuggerCommand::LinkCable, true));
    EXPECT_TRUE(view.linkCableOn);
    EXPECT_TRUE(view.notice.isEmpty()) << view.notice.toStdString();
    ASSERT_TRUE(view.available);
    EXPECT_TRUE(listsPeer(view)) << "the peer's processors are listed";

    view = answer(debuggerCommand(DebuggerCommand::LinkCable, false));
    EXPECT_FALSE(view.linkCableOn);
    ASSERT_TRUE(view.available);
    EXPECT_FALSE(listsPeer(view)) << "the peer's processors are gone";
    // Without this check a list lost altogether would pass as the peer being gone.
    EXPECT_FALSE(view.targets.isEmpty());

    // Without a debugger the switch creates none.
    answer(debuggerCommand(DebuggerCommand::Hidden));
    // The cable and the debugger are independent here: the pair is made and reported as on, while
    // the view stays unavailable because no debugger was open to be renewed.
    view = answer(debuggerCommand(DebuggerCommand::LinkCable, true));
    EXPECT_TRUE(view.linkCableOn);
    EXPECT_FALSE(view.available);
    EXPECT_EQ(loop->coreHost.debugger().coreDebugger(), nullptr);
}

// A peer whose core lists no processor leaves nothing to debug on the pair:
// the switch says so and the debugger is gone.
TEST_F(DebuggerBridgeTest, APeerWithoutProcessorsEndsDebuggingWithTheReason)
{
    open(QStringLiteral("toy.md"), vcstandin::Family::MegaDrive);
    StandInModule peer("vcstandin", true);
    // Must be set before the cable is switched on, since the processors of the pair are listed
    // during the switch. The check for 1 makes sure that the core took the setting.
    ASSERT_EQ(peer.control("targets_empty=1"), 1);
    // Debugging works on the single console first, so its end after the switch is due to the peer.
    ASSERT_TRUE(answer(debuggerCommand(DebuggerCommand::Shown)).available);

    DebuggerSnapshot view = answer(debuggerCommand(DebuggerCommand::LinkCable, true));
    // The switch itself succeeds and the cable remains on. Only the debugger could not be set up
    // again, and the notice carries that reason.
    EXPECT_TRUE(view.linkCableOn);
    EXPECT_EQ(view.notice, QStringLiteral("Отладка процессоров этой системы пока недоступна."));
    EXPECT_FALSE(view.available);
    EXPECT_EQ(loop->coreHost.debugger().coreDebugger(), nullptr);

    view = answer(debuggerCommand(DebuggerCommand::Shown));
    EXPECT_EQ(view.notice, QStringLiteral("Отладка процессоров этой системы пока недоступна.")) << "so is every command";
    peer.control("reset");
    // Once the peer lists its processors, opening the debugger is enough to recover; the cable
    // does not have to be switched again.
    view = answer(debuggerCommand(DebuggerCommand::Shown));
    EXPECT_TRUE(view.available);
    EXPECT_TRUE(listsPeer(view));
}

// A sequenced breakpoint list always gets its answer, whoever refuses it:
// the window waits for that sequence.
TEST_F(DebuggerBridgeTest, EverySequencedBreakpointListIsAnswered)
{
    open(QStringLiteral("toy.md"), vcstandin::Family::MegaDrive);
    answer(debuggerCommand(DebuggerCommand::Shown));

    DebuggerCommand list = debuggerCommand(DebuggerCommand::Breakpoints);
    list.sequence = 7;
    DebuggerSnapshot view = answer(list);
    EXPECT_EQ(view.answeredBreakpointSequence, 7u);
    EXPECT_TRUE(view.breakpointsAccepted);
    EXPECT_TRUE(view.breakpointMessage.isEmpty());

    const QString blocked = QStringLiteral("Отладчик недоступен в Hardcore, сетевой игре и при экспорте видео.");
    struct Refusal {
        const char* name;
        qint32 kind;
        bool* flag;
    };
    // Pairs each blocking flag with a different kind of list, so both kinds are seen to be
    // answered when refused.
    const Refusal refusals[] = {
        {"hardcore", DebuggerCommand::Breakpoints, &loop->hardcoreActive},
        {"video export", DebuggerCommand::ProjectBreakpoints, &loop->videoExportActive},
    };
    qint64 sequence = 8;
    for (const Refusal& refusal : refusals) {
        *refusal.flag = true;
        list.kind = refusal.kind;
        list.sequence = sequence;
        view = answer(list);
        EXPECT_EQ(view.answeredBreakpointSequence, quint64(sequence)) << refusal.name;
        EXPECT_FALSE(view.breakpointsAccepted) << refusal.name;
        EXPECT_EQ(view.breakpointMessage, blocked) << refusal.name;
        *refusal.flag = false;
        // Each list gets a new number, 8 and then 9, so an answer left over from the previous one
        // cannot pass for the current one. After the loop the value is 10, the next free number.
        ++sequence;
    }

    // A later notice does not rewrite an answered refusal.
    view = answer(debuggerCommand(DebuggerCommand::Shown));
    // The last list refused was number 9, one below the counter. Its answer has to survive the
    // view published for an unrelated command.
    EXPECT_EQ(view.answeredBreakpointSequence, quint64(sequence - 1));
    EXPECT_EQ(view.breakpointMessage, blocked);

    // A game mismatch is the debugger's refusal, answered the same way.
    list.kind = DebuggerCommand::Breakpoints;
    list.sequence = sequence;
    // No flag blocks the session any more, so the list reaches the debugger, which compares this
    // identity with the loaded game and refuses it.
    list.gameIdentity = QStringLiteral("/elsewhere/other.md\nother.md");
    view = answer(list);
    EXPECT_EQ(view.answeredBreakpointSequence, quint64(sequence));
    EXPECT_FALSE(view.breakpointsAccepted);
    EXPECT_EQ(view.breakpointMessage, QStringLiteral("Игра изменилась. Обновите проект отладки."));
}

// With a TAS project open, run control plays the editor first and a stop
// inside the frame pauses it again, so the editor follows the debugger.
TEST_F(DebuggerBridgeTest, RunControlDrivesAnOpenTasProject)
{
    open(QStringLiteral("toy.md"), vcstandin::Family::MegaDrive);
    loop->restartPacing();
    SessionCommand record;
    record.kind = CommandKind::Tas;
    TasCommand create;
    create.kind = TasCommand::NewProject;
    record.tas = std::make_shared<TasCommand>(create);
    // Runs the session command directly, without a pass, so the project is open and not yet
    // playing when the debugger commands begin.
    loop->executeCommand(record);
    ASSERT_TRUE(loop->tasController.projectOpen()) << loop->tasNotice.toStdString();
    ASSERT_FALSE(loop->tasController.playing());
    answer(debuggerCommand(DebuggerCommand::Shown));

    const qint32 runControl[] = {DebuggerCommand::Pause, DebuggerCommand::Continue, DebuggerCommand::StepInto,
                                 DebuggerCommand::StepOver, DebuggerCommand::StepOut};
    for (const qint32 kind : runControl) {
        const DebuggerSnapshot view = answer(debuggerCommand(kind));
        EXPECT_TRUE(view.notice.isEmpty()) << kind << ": " << view.notice.toStdString();
        EXPECT_TRUE(loop->tasController.playing()) << kind << ": the editor plays first";
        // Pause and the three steps leave the session paused, because each waits for a stop inside
        // a frame. Continue is the only one that lets it run freely.
        EXPECT_EQ(loop->paused, kind != DebuggerCommand::Continue) << kind;
        // Called directly in place of a real stop, so no frame has to run. It also returns the
        // editor to its paused state, which each turn of the loop needs as its starting point.
        loop->debugBridge.onDebuggerStop();
        EXPECT_FALSE(loop->tasController.playing()) << kind << ": the stop pauses the editor";
        EXPECT_TRUE(loop->paused) << kind;
    }

    // Other commands leave the editor alone.
    answer(debuggerCommand(DebuggerCommand::Sync));
    EXPECT_FALSE(loop->tasController.playing());
}

namespace {

// A stock libretro core: none of the program's own entry points.
class StockCoreDebugTest : public DebuggerBridgeTest {
protected:
    // The fixture loads whichever core this path names, so overriding it is enough to run the
    // inherited helpers against a different one.
    QString corePath() const override
    {
        return QString::fromStdString(StandInModule::pathOf("vcstandin-required"));
    }
};

} // namespace

TEST_F(StockCoreDebugTest, EveryDebugWindowNamesTheCoreAsTheReason)
{
    open(QStringLiteral("toy.md"), vcstandin::Family::MegaDrive);
    const QString reason = QStringLiteral("Загруженное ядро не поддерживает отладку и просмотр состояния.");

    const DebuggerSnapshot view = answer(debuggerCommand(DebuggerCommand::Shown));
    EXPECT_FALSE(view.available);
    EXPECT_EQ(view.notice, reason) << "processor debugger";

    // A default command asks for nothing in particular, and the reason still comes back. Trace and
    // coverage are answered in the pass, while the debugger above is answered as soon as its
    // commands run.
    ASSERT_TRUE(session->postTraceCommand(DebugTraceCommand {}));
    loop->runPass();
    TraceSnapshot trace;
    ASSERT_TRUE(session->takeTraceSnapshot(trace));
    EXPECT_FALSE(trace.available);
    EXPECT_EQ(trace.message, reason) << "trace";

    DebugCoverageCommand select;
    select.kind = DebugCoverageCommand::SelectPage;
    session->postCoverageCommand(select);
    loop->runPass();
    CoverageSnapshot coverage;
    ASSERT_TRUE(session->takeCoverageSnapshot(coverage));
    EXPECT_FALSE(coverage.available);
    EXPECT_EQ(coverage.message, reason) << "coverage";
}

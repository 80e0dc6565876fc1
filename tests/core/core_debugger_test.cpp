// The processor debugger on the stand-in core: frames stopped mid-way and
// resumed exactly, breakpoints, conditions, steps, pauses, register writes
// and the scripts' access hook ranges.
#include "standin_debugger_test.h"

#include "core/breakpoint_condition.h"
#include "core/core_debugger.h"
#include "core/core_debug_access.h"
#include "core/cpu_access_hook_table.h"
#include "debug/debug_trace_types.h"
#include "debug/debugger_types.h"
#include "testcore/fixture/rom_writer.h"
#include "testcore/programs.h"
#include "testcore/ram_map.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Target of the breakpoints and commands built by the helpers below. A test that wants the second
// console of a linked pair sets bit 0x100 on top of it.
constexpr quint32 kMain = CpuMain68000;
// Added to the offsets in vcstandin::ram to form 24-bit bus addresses, so offset 0x10 becomes
// 0xFF0010.
constexpr quint32 kRamBase = 0xFF0000;

// The events argument is a bit mask: the tests use 1 for execution, 2 for reads and 4 for writes,
// and a stop reports its kind with the same numbers.
DebugBreakpoint breakpoint(quint32 id, quint32 events, quint32 first, quint32 last = 0, QString condition = {})
{
    DebugBreakpoint b;
    b.id = id;
    b.target = kMain;
    b.events = events;
    b.first = first;
    // A last of 0 stands for a single address: first 0x200 with last 0 gives 0x200 to 0x200. Any
    // other value is passed on as it is, even one below first, which the refusal test relies on.
    b.last = last ? last : first;
    b.condition = std::move(condition);
    return b;
}

// Fills in only kind and target. Commands that carry more, such as a breakpoint list or a register
// write, have those fields set by the caller before apply.
DebuggerCommand command(qint32 kind)
{
    DebuggerCommand c;
    c.kind = kind;
    c.target = kMain;
    return c;
}

// Shared steps for the debugger tests. A test sends a list with setBreakpoints, then calls
// runDebugFrame, which returns false when the frame stopped mid-way and true when it ran to its
// end. After a stop the test reads the reason through debugger(), applies a step or continue
// command and calls runDebugFrame again to carry on with the same frame.
class CoreDebuggerTest : public StandInDebuggerTest {
protected:

    // The list replaces the previous one as a whole, so an empty list removes every breakpoint.
    // When the debugger refuses it, the result is false and message, if given, receives the text.
    bool setBreakpoints(const QList<DebugBreakpoint>& list, QString* message = nullptr)
    {
        DebuggerCommand c = command(DebuggerCommand::Breakpoints);
        c.breakpoints = list;
        return apply(c, message);
    }

    // Dereferences without a check, and the pointer is null once stopDebugging has run. Call it
    // only while a debugger exists, which a successfully applied breakpoint list ensures.
    const CoreDebugger& debugger() { return *host().debugger().coreDebugger(); }

    // Reads the program counter from a fresh state record of console 0. The check inside is an
    // EXPECT because gtest's ASSERT macros return without a value and so don't compile in a
    // function that returns one.
    quint32 mainPc()
    {
        DebugStateRecord state;
        EXPECT_TRUE(host().debugAccess().readDebugState(0, kMain, state));
        return state.programCounter;
    }
};

// The hashes of frames that never stop, from the current state, which is
// put back afterwards.
std::vector<QByteArray> plainRun(CoreHost& host, int frames)
{
    QByteArray state;
    {
        // The direct calls into coreApi, here and at the end, are made inside a
        // CurrentCoreHostScope. The inner block ends this one before runFrame is called.
        CurrentCoreHostScope scope(&host);
        state.resize(qsizetype(host.coreApi.serializeSize()));
        EXPECT_TRUE(host.coreApi.serialize(state.data(), size_t(state.size())));
    }
    std::vector<QByteArray> hashes;
    for (int i = 0; i < frames; ++i) {
        host.runFrame(true, true);
        // One hash is taken after each frame, so entry i belongs to the i-th frame from the saved
        // state and callers can index by frame number.
        hashes.push_back(standInFrameHash(host));
    }
    CurrentCoreHostScope scope(&host);
    // Without this the caller's own frames would begin where the plain run ended, and none of its
    // hashes would line up with the expected ones.
    EXPECT_TRUE(host.coreApi.unserialize(state.constData(), size_t(state.size())));
    return hashes;
}

// Runs the same 40 frames twice, once straight through and once broken up by many stops, and
// requires equal hashes at each frame end. This catches a resume that skips, repeats or reorders
// work.
TEST_F(CoreDebuggerTest, StoppedFramesResumeExactly)
{
    constexpr int kFrames = 40;
    const std::vector<QByteArray> expected = plainRun(host(), kFrames);
    ASSERT_TRUE(apply(command(DebuggerCommand::Shown)));
    // One breakpoint of each kind: execution of the routine, a conditional write and a plain read.
    // Together they interrupt the frame both before an instruction and in the middle of one.
    ASSERT_TRUE(setBreakpoints({breakpoint(1, 1, labels.sub),
                                breakpoint(2, 4, kRamBase + vcstandin::ram::kScratch + 5, 0, QStringLiteral("VALUE == 2")),
                                breakpoint(3, 2, kRamBase + vcstandin::ram::kScratch + 30)}));
    // Answers to successive stops. The index restarts at 0 for each frame and wraps after six, so
    // a seventh stop in one frame gets StepInto again.
    const qint32 sequence[] = {DebuggerCommand::StepInto, DebuggerCommand::StepInto, DebuggerCommand::StepInto,
                               DebuggerCommand::StepOver, DebuggerCommand::StepOut, DebuggerCommand::Continue};
    int stops = 0;
    // Slots 0 to 8. Kinds above 8 are counted in the last slot, so an unexpected kind can't index
    // past the end.
    std::vector<int> stopKinds(9);
    for (int frame = 0; frame < kFrames; ++frame) {
        // QImage shares its pixels between plain copies; copy() takes a deep one, so the
        // comparison below is against the picture as it was before this frame began.
        const QImage previous = host().frameImage().copy();
        const quint64 counter = host().frameCounter;
        size_t next = 0;
        // Each pass is one stop inside the same frame. Until the frame completes, the host must
        // still show the previous picture, have no audio and keep its frame counter, because a
        // half-run frame is not to be published.
        while (!host().debugger().runDebugFrame(true, true)) {
            ++stops;
            ++stopKinds[std::min<quint32>(debugger().stopKind(), 8)];
            ASSERT_TRUE(host().debugger().isFrameSuspended());
            EXPECT_EQ(host().frameImage(), previous) << "frame " << frame;
            EXPECT_TRUE(host().frameAudio().isEmpty());
            EXPECT_EQ(host().frameCounter, counter);
            QString message;
            // Each stop is answered with one command before the frame is entered again.
            ASSERT_TRUE(apply(command(sequence[next % 6]), &message)) << message.toStdString();
            ++next;
        }
        ASSERT_EQ(standInFrameHash(host()), expected[size_t(frame)]) << "frame " << frame;
        EXPECT_EQ(host().frameCounter, counter + 1);
    }
    EXPECT_GT(stops, kFrames);
    // Steps also report kind 1, so that count alone doesn't prove a breakpoint hit. Kinds 2 and 4
    // can only come from the read and write breakpoints.
    EXPECT_GT(stopKinds[1], 0);
    EXPECT_GT(stopKinds[2], 0);
    EXPECT_GT(stopKinds[4], 0);
    // The routine runs once per frame, giving 40 hits over 40 frames. If resuming counted the held
    // instruction a second time, the number would be higher.
    EXPECT_EQ(debugger().breakpoints()[0].hits, quint64(kFrames));
}

TEST_F(CoreDebuggerTest, ExecStopReportsTheInstructionNotYetRun)
{
    ASSERT_TRUE(setBreakpoints({breakpoint(1, 1, labels.sub)}));
    ASSERT_FALSE(host().debugger().runDebugFrame(true, true));
    EXPECT_EQ(debugger().stopKind(), 1u);
    EXPECT_EQ(debugger().stopAddress(), labels.sub);
    EXPECT_EQ(mainPc(), labels.sub);
    // True from the stop until a resuming command is applied.
    EXPECT_TRUE(debugger().holdsFrame());

    // Step into stops at the next instruction of the same CPU.
    ASSERT_TRUE(apply(command(DebuggerCommand::StepInto)));
    // The step command releases the hold at once, but the processor moves only in the next
    // runDebugFrame.
    EXPECT_FALSE(debugger().holdsFrame());
    ASSERT_FALSE(host().debugger().runDebugFrame(true, true));
    EXPECT_EQ(debugger().stopKind(), 1u);
    EXPECT_EQ(mainPc(), labels.sub + 6); // movi is six bytes

    // Step out runs the routine to its return.
    ASSERT_TRUE(apply(command(DebuggerCommand::StepOut)));
    ASSERT_FALSE(host().debugger().runDebugFrame(true, true));
    // The call to the routine sits directly before wrapRead, so that is where its return lands.
    EXPECT_EQ(debugger().stopAddress(), labels.wrapRead);

    // Without breakpoints a continue lets the frame finish.
    ASSERT_TRUE(setBreakpoints({}));
    ASSERT_TRUE(apply(command(DebuggerCommand::Continue)));
    EXPECT_TRUE(host().debugger().runDebugFrame(true, true));
    EXPECT_FALSE(host().debugger().isFrameSuspended());
    // With an empty list and no step pending the debugger has nothing left to watch for and
    // switches itself off.
    EXPECT_FALSE(debugger().enabled());
}

TEST_F(CoreDebuggerTest, StepOverRunsThroughTheCall)
{
    // The vblank handler calls the routine at labels.sub from the
    // instruction just before wrapRead (a six-byte call).
    const quint32 callSite = labels.wrapRead - 6;
    ASSERT_TRUE(setBreakpoints({breakpoint(1, 1, callSite)}));
    ASSERT_FALSE(host().debugger().runDebugFrame(true, true));
    ASSERT_EQ(mainPc(), callSite);
    // The breakpoint is dropped while stopped on it, so the next stop can only come from the step.
    // Stepping into the call instead would leave the program counter at labels.sub.
    ASSERT_TRUE(setBreakpoints({}));
    ASSERT_TRUE(apply(command(DebuggerCommand::StepOver)));
    ASSERT_FALSE(host().debugger().runDebugFrame(true, true));
    EXPECT_EQ(mainPc(), labels.wrapRead);
    EXPECT_EQ(debugger().stopKind(), 1u);
}

TEST_F(CoreDebuggerTest, PauseStopsBeforeTheNextInstructionAndASecondStopsAtTheBoundary)
{
    ASSERT_TRUE(apply(command(DebuggerCommand::Pause)));
    // 1 means a pause has been requested and not yet taken. It goes back to 0 once the second
    // pause is settled at the frame boundary.
    EXPECT_EQ(host().debugger().pauseState(), 1);
    ASSERT_FALSE(host().debugger().runDebugFrame(true, true));
    EXPECT_EQ(debugger().stopKind(), 1u);
    EXPECT_EQ(debugger().stopTarget(), kMain);
    ASSERT_TRUE(apply(command(DebuggerCommand::Continue)));
    EXPECT_TRUE(host().debugger().runDebugFrame(true, true));

    // Two pauses before any instruction ran: the second stops at the frame boundary.
    ASSERT_TRUE(apply(command(DebuggerCommand::Pause)));
    ASSERT_TRUE(apply(command(DebuggerCommand::Pause)));
    // holdsFrame and isFrameSuspended differ here: the debugger is holding, yet there is no
    // half-run frame to resume, because the stop lies between two frames.
    EXPECT_TRUE(host().debugger().holdsFrame());
    EXPECT_FALSE(host().debugger().isFrameSuspended());
    EXPECT_EQ(host().debugger().pauseState(), 0);
}

TEST_F(CoreDebuggerTest, BreakpointRulesCountHitsAndConditions)
{
    // A write breakpoint on a scratch byte that counts every write: ignoreHits 2
    // stops on the third match, when HIT == 3 holds.
    DebugBreakpoint counted = breakpoint(7, 4, kRamBase + vcstandin::ram::kScratch, 0, QStringLiteral("HIT==3"));
    counted.ignoreHits = 2;
    ASSERT_TRUE(setBreakpoints({counted}));
    int frames = 0;
    // Counts completed frames. The limit of 10 ends the loop if the breakpoint never stops.
    while (host().debugger().runDebugFrame(true, true) && frames < 10)
        ++frames;
    // The byte is written once per frame. Writes 1 and 2 fall under ignoreHits and their frames
    // finish; write 3 passes it with HIT equal to 3 and stops the third frame, so frames is 2 and
    // hits is 3.
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(debugger().breakpoints()[0].hits, 3u);
    EXPECT_EQ(debugger().stopKind(), 4u);

    // An unchanged re-send keeps the count and connects nothing anew.
    StandInModule module;
    // Emptied just before the re-send, so that a debug_connect_v2 line found afterwards must come
    // from it.
    module.clearLog();
    ASSERT_TRUE(setBreakpoints({counted}));
    EXPECT_EQ(debugger().breakpoints()[0].hits, 3u);
    for (const std::string& line : module.logLines())
        EXPECT_EQ(line.find("debug_connect_v2"), std::string::npos) << line;
    // A changed condition starts the count again.
    counted.condition = QStringLiteral("HIT == 4");
    ASSERT_TRUE(setBreakpoints({counted}));
    EXPECT_EQ(debugger().breakpoints()[0].hits, 0u);
}

TEST_F(CoreDebuggerTest, BreakpointListsAreCheckedWhole)
{
    ASSERT_TRUE(setBreakpoints({breakpoint(1, 1, labels.sub)}));
    QList<DebugBreakpoint> tooMany;
    // 129 entries is one over the limit. Ids start at 1 because 0 is refused for its own reason,
    // which leaves the count as the only fault in this list.
    for (quint32 i = 1; i <= 129; ++i)
        tooMany.append(breakpoint(i, 1, 0x1000 + i));
    QString message;
    EXPECT_FALSE(setBreakpoints(tooMany, &message));
    EXPECT_EQ(message, QStringLiteral("Не более 128 точек остановки."));
    // A refused list changes nothing: the single breakpoint set earlier is still there.
    ASSERT_EQ(debugger().breakpoints().size(), 1);
    tooMany.removeLast();
    EXPECT_TRUE(setBreakpoints(tooMany));

    // Each row has one fault and is otherwise valid. For example, 0x1000000 is one past 0xFFFFFF,
    // the highest 24-bit address, and "1x" has text left over after the number.
    const struct {
        const char* name;
        DebugBreakpoint breakpoint;
    } refused[] = {
        {"id 0", breakpoint(0, 1, 0x200)},
        {"last beyond 24 bits", breakpoint(1, 1, 0x200, 0x1000000)},
        {"first after last", breakpoint(1, 1, 0x300, 0x200)},
        {"no kinds", breakpoint(1, 0, 0x200)},
        {"unknown register", breakpoint(1, 1, 0x200, 0, QStringLiteral("d9 == 1"))},
        {"bad number", breakpoint(1, 1, 0x200, 0, QStringLiteral("ADDR == 1x"))},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(setBreakpoints({c.breakpoint}, &message)) << c.name;
        EXPECT_EQ(message, QStringLiteral("Неверная точка остановки или условие.")) << c.name;
    }
    // The same breakpoint twice in one list is refused, although either copy alone would pass.
    DebugBreakpoint twin = breakpoint(5, 1, 0x200);
    EXPECT_FALSE(setBreakpoints({twin, twin}));
}

TEST_F(CoreDebuggerTest, AWriteWrappingPastTheTopHitsAddressZero)
{
    // Reads of the wrapRead instruction: a word at 0xFFFFFF wraps to 0.
    ASSERT_TRUE(setBreakpoints({breakpoint(1, 2, 0)}));
    ASSERT_FALSE(host().debugger().runDebugFrame(true, true));
    EXPECT_EQ(debugger().stopKind(), 2u);
    // The stop reports where the access starts, not the address of the breakpoint it hit. The word
    // covers bytes 0xFFFFFF and 0x000000, and the second one matches.
    EXPECT_EQ(debugger().stopAddress(), 0xFFFFFFu);
    EXPECT_EQ(debugger().stopSize(), 2u);
}

// A word access hits a breakpoint on its second byte, and one on the byte
// after it does not stop there.
TEST_F(CoreDebuggerTest, AWordAccessHitsABreakpointOnItsSecondByte)
{
    const quint32 x = kRamBase + vcstandin::ram::kX;
    ASSERT_TRUE(setBreakpoints({breakpoint(1, 4, x + 1), breakpoint(2, 1, 0x3FFFF0)}));
    ASSERT_FALSE(host().debugger().runDebugFrame(true, true));
    EXPECT_EQ(debugger().stopKind(), 4u);
    EXPECT_EQ(debugger().stopAddress(), x);
    EXPECT_EQ(debugger().stopSize(), 2u);
    // Runs the stopped frame to its end, so the next check starts with a new frame rather than in
    // the middle of this one.
    host().debugger().abandonSuspendedFrame();

    // The word at x covers x and x + 1, so x + 2 is the first byte it doesn't touch.
    ASSERT_TRUE(setBreakpoints({breakpoint(1, 4, x + 2, x + 2)}));
    // Either outcome is fine: the frame finishes, or some other access to x + 2 stops it. Only a
    // stop reported at x would mean the word was taken as too long.
    EXPECT_TRUE(host().debugger().runDebugFrame(true, true) || debugger().stopAddress() != x);
}

TEST_F(CoreDebuggerTest, RegistersChangeOnlyBeforeTheirInstruction)
{
    // A read breakpoint stops inside an instruction that has already begun, which is the state in
    // which register writes must be refused.
    ASSERT_TRUE(setBreakpoints({breakpoint(1, 2, kRamBase + vcstandin::ram::kScratch)}));
    ASSERT_FALSE(host().debugger().runDebugFrame(true, true));
    ASSERT_EQ(debugger().stopKind(), 2u);
    DebuggerCommand write = command(DebuggerCommand::SetRegister);
    // Lower case and surrounding blanks are deliberate: the same command is accepted further down,
    // so names are matched without regard to either.
    write.registerName = QStringLiteral(" sr ");
    write.registerValue = 0;
    // Only bits set in the mask are replaced. Value 0 with mask 0x2000 clears that one bit, so
    // 0x2700 would become 0x0700.
    write.registerMask = 0x2000;
    QString message;
    EXPECT_FALSE(apply(write, &message));
    EXPECT_EQ(message, QStringLiteral("Регистр можно изменить на границе кадра или перед инструкцией этого процессора."));

    ASSERT_TRUE(setBreakpoints({breakpoint(2, 1, labels.sub)}));
    ASSERT_TRUE(apply(command(DebuggerCommand::Continue)));
    // Frames that finish without a stop are passed over until one reaches labels.sub.
    while (host().debugger().runDebugFrame(true, true)) {
    }
    ASSERT_EQ(debugger().stopKind(), 1u);
    DebugStateRecord before;
    ASSERT_TRUE(host().debugAccess().readDebugState(0, kMain, before));
    const quint64 epoch = host().machineEpoch;
    ASSERT_TRUE(apply(write, &message)) << message.toStdString();
    DebugStateRecord after;
    ASSERT_TRUE(host().debugAccess().readDebugState(0, kMain, after));
    EXPECT_EQ(after.registers[17].value, before.registers[17].value & ~0x2000u);
    // A successful register write advances the epoch by exactly one.
    EXPECT_EQ(host().machineEpoch, epoch + 1);

    // The processor is still stopped before an instruction, so the timing rule is met and the
    // refusal is about the name. That is why the message differs from the first one.
    write.registerName = QStringLiteral("Q7");
    EXPECT_FALSE(apply(write, &message));
    EXPECT_EQ(message, QStringLiteral("Ядро отклонило значение регистра."));
}

TEST_F(CoreDebuggerTest, ResetWhileStoppedFinishesTheFrameFirst)
{
    ASSERT_TRUE(setBreakpoints({breakpoint(1, 1, labels.sub)}));
    ASSERT_FALSE(host().debugger().runDebugFrame(true, true));
    const quint64 counter = host().frameCounter;
    // Completes the stopped frame instead of discarding it, which the frame counter shows by going
    // up by one.
    host().debugger().abandonSuspendedFrame();
    EXPECT_FALSE(host().debugger().isFrameSuspended());
    EXPECT_FALSE(host().debugger().holdsFrame());
    EXPECT_EQ(host().frameCounter, counter + 1);
    // The breakpoint still hits in the next frame.
    EXPECT_FALSE(host().debugger().runDebugFrame(true, true));
    // Called with a frame still suspended: it must settle that frame as well as drop the debugger.
    // From here on debugger() must not be used, since its pointer is null.
    host().debugger().stopDebugging();
    EXPECT_EQ(host().debugger().coreDebugger(), nullptr);
    EXPECT_FALSE(host().debugger().isFrameSuspended());
}

// Handed to the hook as a raw owner pointer, so an instance has to outlive the installation that
// refers to it.
struct HookCounts {
    int exec = 0;
    int writes = 0;
    quint32 lastWriteValue = 0;
};

// The owner pointer is the HookCounts given to setCpuAccessHook, which makes the cast valid. An
// event carries one kind, not a mask, hence the equality tests; reads are not counted.
void countAccess(void* owner, const CpuAccessEvent& event)
{
    auto* counts = static_cast<HookCounts*>(owner);
    if (event.kind == 1)
        ++counts->exec;
    else if (event.kind == 4) {
        ++counts->writes;
        counts->lastWriteValue = event.value;
    }
}

TEST_F(CoreDebuggerTest, ScriptHooksSeeEachAccessOnBothFramePaths)
{
    constexpr int kFrames = 6;
    // Taken before any hook is installed, so matching hashes also show that the hooks don't
    // disturb emulation.
    const std::vector<QByteArray> expected = plainRun(host(), kFrames);
    HookCounts counts;
    const quint32 scratch = kRamBase + vcstandin::ram::kScratch;
    // The fields are console, processor, event mask, first and last address. Both ends are
    // included, so scratch to scratch + 31 is 32 bytes.
    const QList<CpuAccessHookRequest> requests {{0, kMain, 1, labels.sub, labels.sub},
                                                {0, kMain, 4, scratch, scratch + 31}};
    ASSERT_TRUE(host().debugAccess().setCpuAccessHook(requests, &countAccess, &counts));
    int writesPerFrame = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        // The second half runs on the debugger's frame context: a breakpoint
        // that never matches is armed.
        if (frame == kFrames / 2) {
            ASSERT_TRUE(setBreakpoints({breakpoint(1, 1, 0xFFFFF0)}));
        }
        ASSERT_TRUE(host().debugger().runDebugFrame(true, true));
        ASSERT_EQ(standInFrameHash(host()), expected[size_t(frame)]) << "frame " << frame;
        EXPECT_EQ(counts.exec, frame + 1);
        // The first frame sets the measure. With 32 writes in it, the total must be 64 after the
        // second frame and 96 after the third; a lost or doubled call on either path breaks that.
        if (frame == 0)
            writesPerFrame = counts.writes;
        EXPECT_EQ(counts.writes, writesPerFrame * (frame + 1)) << "frame " << frame;
    }
    EXPECT_GE(writesPerFrame, 32) << "the routine bumps each scratch byte";
    // Confirms that the breakpoint was still armed, so the later frames did run with the debugger
    // on.
    EXPECT_TRUE(debugger().enabled());

    QList<CpuAccessHookRequest> tooMany;
    // These addresses are adjacent and would merge into a single range, yet 129 are refused and
    // 128 accepted: the limit applies to requests as given.
    for (quint32 i = 0; i < 129; ++i)
        tooMany.append({0, kMain, 1, i, i});
    EXPECT_FALSE(host().debugAccess().setCpuAccessHook(tooMany, &countAccess, &counts));
    tooMany.removeLast();
    EXPECT_TRUE(host().debugAccess().setCpuAccessHook(tooMany, &countAccess, &counts));
    EXPECT_FALSE(host().debugAccess().setCpuAccessHook({{0, kMain, 1, 0, 0x1000000}}, &countAccess, &counts))
        << "beyond 24 bits";

    // No installation while a frame is suspended; removal leaves the
    // debugger's hooks connected.
    ASSERT_TRUE(setBreakpoints({breakpoint(1, 1, labels.sub)}));
    ASSERT_FALSE(host().debugger().runDebugFrame(true, true));
    EXPECT_FALSE(host().debugAccess().setCpuAccessHook(requests, &countAccess, &counts));
    host().debugger().abandonSuspendedFrame();
    // An empty list with a null callback is how the hook is removed.
    EXPECT_TRUE(host().debugAccess().setCpuAccessHook({}, nullptr, nullptr));
    EXPECT_FALSE(host().debugger().runDebugFrame(true, true)) << "the breakpoint still stops";
    host().debugger().abandonSuspendedFrame();
}

TEST_F(CoreDebuggerTest, BreakpointsAndScriptHooksHitAgainAfterResetAndPowerCycle)
{
    HookCounts counts;
    ASSERT_TRUE(host().debugAccess().setCpuAccessHook({{0, kMain, 1, labels.sub, labels.sub}}, &countAccess, &counts));
    ASSERT_TRUE(setBreakpoints({breakpoint(1, 1, labels.sub)}));
    host().reset();
    EXPECT_FALSE(host().debugger().runDebugFrame(true, true));
    // The hook has already counted the instruction although the frame stopped before running it.
    EXPECT_EQ(counts.exec, 1);
    QString error;
    ASSERT_TRUE(host().powerCycle(&error, false)) << error.toStdString();
    EXPECT_FALSE(host().debugger().runDebugFrame(true, true));
    // The power cycle happens while the frame is stopped on the routine. One more call in the new
    // run gives 2; counting the held instruction again would give more.
    EXPECT_EQ(counts.exec, 2);
    host().debugger().abandonSuspendedFrame();
}

// A core that turns the hook connection down: a new list is refused and the
// old one stays connected; arming the exception stop needs the connection
// too; a peer that refuses takes this console's new mask back with it.
TEST_F(CoreDebuggerTest, ARefusedConnectionKeepsWhatWasConnected)
{
    StandInModule module;
    ASSERT_TRUE(setBreakpoints({breakpoint(1, 1, labels.sub)}));
    // Kept for comparison, because a failed update has to leave the same events connected as
    // before.
    const DebuggerHooks::ConsoleMask before = host().debugger().connectedConsoleMask();
    ASSERT_EQ(module.control("debug_connect_refuse=1@1"), 1);
    QString message;
    EXPECT_FALSE(setBreakpoints({breakpoint(2, 2, kRamBase + vcstandin::ram::kScratch)}, &message));
    EXPECT_EQ(message, QStringLiteral("Не удалось обновить точки остановки для текущих процессоров."));
    ASSERT_EQ(debugger().breakpoints().size(), 1);
    EXPECT_EQ(debugger().breakpoints()[0].id, 1u);
    EXPECT_EQ(host().debugger().connectedConsoleMask(), before);
    // Checks behaviour as well as bookkeeping: an unchanged list would be worth nothing if the
    // hooks behind it had been disconnected.
    EXPECT_FALSE(host().debugger().runDebugFrame(true, true)) << "the old breakpoint still stops";
    EXPECT_EQ(debugger().stopAddress(), labels.sub);
    ASSERT_TRUE(apply(command(DebuggerCommand::Hidden)));

    ASSERT_EQ(module.control("debug_connect_refuse=1"), 1);
    DebugTraceCommand arm;
    // Action 5 with enabled set asks for the exception stop, whose state isTraceExceptionStopArmed
    // reports.
    arm.action = 5;
    arm.enabled = true;
    EXPECT_FALSE(host().debugger().applyTraceCommand(arm, message));
    EXPECT_EQ(message, QStringLiteral("Для отладчика требуется обновлённое ядро."));
    EXPECT_FALSE(host().debugger().isTraceExceptionStopArmed());
    // A refused arming leaves neither the armed flag nor a debugger object behind.
    EXPECT_EQ(host().debugger().coreDebugger(), nullptr);
    // Lets connections succeed again, which the linked part below needs for its first list.
    module.control("reset");

    QString error;
    ASSERT_TRUE(host().setLinkCable(true, &error)) << error.toStdString();
    ASSERT_TRUE(setBreakpoints({breakpoint(1, 1, labels.sub)}));
    const DebuggerHooks::ConsoleMask primary = host().debugger().connectedConsoleMask();
    ASSERT_NE(primary[0], 0u);
    StandInModule peer("vcstandin", true);
    ASSERT_EQ(peer.control("debug_connect_refuse=1"), 1);
    // Adds write events on this console, so its mask has to change before the peer is asked.
    // Without that there would be nothing to roll back.
    DebugBreakpoint both = breakpoint(2, 4, kRamBase + vcstandin::ram::kScratch);
    DebugBreakpoint onPeer = breakpoint(3, 1, labels.sub);
    // Bit 0x100 directs the breakpoint to the second console of the pair.
    onPeer.target = 0x100 | kMain;
    EXPECT_FALSE(setBreakpoints({breakpoint(1, 1, labels.sub), both, onPeer}, &message));
    EXPECT_EQ(message, QStringLiteral("Не удалось обновить точки остановки для текущих процессоров."));
    EXPECT_EQ(host().debugger().connectedConsoleMask(), primary) << "rolled back";
    EXPECT_EQ(debugger().breakpoints().size(), 1);
}

// Script hooks on both consoles of a pair whose peer turns the connection
// down: the install fails and this console keeps the mask it had.
TEST_F(CoreDebuggerTest, AScriptHookRefusedByThePeerLeavesThisConsoleAsItWas)
{
    QString error;
    ASSERT_TRUE(host().setLinkCable(true, &error)) << error.toStdString();
    StandInModule peer("vcstandin", true);
    ASSERT_EQ(peer.control("debug_connect_refuse=1"), 1);
    HookCounts counts;
    const QList<CpuAccessHookRequest> both = {{0, kMain, 1, labels.sub, labels.sub}, {1, kMain, 1, labels.sub, labels.sub}};
    EXPECT_FALSE(host().debugAccess().setCpuAccessHook(both, &countAccess, &counts));
    // No breakpoints were set in this test, so the mask to return to is the empty one.
    EXPECT_EQ(host().debugger().connectedConsoleMask(), DebuggerHooks::ConsoleMask {});
    EXPECT_FALSE(host().debugAccess().hasScriptHooks());
    host().runFrame(true, true);
    // A hook left behind on this console would have counted the routine in the frame just run.
    EXPECT_EQ(counts.exec, 0);

    peer.control("reset");
    // The same requests now succeed, showing that the earlier failure came from the peer alone and
    // left nothing in the way. Both consoles report into the same counts.
    ASSERT_TRUE(host().debugAccess().setCpuAccessHook(both, &countAccess, &counts));
    host().runFrame(true, true);
    EXPECT_EQ(counts.exec, 2) << "once on each console";
}

TEST(BreakpointConditionTest, GrammarAndEvaluation)
{
    // Register names in a condition are looked up in this record. Only D0 and SR exist here, so D1
    // is refused even though it is well formed.
    DebugStateRecord state;
    state.registerCount = 2;
    std::strcpy(state.registers[0].name, "D0");
    std::strcpy(state.registers[1].name, "SR");
    // A condition without a mask gets all 64 bits set. The number in the SIZE row is 2^64, one
    // more than a quint64 can hold. In the refused rows the last three columns are placeholders
    // and aren't compared.
    const struct {
        const char* text;
        bool valid;
        qint32 operand;
        quint64 mask, value;
    } cases[] = {
        {"", true, BreakpointCondition::None, ~quint64(0), 0},
        {"d0&$ff==0x10", true, BreakpointCondition::Register, 0xFF, 0x10},
        {"  VALUE == 2 ", true, BreakpointCondition::Value, ~quint64(0), 2},
        {"hit>=3", true, BreakpointCondition::Hit, ~quint64(0), 3},
        {"ADDR == 1x", false, 0, 0, 0},
        {"D1 == 1", false, 0, 0, 0},
        {"SIZE == 18446744073709551616", false, 0, 0, 0},
        {"SIZE", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        BreakpointCondition condition;
        const bool parsed = parseBreakpointCondition(condition, QString::fromUtf8(c.text), state);
        EXPECT_EQ(parsed, c.valid) << c.text;
        if (parsed && c.valid) {
            EXPECT_EQ(condition.operand, c.operand) << c.text;
            EXPECT_EQ(condition.mask, c.mask) << c.text;
            EXPECT_EQ(condition.value, c.value) << c.text;
        }
    }
    BreakpointCondition masked;
    ASSERT_TRUE(parseBreakpointCondition(masked, QStringLiteral("d0&$ff==0x10"), state));
    // The mask is applied before comparing: 0x1210 & 0xFF is 0x10 and holds, while 0x1211 gives
    // 0x11 and doesn't.
    EXPECT_TRUE(masked.holds(0x1210));
    EXPECT_FALSE(masked.holds(0x1211));
    quint64 number = 0;
    // Both the prefix and the digits may be in either case.
    EXPECT_TRUE(parseConditionNumber(QStringLiteral("0XfF"), number));
    EXPECT_EQ(number, 255u);
    // The two hexadecimal prefixes are alternatives and can't be combined.
    EXPECT_FALSE(parseConditionNumber(QStringLiteral("$0x1"), number));
    EXPECT_FALSE(parseConditionNumber(QStringLiteral("-1"), number));
}

// A state record with a register count past its 32 entries, or the CPU
// field of another processor, is settled as the view keeps it: commands
// that need the state still run.
TEST_F(CoreDebuggerTest, OddStateRecordsAreSettledNotRefused)
{
    StandInModule module;
    for (const char* control : {"debug_state_odd=count:40", "debug_state_odd=echo"}) {
        ASSERT_EQ(module.control(control), 1) << control;
        DebugStateRecord state;
        ASSERT_TRUE(host().debugAccess().readDebugState(0, kMain, state)) << control;
        EXPECT_EQ(state.cpu, kMain) << control;
        // Code that walks the registers trusts this count, so a reported 40 must come out as no
        // more than the array's 32 entries.
        EXPECT_LE(state.registerCount, DebugStateRecord::kMaxRegisters) << control;
        QString message;
        // The condition names a register, so accepting it requires a usable state record. SR has
        // 16 bits and can't equal 0x10000, which makes the condition true at each hit.
        EXPECT_TRUE(setBreakpoints({breakpoint(1, 1, labels.sub, 0, QStringLiteral("sr != 0x10000"))}, &message))
            << control << " " << message.toStdString();
        EXPECT_TRUE(apply(command(DebuggerCommand::StepInto), &message)) << control << " " << message.toStdString();
        EXPECT_FALSE(host().debugger().runDebugFrame(true, true)) << control;
        EXPECT_EQ(debugger().stopKind(), 1u) << control;
        // Finishes the frame before the control is reset, so the next round starts at a frame
        // boundary.
        host().debugger().abandonSuspendedFrame();
        module.control("reset");
    }
}

// A core may report the 68000's unused upper bus lines: the access counts
// at its address within the 24-bit space.
TEST_F(CoreDebuggerTest, AccessAddressesAreTakenWithinTheAddressWidth)
{
    DebugBreakpoint counting = breakpoint(1, 2, kRamBase + 0x10, kRamBase + 0x11);
    // With the largest possible ignoreHits the matches are counted but never stop. That suits this
    // test, which feeds accesses in directly with no frame running.
    counting.ignoreHits = ~quint64(0);
    DebugBreakpoint bottom = breakpoint(2, 2, 0);
    bottom.ignoreHits = ~quint64(0);
    ASSERT_TRUE(setBreakpoints({counting, bottom}));
    struct Case {
        quint32 address, size;
        quint64 rangeHits, bottomHits;
    };
    // The hit columns are what each access adds. In the second row 0x01FF000F is taken as
    // 0xFF000F, and its second byte, 0xFF0010, is the first of the range. The last row begins at
    // 0xFF0012, just past it.
    const Case cases[] = {
        {0xFF000000u | (kRamBase + 0x10), 1, 1, 0},
        {0x01000000u | (kRamBase + 0x0F), 2, 1, 0},
        {0xFFFFFFFFu, 2, 0, 1}, // 0xFFFFFF, wrapping to 0
        {0xFF000000u | (kRamBase + 0x12), 1, 0, 0},
    };
    // Fetched again because debugger() returns a const reference and onCoreAccess changes the hit
    // counts.
    CoreDebugger& core = *host().debugger().coreDebugger();
    quint64 rangeHits = 0;
    quint64 bottomHits = 0;
    for (const Case& c : cases) {
        core.onCoreAccess(0, 0, kMain, 2, c.address, 0, c.size);
        // Hits accumulate over the cases, so the expectation is a running total: 1, 2, 2, 2 for
        // the range and 0, 0, 1, 1 for address zero.
        rangeHits += c.rangeHits;
        bottomHits += c.bottomHits;
        EXPECT_EQ(debugger().breakpoints()[0].hits, rangeHits) << std::hex << c.address;
        EXPECT_EQ(debugger().breakpoints()[1].hits, bottomHits) << std::hex << c.address;
    }
}

TEST(CpuAccessHookTableTest, RangesMergeAndWrap)
{
    // Given out of order and touching without overlap: 0x1FF is followed directly by 0x200, so one
    // range remains.
    QList<CpuAccessHookTable::Range> ranges {{0x200, 0x2FF}, {0x100, 0x1FF}};
    sortAndMergeRanges(ranges);
    EXPECT_EQ(ranges, (QList<CpuAccessHookTable::Range> {{0x100, 0x2FF}}));
    // Now 0x200 belongs to neither range, and a gap of one address is enough to keep them apart.
    ranges = {{0x201, 0x2FF}, {0x100, 0x1FF}};
    sortAndMergeRanges(ranges);
    EXPECT_EQ(ranges.size(), 2);

    // No callback or owner is needed, since only the lookups are exercised.
    CpuAccessHookTable table(nullptr, nullptr);
    table.add(CpuAccessHookRequest {0, kMain, 2, 0, 3}, 0, 0xFFFFFF);
    table.add(CpuAccessHookRequest {0, kMain, 2, 0x800, 0x8FF}, 0, 0xFFFFFF);
    // Called after the last add and before the first lookup.
    table.finish();
    EXPECT_TRUE(table.covers(0, 0, 2, 0xFFFFFE, 4)); // wraps to 0-1
    // The bytes are 0xFFFFFC and 0xFFFFFD. The access ends below the top, so it must not be
    // treated as wrapping.
    EXPECT_FALSE(table.covers(0, 0, 2, 0xFFFFFC, 2));
    // Starts one byte below the range, but its second byte is 0x800.
    EXPECT_TRUE(table.covers(0, 0, 2, 0x7FF, 2));
    EXPECT_FALSE(table.covers(0, 0, 2, 0x900, 1));
    // The address is covered but the kind isn't: both requests asked for kind 2 only.
    EXPECT_FALSE(table.covers(0, 0, 4, 0x800, 1));
    EXPECT_TRUE(table.covers(0, 0, 2, 0xFF000800, 1)); // upper bus lines above the width
    EXPECT_TRUE(table.covers(0, 0, 2, 0xFFFFFFFF, 2));
    EXPECT_EQ(table.maskedAddress(0, 0, 2, 0xFF000800), 0x800u);
    // The mask combines the kinds requested for a console. Both requests used 2, so no other bit
    // is set.
    EXPECT_EQ(table.hookMask()[0], 2u);
}

} // namespace

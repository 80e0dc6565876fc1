// The 68000 exception stop on the stand-in core: arming, the stop with the
// recent instructions the core kept, exact resumption, the history cut at a
// discontinuity, malformed block counters and disarming.
#include "standin_console.h"

#include "core/core_debug_access.h"
#include "core/core_debugger.h"
#include "core/debug_trace_buffer.h"
#include "debug/debug_trace_types.h"
#include "debug/debugger_types.h"
#include "testcore/assembler.h"
#include "testcore/fixture/rom_writer.h"
#include "testcore/programs.h"
#include "testcore/toy_header.h"
#include "support/standin_module.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Arms the stop at 68000 exceptions through applyTraceCommand, runs frames until one is suspended,
// and compares the stop fields of CoreDebugger with the trace snapshot. One game raises an illegal
// instruction at a known frame, and a second, assembled here, does so after a soft reset. A stop
// leaves the frame unfinished, so tests that go on issue Continue and call runDebugFrame again to
// complete it. The history rows come from a ring of 128 entries kept by the core, and several
// tests check what cuts that history short.
constexpr quint32 kMain = CpuMain68000;
// This is also the number of frames that finish before the stop: frames 0 to 119 run out, and the
// next one is suspended.
constexpr int kExceptionFrame = 120; // the demo program's illegal instruction

std::vector<uint8_t> exceptionDemoRom()
{
    vcstandin::RomRecipe recipe;
    recipe.header.flags = vcstandin::ToyHeader::kExceptionDemo;
    return vcstandin::buildToyRom(recipe);
}

DebugTraceCommand exceptionStop(bool on)
{
    DebugTraceCommand command;
    // Action 5 both arms and disarms, depending on enabled; clearing the stored snapshot is action
    // 3.
    command.action = 5;
    command.enabled = on;
    return command;
}

class ExceptionStopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        ASSERT_TRUE(standIn.loadGame(exceptionDemoRom()));
        labels = vcstandin::buildMainProgram(vcstandin::Family::MegaDrive).labels;
        // A zero label would mean that the program has no exception site, and the address checks
        // in the tests would lose their meaning.
        ASSERT_NE(labels.exceptionSite, 0u);
    }

    CoreHost& host() { return standIn.host; }
    // The pointer behind this is null until a command has created the debugger, and again after
    // hiding it, so call this only in between.
    const CoreDebugger& debugger() { return *host().debugger().coreDebugger(); }

    bool trace(const DebugTraceCommand& command, QString* messageOut = nullptr)
    {
        QString message;
        const bool ok = host().debugger().applyTraceCommand(command, message);
        if (messageOut)
            *messageOut = message;
        return ok;
    }
    // Sends a debugger command that needs nothing but its kind. The message is dropped, so callers
    // see just success or refusal.
    bool debug(qint32 kind)
    {
        DebuggerCommand command;
        command.kind = kind;
        command.target = kMain;
        QString message;
        return host().debugger().applyCommand(command, message);
    }
    // Runs debug frames until one stops inside; the number of frames that finished.
    int runUntilStop(int limit)
    {
        // A result equal to limit means that no stop came. The suspended frame is not counted.
        int finished = 0;
        while (finished < limit && host().debugger().runDebugFrame(true, true))
            ++finished;
        return finished;
    }

    QTemporaryDir data;
    StandInConsole standIn {data.path()};
    vcstandin::ProgramLabels labels;
};

TEST(ExceptionStopArming, RefusedWithoutTheRecentHistoryEntryPoint)
{
    QTemporaryDir data;
    // This module variant lacks the entry point for the recent instructions, without which the
    // stop cannot show its history.
    StandInConsole standIn(data.path(), "vcstandin-no-trace-recent");
    ASSERT_TRUE(standIn.loadGame(exceptionDemoRom()));
    QString message;
    EXPECT_FALSE(standIn.host.debugger().applyTraceCommand(exceptionStop(true), message));
    EXPECT_EQ(message, QStringLiteral("Остановка при исключении 68000 недоступна для текущего ядра."));
    EXPECT_FALSE(standIn.host.debugger().isTraceExceptionStopArmed());
    // A refused arming must leave nothing behind: neither the armed flag nor a debugger object
    // that would slow or alter later frames.
    EXPECT_EQ(standIn.host.debugger().coreDebugger(), nullptr);
    const TraceSnapshot snapshot = standIn.host.debugger().buildTraceSnapshot();
    EXPECT_FALSE(snapshot.exceptionStopSupported);
    // Losing the exception stop does not take the rest of the trace away.
    EXPECT_TRUE(snapshot.available);
}

TEST_F(ExceptionStopTest, IllegalInstructionStopsWithTheRecentInstructionsAndResumesExactly)
{
    std::vector<QByteArray> expected;
    {
        QByteArray state;
        // The core's functions are called directly here, not through the host, so the console has
        // to be made current by hand.
        CurrentCoreHostScope scope(&host());
        state.resize(qsizetype(host().coreApi.serializeSize()));
        ASSERT_TRUE(host().coreApi.serialize(state.data(), size_t(state.size())));
        // Records 122 undisturbed frames: the 120 before the exception, the frame that contains it
        // and one more.
        for (int i = 0; i <= kExceptionFrame + 1; ++i) {
            host().runFrame(true, true);
            expected.push_back(standInFrameHash(host()));
        }
        // Going back to the saved state lets the debugged run start from the same point, so its
        // frames can be compared with the recorded ones by index.
        ASSERT_TRUE(host().coreApi.unserialize(state.constData(), size_t(state.size())));
    }

    ASSERT_TRUE(trace(exceptionStop(true)));
    EXPECT_TRUE(host().debugger().isTraceExceptionStopArmed());
    TraceSnapshot snapshot = host().debugger().buildTraceSnapshot();
    EXPECT_TRUE(snapshot.exceptionStopSupported);
    EXPECT_TRUE(snapshot.exceptionStopArmed);
    ASSERT_FALSE(snapshot.cpus.isEmpty());
    EXPECT_EQ(snapshot.cpus[0].id(), kMain);
    // Armed but not yet triggered: the exception number is zero and there are no rows.
    EXPECT_EQ(snapshot.exceptionNumber, 0u);
    EXPECT_TRUE(snapshot.rows.isEmpty());

    std::vector<QByteArray> seen;
    int frame = 0;
    for (; frame < kExceptionFrame + 5; ++frame) {
        if (!host().debugger().runDebugFrame(true, true))
            break;
        seen.push_back(standInFrameHash(host()));
        // The notice must stay unset for frames that finish normally.
        EXPECT_FALSE(host().debugger().takeTraceExceptionStop());
    }
    ASSERT_LT(frame, kExceptionFrame + 5) << "no exception stop";
    // Kind 8 is the exception stop. Here the address is the faulting instruction, and the value is
    // the handler that the processor is about to enter.
    EXPECT_EQ(debugger().stopKind(), 8u);
    EXPECT_EQ(debugger().stopTarget(), kMain);
    EXPECT_EQ(debugger().stopAddress(), labels.exceptionSite);
    EXPECT_EQ(debugger().stopValue(), labels.exceptionHandler);
    EXPECT_EQ(debugger().stopSize(), 4u);
    EXPECT_TRUE(host().debugger().takeTraceExceptionStop());
    // Taking the notice also clears it, so one stop is reported once.
    EXPECT_FALSE(host().debugger().takeTraceExceptionStop());

    snapshot = host().debugger().buildTraceSnapshot();
    EXPECT_EQ(snapshot.exceptionNumber, 1u);
    EXPECT_EQ(snapshot.exceptionCpu, kMain);
    // Vector 4 is the 68000's illegal instruction vector.
    EXPECT_EQ(snapshot.exceptionVector, 4u);
    EXPECT_EQ(snapshot.exceptionAddress, labels.exceptionSite);
    EXPECT_EQ(snapshot.exceptionHandler, labels.exceptionHandler);
    EXPECT_EQ(snapshot.capacity, 128u);
    EXPECT_EQ(snapshot.recordCount, 128u);
    ASSERT_EQ(snapshot.rows.size(), 128);
    // Rows run from oldest to newest without gaps, so the ring has been unrolled in the right
    // order.
    for (qsizetype i = 1; i < snapshot.rows.size(); ++i)
        EXPECT_EQ(snapshot.rows[i].record.sequence, snapshot.rows[i - 1].record.sequence + 1) << i;
    const DebugTraceRecord& newest = snapshot.rows.last().record;
    EXPECT_EQ(newest.event.kind, 1u);
    EXPECT_EQ(newest.event.cpu, kMain);
    EXPECT_EQ(newest.event.address, labels.exceptionSite);
    // The suspended frame has not been counted yet, so its number is one above the frame counter.
    EXPECT_EQ(newest.frame, host().frameCounter + 1);
    EXPECT_EQ(snapshot.exceptionSequence, newest.sequence);

    // While stopped the view keeps the previous picture and plays nothing.
    EXPECT_TRUE(host().frameAudio().isEmpty());
    ASSERT_TRUE(debug(DebuggerCommand::Continue));
    // Continue completes the suspended frame, which becomes entry 120 in seen; the next full frame
    // becomes entry 121. With the 120 earlier frames that matches the 122 expected hashes.
    ASSERT_TRUE(host().debugger().runDebugFrame(true, true));
    seen.push_back(standInFrameHash(host()));
    ASSERT_TRUE(host().debugger().runDebugFrame(true, true));
    seen.push_back(standInFrameHash(host()));
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], expected[i]) << "frame " << i;
}

TEST_F(ExceptionStopTest, HistoryStopsAtADiscontinuityAndASecondExceptionReplacesTheFirst)
{
    ASSERT_TRUE(trace(exceptionStop(true)));
    ASSERT_EQ(runUntilStop(kExceptionFrame + 5), kExceptionFrame);
    ASSERT_EQ(host().debugger().buildTraceSnapshot().exceptionNumber, 1u);
    ASSERT_TRUE(debug(DebuggerCommand::Continue));
    // The frame with the first exception must run out before the pause below can stop a fresh one.
    ASSERT_TRUE(host().debugger().runDebugFrame(true, true));

    // A register write (a discontinuity) empties the history: the next
    // exception shows only the one instruction run after it.
    ASSERT_TRUE(debug(DebuggerCommand::Pause));
    ASSERT_FALSE(host().debugger().runDebugFrame(true, true));
    // A pause is reported with kind 1, the same as an execution breakpoint.
    ASSERT_EQ(debugger().stopKind(), 1u);
    DebuggerCommand write;
    write.kind = DebuggerCommand::SetRegister;
    write.target = kMain;
    write.registerName = QStringLiteral("PC");
    // Moving the program counter onto the illegal instruction makes it the very next one to run,
    // so the second exception arrives at once.
    write.registerValue = labels.exceptionSite;
    QString message;
    ASSERT_TRUE(host().debugger().applyCommand(write, message)) << message.toStdString();
    ASSERT_TRUE(debug(DebuggerCommand::Continue));
    ASSERT_FALSE(host().debugger().runDebugFrame(true, true));
    ASSERT_EQ(debugger().stopKind(), 8u);

    const TraceSnapshot snapshot = host().debugger().buildTraceSnapshot();
    // The number counts exceptions, so a second stop can be told from the first even at the same
    // address.
    EXPECT_EQ(snapshot.exceptionNumber, 2u);
    // The ring held 128 rows at the first stop. The single row shows that none of them was carried
    // over the register write.
    ASSERT_EQ(snapshot.rows.size(), 1);
    EXPECT_EQ(snapshot.rows[0].record.event.address, labels.exceptionSite);
    EXPECT_EQ(snapshot.exceptionSequence, snapshot.rows[0].record.sequence);
    EXPECT_EQ(snapshot.recordCount, 1u);
}

// A cartridge whose entry spins without end after power-on and, after a
// soft reset, reaches an illegal instruction as its fifth instruction.
constexpr uint32_t kResetDemoEntry = 0x8000;

// Builds the game and returns through faultAddress where its illegal instruction lies, which is
// known only once the code before it has been assembled.
std::vector<uint8_t> resetDemoRom(uint32_t& faultAddress)
{
    vcstandin::Assembler code(true);
    code.org(kResetDemoEntry);
    vcstandin::Assembler::Label spin = code.newLabel();
    vcstandin::Assembler::Label soft = code.newLabel();
    vcstandin::Assembler::Label idle = code.newLabel();
    code.movi(vcstandin::vt::kStackRegister, vcstandin::mainStackTop(vcstandin::Family::MegaDrive));
    // The reset cause decides the path. It reads zero after power-on, so the branch is not taken
    // and the program spins; after a soft reset it is nonzero and the branch leads to the fault.
    code.in(1, vcstandin::port::kResetCause);
    code.cmpi(1, 0);
    code.bne(soft);
    code.bind(spin);
    code.nop();
    code.bra(spin);
    code.bind(soft);
    // Taken right before the illegal instruction is emitted, so it is exactly that instruction's
    // address.
    faultAddress = code.here();
    code.illegal();
    code.bind(idle);
    code.wait();
    code.bra(idle);
    const std::vector<uint8_t> image = code.finish();

    vcstandin::RomRecipe recipe;
    recipe.header.entry = kResetDemoEntry;
    // The program is copied in after the game image has been built, so a checksum made by the
    // builder would not match the final bytes.
    recipe.validChecksum = false;
    std::vector<uint8_t> rom = vcstandin::buildToyRom(recipe);
    // The assembled image is indexed by address from zero, so the same offset fits both buffers.
    // The game must be at least as long as the image.
    std::copy(image.begin() + kResetDemoEntry, image.end(), rom.begin() + kResetDemoEntry);
    return rom;
}

// A soft reset is a discontinuity: the exception right after it shows only
// the five instructions run since, not the hundreds before.
TEST(ExceptionStopHistory, ASoftResetLeavesOnlyTheInstructionsRunSince)
{
    QTemporaryDir data;
    StandInConsole standIn(data.path());
    uint32_t fault = 0;
    ASSERT_TRUE(standIn.loadGame(resetDemoRom(fault)));
    CoreHost& host = standIn.host;
    QString message;
    ASSERT_TRUE(host.debugger().applyTraceCommand(exceptionStop(true), message)) << message.toStdString();
    // Two frames of spinning fill the history with instructions that must not appear after the
    // reset.
    ASSERT_TRUE(host.debugger().runDebugFrame(true, true));
    ASSERT_TRUE(host.debugger().runDebugFrame(true, true));

    host.reset();
    ASSERT_FALSE(host.debugger().runDebugFrame(true, true)) << "no exception stop";
    ASSERT_EQ(host.debugger().coreDebugger()->stopKind(), 8u);
    const TraceSnapshot snapshot = host.debugger().buildTraceSnapshot();
    EXPECT_EQ(snapshot.exceptionAddress, fault);
    // The five are the stack load, the read of the reset cause, the comparison, the branch and the
    // illegal instruction.
    EXPECT_EQ(snapshot.recordCount, 5u);
    ASSERT_EQ(snapshot.rows.size(), 5);
    EXPECT_EQ(snapshot.rows.first().record.event.address, kResetDemoEntry);
    EXPECT_EQ(snapshot.rows.last().record.event.address, fault);
    EXPECT_EQ(snapshot.exceptionSequence, snapshot.rows.last().record.sequence);
    // The frame is still suspended at the stop, so it is given up before the console is destroyed.
    host.debugger().abandonSuspendedFrame();
}

// The core writes head and count; the copy keeps within the 128 entries.
TEST(ExceptionStopBlocks, MalformedCountersAreClamped)
{
    // With a head past the entries the core itself keeps writing one slot,
    // so only a good head leaves every row filled.
    struct Case {
        const char* control;
        bool everyRowFilled;
    } const cases[] = {{"recent_bad=count:200", true}, {"recent_bad=head:300", false}};
    // A count of 200 has to be cut to 128, and a head of 300 points past the last entry. In both
    // cases the snapshot must still have exactly 128 rows.
    for (const Case& c : cases) {
        const char* control = c.control;
        SCOPED_TRACE(control);
        QTemporaryDir folder;
        StandInConsole console(folder.path());
        StandInModule module;
        // The fault is set up before the game is loaded, so it is in force for the whole run.
        ASSERT_EQ(module.control(control), 1);
        ASSERT_TRUE(console.loadGame(exceptionDemoRom()));
        QString message;
        ASSERT_TRUE(console.host.debugger().applyTraceCommand(exceptionStop(true), message));
        int finished = 0;
        while (finished < kExceptionFrame + 5 && console.host.debugger().runDebugFrame(true, true))
            ++finished;
        ASSERT_LT(finished, kExceptionFrame + 5);
        const TraceSnapshot snapshot = console.host.debugger().buildTraceSnapshot();
        EXPECT_EQ(snapshot.rows.size(), 128);
        EXPECT_EQ(snapshot.capacity, 128u);
        // The processor is compared only where all rows are known to be filled; with the bad head
        // the row count is the whole check.
        for (const DebugTraceRow& row : snapshot.rows)
            EXPECT_TRUE(!c.everyRowFilled || row.record.event.cpu == kMain);
    }
}

TEST_F(ExceptionStopTest, DisarmingKeepsTheSnapshotUntilAClearAndDropsTheExceptionHook)
{
    ASSERT_TRUE(trace(exceptionStop(true)));
    // Bit 8 of the mask is the exception event, the same value that the stop reports as its kind.
    EXPECT_EQ(debugger().connectedMask()[0] & 8, 8u);
    ASSERT_EQ(runUntilStop(kExceptionFrame + 5), kExceptionFrame);
    // The suspended frame is completed first, so disarming happens between frames.
    ASSERT_TRUE(debug(DebuggerCommand::Continue));
    ASSERT_TRUE(host().debugger().runDebugFrame(true, true));

    ASSERT_TRUE(trace(exceptionStop(false)));
    EXPECT_FALSE(host().debugger().isTraceExceptionStopArmed());
    EXPECT_EQ(debugger().connectedMask()[0] & 8, 0u);
    // Nothing else uses the debugger here, so dropping the exception hook switches it off
    // altogether.
    EXPECT_FALSE(debugger().enabled());
    TraceSnapshot snapshot = host().debugger().buildTraceSnapshot();
    EXPECT_FALSE(snapshot.exceptionStopArmed);
    // Disarming changes the armed flag but keeps the captured rows, so they can still be read
    // after the stop is switched off.
    EXPECT_EQ(snapshot.exceptionNumber, 1u);
    EXPECT_EQ(snapshot.rows.size(), 128);

    DebugTraceCommand clear;
    clear.action = 3;
    ASSERT_TRUE(trace(clear));
    snapshot = host().debugger().buildTraceSnapshot();
    EXPECT_EQ(snapshot.exceptionNumber, 0u);
    EXPECT_TRUE(snapshot.rows.isEmpty());
}

TEST_F(ExceptionStopTest, HidingTheDebuggerAndSwitchingTheLinkCableDisarm)
{
    ASSERT_TRUE(trace(exceptionStop(true)));
    ASSERT_TRUE(debug(DebuggerCommand::Hidden));
    EXPECT_FALSE(host().debugger().isTraceExceptionStopArmed());
    // Hiding removes the debugger object itself, so the armed state has nothing left to live in.
    EXPECT_EQ(host().debugger().coreDebugger(), nullptr);

    // Arming again creates a new debugger, which shows that hiding did not block later use.
    ASSERT_TRUE(trace(exceptionStop(true)));
    QString error;
    ASSERT_TRUE(host().setLinkCable(true, &error)) << error.toStdString();
    EXPECT_FALSE(host().debugger().isTraceExceptionStopArmed());
}

} // namespace

namespace {

// Both consoles of a cable pair run the demo: the peer's illegal
// instruction stops the frame as well, with the peer's processor id, and
// the frame resumes with the peer current.
TEST_F(ExceptionStopTest, ThePeersExceptionStopsTheLinkedFrame)
{
    QString error;
    // The cable is connected before arming, because switching it disarms the stop.
    ASSERT_TRUE(host().setLinkCable(true, &error)) << error.toStdString();
    ASSERT_TRUE(host().peer);
    ASSERT_TRUE(trace(exceptionStop(true)));
    CoreHost* const currentBefore = CoreHost::current();

    // The peer's processors carry the same ids with 0x100 added, which tells the two consoles
    // apart in the stop target and the snapshot.
    const quint32 peerMain = 0x100 | kMain;
    std::vector<quint32> stops;
    // The counter advances only when a frame finishes. A stop leads to Continue and another call
    // for the same frame, and the loop ends after two stops or when the frame limit is reached.
    for (int frame = 0; frame < kExceptionFrame + 5 && stops.size() < 2;) {
        if (host().debugger().runDebugFrame(true, true)) {
            ++frame;
            continue;
        }
        ASSERT_EQ(debugger().stopKind(), 8u);
        stops.push_back(debugger().stopTarget());
        EXPECT_EQ(debugger().stopAddress(), labels.exceptionSite);
        EXPECT_EQ(debugger().stopValue(), labels.exceptionHandler);
        EXPECT_TRUE(host().debugger().takeTraceExceptionStop());
        const TraceSnapshot snapshot = host().debugger().buildTraceSnapshot();
        EXPECT_EQ(snapshot.exceptionCpu, stops.back());
        EXPECT_EQ(snapshot.exceptionAddress, labels.exceptionSite);
        EXPECT_FALSE(snapshot.rows.isEmpty());
        ASSERT_TRUE(debug(DebuggerCommand::Continue));
    }
    ASSERT_EQ(stops.size(), 2u);
    // The own console stops first and the peer second. Both run the same program, so the addresses
    // match and only the processor id differs.
    EXPECT_EQ(stops[0], kMain);
    EXPECT_EQ(stops[1], peerMain);
    const quint64 frames = host().frameCounter;
    ASSERT_TRUE(host().debugger().runDebugFrame(true, true)) << "the frame runs out after the peer's stop";
    // The linked frame is counted once, when it finally runs out, and not at the stop inside it.
    EXPECT_EQ(host().frameCounter, frames + 1);
    EXPECT_EQ(CoreHost::current(), currentBefore) << "the stops left the current console as it was";
}

} // namespace

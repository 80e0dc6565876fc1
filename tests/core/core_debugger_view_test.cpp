// The CPU debugger window's view data on the stand-in core: what it carries
// without a debugger, at a stop, without a disassembler or with malformed
// instruction lengths, and the replies to sequenced commands.
#include "standin_debugger_test.h"

#include "core/core_debugger.h"
#include "debug/debug_trace_types.h"
#include "debug/debugger_types.h"
#include "testcore/fixture/rom_writer.h"
#include "testcore/programs.h"
#include "testcore/ram_map.h"
#include "testcore/toy_header.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr quint32 kMain = CpuMain68000;
constexpr quint32 kRamBase = 0xFF0000;

// The disassembler entry point is a plain function pointer without a user argument, so the
// replacement gets its inputs from these two variables. Both must be set before it is installed,
// because it calls through this pointer unconditionally.
vcore_debug_disassemble_fn g_realDisassemble = nullptr;
quint32 g_longAt = 0;

// The core's decoding, except a 17-byte instruction at g_longAt.
bool disassembleWithLongInstruction(uint32_t cpu, uint32_t address, void* record, uint32_t size)
{
    const bool decoded = g_realDisassemble(cpu, address, record, size);
    // The length is patched after the real decoder has filled the record, so the decoder cannot
    // overwrite it. It occupies the four bytes at offset 4, and 17 is one more than the longest
    // length the view accepts.
    if (address == g_longAt) {
        const quint32 length = 17;
        std::memcpy(static_cast<char*>(record) + 4, &length, 4);
    }
    return decoded;
}

class DebuggerViewTest : public StandInDebuggerTest {
protected:
    DebuggerSnapshot view() { return host().debugger().buildView(); }

    static DebuggerCommand command(qint32 kind, quint32 target = kMain)
    {
        DebuggerCommand c;
        c.kind = kind;
        c.target = target;
        return c;
    }
    // Installs one breakpoint covering a single address and runs up to five frames. True means
    // that a frame was left suspended, so the caller inspects the view in the middle of a frame;
    // false means that the command was refused or no frame stopped.
    bool stopAt(quint32 events, quint32 address)
    {
        DebuggerCommand c = command(DebuggerCommand::Breakpoints);
        DebugBreakpoint b;
        b.id = 1;
        b.target = kMain;
        b.events = events;
        b.first = b.last = address;
        c.breakpoints = {b};
        if (!apply(c))
            return false;
        for (int frame = 0; frame < 5; ++frame) {
            if (!host().debugger().runDebugFrame(true, true))
                return true;
        }
        return false;
    }
};

TEST_F(DebuggerViewTest, WithoutADebuggerOnlyTheHostFieldsAreFilled)
{
    // The frame runs through the host directly and no debugger command has been applied, so there
    // is no debugger for the view to read from.
    host().runFrame(true, true);
    const DebuggerSnapshot v = view();
    EXPECT_FALSE(v.available);
    EXPECT_TRUE(v.followPc);
    // The viewed processor and the follow mode have usable defaults even here, while the stop
    // fields stay at zero.
    EXPECT_EQ(v.viewCpu, 1u);
    EXPECT_EQ(v.stopCpu, 0u);
    EXPECT_EQ(v.stopKind, 0u);
    EXPECT_TRUE(v.targets.isEmpty() && v.cpuStates.isEmpty() && v.lines.isEmpty() && v.breakpoints.isEmpty());
    EXPECT_TRUE(v.stackBytes.isEmpty());
    EXPECT_EQ(v.generation, host().machineEpoch);
    EXPECT_EQ(v.frameNumber, host().frameCounter);
    // The identity is the game path, a line break and the file name. Commands send the same text
    // back in gameIdentity to show which game they were meant for.
    EXPECT_EQ(v.identityText, host().gamePath + QStringLiteral("\ntoy.md"));
    EXPECT_TRUE(v.linkCableSupported);
    EXPECT_FALSE(v.linkCableOn);
}

TEST_F(DebuggerViewTest, AnExecutionStopShowsProcessorsCodeStackAndWritableRegisters)
{
    // Event 1 is execution and yields stop kind 1; the read test below uses event 2 and gets kind
    // 2.
    ASSERT_TRUE(stopAt(1, labels.sub));
    const DebuggerSnapshot v = view();
    EXPECT_TRUE(v.available && v.hasPosition && v.paused && v.frameIncomplete);
    EXPECT_EQ(v.stopCpu, kMain);
    EXPECT_EQ(v.stopKind, 1u);
    EXPECT_EQ(v.stopAddress, labels.sub);
    ASSERT_EQ(v.targets.size(), 2);
    ASSERT_EQ(v.cpuStates.size(), 2);
    EXPECT_EQ(v.cpuStates[0].cpu, kMain);
    EXPECT_EQ(v.cpuStates[1].cpu, quint32(CpuZ80));
    ASSERT_EQ(v.lines.size(), 32);
    // The view follows the program counter by default, so the listing begins at the instruction
    // that caused the stop.
    EXPECT_EQ(v.lines[0].address, labels.sub);
    // The lines must join without gaps: each address is the previous address plus the previous
    // length, wrapped to the 24-bit bus.
    for (qsizetype i = 1; i < v.lines.size(); ++i)
        EXPECT_EQ(v.lines[i].address, (v.lines[i - 1].address + v.lines[i - 1].length) & 0xFFFFFF) << i;
    EXPECT_NE(v.lines[0].decoded, 0u);
    // The stack pointer is a 32-bit register but the bus has 24 address bits, so a pointer of
    // 0xFFFFFFE0 would give the base 0xFFFFE0.
    EXPECT_EQ(v.stackBase, v.cpuStates[0].stackPointer & 0xFFFFFF);
    EXPECT_EQ(v.stackBytes.size(), 64);
    EXPECT_EQ(v.stackValidity.size(), 64);
    EXPECT_TRUE(v.registersWritable);
    EXPECT_TRUE(v.writableRegisters.contains(QStringLiteral("PC")));
    EXPECT_TRUE(v.writableRegisters.contains(QStringLiteral("D0")));
    EXPECT_EQ(v.breakpoints.size(), 1);
}

TEST_F(DebuggerViewTest, NoRegisterIsWritableAtAReadStopOrAtAnotherProcessorsStop)
{
    // The address is the start of work RAM plus the scratch offset, a place the toy program reads
    // while it runs.
    ASSERT_TRUE(stopAt(2, kRamBase + vcstandin::ram::kScratch));
    EXPECT_EQ(view().stopKind, 2u);
    EXPECT_FALSE(view().registersWritable);
    EXPECT_TRUE(view().writableRegisters.isEmpty());

    ASSERT_TRUE(apply(command(DebuggerCommand::Continue)));
    // Whole frames run here until one is suspended by a stop again.
    while (host().debugger().runDebugFrame(true, true)) {
    }
    ASSERT_TRUE(stopAt(1, labels.sub));
    // A refresh aimed at the Z80 changes the viewed processor without resuming. The listing is
    // still filled, but register writing is off because the stop does not belong to the processor
    // on view.
    DebuggerCommand z80 = command(DebuggerCommand::Refresh, CpuZ80);
    ASSERT_TRUE(apply(z80));
    const DebuggerSnapshot v = view();
    EXPECT_EQ(v.viewCpu, quint32(CpuZ80));
    EXPECT_FALSE(v.registersWritable);
    EXPECT_FALSE(v.lines.isEmpty());
}

TEST_F(DebuggerViewTest, WithoutADisassemblerLinesTakeTheProcessorsSmallestLength)
{
    struct Case {
        quint32 cpu;
        quint32 start;
        quint32 length;
        quint32 mask;
    } const cases[] = {
        {kMain, 0x200, 2, 0xFFFFFF},
        {kMain, 0xFFFFFE, 2, 0xFFFFFF}, // continues at 0
        {CpuZ80, 0xFFF0, 1, 0xFFFF},
    };
    // The processor list needs the entry point; the view is built without it.
    const vcore_debug_disassemble_fn disassemble = host().coreApi.debugDisassemble;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        DebuggerCommand refresh = command(DebuggerCommand::Refresh, c.cpu);
        // With following switched off, the listing starts at viewAddress instead of the program
        // counter.
        refresh.followPc = false;
        refresh.viewAddress = c.start;
        QString message;
        ASSERT_TRUE(apply(refresh, &message)) << message.toStdString();
        // The pointer is missing just for the one buildView call. It is put back before any
        // assertion can leave the test and before the next case applies its command.
        host().coreApi.debugDisassemble = nullptr;
        const DebuggerSnapshot v = view();
        host().coreApi.debugDisassemble = disassemble;
        ASSERT_EQ(v.lines.size(), 32);
        for (qsizetype i = 0; i < v.lines.size(); ++i) {
            EXPECT_EQ(v.lines[i].address, (c.start + quint32(i) * c.length) & c.mask) << i;
            EXPECT_EQ(v.lines[i].length, c.length);
            // Zero marks a line that was not decoded; the execution stop test expects a nonzero
            // value when the disassembler is present.
            EXPECT_EQ(v.lines[i].decoded, 0u);
        }
    }
}

TEST_F(DebuggerViewTest, AnInstructionLongerThanSixteenBytesEndsTheDisassembly)
{
    // The debugger is opened without a stop, so the listing is taken from a running machine.
    ASSERT_TRUE(apply(command(DebuggerCommand::Shown)));
    DebuggerCommand refresh = command(DebuggerCommand::Refresh);
    refresh.followPc = false;
    refresh.viewAddress = labels.sub;
    ASSERT_TRUE(apply(refresh));
    const DebuggerSnapshot plain = view();
    // The third line supplies the address to corrupt, so the unpatched listing must have at least
    // three lines.
    ASSERT_GE(plain.lines.size(), 3);
    g_realDisassemble = host().coreApi.debugDisassemble;
    g_longAt = plain.lines[2].address;
    host().coreApi.debugDisassemble = &disassembleWithLongInstruction;
    // The two lines before the bad one survive. The bad line is dropped along with what would
    // follow, since its length cannot be used to find the next address.
    EXPECT_EQ(view().lines.size(), 2);
}

TEST_F(DebuggerViewTest, SequencedCommandsAreAnswered)
{
    DebuggerCommand refresh = command(DebuggerCommand::Refresh);
    // A sequence number asks for a reply in the next view. The refusal must be reported under
    // number 5 as well as through the return value.
    refresh.sequence = 5;
    refresh.gameIdentity = QStringLiteral("/elsewhere/other.md\nother.md");
    EXPECT_FALSE(apply(refresh));
    DebuggerSnapshot v = view();
    EXPECT_EQ(v.answeredCommandSequence, 5u);
    EXPECT_FALSE(v.commandSucceeded);
    EXPECT_EQ(v.commandMessage, QStringLiteral("Игра изменилась. Обновите проект отладки."));

    refresh.sequence = 6;
    // The same command succeeds once it carries the identity from the view, so the earlier refusal
    // came from the identity alone.
    refresh.gameIdentity = v.identityText;
    EXPECT_TRUE(apply(refresh));
    DebuggerCommand breakpoints = command(DebuggerCommand::Breakpoints);
    breakpoints.sequence = 7;
    DebugBreakpoint b;
    b.id = 0; // refused
    b.target = kMain;
    b.events = 1;
    breakpoints.breakpoints = {b};
    EXPECT_FALSE(apply(breakpoints));
    // Breakpoint lists have their own reply fields. Refusing number 7 therefore leaves the
    // successful answer to number 6 readable.
    v = view();
    EXPECT_EQ(v.answeredCommandSequence, 6u);
    EXPECT_TRUE(v.commandSucceeded);
    EXPECT_TRUE(v.commandMessage.isEmpty());
    EXPECT_EQ(v.answeredBreakpointSequence, 7u);
    EXPECT_FALSE(v.breakpointsAccepted);
    EXPECT_EQ(v.breakpointMessage, QStringLiteral("Неверная точка остановки или условие."));
}

} // namespace

namespace {

// A core with only the older hook connection: the debugger offers its own
// main 68000 and Z80 records, stops through that connection, and offers no
// register writes and no exception stop.
TEST(LegacyDebugCore, TheBuiltInProcessorsAreOfferedAndStop)
{
    const struct {
        vcstandin::ToyHeader::Timing timing;
        quint32 clock;
    } cases[] = {{vcstandin::ToyHeader::kTimingNtsc60, 53693175}, {vcstandin::ToyHeader::kTimingPal50, 53203424}};
    // Both runs differ in the header timing alone, so the clock reported for the processors must
    // follow the game's video standard.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        QTemporaryDir data;
        StandInConsole standIn(data.path(), "vcstandin-legacy-debug");
        vcstandin::RomRecipe recipe;
        recipe.header.timing = c.timing;
        ASSERT_TRUE(standIn.loadGame(vcstandin::buildToyRom(recipe)));
        CoreHost& host = standIn.host;
        StandInModule module("vcstandin-legacy-debug");

        DebuggerCommand list;
        list.kind = DebuggerCommand::Breakpoints;
        list.target = kMain;
        DebugBreakpoint b;
        b.id = 1;
        b.target = kMain;
        b.events = 1;
        // The breakpoint address comes from assembling the same main program that the game
        // contains, which keeps it right when the program changes.
        b.first = b.last = vcstandin::buildMainProgram(vcstandin::Family::MegaDrive).labels.sub;
        list.breakpoints = {b};
        QString message;
        ASSERT_TRUE(host.debugger().applyCommand(list, message)) << message.toStdString();

        const DebuggerSnapshot shown = host.debugger().buildView();
        ASSERT_EQ(shown.targets.size(), 2);
        const char* const names[] = {"68000", "Z80"};
        for (int i = 0; i < 2; ++i) {
            const DebugTargetRecord& t = shown.targets[i];
            EXPECT_EQ(t.id, quint32(i + 1));
            EXPECT_STREQ(t.name, names[i]);
            EXPECT_EQ(t.capabilities, 127u);
            EXPECT_EQ(t.clockHz, c.clock);
            EXPECT_EQ(t.cpuKind, quint32(i + 1));
            EXPECT_EQ(t.addressBits, i == 0 ? 24u : 16u);
        }
        bool connected = false;
        // Applying the list makes the debugger connect its hooks, and the module logs that call.
        // The mask 0x1 equals the breakpoint's event bit.
        for (const std::string& line : module.logLines())
            connected = connected || line.find("retro_vimocorvisio_debug_connect 0x1 0x0 -> 1") != std::string::npos;
        EXPECT_TRUE(connected) << "the older connection carries the 68000's mask";

        bool stopped = false;
        for (int frame = 0; frame < 3 && !stopped; ++frame)
            stopped = !host.debugger().runDebugFrame(true, true);
        ASSERT_TRUE(stopped);
        const DebuggerSnapshot v = host.debugger().buildView();
        EXPECT_EQ(v.stopKind, 1u);
        EXPECT_EQ(v.stopAddress, b.first);
        EXPECT_FALSE(v.registersWritable) << "no register entry points";

        // Action 5 arms the exception stop. It needs more than the older connection offers, so it
        // is refused with a message while the frame stays suspended and can still be resumed.
        DebugTraceCommand arm;
        arm.action = 5;
        arm.enabled = true;
        EXPECT_FALSE(host.debugger().applyTraceCommand(arm, message));
        EXPECT_EQ(message, QStringLiteral("Остановка при исключении 68000 недоступна для текущего ядра."));
        DebuggerCommand resume;
        resume.kind = DebuggerCommand::Continue;
        resume.target = kMain;
        ASSERT_TRUE(host.debugger().applyCommand(resume, message));
        EXPECT_TRUE(host.debugger().runDebugFrame(true, true)) << "the frame runs out";
    }
}

} // namespace

namespace {

// A 2 MiB toy game, so that each of the program's banks shows other ROM
// bytes in the bank window at 0x300000.
class BankedLabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        vcstandin::RomRecipe recipe;
        recipe.size = 2 << 20;
        ASSERT_TRUE(standIn.loadGame(vcstandin::buildToyRom(recipe)));
    }

    // Asks the view to go to a fixed address on behalf of a label stored as source and offset. The
    // command succeeds while that address still resolves to the same place, and otherwise message
    // tells why not.
    bool moveToLabel(quint32 source, quint32 offset, QString& message)
    {
        DebuggerCommand refresh;
        refresh.kind = DebuggerCommand::Refresh;
        refresh.target = CpuMain68000;
        refresh.viewAddress = kWindow;
        refresh.followPc = false;
        refresh.labelLocation = source;
        refresh.labelOffset = offset;
        return standIn.host.debugger().applyCommand(refresh, message);
    }

    static constexpr quint32 kWindow = 0x300100;
    // The folder is declared before the console because members are built in that order and the
    // console needs its path. Destruction runs backwards, so the folder outlives the console.
    QTemporaryDir data;
    StandInConsole standIn {data.path()};
};

TEST_F(BankedLabelTest, ALabelWhoseBankIsSwitchedAwayIsRefused)
{
    DebugLocationRecord place;
    // Resolving the window address gives the ROM place now behind it, which is what a saved label
    // would remember.
    ASSERT_TRUE(standIn.host.debugAccess().resolveDebugLocation(0, CpuMain68000, kWindow, place));
    QString message;
    EXPECT_TRUE(moveToLabel(place.source, place.offset, message)) << message.toStdString();

    // The program switches banks once a second.
    for (quint32 frame = 0; frame < vcstandin::ram::kFramesPerBank + 2; ++frame)
        standIn.host.runFrame(false, false);
    DebugLocationRecord now;
    ASSERT_TRUE(standIn.host.debugAccess().resolveDebugLocation(0, CpuMain68000, kWindow, now));
    // The refusal below proves something only if the window really shows other bytes by now.
    ASSERT_NE(now.offset, place.offset);
    EXPECT_FALSE(moveToLabel(place.source, place.offset, message));
    EXPECT_EQ(message, QStringLiteral("Банк этой метки сейчас не подключён по сохранённому адресу."));
    // The place now mapped there is accepted at the same address, so the address itself was not
    // the reason for the refusal.
    EXPECT_TRUE(moveToLabel(now.source, now.offset, message));
}

} // namespace

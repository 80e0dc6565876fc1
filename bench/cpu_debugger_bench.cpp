// The CPU debugger window taking in one view with the disassembly tab
// current: a running machine whose frame number moves every view, and a
// stopped one whose views repeat unchanged (ten views a second in use).
#include "debug/ui/cpu_debugger_dialog.h"
#include "tests/debug/ui/debugger_view_builder.h"
#include "ui/user_prompts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

using namespace debugger_views;

constexpr int kLines = 32;
constexpr int kStackBytes = 64;
constexpr int kBreakpoints = 16;

// A 68000 with a full register set, a page of disassembly, its stack and
// a list of breakpoints.
DebuggerSnapshot fullView(bool paused)
{
    DebuggerSnapshot view = paused ? stoppedAt(1, 1, 0x1000) : machineView(false);
    DebugStateRecord record = state(1, 0x1000, {});
    for (int i = 0; i < 8; ++i) {
        record.registers[record.registerCount++] = reg(QStringLiteral("D%1").arg(i).toLatin1().constData(), quint32(i), 8);
        record.registers[record.registerCount++] = reg(QStringLiteral("A%1").arg(i).toLatin1().constData(), quint32(i), 8);
    }
    record.registers[record.registerCount++] = reg("PC", 0x1000, 6);
    record.registers[record.registerCount++] = reg("SR", 0x2700, 4);
    record.registers[record.registerCount++] = reg("USP", 0, 8);
    view.cpuStates = {record, state(2, 0x38, {reg("AF", 0x12C1, 4), reg("PC", 0x38, 4)})};
    for (int i = 0; i < kLines; ++i)
        view.lines.append(line(0x1000 + quint32(2 * i), QByteArray::fromHex("4E71"), "nop"));
    view.stackBytes = QByteArray(kStackBytes, '\x5A');
    view.stackValidity = QByteArray(kStackBytes, '\x01');
    view.stackBase = 0xFFFE00;
    for (int i = 0; i < kBreakpoints; ++i) {
        DebugBreakpoint breakpoint;
        breakpoint.id = quint32(i + 1);
        breakpoint.target = 1;
        breakpoint.events = 1;
        breakpoint.first = breakpoint.last = 0x1000 + quint32(4 * i);
        view.breakpoints.append(breakpoint);
    }
    view.writableRegisters = {QStringLiteral("D0"), QStringLiteral("SR")};
    return view;
}

class OpenWindow {
public:
    OpenWindow()
    {
        dialog.show();
        QCoreApplication::processEvents();
    }

    UserPrompts prompts;
    CpuDebuggerDialog dialog {prompts};
};

void intakeRunning(benchmark::State& state)
{
    OpenWindow window;
    DebuggerSnapshot view = fullView(false);
    window.dialog.setDebuggerView(view);
    for (auto _ : state) {
        ++view.frameNumber;
        window.dialog.setDebuggerView(view);
    }
}

void intakeUnchanged(benchmark::State& state)
{
    OpenWindow window;
    const DebuggerSnapshot view = fullView(true);
    window.dialog.setDebuggerView(view);
    for (auto _ : state)
        window.dialog.setDebuggerView(view);
}

} // namespace

BENCHMARK(intakeRunning)->Unit(benchmark::kMicrosecond);
BENCHMARK(intakeUnchanged)->Unit(benchmark::kMicrosecond);

// Stand-in frames through the processor debugger: plain frames, a debugger
// with nothing armed, and exec and read breakpoints that never match (the
// frame then runs on the debugger's context); and the script hooks' range
// lookup per access over 128 ranges. The 68000 exception stop armed: the
// frame runs on the debugger's context and the core keeps its recent history.
// And the armed frames' cost against plain ones, measured in alternation.
#include "bench/support/heap_watch.h"
#include "bench/support/toy_host.h"
#include "core/core_debugger.h"
#include "core/core_host.h"
#include "core/cpu_access_hook_table.h"
#include "debug/debug_trace_types.h"
#include "debug/debugger_types.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

enum Mode { Plain = 0, Idle = 1, Armed = 2, ExceptionStop = 3 };

DebuggerCommand breakpointList(bool armed)
{
    DebuggerCommand list;
    list.kind = DebuggerCommand::Breakpoints;
    if (!armed)
        return list;
    DebugBreakpoint exec;
    exec.id = 1;
    exec.target = CpuMain68000;
    exec.events = 1;
    exec.first = exec.last = 0xFFFFF0;
    DebugBreakpoint read = exec;
    read.id = 2;
    read.events = 2;
    list.breakpoints = {exec, read};
    return list;
}

void BM_DebuggerFrame(benchmark::State& state)
{
    QTemporaryDir dataDir;
    CoreHost host(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), dataDir.path());
    if (!loadToyGame(host, state))
        return;
    const Mode mode = Mode(state.range(0));
    QString message;
    if (mode != Plain) {
        DebuggerCommand shown;
        host.debugger().applyCommand(shown, message);
    }
    if (mode == Armed) {
        if (!host.debugger().applyCommand(breakpointList(true), message)) {
            state.SkipWithError(message.toUtf8().constData());
            return;
        }
    }
    if (mode == ExceptionStop) {
        DebugTraceCommand arm;
        arm.action = 5;
        arm.enabled = true;
        if (!host.debugger().applyTraceCommand(arm, message)) {
            state.SkipWithError(message.toUtf8().constData());
            return;
        }
    }
    for (int frame = 0; frame < 10; ++frame)
        host.debugger().runDebugFrame(true, true);
    const size_t before = heapwatch::allocations();
    for (auto _ : state) {
        host.debugger().runDebugFrame(true, true);
        benchmark::DoNotOptimize(host.frameImage().constBits());
    }
    state.counters["allocs/frame"] =
        benchmark::Counter(double(heapwatch::allocations() - before) / double(state.iterations()));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Debugger frames (mode 1: nothing armed; 2: the two breakpoints) and plain
// frames alternate in batches on one console, so that the load of a shared
// machine weighs on both alike: the figure is the median of the batches'
// time ratios. A plain batch runs with the breakpoints removed, the core
// then reporting no access at all.
void BM_DebuggerAgainstPlain(benchmark::State& state)
{
    constexpr int kBatch = 16;
    QTemporaryDir dataDir;
    CoreHost host(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), dataDir.path());
    if (!loadToyGame(host, state))
        return;
    QString message;
    host.debugger().applyCommand(DebuggerCommand {}, message);
    const DebuggerCommand armed = breakpointList(state.range(0) == Armed);
    const DebuggerCommand disarmed = breakpointList(false);
    std::vector<double> ratios, armedTimes, plainTimes;
    ratios.reserve(4096);
    armedTimes.reserve(4096);
    plainTimes.reserve(4096);
    quint64 armedAllocations = 0, armedFrames = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        if (!host.debugger().applyCommand(armed, message)) {
            state.SkipWithError(message.toUtf8().constData());
            return;
        }
        host.debugger().runDebugFrame(true, true);
        const size_t before = heapwatch::allocations();
        Clock::time_point start = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            host.debugger().runDebugFrame(true, true);
        const double armedTime = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        armedAllocations += heapwatch::allocations() - before;
        armedFrames += kBatch;

        host.debugger().applyCommand(disarmed, message);
        host.runFrame(true, true);
        start = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            host.runFrame(true, true);
        const double plainTime = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        if (ratios.size() < ratios.capacity()) {
            ratios.push_back(armedTime / plainTime);
            armedTimes.push_back(armedTime / kBatch);
            plainTimes.push_back(plainTime / kBatch);
        }
    }
    state.counters["debugger/plain"] = median(ratios);
    state.counters["debuggerUs"] = median(armedTimes);
    state.counters["plainUs"] = median(plainTimes);
    state.counters["allocs/frame"] = armedFrames ? double(armedAllocations) / double(armedFrames) : 0.0;
}

void BM_ScriptHookLookup(benchmark::State& state)
{
    CpuAccessHookTable table(nullptr, nullptr);
    for (quint32 i = 0; i < 128; ++i)
        table.add(CpuAccessHookRequest {0, CpuMain68000, 2, i * 0x200, i * 0x200 + 0xF}, 0, 0xFFFFFF);
    table.finish();
    quint32 address = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.covers(0, 0, 2, address, 2));
        address = (address + 0x37) & 0xFFFF;
    }
}

} // namespace

BENCHMARK(BM_DebuggerFrame)->ArgNames({"mode"})->Arg(Plain)->Arg(Idle)->Arg(Armed)->Arg(ExceptionStop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DebuggerAgainstPlain)->ArgNames({"mode"})->Arg(Idle)->Arg(Armed)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptHookLookup);

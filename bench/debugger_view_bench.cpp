// What the debug windows cost the emulation thread on the stand-in's toy
// game: the CPU debugger's view between frames and at a stop inside one,
// and a capture of every inspection page with 128 user and 64 script watches
// and the domain directory.
#include "bench/support/standin_console.h"
#include "core/core_debugger.h"
#include "core/debug_state_capture.h"
#include "debug/debug_capture_types.h"
#include "debug/debugger_types.h"
#include "testcore/programs.h"
#include "testcore/ram_map.h"

#include <benchmark/benchmark.h>

namespace {

enum Position { BetweenFrames = 0, AtAStop = 1 };

void BM_BuildDebuggerView(benchmark::State& state)
{
    StandInConsole console;
    if (!console.ready) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    CoreHost& host = console.host;
    QString message;
    DebuggerCommand shown;
    host.debugger().applyCommand(shown, message);
    host.debugger().runDebugFrame(true, true);
    if (state.range(0) == AtAStop) {
        DebuggerCommand list;
        list.kind = DebuggerCommand::Breakpoints;
        DebugBreakpoint exec;
        exec.id = 1;
        exec.target = CpuMain68000;
        exec.events = 1;
        exec.first = exec.last = vcstandin::buildMainProgram(vcstandin::Family::MegaDrive).labels.sub;
        list.breakpoints = {exec};
        if (!host.debugger().applyCommand(list, message) || host.debugger().runDebugFrame(true, true)) {
            state.SkipWithError("no stop at the subroutine");
            return;
        }
    }
    qsizetype lines = 0;
    for (auto _ : state) {
        DebuggerSnapshot view = host.debugger().buildView();
        lines = view.lines.size();
        benchmark::DoNotOptimize(view);
    }
    state.counters["lines"] = double(lines);
    host.debugger().abandonSuspendedFrame();
}

DebugWatchEntry watchOf(quint32 id, quint32 domain, quint32 offset, quint32 width)
{
    DebugWatchEntry entry;
    entry.id = id;
    entry.domain = domain;
    entry.offset = offset;
    entry.width = width;
    return entry;
}

void BM_CaptureEveryPage(benchmark::State& state)
{
    StandInConsole console;
    if (!console.ready) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    CoreHost& host = console.host;
    host.runFrame(true, true);
    constexpr quint32 kRam = 2;
    constexpr quint32 kVram = 4;
    DebugInspectionRequest request;
    request.captureMask = 0xF;
    request.pageDomain = kRam;
    request.pageOffset = 0;
    request.pageLength = 4096;
    request.directoryWanted = true;
    const quint32 widths[] = {1, 2, 4};
    for (quint32 i = 0; i < 128; ++i)
        request.userWatches.append(watchOf(i + 1, i % 2 ? kVram : kRam, i * 8, widths[i % 3]));
    for (quint32 i = 0; i < 64; ++i)
        request.scriptWatches.append(watchOf(1000 + i, kRam, vcstandin::ram::kScratch + i, widths[i % 3]));
    const DebugInspection inspection(host);
    qsizetype watchesRead = 0;
    qsizetype captured = 0;
    for (auto _ : state) {
        DebugInspectionSnapshot snapshot = inspection.capture(request);
        watchesRead = 0;
        for (const DebugWatchValue& value : snapshot.watchValues)
            watchesRead += value.bytes.isEmpty() ? 0 : 1;
        captured = 0;
        for (const QByteArray& bytes : snapshot.domainCaptures)
            captured += bytes.size();
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["watches"] = double(watchesRead);
    state.counters["capturedKiB"] = double(captured) / 1024.0;
}

} // namespace

BENCHMARK(BM_BuildDebuggerView)->ArgNames({"stopped"})->Arg(BetweenFrames)->Arg(AtAStop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureEveryPage)->Unit(benchmark::kMicrosecond);

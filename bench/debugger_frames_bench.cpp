// Stand-in frames through the processor debugger: plain frames, a debugger
// with nothing armed, and exec and read breakpoints that never match (the
// frame then runs on the debugger's context); and the script hooks' range
// lookup per access over 128 ranges. The 68000 exception stop armed: the
// frame runs on the debugger's context and the core keeps its recent history.
#include "bench/support/heap_watch.h"
#include "core/core_debugger.h"
#include "core/core_host.h"
#include "core/cpu_access_hook_table.h"
#include "debug/debug_trace_types.h"
#include "debug/debugger_types.h"
#include "testcore/fixture/rom_writer.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

enum Mode { Plain = 0, Idle = 1, Armed = 2, ExceptionStop = 3 };

bool loadToy(CoreHost& host, benchmark::State& state)
{
    QString error;
    if (!host.load(&error)) {
        state.SkipWithError(error.toUtf8().constData());
        return false;
    }
    const std::vector<uint8_t> rom = vcstandin::buildToyRom(vcstandin::RomRecipe {});
    host.romImage = QByteArray(reinterpret_cast<const char*>(rom.data()), qsizetype(rom.size()));
    host.configureHeaderChecksum();
    const retro_game_info game {"bench.md", host.coreImage.constData(), size_t(host.coreImage.size()), nullptr};
    if (!host.loadCoreGame(game)) {
        state.SkipWithError("the stand-in refused the game");
        return false;
    }
    return true;
}

void BM_DebuggerFrame(benchmark::State& state)
{
    QTemporaryDir dataDir;
    CoreHost host(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), dataDir.path());
    if (!loadToy(host, state))
        return;
    const Mode mode = Mode(state.range(0));
    QString message;
    if (mode != Plain) {
        DebuggerCommand shown;
        host.debugger().applyCommand(shown, message);
    }
    if (mode == Armed) {
        DebuggerCommand list;
        list.kind = DebuggerCommand::Breakpoints;
        DebugBreakpoint exec;
        exec.id = 1;
        exec.target = CpuMain68000;
        exec.events = 1;
        exec.first = exec.last = 0xFFFFF0;
        DebugBreakpoint read = exec;
        read.id = 2;
        read.events = 2;
        list.breakpoints = {exec, read};
        if (!host.debugger().applyCommand(list, message)) {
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
BENCHMARK(BM_ScriptHookLookup);

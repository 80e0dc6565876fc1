// The script host's costs: the count hook on a CPU-bound handler, the time
// from a budget's deadline to the error, the hardware check on the stand-in,
// and the frame pass with eight scripts whose handlers return at once (with
// the heap allocations made outside the scripts' own allocators).
#include "bench/support/heap_watch.h"
#include "bench/support/standin_console.h"
#include "core/core_host.h"
#include "scripting/script_command.h"
#include "scripting/script_host.h"
#include "scripting/script_locale.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <memory>
#include <vector>

namespace {

const char kBusyLoop[] = "local x = 0 for i = 1, 9000 do x = x + i * 2 end";
const QByteArray kMegabyte = "local s = string.rep('a', 4096) for i = 1, 8 do s = s .. s end ";

ScriptCommand startCommand(qint64 id, const QByteArray& source)
{
    ScriptCommand command;
    command.scriptId = id;
    command.path = QStringLiteral("bench.lua");
    command.source = source;
    return command;
}

// The busy handler under the host's budget and count hook.
void BM_HandlerWithCountHook(benchmark::State& state)
{
    StandInConsole console;
    ScriptHost host;
    host.startScript(startCommand(1, QByteArray("emu.on('frame', function() ") + kBusyLoop + " end)"), console.host);
    for (auto _ : state)
        host.collectOverlays(0, console.host, 0, 0);
    if (!host.hasActiveScripts())
        state.SkipWithError("the handler was stopped");
}

// The same loop in a plain Lua state without a hook.
void BM_HandlerWithoutHook(benchmark::State& state)
{
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    luaL_loadstring(lua, kBusyLoop);
    const int function = luaL_ref(lua, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, function);
        lua_pcall(lua, 0, 0, 0);
    }
    lua_close(lua);
}

// Wall time of a main chunk that overruns, less its 50 ms deadline; the
// instruction budget ends a tight loop before the deadline, so its figure
// is the time to that error.
void BM_DeadlineToError(benchmark::State& state)
{
    static const QByteArray sources[] = {
        "while true do end",
        kMegabyte + "while true do local t = s .. 'x' end",
        kMegabyte + "local t = s .. 'b' s = s .. 'a' while true do local x = s < t end",
    };
    const QByteArray& source = sources[state.range(0)];
    StandInConsole console;
    const ScriptLocaleScope locale;
    ScriptHost host;
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        host.startScript(startCommand(1, source), console.host);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        worst = std::max(worst, elapsed);
        host.takeMessages();
    }
    state.counters["worst_ms"] = worst;
    state.counters["past_deadline_ms"] = state.range(0) == 0 ? 0.0 : worst - 50.0;
}

void BM_CheckHardwareUnchanged(benchmark::State& state)
{
    StandInConsole console;
    if (!console.ready) {
        state.SkipWithError("the stand-in did not load");
        return;
    }
    ScriptHost host;
    host.startScript(startCommand(1, ""), console.host);
    for (auto _ : state)
        benchmark::DoNotOptimize(host.checkHardwareUnchanged(console.host));
}

// The frame pass of eight scripts whose "frame" handlers return at once.
void BM_FramePassEightScripts(benchmark::State& state)
{
    StandInConsole console;
    ScriptHost host;
    host.setContext(true, true, true, true, true);
    for (qint64 id = 1; id <= 8; ++id)
        host.startScript(startCommand(id, "emu.on('frame', function() end)"), console.host);
    host.takeMessages();
    const auto scriptAllocations = [&host] {
        quint64 calls = 0;
        for (const auto& script : host.runtime()->scripts)
            calls += script->allocatorCalls;
        return calls;
    };
    for (int i = 0; i < 100; ++i)
        host.collectOverlays(0, console.host, quint64(i), 0);
    const quint64 heapBefore = heapwatch::allocations();
    const quint64 scriptsBefore = scriptAllocations();
    for (auto _ : state)
        host.collectOverlays(0, console.host, 0, 0);
    const double outside = double(heapwatch::allocations() - heapBefore) - double(scriptAllocations() - scriptsBefore);
    state.counters["outside_allocs/frame"] = outside / double(state.iterations());
    state.counters["scripts"] = double(host.runtime() ? host.runtime()->scripts.size() : 0);
}

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readLine(256).split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * 4096.0 / (1024.0 * 1024.0) : 0.0;
}

// Eight scripts holding about 3.5 MiB each and printing every frame: the
// process's resident growth over 100 frames.
void BM_EightFullScripts(benchmark::State& state)
{
    StandInConsole console;
    for (auto _ : state) {
        const double before = residentMiB();
        ScriptHost host;
        for (qint64 id = 1; id <= 8; ++id)
            host.startScript(startCommand(id, kMegabyte + "local big = s .. 'y' local half = s .. 'x' "
                                                          "emu.on('frame', function(e) print(e.frame, #big, #half) end)"),
                             console.host);
        size_t lua = 0;
        for (int frame = 0; frame < 100; ++frame) {
            host.collectOverlays(0, console.host, quint64(frame), 0);
            host.takeMessages();
        }
        if (!host.runtime()) {
            state.SkipWithError("the scripts were stopped");
            return;
        }
        for (const auto& script : host.runtime()->scripts)
            lua += script->memoryInUse;
        state.counters["scripts"] = double(host.runtime()->scripts.size());
        state.counters["lua_MiB"] = double(lua) / (1024.0 * 1024.0);
        state.counters["rss_growth_MiB"] = residentMiB() - before;
    }
}

} // namespace

BENCHMARK(BM_EightFullScripts)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandlerWithCountHook)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandlerWithoutHook)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeadlineToError)->Arg(0)->Arg(1)->Arg(2)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckHardwareUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramePassEightScripts)->Unit(benchmark::kMicrosecond);

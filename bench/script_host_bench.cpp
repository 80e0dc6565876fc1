// The script host's costs: the count hook on a CPU-bound handler, the time
// from a budget's deadline to the error, the hardware check on the stand-in,
// the frame pass with eight scripts whose handlers return at once and with
// one handler that reads memory and draws (with the heap allocations made
// outside the scripts' own allocators), and the timeline blob a rewind
// capture takes, unchanged and changing.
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

#include <algorithm>
#include <chrono>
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

quint64 scriptAllocatorCalls(const ScriptHost& host)
{
    quint64 calls = 0;
    if (host.runtime())
        for (const auto& script : host.runtime()->scripts)
            calls += script->allocatorCalls;
    return calls;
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
    for (int i = 0; i < 100; ++i)
        host.collectOverlays(0, console.host, quint64(i), 0);
    const quint64 heapBefore = heapwatch::allocations();
    const quint64 scriptsBefore = scriptAllocatorCalls(host);
    for (auto _ : state)
        host.collectOverlays(0, console.host, 0, 0);
    const double outside = double(heapwatch::allocations() - heapBefore) - double(scriptAllocatorCalls(host) - scriptsBefore);
    state.counters["outside_allocs/frame"] = outside / double(state.iterations());
    state.counters["scripts"] = double(host.runtime() ? host.runtime()->scripts.size() : 0);
}

// A frame handler that reads 100 bytes of the first memory domain, as 100
// one-byte reads or one 100-byte range, and draws 10 shapes.
const QByteArray kReadAndDraw[] = {
    "local ram = memory.domains()[1].id "
    "emu.on('frame', function() local sum = 0 "
    "for i = 0, 99 do sum = sum + memory.read(ram, i, 1) end ",
    "local ram = memory.domains()[1].id "
    "emu.on('frame', function() local bytes = memory.range(ram, 0, 100) local sum = #bytes ",
};
const char kTenShapes[] = "for i = 0, 3 do draw.rect(i * 12, 8, 10, 10, 0xFF0000FF) end "
                          "for i = 0, 2 do draw.line(0, i * 4, 40, i * 4, 0x00FF00FF) end "
                          "for i = 0, 2 do draw.circle(60 + i * 12, 30, 5, 0xFFFFFFFF, 0x0000FF80) end "
                          "end)";

double percentile(std::vector<double> samples, double share)
{
    if (samples.empty())
        return 0.0;
    const size_t at = std::min(samples.size() - 1, size_t(share * double(samples.size())));
    std::nth_element(samples.begin(), samples.begin() + std::ptrdiff_t(at), samples.end());
    return samples[at];
}

// The frame pass as the session runs it (collecting the overlay), per frame:
// p50 and p99 in microseconds and the allocations outside the Lua allocator.
void BM_FramePassReadAndDraw(benchmark::State& state)
{
    StandInConsole console;
    if (!console.ready) {
        state.SkipWithError("the stand-in did not load");
        return;
    }
    ScriptHost host;
    host.setContext(true, true, true, true, true);
    host.startScript(startCommand(1, kReadAndDraw[state.range(0)] + kTenShapes), console.host);
    host.takeMessages();
    quint64 frame = 0;
    for (int i = 0; i < 100; ++i)
        host.collectOverlays(0, console.host, ++frame, 0, nullptr, true, 1);
    std::vector<double> micros;
    micros.reserve(size_t(state.max_iterations));
    qsizetype items = 0;
    const quint64 heapBefore = heapwatch::allocations();
    const quint64 scriptBefore = scriptAllocatorCalls(host);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ScriptOverlayPointer overlay = host.collectOverlays(0, console.host, ++frame, 0, nullptr, true, 1);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        items = overlay ? overlay->items.size() : 0;
    }
    const double outside = heapwatch::following()
        ? double(heapwatch::allocations() - heapBefore) - double(scriptAllocatorCalls(host) - scriptBefore)
        : 0.0;
    if (!host.hasActiveScripts() || items != 10) {
        state.SkipWithError("the handler stopped or drew other than 10 items");
        return;
    }
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["outside_allocs/frame"] = outside / double(state.iterations());
    state.counters["heap_followed"] = heapwatch::following() ? 1.0 : 0.0;
}

// The timeline blob each rewind capture takes after a frame whose handler
// sets its value (changing) or leaves it (unchanged): the time of
// saveTimeline alone, its allocations and whether it hands out the last
// capture's bytes.
void BM_TimelinePerRewindCapture(benchmark::State& state)
{
    const bool changing = state.range(0) != 0;
    StandInConsole console;
    ScriptHost host;
    host.setContext(true, true, true, true, true);
    host.startScript(startCommand(1, QByteArray("timeline.define('route', 1, {step = 0, name = 'green hill'}) ")
                                         + (changing ? "emu.on('frame', function() local v = timeline.get() "
                                                       "v.step = v.step + 1 timeline.set(v) end)"
                                                     : "emu.on('frame', function() end)")),
                     console.host);
    host.takeMessages();
    quint64 frame = 0;
    QByteArray last = host.saveTimeline();
    double shared = 0;
    quint64 allocations = 0;
    for (auto _ : state) {
        host.collectOverlays(0, console.host, ++frame, 0, nullptr, true, 1);
        const quint64 heapBefore = heapwatch::allocations();
        const auto start = std::chrono::steady_clock::now();
        QByteArray blob = host.saveTimeline();
        const auto end = std::chrono::steady_clock::now();
        allocations += heapwatch::allocations() - heapBefore;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        shared += blob.isSharedWith(last) ? 1.0 : 0.0;
        last = std::move(blob);
    }
    if (last.isEmpty()) {
        QString reason = QStringLiteral("the script declared no timeline value");
        for (const ScriptMessage& message : host.takeMessages())
            reason += QLatin1Char(' ') + message.text;
        state.SkipWithError(reason.toUtf8().constData());
        return;
    }
    state.counters["shared_with_last"] = shared / double(state.iterations());
    state.counters["allocs/capture"] = double(allocations) / double(state.iterations());
    state.counters["blob_bytes"] = double(last.size());
    state.counters["heap_followed"] = heapwatch::following() ? 1.0 : 0.0;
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
BENCHMARK(BM_FramePassReadAndDraw)->ArgName("range")->Arg(0)->Arg(1)->Iterations(5000);
BENCHMARK(BM_TimelinePerRewindCapture)
    ->ArgName("changing")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(20000)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);

// Frame time while scripts use storage: a core frame on the stand-in and the
// script frame pass, with p50/p99 over the run, alone and while another
// script writes 1 MiB files in a loop (one write per frame, each collected
// before the next).
#include "bench/support/standin_console.h"
#include "core/core_host.h"
#include "scripting/script_command.h"
#include "scripting/script_host.h"
#include "scripting/script_storage.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

ScriptCommand startCommand(qint64 id, const QByteArray& source, const QString& root)
{
    ScriptCommand command;
    command.scriptId = id;
    command.path = QStringLiteral("bench%1.lua").arg(id);
    command.source = source;
    command.storageRoot = root;
    command.storageIdentity = QStringLiteral("scripts/bench%1.lua").arg(id);
    return command;
}

// Rewrites the same few names so that the folder never fills.
const QByteArray kWriter = "local s = string.rep('w', 4096) for i = 1, 8 do s = s .. s end big = s n = 0 "
                           "emu.on('frame', function() "
                           "  if id then local r, e = storage.result(id) if e == 'pending' then return end "
                           "    written = (written or 0) + 1 end "
                           "  n = n % 8 + 1 id = storage.write('big' .. n, big) end)";
const QByteArray kDrawer = "emu.on('frame', function() for i = 1, 10 do draw.rect(i, i, 8, 8, 0xFF00FFFF) end end)";

void BM_FrameTimeWithStorageWriter(benchmark::State& state)
{
    StandInConsole console;
    if (!console.ready) {
        state.SkipWithError("the stand-in did not load");
        return;
    }
    const QString root = console.dataDir.filePath(QStringLiteral("scripts-data"));
    ScriptHost host;
    host.setContext(true, true, true, true, true);
    host.startScript(startCommand(1, kDrawer, root), console.host);
    if (state.range(0) != 0)
        host.startScript(startCommand(2, kWriter, root), console.host);
    host.takeMessages();
    std::vector<double> micros;
    quint64 frame = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        console.host.runFrame(true, true);
        host.collectOverlays(0, console.host, frame++, 0);
        micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
        host.takeMessages();
    }
    ScriptStorage::waitForWorker();
    std::sort(micros.begin(), micros.end());
    const auto at = [&micros](double share) {
        return micros[std::min(micros.size() - 1, size_t(share * double(micros.size())))];
    };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["scripts"] = double(host.runtime() ? host.runtime()->scripts.size() : 0);
}

} // namespace

BENCHMARK(BM_FrameTimeWithStorageWriter)->Arg(0)->Arg(1)->Iterations(600)->Unit(benchmark::kMicrosecond);

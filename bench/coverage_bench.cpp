// Code and data coverage: one recorded access; stand-in frames with coverage
// of every processor against plain frames; the emulation thread's share of
// an export of a 64 MiB cell store; and reading and checking a project file
// of nearly 2 MiB.
#include "bench/support/heap_watch.h"
#include "bench/support/toy_host.h"
#include "core/core_host.h"
#include "debug/debug_coverage_map.h"
#include "debug/debug_project.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

CoverageSourceDescriptor source(quint32 id, quint32 size)
{
    CoverageSourceDescriptor d;
    d.id = id;
    d.size = size;
    d.execCpuMask = 1;
    d.readCpuMask = 1;
    std::strcpy(d.name, "ROM");
    return d;
}

// Range 0: accesses to bytes already seen; range 1: the store is cleared
// every 4096 accesses, so new bits are set too.
void BM_RecordAccess(benchmark::State& state)
{
    DebugCoverageMap map;
    QString error;
    if (!map.allocate({source(1, 4 << 20), source(2, 65536)}, {}, {}, error)) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    const bool fresh = state.range(0) != 0;
    quint32 offset = 0;
    quint64 count = 0;
    const size_t before = heapwatch::allocations();
    for (auto _ : state) {
        map.recordAccess({1, 1 + (offset & 1), 1 + (offset >> 12 & 1), offset & 0xFFFF, 2});
        offset = offset * 1103515245u + 12345u;
        if (fresh && (++count & 4095) == 0)
            map.clear();
    }
    state.counters["allocs"] = benchmark::Counter(double(heapwatch::allocations() - before));
}

// Range 0 plain frames, 1 coverage of every processor's fetches and reads.
void BM_CoverageFrame(benchmark::State& state)
{
    QTemporaryDir dataDir;
    CoreHost host(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), dataDir.path());
    if (!loadToyGame(host, state))
        return;
    if (state.range(0) != 0) {
        DebugCoverageCommand start;
        start.kind = DebugCoverageCommand::Start;
        QString error;
        if (!host.debugger().coverage().applyCommand(start, error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
    }
    runToyFrames(host, state);
}

void BM_ExportStart64MiB(benchmark::State& state)
{
    DebugCoverageMap map;
    QString error;
    if (!map.allocate({source(1, 268435456)}, {}, {}, error)) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    QTemporaryDir folder;
    int n = 0;
    for (auto _ : state) {
        const QString path = folder.filePath(QStringLiteral("c%1.vcdl").arg(n++));
        if (!map.startExport(path, error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        state.PauseTiming();
        map.finishExport();
        QFile::remove(path);
        state.ResumeTiming();
    }
}

void BM_ReadProject2MiB(benchmark::State& state)
{
    DebugProject project;
    project.game = QStringLiteral("bench");
    for (quint32 i = 0; i < 4096; ++i)
        project.symbols.append({1, i, QStringLiteral("label_%1").arg(i), QString(400, QLatin1Char('c')), false, 0, 0});
    for (quint32 i = 1; i <= 128; ++i) {
        DebugBreakpoint b;
        b.id = i;
        b.target = 1;
        b.events = 1;
        b.first = b.last = i * 2;
        project.breakpoints.append(b);
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("p.vcdbg"));
    QString error;
    if (!writeDebugProject(path, project, error)) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    state.counters["bytes"] = double(QFile(path).size());
    for (auto _ : state) {
        DebugProject read;
        if (!readDebugProject(path, read, error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        benchmark::DoNotOptimize(read.symbols.size());
    }
}

} // namespace

BENCHMARK(BM_RecordAccess)->ArgNames({"fresh"})->Arg(0)->Arg(1);
BENCHMARK(BM_CoverageFrame)->ArgNames({"coverage"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportStart64MiB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadProject2MiB)->Unit(benchmark::kMillisecond);

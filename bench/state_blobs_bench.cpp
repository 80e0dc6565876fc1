// Whole-machine states on the stand-in core, padded to 64 KiB, 1 MiB and
// 16 MiB: capturing and restoring the rewind state (time, bytes and heap
// allocations per call) and a protected slot save of a 16 MiB state.
#include "bench/support/heap_watch.h"
#include "core/core_host.h"
#include "testcore/fixture/rom_writer.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr quint32 kSaveRamSize = 65536;

// A core host with a temporary data directory of its own. The directory is declared before the
// host because the host's constructor takes its path, and it is therefore removed only after the
// host is gone.
class StateConsole {
public:
    StateConsole()
        : host(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), m_data.path())
    {
    }

    // Opens a game whose core state is as close to stateBytes as the
    // stand-in allows; empty on success, else why not.
    QString open(qint64 stateBytes)
    {
        // The first load, without padding, is there to measure the state's own size. The second
        // load adds the difference: with a base of 100,000 bytes, a 1 MiB state needs 948,576
        // bytes of padding.
        QString problem = openPadded(0);
        if (!problem.isEmpty())
            return problem;
        const qint64 base = host.linkedStateSize();
        // Padding can only enlarge the state. This check also keeps the subtraction below from
        // going negative and wrapping to a huge quint32.
        if (base > stateBytes)
            return QStringLiteral("the stand-in's state is larger than asked");
        return stateBytes == base ? QString() : openPadded(quint32(stateBytes - base));
    }

    QTemporaryDir m_data;
    CoreHost host;

private:
    // Each call rewrites the same bench.sms and loads it again, so the second call in open
    // replaces the unpadded game.
    QString openPadded(quint32 padding)
    {
        vcstandin::RomRecipe recipe;
        recipe.family = vcstandin::Family::MasterSystem;
        recipe.header.flags = vcstandin::ToyHeader::kSaveRam;
        recipe.header.saveRamSize = kSaveRamSize;
        recipe.header.statePadding = padding;
        const QString path = m_data.filePath(QStringLiteral("bench.sms"));
        if (!vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), recipe))
            return QStringLiteral("cannot write the game");
        QString error;
        return host.loadRom(path, &error) ? QString() : error;
    }
};

// The caller reads allocationsBefore directly before its loop, which keeps the allocations of
// opening the game out of the average: 300 allocations over 100 iterations are reported as 3.
void reportPerCall(benchmark::State& state, std::uint64_t allocationsBefore, qint64 bytes)
{
    state.counters["allocs/call"] =
        benchmark::Counter(double(heapwatch::allocations() - allocationsBefore) / double(state.iterations()));
    state.counters["blob_bytes"] = double(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void BM_RewindState(benchmark::State& state)
{
    StateConsole console;
    // The benchmark argument is in KiB, so 64 asks for a state of 65,536 bytes.
    const QString problem = console.open(state.range(0) * 1024);
    if (!problem.isEmpty()) {
        state.SkipWithError(qPrintable(problem));
        return;
    }
    qint64 bytes = 0;
    const std::uint64_t before = heapwatch::allocations();
    for (auto _ : state) {
        // The blob is released at the end of each iteration, so the time includes freeing it as
        // well as the capture.
        const QByteArray blob = console.host.rewindState();
        bytes = blob.size();
        benchmark::DoNotOptimize(blob.constData());
    }
    reportPerCall(state, before, bytes);
    // An empty blob would otherwise pass for a very fast capture.
    if (bytes == 0)
        state.SkipWithError("no rewind state");
}
BENCHMARK(BM_RewindState)->Arg(64)->Arg(1024)->Arg(16384)->Unit(benchmark::kMicrosecond);

void BM_LoadRewindState(benchmark::State& state)
{
    StateConsole console;
    const QString problem = console.open(state.range(0) * 1024);
    if (!problem.isEmpty()) {
        state.SkipWithError(qPrintable(problem));
        return;
    }
    // Captured once, before the allocation count is read. The game does not run between
    // iterations, so each one restores the same state.
    const QByteArray blob = console.host.rewindState();
    const std::uint64_t before = heapwatch::allocations();
    for (auto _ : state) {
        if (!console.host.loadRewindState(blob)) {
            state.SkipWithError("rewind state refused");
            return;
        }
    }
    reportPerCall(state, before, blob.size());
}
BENCHMARK(BM_LoadRewindState)->Arg(64)->Arg(1024)->Arg(16384)->Unit(benchmark::kMicrosecond);

void BM_ProtectedSlotSave(benchmark::State& state)
{
    StateConsole console;
    const QString problem = console.open(state.range(0) * 1024);
    if (!problem.isEmpty()) {
        state.SkipWithError(qPrintable(problem));
        return;
    }
    QString error;
    // An untimed save fills the slot first, so that even the first timed save finds a previous
    // file to copy to the backup.
    if (!console.host.stateFiles().saveSlot(3, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    for (auto _ : state) {
        if (!console.host.stateFiles().saveSlot(3, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    // The size of the slot file alone, without its backup.
    const qint64 fileBytes = QFile(console.host.stateSlotPath(3)).size();
    state.counters["file_bytes"] = double(fileBytes);
    state.SetLabel("with the previous slot copied to its backup");
}
BENCHMARK(BM_ProtectedSlotSave)->Arg(16384)->Unit(benchmark::kMillisecond);

} // namespace

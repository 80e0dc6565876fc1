// Trace capture costs: events through the callback into the ring with EXEC
// of every processor, stand-in frames with tracing off and on, the file
// writer's rate on tmpfs and on disk, and live captures at a fixed rate.
#include "bench/support/heap_watch.h"
#include "bench/support/toy_host.h"
#include "core/core_host.h"
#include "core/debug_trace_buffer.h"
#include "core/debug_trace_ring.h"
#include "core/trace_file_writer.h"
#include "debug/debug_trace_types.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Starts a capture on a host whose game is already loaded. The events argument is a bit mask: 1
// selects a single group, 127 the lowest seven bits. On a refusal the state is already skipped
// with the host's message, so callers only have to return.
bool startCapture(CoreHost& host, benchmark::State& state, quint32 events)
{
    DebugTraceCommand start;
    start.action = 1;
    start.cpuFilter = 0;
    start.events = events;
    start.historyMiB = 16;
    QString message;
    if (host.debugger().applyTraceCommand(start, message))
        return true;
    state.SkipWithError(message.toUtf8().constData());
    return false;
}

// Events handed to the callback as the core does, EXEC of all processors.
void BM_TraceAppend(benchmark::State& state)
{
    // Declared before the host, so that the folder is removed only after the host is gone.
    QTemporaryDir dataDir;
    CoreHost host(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), dataDir.path());
    if (!loadToyGame(host, state) || !startCapture(host, state, 1))
        return;
    // Taken only once startCapture() has succeeded.
    DebugTraceBuffer& buffer = *host.debugger().traceBuffer();
    void* const context = buffer.bindingContext(0);
    TraceEvent event;
    event.kind = 1;
    event.instructionLength = 2;
    // Switched on after the setup and off after the counters are read, so that only the loop's
    // allocations are counted.
    heapwatch::setThreadCounting(true);
    const std::uint64_t before = heapwatch::countedAllocations();
    for (auto _ : state) {
        for (quint32 i = 0; i < 1024; ++i) {
            // Walks through six processor bits, from 1 to 32 and round again: i = 5 gives 32, i =
            // 6 gives 1, i = 7 gives 2.
            event.cpu = 1u << (i % 6);
            event.address = i;
            DebugTraceBuffer::traceEventCallback(context, &event);
        }
    }
    state.counters["allocations"] = double(heapwatch::countedAllocations() - before);
    // Tells whether a zero in the counter above means anything: without a followed heap nothing
    // would have been counted.
    state.counters["heap followed"] = heapwatch::following() ? 1 : 0;
    heapwatch::setThreadCounting(false);
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_TraceAppend);

// Stand-in frames: 0 tracing off, 1 EXEC of all processors and every group.
void BM_TraceFrame(benchmark::State& state)
{
    QTemporaryDir dataDir;
    CoreHost host(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), dataDir.path());
    if (!loadToyGame(host, state))
        return;
    // Started before the settling frames, so those ten are recorded too. That is why the records
    // are divided by iterations + 10: 100 measured frames mean 110 recorded ones.
    if (state.range(0) == 1 && !startCapture(host, state, 127))
        return;
    for (int frame = 0; frame < 10; ++frame)
        host.runFrame(true, true);
    heapwatch::setThreadCounting(true);
    const std::uint64_t before = heapwatch::countedAllocations();
    for (auto _ : state)
        host.runFrame(true, true);
    state.counters["allocations/frame"] =
        double(heapwatch::countedAllocations() - before) / double(qMax<qint64>(state.iterations(), 1));
    heapwatch::setThreadCounting(false);
    if (state.range(0) == 1)
        state.counters["records/frame"] = double(host.debugger().buildTraceSnapshot().recordCount)
            / double(state.iterations() + 10);
}
BENCHMARK(BM_TraceFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A million records written by the writer thread: 0 to tmpfs (/dev/shm),
// 1 to the disk of the working folder.
void BM_TraceWriter(benchmark::State& state)
{
    const QString base = state.range(0) == 0 ? QStringLiteral("/dev/shm") : QDir::currentPath();
    QTemporaryDir dir(base + QStringLiteral("/trace-bench-XXXXXX"));
    if (!dir.isValid()) {
        state.SkipWithError("no folder to write into");
        return;
    }
    constexpr quint64 kRecords = 1000000;
    // Built once, outside the timing, and handed to every export, so that the loop measures the
    // writing and not the making of records.
    std::vector<DebugTraceRecord> records(kRecords);
    for (quint64 i = 0; i < kRecords; ++i) {
        records[i].sequence = i + 1;
        // 5000 records share a frame, so the million covers frames 0 to 199.
        records[i].frame = i / 5000;
        // Starts at 2^33, so that every time needs more than 32 bits, as in a long capture.
        records[i].event.mclk = qint64(i) * 7 + (qint64(1) << 33);
        records[i].event.kind = 1;
        records[i].event.cpu = 1;
        records[i].event.address = quint32(0xFF0000 + i);
        records[i].event.instructionLength = 4;
    }
    int run = 0;
    for (auto _ : state) {
        const QString path = dir.filePath(QStringLiteral("trace%1.tsv").arg(run++));
        auto writer = TraceFileWriter::startExport(path, QStringLiteral("bench"), records);
        // The export runs on its own thread; its final state may be judged only after the join.
        // This is also why the benchmark uses real time: the CPU time of this thread would miss
        // the writer's work.
        writer->join();
        if (writer->state() != TraceFileWriter::Complete) {
            state.SkipWithError(writer->errorText().toUtf8().constData());
            return;
        }
        // Keeps at most one export in the folder at a time, which matters on tmpfs, where files
        // take up memory.
        QFile::remove(path);
    }
    state.SetItemsProcessed(state.iterations() * qint64(kRecords));
}
BENCHMARK(BM_TraceWriter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A live capture fed at a fixed rate for two seconds: (0 tmpfs, 1 disk) ×
// records per second in thousands. "overflowed" is 1 when the writer fell
// behind by the whole queue.
void BM_TraceLiveWriter(benchmark::State& state)
{
    const QString base = state.range(0) == 0 ? QStringLiteral("/dev/shm") : QDir::currentPath();
    QTemporaryDir dir(base + QStringLiteral("/trace-bench-XXXXXX"));
    if (!dir.isValid()) {
        state.SkipWithError("no folder to write into");
        return;
    }
    // Thousands per second equal records per millisecond, so the argument is used as it stands:
    // 1000 makes 1,000,000 a second and 2,000,000 in a full run.
    const quint64 perMillisecond = quint64(state.range(1));
    DebugTraceRecord record;
    record.event.kind = 1;
    record.event.cpu = 1;
    record.event.mclk = qint64(1) << 33;
    record.event.instructionLength = 4;
    double overflowed = 0;
    quint64 written = 0;
    int run = 0;
    for (auto _ : state) {
        DebugTraceRing ring;
        QString error;
        if (!ring.start(64, dir.filePath(QStringLiteral("live%1.tsv").arg(run++)), QStringLiteral("bench"), error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        const auto begin = std::chrono::steady_clock::now();
        // Also ends as soon as the ring stops capturing, so an overflow cuts the run short.
        for (int millisecond = 0; millisecond < 2000 && ring.isCapturing(); ++millisecond) {
            for (quint64 i = 0; i < perMillisecond; ++i) {
                // Numbers the records from 1, continuing from the ring's own total.
                record.sequence = ring.total() + 1;
                record.event.address = quint32(record.sequence);
                ring.append(record);
            }
            // Waits for a point counted from the start, not for a fixed pause. A tick that ran
            // late is made up for, because the next waits return at once until the schedule is met
            // again, and the average rate holds.
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(millisecond + 1));
        }
        // Checked before endBurst(), while a capture that has stopped can only have stopped by
        // itself.
        if (!ring.isCapturing())
            overflowed = 1;
        written += ring.total();
        ring.endBurst();
    }
    state.counters["overflowed"] = overflowed;
    // The rate counter divides by the measured time, which is real time here. It includes starting
    // the ring and the final burst, so it comes out slightly below the rate fed.
    state.counters["records/s"] = benchmark::Counter(double(written), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TraceLiveWriter)
    ->Args({0, 1000})
    ->Args({0, 2000})
    ->Args({1, 1000})
    ->Args({1, 2000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

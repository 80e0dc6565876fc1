// What a trace window refresh costs the GUI thread: the table model taking
// a snapshot of 1000 records with a change at its end or without, and the
// shown window taking it, with the paint events that follow (none when
// nothing changed).
#include "debug/ui/trace_dialog.h"
#include "debug/ui/trace_table_model.h"
#include "ui/user_prompts.h"
#include "tests/debug/ui/trace_snapshot_builder.h"
#include "tests/support/paint_counter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <benchmark/benchmark.h>

namespace {

// 1000 EXEC records of a capture, the newest numbered last.
TraceSnapshot snapshotEndingAt(quint64 last)
{
    TraceSnapshot snapshot;
    snapshot.available = true;
    snapshot.capturing = true;
    snapshot.historyMatchesGame = true;
    snapshot.supportedEvents = 127;
    snapshot.captureNumber = 1;
    snapshot.cpus = {trace_fixture::cpuTarget(trace_fixture::kMain68000, 24, "Main 68000"),
                     trace_fixture::cpuTarget(trace_fixture::kZ80, 16, "Z80")};
    snapshot.capturedCpus = snapshot.cpus;
    // Both ends are included: 5000 gives the records 4001 to 5000. The subtraction is unsigned, so
    // last must be at least 999; below that it wraps to a huge number and the loop adds no rows.
    for (quint64 sequence = last - 999; sequence <= last; ++sequence) {
        DebugTraceRow row;
        row.record.sequence = sequence;
        row.record.frame = sequence / 1000;
        row.record.event.kind = 1;
        // Even sequences get processor bit 1 and odd ones 2, so the rows alternate between the
        // two.
        row.record.event.cpu = 1 + (sequence & 1);
        row.record.event.address = quint32(sequence * 2);
        row.record.event.instructionLength = 4;
        row.text = QStringLiteral("move.w d0,(a0)+");
        snapshot.rows.append(row);
    }
    snapshot.recordCount = last;
    snapshot.capacity = 100000;
    return snapshot;
}

void BM_TraceModelSetSnapshot(benchmark::State& state)
{
    const bool changing = state.range(0) != 0;
    const TraceSnapshot first = snapshotEndingAt(5000);
    // One record further on: it holds 4002 to 5001 and shares 999 rows with the first, the
    // smallest step a running capture can take.
    const TraceSnapshot second = snapshotEndingAt(5001);
    TraceTableModel model;
    model.setSnapshot(first);
    qint64 resets = 0;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        // When changing, the first pass sets the second snapshot over the first and each later one
        // swaps them, so every call brings a difference. Otherwise the model is given what it
        // already holds. The returned flag is counted as a reset.
        resets += model.setSnapshot(changing && flip ? second : first) ? 1 : 0;
    }
    state.counters["resetsPerSnapshot"] = double(resets) / double(state.iterations());
}

// Serves events for 100 ms, so that the paints caused by showing and first filling the window are
// over before counting begins.
void settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 100)
        QCoreApplication::processEvents();
}

void BM_TraceWindowRefresh(benchmark::State& state)
{
    const bool changing = state.range(0) != 0;
    UserPrompts prompts;
    TraceDialog dialog(prompts);
    dialog.show();
    const TraceSnapshot first = snapshotEndingAt(5000);
    const TraceSnapshot second = snapshotEndingAt(5001);
    dialog.setTraceData(first);
    settle();
    // Attached only after settle(), so that those first paints are not attributed to a refresh.
    WindowPaintCounter counter(&dialog);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        dialog.setTraceData(changing && flip ? second : first);
        // Part of the timed work: a paint that the new data requests is only queued by then, and
        // is delivered and counted here.
        QCoreApplication::processEvents();
    }
    state.counters["paintsPerRefresh"] = double(counter.paints) / double(state.iterations());
}

} // namespace

// The argument "changing" is 0 for the same snapshot each time and 1 for alternating ones.
BENCHMARK(BM_TraceModelSetSnapshot)->ArgNames({"changing"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TraceWindowRefresh)->ArgNames({"changing"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

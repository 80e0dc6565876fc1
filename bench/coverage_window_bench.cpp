// What a coverage poll costs the GUI thread: one snapshot taken by the shown
// window every 200 ms, with the page and counts changed or the same, and
// the paints that follow it on the event loop (none when nothing changed).
#include "debug/ui/debug_coverage_dialog.h"
#include "tests/debug/ui/coverage_fixture.h"
#include "tests/ui/scripted_prompts.h"
#include "tests/support/paint_counter.h"

#include <QApplication>
#include <QEvent>
#include <QTableView>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

// The recording map with every other byte of the page's second half
// flipped and the counts moved on.
CoverageSnapshot changed(const CoverageSnapshot& snapshot)
{
    CoverageSnapshot next = snapshot;
    for (qsizetype i = 128; i < next.page.size(); i += 2)
        next.page[i] = char(next.page[i] ^ 1);
    next.sources[0].code += 64;
    next.mapBytes += 1;
    return next;
}

struct ShownWindow {
    ShownWindow()
    {
        dialog.resize(850, 535);
        dialog.show();
        exposed = QTest::qWaitForWindowExposed(&dialog);
        dialog.setCoverageData(first);
        // The paints of showing the window are done before any counting.
        QTest::qWait(100);
    }

    ScriptedPrompts prompts;
    CoverageDialog dialog {prompts};
    bool exposed = false;
    const CoverageSnapshot first = coverage_fixture::recording();
    const CoverageSnapshot second = changed(first);
};

void BM_CoverageIntake(benchmark::State& state)
{
    const bool changing = state.range(0) != 0;
    ShownWindow shown;
    if (!shown.exposed) {
        state.SkipWithError("the window was never exposed");
        return;
    }
    auto* table = shown.dialog.findChild<QTableView*>(QStringLiteral("coveragePage"));
    qint64 changes = 0;
    qint64 resets = 0;
    QObject::connect(table->model(), &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    QObject::connect(table->model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        shown.dialog.setCoverageData(changing && flip ? shown.second : shown.first);
    }
    state.counters["dataChangedPerPoll"] = double(changes) / double(state.iterations());
    state.counters["resetsPerPoll"] = double(resets) / double(state.iterations());
}

// The intake and the event loop pass after it, as the poll timer runs it.
void BM_CoverageRepaints(benchmark::State& state)
{
    const bool changing = state.range(0) != 0;
    ShownWindow shown;
    if (!shown.exposed) {
        state.SkipWithError("the window was never exposed");
        return;
    }
    WindowPaintCounter counter(&shown.dialog);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        shown.dialog.setCoverageData(changing && flip ? shown.second : shown.first);
        QCoreApplication::processEvents();
    }
    state.counters["paintsPerPoll"] = double(counter.paints) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_CoverageIntake)->ArgNames({"changing"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoverageRepaints)->ArgNames({"changing"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

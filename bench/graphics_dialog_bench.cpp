// What the graphics window costs the GUI thread per inspection snapshot on
// its Tiles page (2048 Mode 5 tiles) and its Map page (a 128 x 128-cell
// plane): a snapshot with other VRAM, which decodes and repaints the page,
// and one of a later frame with equal memories, which only renews the
// heading. Each iteration includes the paint that follows; set_inspection_ms
// is the part spent in taking the snapshot, repaints counts the image's
// paint events per snapshot.
#include "debug/ui/debug_graphics_dialog.h"
#include "tests/debug/ui/video_snapshot_fixture.h"
#include "tests/support/paint_counter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

using namespace video_fixture;

enum Page { TilesPage = 1, MapPage = 2 };
enum Change { OtherVram = 0, LaterFrame = 1 };

DebugInspectionSnapshot pageSnapshot(int page, quint32 seed)
{
    DebugInspectionSnapshot snapshot = mode5Snapshot(1, seed);
    if (page == MapPage)
        setRegister(snapshot, 16, 0x33); // 128 x 128 cells
    return snapshot;
}

void BM_GraphicsRefresh(benchmark::State& state)
{
    const int page = int(state.range(0));
    const bool changing = state.range(1) == OtherVram;
    DebugGraphicsDialog dialog;
    dialog.setHardware(0x1F, 0, false, true, QColor(255, 0, 255), false);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) {
        state.SkipWithError("the window was not exposed");
        return;
    }
    dialog.findChild<QTabWidget*>(QStringLiteral("debugGraphicsTabs"))->setCurrentIndex(page);
    DebugInspectionSnapshot snapshots[] = {pageSnapshot(page, 1), pageSnapshot(page, 2)};
    dialog.setInspection(snapshots[1]);
    QApplication::processEvents();
    QWidget* image = nullptr;
    for (QWidget* candidate : dialog.findChildren<QWidget*>(QStringLiteral("debugVideoSnapshotImage"))) {
        if (candidate->isVisible())
            image = candidate;
    }
    PaintCounter counter;
    image->installEventFilter(&counter);
    quint64 frame = 1;
    QElapsedTimer clock;
    qint64 takingNs = 0;
    for (auto _ : state) {
        DebugInspectionSnapshot& next = snapshots[changing ? frame % 2 : 1];
        next.frameNumber = ++frame;
        clock.start();
        dialog.setInspection(next);
        takingNs += clock.nsecsElapsed();
        QApplication::processEvents();
    }
    state.counters["repaints"] = double(counter.paints) / double(state.iterations());
    state.counters["set_inspection_ms"] = double(takingNs) / 1e6 / double(state.iterations());
}

} // namespace

BENCHMARK(BM_GraphicsRefresh)
    ->ArgNames({"page", "later_frame"})
    ->Args({TilesPage, OtherVram})
    ->Args({TilesPage, LaterFrame})
    ->Args({MapPage, OtherVram})
    ->Args({MapPage, LaterFrame})
    ->Unit(benchmark::kMillisecond);

// What a watch window refresh costs the GUI thread: one snapshot taken by
// the shown window with 128 user and 64 script watches, with every value
// changed or none, and the cells reported to the view.
#include "debug/ui/debug_watch_dialog.h"

#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Domain id of the script watches and of the snapshot's page; it must be among the ids 1 to 18
// that snapshotOf() lists.
constexpr quint32 kRam = 2;

// Builds a snapshot in which every watch has a valid value made of the fill byte: width 4 and fill
// 2 give 02 02 02 02. Two snapshots with different fills therefore differ in every watch.
DebugInspectionSnapshot snapshotOf(const QList<DebugWatchEntry>& watches, quint8 fill)
{
    DebugInspectionSnapshot snapshot;
    auto info = QSharedPointer<InspectInfoRecord>::create();
    info->version = InspectInfoRecord::kVersion;
    snapshot.info = info;
    snapshot.identityText = QStringLiteral("demo");
    snapshot.pageDomain = kRam;
    // Covers all the domains the user watches refer to, as 1 + i % 18 runs from 1 to 18.
    for (quint32 id = 1; id <= 18; ++id) {
        DebugDomainEntry domain;
        domain.domain.id = id;
        domain.domain.size = 0x10000;
        domain.domain.base = id == kRam ? 0xFF0000 : 0;
        domain.domain.byteOrder = 1;
        std::strncpy(domain.domain.name, "domain", sizeof domain.domain.name - 1);
        snapshot.directory.append(domain);
    }
    for (const DebugWatchEntry& watch : watches)
        snapshot.watchValues.append(DebugWatchValue {watch.id, QByteArray(qsizetype(watch.width), char(fill)), true});
    return snapshot;
}

void BM_WatchRefresh(benchmark::State& state)
{
    const bool changing = state.range(0) != 0;
    DebugWatchDialog dialog;
    dialog.show();
    QList<DebugWatchEntry> user;
    QList<DebugWatchEntry> script;
    const quint32 widths[] = {1, 2, 4};
    for (quint32 i = 0; i < 128; ++i) {
        DebugWatchEntry entry;
        entry.domain = 1 + i % 18;
        entry.offset = i * 4;
        entry.width = widths[i % 3];
        entry.format = qint32(i % 4);
        entry.name = QStringLiteral("watch %1").arg(i);
        user.append(entry);
    }
    for (quint32 i = 0; i < 64; ++i) {
        DebugWatchEntry entry;
        // Script ids start at the high bit, which keeps them apart from small user ids.
        entry.id = 0x80000000u + i;
        entry.domain = kRam;
        entry.offset = 0x80 + i;
        entry.name = QStringLiteral("script %1").arg(i);
        script.append(entry);
    }
    dialog.setEntries(user);
    dialog.setScriptEntries(script);
    // Read back from the dialog so that the snapshots carry the ids it holds; values are tied to
    // watches by id.
    QList<DebugWatchEntry> all = dialog.entries();
    all.append(dialog.scriptEntries());
    const DebugInspectionSnapshot first = snapshotOf(all, 1);
    const DebugInspectionSnapshot second = snapshotOf(all, 2);
    dialog.setInspection(first);
    auto* table = dialog.findChild<QTableView*>(QStringLiteral("debugWatchTable"));
    qint64 reported = 0;
    // Connected after the first snapshot is set, so the initial fill is not counted. It counts
    // signals, and one signal may cover several cells.
    QObject::connect(table->model(), &QAbstractItemModel::dataChanged, [&reported] { ++reported; });
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        // The first iteration flips to second, which differs from the snapshot already shown, and
        // later ones alternate. Without changing, the same snapshot is set each time.
        dialog.setInspection(changing && flip ? second : first);
    }
    state.counters["rows"] = double(all.size());
    state.counters["dataChangedPerRefresh"] = double(reported) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_WatchRefresh)->ArgNames({"changing"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The GUI side of achievements: the longest event-loop pass while 1,000
// badges are prefetched from a local server (in a thread of its own), the
// badge requests of the window while its 1,000 rows are scrolled down and
// back up (nothing answers them),
// and the model resets over 100 unlock states.
#include "achievements/achievement_model.h"
#include "achievements/achievement_network.h"
#include "achievements/achievements_dialog.h"
#include "tests/achievements/local_http_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

// Three benchmarks drive the badge downloader, the achievements window and the model with a
// thousand entries, and report through counters as well as time. The window and the model take
// their state from one builder, while the download case makes its own URLs for a local server that
// answers on a second thread, so that the server's work does not lengthen the event-loop passes
// being measured. Both GUI cases pump the event loop by hand, and signal spies or a ready counter
// tell them what happened in between.
constexpr int kCount = 1000;

// Ids count from 1, titles and badge URLs from 0: the first entry has id 1, title "A0" and a URL
// ending in Badge/0.png. Every URL is different, so no two rows can share a badge.
AchievementsState thousandAchievements()
{
    AchievementsState state;
    state.enabled = true;
    state.loggedIn = true;
    state.gameId = 7;
    for (int i = 0; i < kCount; ++i) {
        AchievementEntry entry;
        entry.id = quint32(i + 1);
        entry.title = QStringLiteral("A%1").arg(i);
        entry.badgeUrl = QStringLiteral("https://media.retroachievements.org/Badge/%1.png").arg(i);
        state.achievements.append(entry);
    }
    return state;
}

void BM_PrefetchEventLoopGap(benchmark::State& run)
{
    QThread serverThread;
    auto* server = new LocalHttpServer([](const HttpExchange& exchange) {
        return badgeAnswer(exchange.path).value_or(HttpAnswer::reply(404, {}));
    });
    // From here on the server's events are handled by the loop of serverThread, which is also why
    // it has to be deleted over there.
    server->moveToThread(&serverThread);
    serverThread.start();
    QString warning;
    const AchievementServer address
        = parseAchievementServer(QStringLiteral("http://127.0.0.1:%1").arg(server->port()), &warning);
    QStringList urls;
    for (int i = 0; i < kCount; ++i)
        urls.append(QStringLiteral("http://127.0.0.1:%1/Badge/b%2.png").arg(server->port()).arg(i));
    qint64 longest = 0;
    qint64 total = 0;
    for (auto _ : run) {
        // A new folder per iteration keeps badges stored by an earlier one out of the measurement.
        // It is declared before the network and so outlives it.
        QTemporaryDir data;
        AchievementNetwork network(address, nullptr, data.path());
        int ready = 0;
        QObject::connect(&network, &AchievementNetwork::badgeReady, &network, [&ready] { ++ready; });
        QElapsedTimer whole;
        whole.start();
        network.prefetchBadges(urls);
        QElapsedTimer pass;
        // The limit of 120,000 ms keeps a badge that never arrives from spinning this loop for
        // ever. processEvents returns at once when nothing is pending, so idle passes are short
        // and do not raise the maximum.
        while (ready < kCount && whole.elapsed() < 120000) {
            pass.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, pass.nsecsElapsed());
        }
        total = whole.elapsed();
        if (ready < kCount)
            run.SkipWithError("the prefetch did not finish");
    }
    // The longest pass is in nanoseconds and is divided down, 3,500,000 becoming 3.5, whereas the
    // total already is in milliseconds.
    run.counters["longest_gap_ms"] = double(longest) / 1e6;
    run.counters["prefetch_ms"] = double(total);
    // The deletion runs in the server's own thread and is waited for. It must come before quit():
    // once that event loop has ended nobody would take the queued call, and this thread would
    // block for ever.
    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
}
BENCHMARK(BM_PrefetchEventLoopGap)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScrollThousandRows(benchmark::State& run)
{
    qsizetype requests = 0;
    qsizetype down = 0;
    int pages = 0;
    for (auto _ : run) {
        AchievementsDialog dialog;
        // The spy is attached before the state is set, so that requests made by the first rows
        // shown are counted too.
        QSignalSpy asked(&dialog, &AchievementsDialog::badgeRequested);
        dialog.show();
        dialog.setState(thousandAchievements());
        QCoreApplication::processEvents();
        QScrollBar* bar = dialog.table()->verticalScrollBar();
        pages = 0;
        for (int value = 0; value <= bar->maximum(); value += bar->pageStep(), ++pages) {
            bar->setValue(value);
            // Without a pass of the event loop at every stop, Qt could merge several scroll steps
            // into one repaint and the pages in between would never be drawn.
            QCoreApplication::processEvents();
        }
        // The steps can stop short of the end: with a maximum of 985 and a page of 20 the last
        // stop is 980, and this jump shows the remaining rows.
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        // The spy is never cleared, so the later total includes this number; the way back up
        // accounts for the difference.
        down = asked.size();
        for (int value = bar->maximum(); value >= 0; value -= bar->pageStep()) {
            bar->setValue(value);
            QCoreApplication::processEvents();
        }
        requests = asked.size();
    }
    // Down: every row once. Back up: rows whose URL left the pending set
    // (emptied above 255 unanswered URLs) ask again.
    run.counters["requests_down"] = double(down);
    run.counters["requests"] = double(requests);
    run.counters["pages"] = pages;
}
BENCHMARK(BM_ScrollThousandRows)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_UnlockStates(benchmark::State& run)
{
    int resets = 0;
    qsizetype changes = 0;
    for (auto _ : run) {
        AchievementModel model;
        AchievementsState state = thousandAchievements();
        model.setState(state);
        // The spies come after the first setState, which leaves the initial filling of the model
        // out of both counts. An update in place shows up as row changes, a rebuild as resets.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        for (int i = 0; i < 100; ++i) {
            state.achievements[i].unlockedSoftcore = true;
            // The total rises together with the flag, so each state handed to the model differs
            // from the last by one consistent unlock.
            ++state.unlockedCount;
            model.setState(state);
        }
        resets = int(reset.size());
        changes = changed.size();
    }
    run.counters["model_resets"] = resets;
    run.counters["row_changes"] = double(changes);
}
BENCHMARK(BM_UnlockStates)->Unit(benchmark::kMicrosecond);

} // namespace

// The lobby window under a session's updates: a new state with one ping
// changed among 32 participants, the first render of such a state, and a
// hidden window taking states it only compares and stores.
#include "bench/support/percentile.h"
#include "netplay/netplay_lobby.h"
#include "tests/netplay/lobby_states.h"

#include <QAbstractItemModel>
#include <QTableWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kParticipants = 32;

// The crowded state with guest 5's lobby ping set to pingMs.
QJsonObject withPing(int pingMs)
{
    QJsonObject state = lobby_states::crowdedHostState(kParticipants);
    QJsonArray participants = state.value(QStringLiteral("participants")).toArray();
    QJsonObject guest = participants.at(5).toObject();
    guest[QStringLiteral("pingMs")] = pingMs;
    participants[5] = guest;
    state[QStringLiteral("participants")] = participants;
    return state;
}

QAbstractItemModel* tableModel(const NetplayLobby& lobby)
{
    return lobby.findChild<QTableWidget*>(QStringLiteral("netplayParticipants"))->model();
}

void BM_SetStateOnePingChanged(benchmark::State& state)
{
    const QJsonObject states[] = {withPing(60), withPing(61)};
    NetplayLobby lobby;
    lobby.show();
    lobby.setState(states[0]);
    int written = 0;
    QObject::connect(tableModel(lobby), &QAbstractItemModel::dataChanged, [&written] { ++written; });
    std::vector<double> samples;
    size_t next = 1;
    for (auto _ : state) {
        written = 0;
        const auto start = std::chrono::steady_clock::now();
        lobby.setState(states[next]);
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (written != 1)
            state.SkipWithError("a changed ping wrote other than one cell");
        next ^= 1;
    }
    state.counters["p50_ms"] = percentile(samples, 0.50);
    state.counters["p99_ms"] = percentile(samples, 0.99);
    state.counters["max_ms"] = *std::max_element(samples.begin(), samples.end());
}
BENCHMARK(BM_SetStateOnePingChanged)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// A shown window that has never rendered a session: 32 rows, their items and
// their role selectors are made.
void BM_FirstRender(benchmark::State& state)
{
    const QJsonObject crowded = withPing(60);
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        auto lobby = std::make_unique<NetplayLobby>();
        lobby->show();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        lobby->setState(crowded);
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        lobby.reset();
        state.ResumeTiming();
    }
    state.counters["p50_ms"] = percentile(samples, 0.50);
    state.counters["p99_ms"] = percentile(samples, 0.99);
}
BENCHMARK(BM_FirstRender)->Iterations(200)->Unit(benchmark::kMillisecond);

// 1,000 changed states to a hidden window: each is compared and stored.
void BM_ThousandStatesWhileHidden(benchmark::State& state)
{
    const QJsonObject states[] = {withPing(60), withPing(61)};
    NetplayLobby lobby;
    int written = 0;
    QObject::connect(tableModel(lobby), &QAbstractItemModel::dataChanged, [&written] { ++written; });
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            lobby.setState(states[i & 1]);
    }
    if (written != 0)
        state.SkipWithError("a hidden window rendered");
}
BENCHMARK(BM_ThousandStatesWhileHidden)->Unit(benchmark::kMillisecond);

} // namespace

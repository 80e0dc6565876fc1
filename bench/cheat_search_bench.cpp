// One RAM search step: a new search at widths 1, 2 and 4 and a filter over
// 65,536 candidates, on 64 KiB (the Mega Drive's work RAM) and on 1 MiB,
// the largest memory a step takes.
#include "cheats/cheat_search.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {

constexpr quint32 kBase = 0xFF0000;

QByteArray randomMemory(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

void newSearch(benchmark::State& state)
{
    const QByteArray memory = randomMemory(state.range(0), 1);
    const int width = int(state.range(1));
    CheatSearch search;
    QString error;
    for (auto _ : state) {
        if (!search.search(memory, kBase, true, width, CheatSearch::Unknown, 0, true, &error))
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(search.candidateCount());
    }
    state.counters["candidates"] = double(search.candidateCount());
}

// Every step starts from a width-1 search that kept every offset (65,536
// or 1,048,576 candidates) and filters them against a changed copy.
void filter(benchmark::State& state)
{
    const qsizetype size = state.range(0);
    const QByteArray first = randomMemory(size, 2);
    const QByteArray second = randomMemory(size, 3);
    CheatSearch search;
    QString error;
    qsizetype before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        search.search(first, kBase, false, 1, CheatSearch::Unknown, 0, true, &error);
        before = search.candidateCount();
        state.ResumeTiming();
        if (!search.search(second, kBase, false, 1, CheatSearch::Decreased, 0, false, &error))
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(search.candidateCount());
    }
    state.counters["candidates"] = double(before);
}

} // namespace

BENCHMARK(newSearch)
    ->ArgsProduct({{65536, 1048576}, {1, 2, 4}})
    ->ArgNames({"bytes", "width"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(filter)->Arg(65536)->Arg(1048576)->ArgName("bytes")->Unit(benchmark::kMicrosecond);

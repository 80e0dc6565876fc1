// The game's frames while cheat lists of 4,096 entries are stored: each list
// is posted once the session has answered the one before, 20 in all, and
// the frames the session ran are counted against the wall clock from the
// first post to the last answer (at least one second), together with the
// longest time between two frames. At the end the session stops and the
// cheat file must hold the last list.
//
// Arguments: the number of lists (0: the frame rate the machine gives the
// game meanwhile) and whether the lists change the enabled codes, which
// also starts rewind, audio and pacing over as every change of the applied
// codes does; otherwise they differ in their descriptions only.

#include "bench/support/standin_session.h"
#include "cheats/cheat_file.h"
#include "session/emulation_session.h"

#include <QDir>
#include <QMutex>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr int kEntries = 4096;
constexpr qint64 kMinimumWindow = 1000000000;

using Clock = std::chrono::steady_clock;

qint64 nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// 4,096 Mega Drive RAM codes, the first eight enabled, with the list's
// number in their descriptions and, when codesChange, as their value.
CheatList benchList(int number, bool codesChange)
{
    CheatList list;
    list.reserve(kEntries);
    const int value = codesChange ? number : 0;
    for (int i = 0; i < kEntries; ++i) {
        const QString code =
            QStringLiteral("FF%1:%2").arg(2 * i, 4, 16, QChar(u'0')).arg(value, 4, 16, QChar(u'0')).toUpper();
        list.append(CheatEntry {code, QStringLiteral("Code %1 of list %2").arg(i).arg(number), i < 8});
    }
    return list;
}

// The start time of every frame the session publishes while armed.
class FrameClock {
public:
    FrameClock() { m_times.reserve(4096); }
    void setArmed(bool armed) { m_armed = armed; }
    void frame()
    {
        if (!m_armed.load())
            return;
        const QMutexLocker locker(&m_lock);
        m_times.push_back(nowNanoseconds());
    }
    std::vector<qint64> times() const
    {
        const QMutexLocker locker(&m_lock);
        return m_times;
    }

private:
    std::atomic<bool> m_armed {false};
    mutable QMutex m_lock;
    std::vector<qint64> m_times;
};

QByteArray cheatFileOf(const QString& dataDirectory)
{
    const QDir folder(QDir(dataDirectory).filePath(QStringLiteral("cheats")));
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files);
    if (files.size() != 1)
        return {};
    QFile file(folder.filePath(files.first()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_FramesWhileCheatListsAreStored(benchmark::State& state)
{
    const int listCount = int(state.range(0));
    std::vector<CheatList> lists;
    for (int number = 0; number < listCount; ++number)
        lists.push_back(benchList(number + 1, state.range(1) != 0));
    for (auto _ : state) {
        StandInSession running;
        QString error;
        if (!running.start(error) || !running.waitForFrames(60, 10000)) {
            state.SkipWithError(error.isEmpty() ? "the game stopped" : error.toUtf8().constData());
            return;
        }
        FrameClock clock;
        std::atomic<int> answered {0};
        EmulationSession* const emitter = &running.session();
        QObject::connect(
            emitter, &EmulationSession::videoFrame, emitter, [&clock] { clock.frame(); }, Qt::DirectConnection);
        QObject::connect(
            emitter, &EmulationSession::cheatsChanged, emitter, [&answered] { ++answered; }, Qt::DirectConnection);

        clock.setArmed(true);
        const qint64 start = nowNanoseconds();
        for (const CheatList& list : lists) {
            const int before = answered.load();
            emitter->setCheats(list);
            const auto giveUp = Clock::now() + std::chrono::seconds(10);
            while (answered.load() == before && Clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const qint64 lastAnswer = nowNanoseconds();
        const qint64 end = std::max(lastAnswer, start + kMinimumWindow);
        std::this_thread::sleep_for(std::chrono::nanoseconds(end - nowNanoseconds()));
        clock.setArmed(false);
        if (answered.load() < listCount) {
            state.SkipWithError("the session did not answer every list");
            return;
        }

        std::vector<qint64> times = clock.times();
        times.erase(std::remove_if(times.begin(), times.end(), [end](qint64 time) { return time > end; }),
                    times.end());
        qint64 longestGap = times.empty() ? end - start : times.front() - start;
        for (size_t i = 1; i < times.size(); ++i)
            longestGap = std::max(longestGap, times[i] - times[i - 1]);
        const double seconds = double(end - start) / 1e9;
        state.counters["fps"] = double(times.size()) / seconds;
        state.counters["window_s"] = seconds;
        state.counters["answers_ms"] = double(lastAnswer - start) / 1e6;
        state.counters["longest_gap_ms"] = double(longestGap) / 1e6;
        state.counters["errors"] = double(running.errorCount());

        running.session().stop();
        if (!lists.empty())
            state.counters["file_holds_last"] = cheatFileOf(running.dataDirectory()) == cheatFileBytes(lists.back());
    }
}
BENCHMARK(BM_FramesWhileCheatListsAreStored)
    ->Args({20, 0})
    ->Args({20, 1})
    ->Args({0, 0})
    ->ArgNames({"lists", "codes_change"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

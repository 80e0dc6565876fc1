// The achievements runtime's frame cost: doFrame with a set of 500
// achievements that never unlock, its latency percentiles, the allocations
// made inside it and the state rebuilds it causes.
#include "achievements/achievements_runtime.h"
#include "bench/support/heap_watch.h"
#include "tests/achievements/service_answers.h"

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

constexpr int kAchievements = 500;
// Enough samples for a steady tail: 100 of them lie at or above the p99 index.
constexpr int kFrames = 10000;

// 500 achievements of two conditions each that never hold together (one
// byte equal to 200 and to 201), on memory the frames keep changing.
QByteArray patchOfFiveHundred(const ServiceGame& game)
{
    QString list;
    for (int i = 0; i < kAchievements; ++i) {
        if (i > 0)
            list += QLatin1Char(',');
        // Both %1 marks take the id. For i = 255 the condition reads 0xH00ff=200_0xH00ff=201; 500
        // stays below 0x800, so no two achievements share an address.
        list += QStringLiteral("{\"ID\":%1,\"MemAddr\":\"0xH%2=200_0xH%3=201\",\"Title\":\"A%1\",\"Description\":\"\","
                               "\"Points\":1,\"Author\":\"a\",\"Modified\":1,\"Created\":1,\"BadgeName\":\"0\","
                               "\"Flags\":3,\"Type\":\"\",\"Rarity\":1.0,\"RarityHardcore\":1.0}")
                    .arg(1000 + i)
                    .arg(i % 0x800, 4, 16, QLatin1Char('0'))
                    .arg(i % 0x800, 4, 16, QLatin1Char('0'));
    }
    return QStringLiteral("{\"Success\":true,\"PatchData\":{\"ID\":%1,\"Title\":\"Bench\",\"ConsoleID\":1,"
                          "\"ImageIcon\":\"/Images/000001.png\",\"RichPresencePatch\":\"\",\"Achievements\":[%2],"
                          "\"Leaderboards\":[]}}")
        .arg(game.id)
        .arg(list)
        .toUtf8();
}

} // namespace

// Logs in and loads the set through canned answers, warms up, then measures the frames and
// afterwards the progress saves. Returns 1 if the set did not load.
int main()
{
    // Declared before the runtime, like the memory and the request queue, so that they outlive it:
    // locals are destroyed in reverse order.
    QTemporaryDir directory;
    ServiceGame game;
    game.hash = QStringLiteral("0123456789abcdef0123456789abcdef");
    std::array<quint8, 0x10000> memory {};
    std::deque<AchievementHttpRequest> requests;
    int published = 0;
    AchievementsCallbacks callbacks;
    // Copies up to the end of the 64 KiB and returns the count, so 4 bytes asked at 0xFFFF yield
    // 1.
    callbacks.readMemory = [&memory](quint32 address, quint8* buffer, quint32 size) -> quint32 {
        quint32 copied = 0;
        for (; copied < size && address + copied < memory.size(); ++copied)
            buffer[copied] = memory[address + copied];
        return copied;
    };
    // Requests are just queued here; serve() answers them later, outside the runtime's own call.
    callbacks.httpRequest = [&requests](const AchievementHttpRequest& request) { requests.push_back(request); };
    callbacks.stateChanged = [&published](const AchievementsState& state) {
        ++published;
        if (std::getenv("VC_BENCH_TRACE"))
            std::printf("published: %s\n", qPrintable(state.statusMessage));
    };
    AchievementsRuntime runtime(directory.path(), std::move(callbacks));
    // Loops until the queue is empty, since an answer may lead to another request. The request is
    // copied out before the pop, which would destroy it.
    const auto serve = [&] {
        while (!requests.empty()) {
            const AchievementHttpRequest request = requests.front();
            requests.pop_front();
            const QByteArray body = formField(request.postData, "r") == "patch"
                ? patchOfFiveHundred(game)
                : serviceAnswer(request.postData, game);
            runtime.completeRequest(request.requestId, 200, body);
        }
    };
    runtime.setEnabled(true, false);
    runtime.login(QStringLiteral("u"), QStringLiteral("p"));
    // The login must be answered before the game is loaded, and the load before the count is
    // checked.
    serve();
    runtime.loadGame(game.hash, 1);
    serve();
    // Without this check a failed load would be timed as a very fast frame.
    if (runtime.state().achievementCount != quint32(kAchievements)) {
        std::fprintf(stderr, "set not loaded: %s\n", qPrintable(runtime.state().statusMessage));
        return 1;
    }
    // Untimed frames first, to keep first-use work out of the figures.
    for (int i = 0; i < 100; ++i)
        runtime.doFrame();

    std::vector<double> micros;
    // Reserved before counting starts, so that push_back() adds no allocations to the total.
    micros.reserve(kFrames);
    // Forgets the publications made during login, loading and warm-up.
    published = 0;
    heapwatch::setThreadCounting(true);
    const std::uint64_t allocationsBefore = heapwatch::countedAllocations();
    for (int frame = 0; frame < kFrames; ++frame) {
        memory[frame % 0x800] = quint8(frame);
        // The counter is read outside the timed span, so its cost stays out of the latency.
        const std::uint64_t before = heapwatch::countedAllocations();
        const auto start = std::chrono::steady_clock::now();
        runtime.doFrame();
        const auto end = std::chrono::steady_clock::now();
        if (std::getenv("VC_BENCH_TRACE") && heapwatch::countedAllocations() != before)
            std::printf("frame %d: %llu allocations\n", frame,
                        static_cast<unsigned long long>(heapwatch::countedAllocations() - before));
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    // Taken before the sorting and printing below, whose allocations are not the runtime's.
    const std::uint64_t allocations = heapwatch::countedAllocations() - allocationsBefore;
    heapwatch::setThreadCounting(false);
    // Nothing serves requests during the frames, so whatever was sent in them is still queued
    // here.
    for (const AchievementHttpRequest& request : requests)
        std::printf("server call during the frames: %s\n", formField(request.postData, "r").constData());

    std::sort(micros.begin(), micros.end());
    // Picks a sorted sample by rank: 0.99 of 10000 is index 9900. The min keeps q = 1 inside the
    // vector.
    const auto at = [&micros](double q) { return micros[std::min(micros.size() - 1, size_t(q * micros.size()))]; };
    std::printf("doFrame, %d achievements, %d frames: p50 %.1f us, p99 %.1f us, max %.1f us\n", kAchievements,
                kFrames, at(0.50), at(0.99), micros.back());
    std::printf("allocations in doFrame: %llu (heap watch %s)\n", static_cast<unsigned long long>(allocations),
                heapwatch::following() ? "on" : "off");
    std::printf("state publications in %d unlock-free frames: %d\n", kFrames, published);

    // What a rewind capture adds: the progress blob into its reused buffer.
    QByteArray progress;
    // The first save sizes the buffer before counting starts, so the loop below measures reuse.
    runtime.saveProgressInto(progress, false);
    heapwatch::setThreadCounting(true);
    const std::uint64_t savesBefore = heapwatch::countedAllocations();
    const auto savesStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i)
        runtime.saveProgressInto(progress, false);
    // An average over the whole loop, unlike the per-frame percentiles above, so a single slow
    // save does not show.
    const double saveMicros
        = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - savesStart).count() / kFrames;
    const std::uint64_t saveAllocations = heapwatch::countedAllocations() - savesBefore;
    heapwatch::setThreadCounting(false);
    std::printf("progress blob of %lld bytes into a reused buffer: %.1f us, %llu allocations in %d saves\n",
                static_cast<long long>(progress.size()), saveMicros,
                static_cast<unsigned long long>(saveAllocations), kFrames);
    return 0;
}

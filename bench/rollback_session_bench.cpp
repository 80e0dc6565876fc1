// The rollback session's frames on the stand-in console against a library
// peer on its own module copy, paced at 60 fps: over a link of 20 ms each way
// with 5 % loss and pads changing every 3 frames, and over a clean link with
// the library's own send delay (RBK_NETWORK_DELAY) of 0, 30 and 100 ms and
// pads changing every 10 frames. Reported: the glue's time per frame (input
// exchange, the frame, the advance with its rollbacks and saves) as median,
// 99th percentile and worst, the frames held per second, the frames re-run,
// and the heap allocations per frame of the session's calls (the library's
// and the callbacks' with them; the console's own frame and the test's relay
// not counted).
#include "bench/support/heap_watch.h"
#include "bench/support/rollback_console.h"
#include "core/core_host.h"
#include "library_peer.h"
#include "netplay/rollback/rollback_session.h"
#include "testcore/fixture/rom_writer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr quint64 kEpoch = 5;
constexpr quint64 kPeerId = 1;
constexpr int kFrames = 1200;
constexpr qint64 kFrameNs = 16666667;

// The link between the two sides, and how often the pads change.
struct LinkShape {
    double loss = 0;
    int linkDelayMs = 0;
    int libraryDelayMs = 0;
    int padPeriod = 3;
};

quint16 scriptedPad(int frame, int seed, int period)
{
    return quint16(((frame / period + seed) * 2654435761u) >> 20) & 0x0FFF;
}

// Runs fn and adds its time to ns, with the allocations it made counted.
template <typename Fn>
auto timed(qint64& ns, Fn fn)
{
    QElapsedTimer timer;
    timer.start();
    heapwatch::setThreadCounting(true);
    auto result = fn();
    heapwatch::setThreadCounting(false);
    ns += timer.nsecsElapsed();
    return result;
}

double percentile(std::vector<qint64> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return double(values[size_t(fraction * double(values.size() - 1))]) / 1e6;
}

void runPacedFrames(benchmark::State& state, const LinkShape& shape)
{
    // Read by each side's protocol when its session starts.
    qputenv("RBK_NETWORK_DELAY", QByteArray::number(shape.libraryDelayMs));
    QTemporaryDir folder;
    CoreHost host(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), folder.path());
    QString error;
    const std::vector<uint8_t> rom = vcstandin::buildToyRom({});
    if (!prepareRollbackConsole(host, rom, error)) {
        state.SkipWithError("the stand-in does not run the toy game");
        return;
    }
    LibraryPeer peer(folder.filePath("peer_libretro.so").toStdString(), rom, 2, 2);
    peer.adoptState(host.serializeState());

    LossyLink toPeer(21, shape.loss, 0, shape.linkDelayMs, shape.linkDelayMs);
    LossyLink toHost(22, shape.loss, 0, shape.linkDelayMs, shape.linkDelayMs);
    const auto session = RollbackSession::create();
    const QJsonArray roster {QJsonObject {{"id", "0"}, {"role", 1}}, QJsonObject {{"id", "1"}, {"role", 2}}};
    // The relay is the test's network: its queue does not count.
    const auto relay = [&](quint64, const QByteArray& bytes) {
        heapwatch::setThreadCounting(false);
        toPeer.send(bytes);
        heapwatch::setThreadCounting(true);
    };
    if (!session->start(host, kEpoch, roster, 0, relay, error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    peer.sendToHost = [&](const QByteArray& bytes) {
        QByteArray datagram(8, '\0');
        qToBigEndian(kEpoch, datagram.data());
        toHost.send(datagram + bytes);
    };
    if (peer.start() != rbk::Ok) {
        state.SkipWithError("the peer's session does not start");
        return;
    }
    session->setConfirmedFrameTracking(true);
    session->setRewindCapture(true);

    std::vector<qint64> frameNs;
    frameNs.reserve(kFrames);
    qint64 rollbackFrames = 0;
    int worstRollback = 0;
    std::uint64_t allocations = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 linkMs = 0;
    const auto pump = [&] {
        for (const qint64 now = clock.elapsed(); linkMs < now; ++linkMs) {
            toPeer.deliver([&](const QByteArray& bytes) { peer.deliver(bytes.mid(8)); });
            toHost.deliver([&](const QByteArray& bytes) { session->receiveDatagram(kPeerId, bytes); });
        }
    };
    for (auto _ : state) {
        qint64 deadline = clock.nsecsElapsed();
        while (session->currentFrame() < kFrames && clock.elapsed() < 120000) {
            deadline += kFrameNs;
            qint64 ns = 0;
            const std::uint64_t before = heapwatch::countedAllocations();
            int result = 1;
            FrameInput local;
            local.pads[0] = scriptedPad(session->currentFrame(), 1, shape.padPeriod);
            FrameInput merged;
            while (result == 1 && clock.elapsed() < 120000) {
                pump();
                result = timed(ns, [&] { return session->synchronizeInput(local, merged, error); });
                if (result == 1) {
                    timed(ns, [&] { return session->idle(error); });
                    if (peer.frames() < session->currentFrame() + 2)
                        peer.step(scriptedPad(peer.frames(), 2, shape.padPeriod));
                    else
                        peer.idle();
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                }
            }
            if (result != 0) {
                const QString reason = QStringLiteral("frame %1: %2 (peer at %3%4)")
                                           .arg(session->currentFrame())
                                           .arg(result == 1 ? QStringLiteral("no input in time") : error)
                                           .arg(peer.frames())
                                           .arg(QString::fromStdString(peer.failure.empty() ? "" : ", " + peer.failure));
                state.SkipWithError(qPrintable(reason));
                return;
            }
            QElapsedTimer core;
            core.start();
            applyFrameInput(host, merged);
            host.runFrame(true, false);
            ns += core.nsecsElapsed();
            timed(ns, [&] { return session->advanceFrame(error); });
            timed(ns, [&] {
                session->processConfirmedFrames([](const QByteArray&) {});
                ConfirmedRewindState rewind;
                while (session->takeConfirmedRewindState(rewind)) {
                }
                return 0;
            });
            QJsonObject stats;
            if (session->statsJson(stats, false)) {
                rollbackFrames += stats.value("rollbackFrames").toInt();
                worstRollback = std::max(worstRollback, stats.value("maxRollbackFrames").toInt());
            }
            allocations += heapwatch::countedAllocations() - before;
            frameNs.push_back(ns);
            while (peer.frames() <= session->currentFrame() && peer.step(scriptedPad(peer.frames(), 2, shape.padPeriod))) {
            }
            while (clock.nsecsElapsed() < deadline) {
                pump();
                peer.idle();
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        }
    }
    qunsetenv("RBK_NETWORK_DELAY");
    state.counters["frames"] = double(frameNs.size());
    state.counters["fps"] = double(frameNs.size()) * 1000.0 / double(std::max<qint64>(1, clock.elapsed()));
    state.counters["p50_ms"] = percentile(frameNs, 0.5);
    state.counters["p99_ms"] = percentile(frameNs, 0.99);
    state.counters["max_ms"] = percentile(frameNs, 1.0);
    state.counters["rerun_per_s"] = double(rollbackFrames) / std::max<qint64>(1, clock.elapsed() / 1000);
    state.counters["worst_rollback"] = worstRollback;
    state.counters["allocs/frame"] = double(allocations) / double(std::max<size_t>(1, frameNs.size()));
}

void BM_PacedRollbackFrames(benchmark::State& state)
{
    runPacedFrames(state, LinkShape {0.05, 20, 0, 3});
}

void BM_RollbackUnderDelay(benchmark::State& state)
{
    runPacedFrames(state, LinkShape {0, 0, int(state.range(0)), 10});
}

BENCHMARK(BM_PacedRollbackFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RollbackUnderDelay)->ArgName("delay_ms")->Arg(0)->Arg(30)->Arg(100)->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

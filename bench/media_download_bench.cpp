// A netplay media download over loopback: the host's transfer worker serves a
// 256 MiB disc track through a real PSK TLS link to a joined client whose
// worker stores it, each worker on a thread of its own and the transports on
// the main thread, as the netplay controller relays them. The preparation
// (hashing the source) is not measured; the download is, from the manifest
// to the completed file, by the wall clock.
#include "net/net_transport.h"
#include "net/session_secret.h"
#include "netplay/media_manifest.h"
#include "netplay/net_transfer_worker.h"
#include "netplay/netplay_folders.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <functional>

using namespace vimo::net;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// Limit for each single wait in runUntil, not for the benchmark as a whole.
constexpr int kStepTimeoutMs = 120000;

// Writes whole blocks of 1 MiB, so a size between two multiples would be rounded up; the caller
// passes whole MiB. A failed open or a short write gives false.
bool writeTrack(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(kMiB, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        // The byte depends only on its position p in the file: the low eight bits of p * 7 + p /
        // 251. At p = 502 that is 3514 + 2 = 3516, stored as 188. The first term alone would
        // repeat every 256 bytes; the second shifts the pattern as the file goes on.
        for (qint64 i = 0; i < block.size(); ++i)
            block[i] = char((written + i) * 7 + (written + i) / 251);
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

// Runs the event loop until done() or the timeout; false on the timeout.
bool runUntil(QEventLoop& loop, const std::function<bool()>& done)
{
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(kStepTimeoutMs);
    // done() is tested before the loop is entered, because a quit() sent while no loop runs is
    // lost; the callbacks therefore also store their result in a variable. A quit for some other
    // reason just enters the loop again, until the single-shot timer has fired and is no longer
    // active.
    while (!done() && timeout.isActive())
        loop.exec();
    // Asked once more, so a condition met just as the timer fires still counts as success.
    return done();
}

// Owns both worker threads. The workers are created by their member initializers before the
// constructor body runs, and have no parent, which moveToThread requires. Each is deleted through
// deleteLater when its thread finishes, so the destructor does not delete them itself.
struct Workers {
    Workers()
    {
        for (auto* worker : {host, client}) {
            QThread* thread = worker == host ? &hostThread : &clientThread;
            worker->moveToThread(thread);
            QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
            thread->start();
        }
    }
    ~Workers()
    {
        // Both threads are told to stop before either is waited for. The waits are needed because
        // a QThread must not be destroyed while it is still running.
        hostThread.quit();
        clientThread.quit();
        hostThread.wait();
        clientThread.wait();
    }
    QThread hostThread;
    QThread clientThread;
    NetTransferWorker* host = new NetTransferWorker;
    NetTransferWorker* client = new NetTransferWorker;
};

void BM_MediaDownloadOverLoopback(benchmark::State& state)
{
    const qint64 size = state.range(0) * kMiB;
    QTemporaryDir dir;
    const QString media = dir.filePath(QStringLiteral("media"));
    const QString data = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(media);
    if (!writeTrack(media + QStringLiteral("/Track 1.bin"), size)) {
        state.SkipWithError("the track could not be written");
        return;
    }
    QFile cue(media + QStringLiteral("/Game.cue"));
    if (!cue.open(QIODevice::WriteOnly) || cue.write("FILE \"Track 1.bin\" BINARY\n  TRACK 01 MODE1/2352\n") <= 0) {
        state.SkipWithError("the sheet could not be written");
        return;
    }
    cue.close();

    // Host and client must hold the same secret. Each options object gets its own copy, since the
    // options are moved into the transports.
    const SecretBytes secret = generateSessionSecret();
    NetTransport hostTransport;
    NetTransport clientTransport;
    HostOptions hosting;
    hosting.bindAddress = QHostAddress(QHostAddress::LocalHost);
    hosting.secret = secret.copy();
    QString error;
    if (!hostTransport.host(std::move(hosting), &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    NetJoinOptions joining;
    joining.host = QStringLiteral("127.0.0.1");
    // The port and host key are read from the hosting transport, so host() has to succeed before
    // the join options can be filled.
    joining.port = hostTransport.serverPort();
    joining.secret = secret.copy();
    joining.hostKey = hostTransport.hostKey();
    joining.nickname = QStringLiteral("Bench");
    joining.identitySeed = generateSessionSecret();

    // Declared after the transports and so destroyed before them: both threads have ended by the
    // time a transport goes away.
    Workers workers;
    QEventLoop loop;
    bool joined = false;
    QByteArray manifest;
    QString completed;
    QString failure;
    // Keeps the text for the error report and wakes whichever wait is running; the conditions of
    // the later waits test failure.
    const auto fail = [&](const QString& text) {
        failure = text;
        loop.quit();
    };
    QObject::connect(&clientTransport, &NetTransport::connected, &loop, [&] {
        joined = true;
        loop.quit();
    });
    QObject::connect(&clientTransport, &NetTransport::sessionEnded, &loop, [&](const QString& cause) { fail(cause); });
    // The worker emits on its own thread. The transport as context object makes Qt queue the
    // lambda to the main thread, where the transports live and sendTo must be called.
    QObject::connect(workers.client, &NetTransferWorker::requestReady, &clientTransport,
                     [&](const QByteArray& bytes) { clientTransport.sendTo(0, MessageKind::MediaRequest, bytes); });
    // The opposite direction: the message arrives on the main thread and invokeMethod posts the
    // call to the worker's thread. peer and payload are captured by value because they are gone by
    // the time the posted call runs.
    QObject::connect(&hostTransport, &NetTransport::messageReceived, &hostTransport,
                     [&](quint64 peer, MessageKind kind, const QByteArray& payload) {
                         if (kind == MessageKind::MediaRequest)
                             QMetaObject::invokeMethod(workers.host, [&, peer, payload] { workers.host->requestChunk(peer, payload); });
                     });
    QObject::connect(workers.host, &NetTransferWorker::chunkReady, &hostTransport,
                     [&](qulonglong peer, const QByteArray& bytes) { hostTransport.sendTo(peer, MessageKind::MediaChunk, bytes); });
    QObject::connect(&clientTransport, &NetTransport::messageReceived, &clientTransport,
                     [&](quint64, MessageKind kind, const QByteArray& payload) {
                         if (kind == MessageKind::MediaChunk)
                             QMetaObject::invokeMethod(workers.client, [&, payload] { workers.client->receiveChunk(payload); });
                     });
    QObject::connect(workers.host, &NetTransferWorker::prepared, &loop, [&](const QByteArray& bytes, const QString& text) {
        manifest = bytes;
        // An empty text means success. After a failure the second quit() below does no harm.
        if (!text.isEmpty())
            fail(text);
        loop.quit();
    });
    QObject::connect(workers.client, &NetTransferWorker::completed, &loop, [&](const QString& path) {
        completed = path;
        loop.quit();
    });
    QObject::connect(workers.client, &NetTransferWorker::failed, &loop, fail);
    QObject::connect(workers.host, &NetTransferWorker::requestFailed, &loop,
                     [&](qulonglong, const QString& text) { fail(text); });

    if (!clientTransport.connectToHost(std::move(joining), &error) || !runUntil(loop, [&] { return joined; })) {
        state.SkipWithError(qPrintable(QStringLiteral("join: ") + error + failure));
        return;
    }
    // The call is queued, so prepare runs on the host worker's thread with copies of its
    // arguments. beginPreparation() is evaluated here on the main thread, before the call is
    // posted.
    QMetaObject::invokeMethod(workers.host, "prepare", Qt::QueuedConnection,
                              Q_ARG(QString, media + QStringLiteral("/Game.cue")), Q_ARG(int, -1),
                              Q_ARG(QByteArray, QByteArray()), Q_ARG(qulonglong, 1),
                              Q_ARG(Preparation, workers.host->beginPreparation()));
    // Three outcomes end the wait: a manifest, a failure or the timeout. The last test turns an
    // empty manifest into an error in the latter two.
    if (!runUntil(loop, [&] { return !manifest.isEmpty() || !failure.isEmpty(); }) || manifest.isEmpty()) {
        state.SkipWithError(qPrintable(QStringLiteral("preparation: ") + failure));
        return;
    }
    // Nothing waits for this call. It is posted to the host thread before the client learns of the
    // manifest, and posted events keep their order, so sharing is on before the first chunk
    // request is handled.
    QMetaObject::invokeMethod(workers.host, "setSharingEnabled", Qt::QueuedConnection, Q_ARG(bool, true));
    std::optional<TemporaryNetplayRoot> root = createTemporaryRoot(data, NetplayFolder::Downloads, &error);
    if (!root) {
        state.SkipWithError(qPrintable(error));
        return;
    }

    // Relies on the Iterations(1) of the registration: completed and the temporary root are set up
    // for one download and are not renewed between passes.
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(workers.client, "acceptManifest", Qt::QueuedConnection, Q_ARG(QByteArray, manifest),
                                  Q_ARG(QString, data), Q_ARG(QString, root->path));
        runUntil(loop, [&] { return !completed.isEmpty() || !failure.isEmpty(); });
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (completed.isEmpty()) {
            state.SkipWithError(qPrintable(QStringLiteral("download: ") + failure));
            return;
        }
        // The transfer runs on other threads while this one mostly waits, so the time is taken by
        // hand and reported through UseManualTime.
        state.SetIterationTime(seconds);
        state.counters["MiB_per_s"] = double(size) / double(kMiB) / seconds;
    }
}

} // namespace

BENCHMARK(BM_MediaDownloadOverLoopback)->Arg(256)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

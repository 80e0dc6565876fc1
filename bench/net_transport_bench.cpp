// The netplay transport: joins on localhost per suite, in-memory frame
// encoding and decoding against memcpy, the host's longest event-loop turn
// under inbound load, and the heap an idle connection and a half-received
// largest frame hold.
#include "bench/support/heap_watch.h"
#include "net/control_message.h"
#include "net/host_key_binding.h"
#include "net/identity_key.h"
#include "net/net_transport.h"
#include "net/psk_tls.h"
#include "net/session_secret.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace vimo::net;

namespace {

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

SecretBytes seed(int n)
{
    SecretBytes bytes(32);
    for (int k = 0; k < 32; ++k)
        bytes.data()[k] = static_cast<unsigned char>(k < 4 ? quint32(n) >> (8 * k) : k + 1);
    return bytes;
}

NetJoinOptions join(const NetTransport& host, const SecretBytes& secret, int identity)
{
    NetJoinOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = host.serverPort();
    options.secret = secret.copy();
    options.hostKey = host.hostKey();
    options.nickname = QStringLiteral("Bench");
    options.identitySeed = seed(identity);
    // From eight addresses: the host gives one address half of its places.
    options.sourceAddress = QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + identity % 8));
    return options;
}

HostOptions hostOptions(const SecretBytes& secret, int peerLimit = 64)
{
    HostOptions options;
    options.bindAddress = QHostAddress(QHostAddress::LocalHost);
    options.secret = secret.copy();
    options.peerLimit = peerLimit;
    return options;
}

// connectToHost to connected, 200 joins with one suite forced on both ends.
void BM_JoinLocalhost(benchmark::State& state)
{
    static const char* const names[] = {"DHE-PSK-AES256-GCM-SHA384", "ECDHE-PSK-CHACHA20-POLY1305", "DHE-PSK-CHACHA20-POLY1305"};
    QList<QSslCipher> one;
    for (const QSslCipher& cipher : pskCiphers()) {
        if (cipher.name() == QLatin1String(names[state.range(0)]))
            one << cipher;
    }
    state.SetLabel(names[state.range(0)]);
    if (one.isEmpty()) {
        state.SkipWithError("not offered by this system's TLS policy");
        return;
    }
    setSupportedCiphersForTest([one] { return one; });
    const SecretBytes secret = generateSessionSecret();
    NetTransport host;
    QString error;
    host.host(hostOptions(secret), &error);
    std::vector<double> millis;
    for (auto _ : state) {
        for (int k = 0; k < 200; ++k) {
            NetTransport client;
            bool connected = false;
            QObject::connect(&client, &NetTransport::connected, [&] { connected = true; });
            QElapsedTimer timer;
            timer.start();
            client.connectToHost(join(host, secret, k), &error);
            if (!waitFor([&] { return connected; })) {
                state.SkipWithError("join failed");
                break;
            }
            millis.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(millis.begin(), millis.end());
    if (!millis.empty()) {
        state.counters["p50_ms"] = millis[millis.size() / 2];
        state.counters["p99_ms"] = millis[std::min(millis.size() - 1, millis.size() * 99 / 100)];
        state.counters["max_ms"] = millis.back();
    }
    setSupportedCiphersForTest({});
}
BENCHMARK(BM_JoinLocalhost)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FrameEncodeDecode(benchmark::State& state)
{
    const QByteArray payload(state.range(0), 'p');
    const int kind = state.range(0) > 262143 ? 18 : 22;
    std::uint64_t allocations = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        heapwatch::setThreadCounting(true);
        const std::uint64_t before = heapwatch::countedAllocations();
        const QByteArray frame = encodeFrame(quint8(kind), payload);
        FrameReader reader(0);
        reader.append(frame);
        InboundFrame out;
        QString reason;
        reader.next(true, 0, out, reason);
        benchmark::DoNotOptimize(out.payload.constData());
        allocations += heapwatch::countedAllocations() - before;
        heapwatch::setThreadCounting(false);
        ++frames;
    }
    state.SetBytesProcessed(frames * payload.size());
    // Encoding, the reader's buffer and the frame it hands out.
    state.counters["allocations_per_frame"] = heapwatch::following() ? double(allocations) / double(frames) : -1;
}
BENCHMARK(BM_FrameEncodeDecode)->Arg(64)->Arg(16384)->Arg(2097152);

// Decoding alone: what the reader does with bytes a socket gave it.
void BM_FrameDecode(benchmark::State& state)
{
    const QByteArray frame = encodeFrame(state.range(0) > 262143 ? 18 : 22, QByteArray(state.range(0), 'p'));
    std::uint64_t allocations = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        FrameReader reader(0);
        char* tail = reader.reserveTail(frame.size());
        std::memcpy(tail, frame.constData(), size_t(frame.size()));
        reader.commitTail(frame.size(), frame.size());
        heapwatch::setThreadCounting(true);
        const std::uint64_t before = heapwatch::countedAllocations();
        InboundFrame out;
        QString reason;
        reader.next(true, 0, out, reason);
        benchmark::DoNotOptimize(out.payload.constData());
        allocations += heapwatch::countedAllocations() - before;
        heapwatch::setThreadCounting(false);
        ++frames;
    }
    state.SetBytesProcessed(frames * (frame.size() - 5));
    state.counters["allocations_per_frame"] = heapwatch::following() ? double(allocations) / double(frames) : -1;
}
BENCHMARK(BM_FrameDecode)->Arg(64)->Arg(16384)->Arg(2097152);

void BM_Memcpy(benchmark::State& state)
{
    const QByteArray source(state.range(0), 'p');
    QByteArray target(state.range(0), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), source.constData(), size_t(source.size()));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * source.size());
}
BENCHMARK(BM_Memcpy)->Arg(64)->Arg(16384)->Arg(2097152);

// The host on a thread of its own; its longest turn between waking and
// blocking while 8 clients send media chunks as fast as the inbound limits let
// them, for two seconds.
void BM_HostTurnUnderLoad(benchmark::State& state)
{
    const SecretBytes secret = generateSessionSecret();
    QThread thread;
    thread.start();
    NetTransport* host = new NetTransport;
    host->moveToThread(&thread);
    std::atomic<qint64> longestNs {0};
    std::atomic<qint64> received {0};
    std::atomic<quint16> port {0};
    QByteArray hostKey;
    QMetaObject::invokeMethod(host, [&] {
        QString error;
        host->host(hostOptions(secret), &error);
        hostKey = host->hostKey();
        QObject::connect(host, &NetTransport::messageReceived, host, [&](quint64, MessageKind, const QByteArray& payload) {
            received += payload.size();
        });
        // A 1 ms tick on the host's thread: a long turn shows as a late tick.
        auto* tick = new QTimer(host);
        tick->setTimerType(Qt::PreciseTimer);
        tick->setInterval(1);
        auto* since = new QElapsedTimer;
        since->start();
        QObject::connect(tick, &QTimer::timeout, host, [since, &longestNs] {
            longestNs = std::max<qint64>(longestNs, since->nsecsElapsed() - 1000000);
            since->start();
        });
        tick->start();
        port = host->serverPort();
    }, Qt::BlockingQueuedConnection);
    std::vector<std::unique_ptr<NetTransport>> clients;
    int connected = 0;
    for (int k = 0; k < 8; ++k) {
        clients.push_back(std::make_unique<NetTransport>());
        QObject::connect(clients.back().get(), &NetTransport::connected, [&] { ++connected; });
        NetJoinOptions options;
        options.host = QStringLiteral("127.0.0.1");
        options.port = port;
        options.secret = secret.copy();
        options.hostKey = hostKey;
        options.nickname = QStringLiteral("Load");
        options.identitySeed = seed(100 + k);
        QString error;
        clients.back()->connectToHost(std::move(options), &error);
        // One at a time: a source may hold only four unfinished connections.
        if (!waitFor([&] { return connected == k + 1; })) {
            state.SkipWithError("clients did not join");
            break;
        }
    }
    const QByteArray chunk(262143, 'm');
    for (auto _ : state) {
        longestNs = 0;
        received = 0;
        QElapsedTimer run;
        run.start();
        // 500 chunks per client and second stay under 128 MiB and 4096 frames.
        std::vector<int> sent(8, 0);
        while (run.elapsed() < 2000) {
            const qint64 due = 500 * run.elapsed() / 1000 + 1;
            for (int k = 0; k < 8; ++k) {
                while (sent[k] < due && clients[k]->bytesToWrite(0) >= 0 && clients[k]->bytesToWrite(0) < 2 * chunk.size()
                       && clients[k]->sendTo(0, MessageKind::MediaChunk, chunk))
                    ++sent[k];
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        state.counters["longest_turn_ms"] = double(longestNs) / 1e6;
        state.counters["host_received_MiB_s"] = double(received) / 1048576.0 / 2.0;
        int still = 0;
        for (const auto& client : clients)
            still += client->hasAuthenticatedPeer() ? 1 : 0;
        state.counters["clients_still_joined"] = still;
    }
    clients.clear();
    QMetaObject::invokeMethod(host, [host] { delete host; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}
BENCHMARK(BM_HostTurnUnderLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

// A client written here, joining as a real one must: a PSK bound to the host
// key, then the identity handshake by hand.
class RawPeer : public QObject {
public:
    RawPeer(const SecretBytes& secret, quint16 port, const QByteArray& hostKey)
        : m_hostKey(hostKey)
    {
        if (makeX25519Pair(m_pair))
            m_psk = deriveBoundPsk(secret, m_pair.privateKey, hostKey, m_pair.publicKey, hostKey);
        configurePskSocket(socket, false, pskCiphers());
        connect(&socket, &QSslSocket::preSharedKeyAuthenticationRequired, this, [this](QSslPreSharedKeyAuthenticator* answer) {
            answer->setIdentity(boundPskIdentity(m_pair.publicKey));
            // Refers to the key without a copy; the TLS code copies it at once.
            answer->setPreSharedKey(QByteArray::fromRawData(m_psk.view().data(), m_psk.size()));
        });
        connect(&socket, &QIODevice::readyRead, this, [this] { readFrames(); });
        if (!m_psk.isEmpty())
            socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

    bool join()
    {
        if (m_psk.isEmpty() || !waitFor([this] { return socket.isEncrypted(); }))
            return false;
        send(controlMessage(QStringLiteral("hello"), {{QStringLiteral("protocol"), kProtocolVersion},
                                                      {QStringLiteral("nickname"), QStringLiteral("Raw")},
                                                      {QStringLiteral("publicKey"), toBase64Url(publicKeyFromSeed(seed(999)))},
                                                      {QStringLiteral("password"), QString()}}));
        return waitFor([this] { return m_welcomed || !m_refusal.isEmpty(); }) && m_welcomed;
    }

    // The host's reject reason, or the TLS error, when the join failed.
    QString refusal() const { return m_refusal.isEmpty() ? socket.errorString() : m_refusal; }

    QSslSocket socket;

private:
    void readFrames()
    {
        m_reader.append(socket.readAll());
        InboundFrame frame;
        QString reason;
        while (m_reader.next(true, 0, frame, reason) == FrameReader::Step::Frame) {
            QJsonObject message;
            if (!readControlMessage(frame.payload, message))
                continue;
            const QString type = messageType(message);
            if (type == QLatin1String("challenge"))
                answerChallenge(fromBase64Url(textField(message, QStringLiteral("nonce"))));
            else if (type == QLatin1String("welcome"))
                m_welcomed = true;
            else if (type == QLatin1String("reject"))
                m_refusal = textField(message, QStringLiteral("reason"), 256);
        }
    }

    void answerChallenge(const QByteArray& nonce)
    {
        const QByteArray proof = identityProofMessage(nonce, m_pair.publicKey, m_hostKey);
        send(controlMessage(QStringLiteral("proof"),
                            {{QStringLiteral("signature"), toBase64Url(signIdentityProof(seed(999), proof))}}));
    }

    void send(const QJsonObject& message) { socket.write(encodeFrame(quint8(MessageKind::Control), compactJson(message))); }

    QByteArray m_hostKey;
    X25519Pair m_pair;
    SecretBytes m_psk;
    FrameReader m_reader {0};
    bool m_welcomed = false;
    QString m_refusal;
};

// Heap of both ends of 24 idle connections, per connection; then the heap a
// host holds while half of a largest frame has arrived.
void BM_ConnectionHeap(benchmark::State& state)
{
    const SecretBytes secret = generateSessionSecret();
    for (auto _ : state) {
        NetTransport host;
        QString error;
        host.host(hostOptions(secret, 25), &error);
        std::vector<std::unique_ptr<NetTransport>> clients;
        int connected = 0;
        waitFor([] { return false; }, 100);
        const std::int64_t before = heapwatch::liveBytes();
        for (int k = 0; k < 24; ++k) {
            clients.push_back(std::make_unique<NetTransport>());
            QObject::connect(clients.back().get(), &NetTransport::connected, [&] { ++connected; });
            clients.back()->connectToHost(join(host, secret, 200 + k), &error);
            waitFor([&] { return connected == k + 1; });
        }
        if (connected != 24)
            state.SkipWithError("clients did not join");
        waitFor([] { return false; }, 300);
        const std::int64_t idle = heapwatch::liveBytes() - before;
        state.counters["idle_KiB_per_connection_both_ends"] = double(idle) / 24.0 / 1024.0;

        // Half of a largest frame at the host, sent by a peer of our own
        // that has let go of what it wrote, so that the figure is the host's.
        RawPeer raw(secret, host.serverPort(), host.hostKey());
        if (!raw.join()) {
            state.SkipWithError(("raw peer did not join: " + raw.refusal()).toUtf8().constData());
            break;
        }
        std::int64_t half = 0;
        {
            QByteArray frame = encodeFrame(18, QByteArray(2097152, 'c'));
            waitFor([] { return false; }, 200);
            const std::int64_t beforeFrame = heapwatch::liveBytes();
            raw.socket.write(frame.left(frame.size() / 2));
            waitFor([&] { return raw.socket.bytesToWrite() == 0; });
            waitFor([] { return false; }, 300);
            half = heapwatch::liveBytes() - beforeFrame;
        }
        state.counters["host_heap_midway_largest_frame_MiB"] = double(half) / 1048576.0;
    }
}
BENCHMARK(BM_ConnectionHeap)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

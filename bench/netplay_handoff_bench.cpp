// The snapshot hand-off between two netplay controllers in one process: the
// host sends a snapshot of 1, 4 or 16 MiB as kind-19 chunks, one in flight at
// a time, to a joined client, over 127.0.0.1 directly and through a TCP relay
// that holds each direction 20 ms. Measured by the wall clock from the host's
// sendSnapshot to the client's assembled snapshot reaching its session link.
#include "bench/support/event_waits.h"
#include "net/invitation_link.h"
#include "netplay/netplay_controller.h"
#include "netplay/netplay_lobby.h"
#include "session/emulation_session.h"
#include "tests/netplay/recording_netplay_link.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQueue>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <memory>

// The controller's private side, as its tests reach it.
class NetplayControllerTestAccess {
public:
    explicit NetplayControllerTestAccess(NetplayController& controller)
        : c(controller)
    {
    }

    QString invite() const { return c.invitationText(InvitationKind::Plain); }
    quint64 localPeerId() const { return c.localPeerId; }
    bool hasParticipant(quint64 id) const { return c.participants.contains(id); }
    bool isReady(quint64 id) const { return c.readyPeers.contains(id); }
    void setManifests(const QByteArray& manifest)
    {
        c.setHostManifest(manifest);
        c.setLocalManifest(manifest);
    }
    void markMatched(quint64 id)
    {
        c.participants.find(id)->matched = true;
        c.datagramReadyPeers.insert(id);
    }
    void sendSnapshot(quint64 peer, const QByteArray& snapshot, quint64 epoch)
    {
        c.snapshotEpoch = epoch;
        c.sendSnapshot(peer, snapshot);
    }

private:
    NetplayController& c;
};

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr int kRelayDelayMs = 20;
constexpr int kStepTimeoutMs = 120000;

// One direction of the relay: bytes go out kRelayDelayMs after they came in,
// in their order.
class DelayedPipe : public QObject {
public:
    DelayedPipe(QTcpSocket* from, QTcpSocket* to)
        : to(to)
    {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this, &DelayedPipe::release);
        connect(from, &QIODevice::readyRead, this, [this, from] {
            queue.enqueue({clock.elapsed() + kRelayDelayMs, from->readAll()});
            if (!timer.isActive())
                timer.start(kRelayDelayMs);
        });
        clock.start();
    }

private:
    void release()
    {
        while (!queue.isEmpty() && queue.head().due <= clock.elapsed())
            to->write(queue.dequeue().bytes);
        if (!queue.isEmpty())
            timer.start(int(qMax<qint64>(0, queue.head().due - clock.elapsed())));
    }

    struct Held {
        qint64 due;
        QByteArray bytes;
    };
    QTcpSocket* to;
    QQueue<Held> queue;
    QTimer timer;
    QElapsedTimer clock;
};

// A TCP relay on 127.0.0.1 to a target port, kRelayDelayMs each way.
class DelayRelay : public QObject {
public:
    explicit DelayRelay(quint16 target)
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this, target] {
            while (QTcpSocket* inbound = server.nextPendingConnection()) {
                auto* outbound = new QTcpSocket(this);
                inbound->setParent(this);
                outbound->connectToHost(QHostAddress::LocalHost, target);
                for (QTcpSocket* socket : {inbound, outbound})
                    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                new DelayedPipe(inbound, outbound);
                new DelayedPipe(outbound, inbound);
                connect(inbound, &QAbstractSocket::disconnected, outbound, &QAbstractSocket::disconnectFromHost);
                connect(outbound, &QAbstractSocket::disconnected, inbound, &QAbstractSocket::disconnectFromHost);
            }
        });
    }

    quint16 port() const { return server.serverPort(); }

private:
    QTcpServer server;
};

// The client's session link: the time the assembled snapshot arrives.
class TimedLink final : public RecordingNetplayLink {
public:
    using RecordingNetplayLink::RecordingNetplayLink;

    void applyNetworkConfiguration(const QByteArray& snapshot) override
    {
        if (started.isValid())
            elapsedNs = started.nsecsElapsed();
        appliedBytes = snapshot.size();
    }

    QElapsedTimer started;
    qint64 elapsedNs = -1;
    qsizetype appliedBytes = 0;
};

// One side: an idle session, a data folder and the controller.
struct Side {
    explicit Side(RecordingNetplayLink* link)
        : settings(data.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
    {
        NetplayControllerSeams seams;
        seams.link = link ? std::unique_ptr<NetplaySessionLink>(link) : std::make_unique<RecordingNetplayLink>(&emulation);
        seams.warning = [](const QString& title, const QString& text) { qWarning("%s: %s", qPrintable(title), qPrintable(text)); };
        controller = std::make_unique<NetplayController>(&emulation, std::move(seams), data.path(), &settings);
        access = std::make_unique<NetplayControllerTestAccess>(*controller);
    }

    QTemporaryDir data;
    EmulationSession emulation {QStringLiteral("/nonexistent/vcstandin_libretro.so"), data.path()};
    QSettings settings;
    std::unique_ptr<NetplayController> controller;
    std::unique_ptr<NetplayControllerTestAccess> access;
};

// A snapshot as the host's session builds it, roster naming the client, the
// rest state bytes up to size.
QByteArray snapshotOf(qint64 size, quint64 epoch, quint64 client)
{
    const QJsonArray roster {QJsonObject {{QStringLiteral("id"), QStringLiteral("0")}, {QStringLiteral("role"), 1}},
                             QJsonObject {{QStringLiteral("id"), QString::number(client)}, {QStringLiteral("role"), 2}}};
    const QByteArray text = QJsonDocument(QJsonObject {
        {QStringLiteral("epoch"), QString::number(epoch)},
        {QStringLiteral("configuration"),
         QJsonObject {{QStringLiteral("linkCable"), false}, {QStringLiteral("playerCount"), 2},
                      {QStringLiteral("controllers"), QJsonArray {QJsonObject {{QStringLiteral("kind"), 1}}}}}},
        {QStringLiteral("roster"), roster}}).toJson(QJsonDocument::Compact);
    QByteArray bytes(size, Qt::Uninitialized);
    qToBigEndian(quint32(text.size()), bytes.data());
    std::memcpy(bytes.data() + 4, text.constData(), size_t(text.size()));
    for (qint64 i = 4 + text.size(); i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

void BM_SnapshotHandOff(benchmark::State& state)
{
    const qint64 size = state.range(0) * kMiB;
    const bool relayed = state.range(1) != 0;
    const QByteArray manifest = QByteArrayLiteral("{\"files\":[]}");

    Side host(nullptr);
    // The link calls only its own overrides: no session behind it is needed.
    TimedLink* clientLink = new TimedLink(nullptr);
    Side client(clientLink);
    host.access->setManifests(manifest);
    emit host.controller->lobbyWindow()->createRequested(0, QStringLiteral("127.0.0.1"), QString(), QString());
    QString address;
    quint16 port = 0;
    vimo::net::SecretBytes secret;
    QByteArray hostKey;
    if (!host.controller->isActive()
        || !vimo::net::parseInvitationLink(host.access->invite(), &address, &port, &secret, &hostKey, nullptr)) {
        state.SkipWithError("hosting failed");
        return;
    }
    std::unique_ptr<DelayRelay> relay;
    if (relayed) {
        relay = std::make_unique<DelayRelay>(port);
        port = relay->port();
    }
    emit client.controller->lobbyWindow()->joinRequested(
        vimo::net::makeInvitationLink(QStringLiteral("127.0.0.1"), port, secret, hostKey), QString());
    const auto joined = [&] {
        return client.access->localPeerId() != 0 && host.access->hasParticipant(client.access->localPeerId());
    };
    if (!spinUntil(joined, kStepTimeoutMs)) {
        state.SkipWithError("joining failed");
        return;
    }
    const quint64 clientId = client.access->localPeerId();
    // Let the join's configuration and lobby ops pass before the manifests.
    spinUntil([] { return false; }, 4 * kRelayDelayMs + 200);
    client.access->setManifests(manifest);
    host.access->markMatched(clientId);

    quint64 epoch = 1;
    double seconds = 0;
    for (auto _ : state) {
        const QByteArray snapshot = snapshotOf(size, ++epoch, clientId);
        clientLink->elapsedNs = -1;
        clientLink->started.start();
        host.access->sendSnapshot(clientId, snapshot, epoch);
        if (!spinUntil([&] { return clientLink->elapsedNs >= 0; }, kStepTimeoutMs)
            || clientLink->appliedBytes != snapshot.size()) {
            state.SkipWithError("the snapshot did not arrive whole");
            return;
        }
        const double taken = double(clientLink->elapsedNs) / 1e9;
        state.SetIterationTime(taken);
        seconds += taken;
        // The client reports the apply, the host takes it ready; not measured.
        emit client.emulation.networkSnapshotApplied(true, QString());
        if (!spinUntil([&] { return host.access->isReady(clientId); }, kStepTimeoutMs)) {
            state.SkipWithError("the host never took the client ready");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["MiB/s"] = double(state.iterations() * size) / double(kMiB) / seconds;
    client.controller->leaveSession();
    host.controller->leaveSession();
    spinUntil([] { return false; }, 200);
}

BENCHMARK(BM_SnapshotHandOff)
    ->ArgNames({"MiB", "relay20ms"})
    ->Args({1, 0})->Args({4, 0})->Args({16, 0})
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotHandOff)
    ->ArgNames({"MiB", "relay20ms"})
    ->Args({1, 1})->Args({4, 1})->Args({16, 1})
    ->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

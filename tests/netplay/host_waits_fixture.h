#pragma once

// The host's waits end to end: the host's real session runs the stand-in
// core's game and its real controller hosts on 127.0.0.1; attackers are raw
// clients made of the transport and the datagram channel speaking the
// session's messages; the honest guest is a raw client too, which takes and
// confirms every snapshot at once and plays each epoch with a rollback
// library peer on its own copy of the stand-in module. The host's frame
// count is the number of its videoFrame signals. The controller's wait clock
// runs kScale times faster than real time, so two minutes of its bounds pass
// in 120 / kScale seconds; the session, the rollback library and the links
// run in real time.
#include "tests/netplay/netplay_controller_fixture.h"
#include "tests/netplay/rollback/library_peer.h"

#include "netplay/media_manifest.h"
#include "netplay/session_ops.h"
#include "netplay/snapshot_transfer.h"
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <random>

namespace hostwaits {

using vimo::net::MessageKind;
using vimo::net::NetClock;

constexpr qint64 kScale = 6;
// Two minutes of the wait clock, in real milliseconds.
constexpr qint64 kWindow = 120000 / kScale;

// Real milliseconds for a time of the wait clock.
constexpr int real(qint64 waitMs)
{
    return int(waitMs / kScale);
}

class ScaledClock final : public NetClock {
public:
    qint64 nowMs() const override
    {
        const qint64 now = NetClock::steady().nowMs();
        return m_start + (now - m_start) * kScale;
    }

private:
    qint64 m_start = NetClock::steady().nowMs();
};

// A real session on the stand-in core and a controller on it.
struct Side {
    Side(const std::string& core, const NetClock* waitClock)
        : settings(data.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
    {
        settings.setValue(QStringLiteral("netplay/nickname"), waitClock ? QStringLiteral("Host") : QStringLiteral("Honest"));
        session = std::make_unique<EmulationSession>(QString::fromStdString(core), data.path());
        QObject::connect(
            session.get(), &EmulationSession::videoFrame, session.get(), [this] { ++frames; }, Qt::DirectConnection);
        QObject::connect(session.get(), &EmulationSession::errorOccurred, session.get(),
                         [this](const QString& text) { warnings << text; });
        NetplayControllerSeams seams;
        seams.waitClock = waitClock;
        seams.tickIntervalMs = 50;
        seams.warning = [this](const QString& title, const QString& text) { warnings << title + ": " + text; };
        controller = std::make_unique<NetplayController>(session.get(), std::move(seams), data.path(), &settings);
        access = std::make_unique<NetplayControllerTestAccess>(*controller);
    }

    ~Side()
    {
        controller->leaveSession();
        session->stop();
        controller->shutdownTransfers();
        access.reset();
        controller.reset();
        session.reset();
    }

    bool openGame(const QString& path)
    {
        const int before = frames.load();
        return session->openGame(path, -1, true)
            && nettest::waitFor([&] { return frames.load() > before + 10; }, 20000);
    }

    QTemporaryDir data;
    QSettings settings;
    std::unique_ptr<EmulationSession> session;
    std::atomic<int> frames {0};
    std::unique_ptr<NetplayController> controller;
    std::unique_ptr<NetplayControllerTestAccess> access;
    QStringList warnings;
};

// A participant made of the transport and the datagram channel. It opens its
// datagram path when told the port, reports its content when asked, takes
// each snapshot chunk by chunk when it takes snapshots and confirms it after
// confirmAfter real milliseconds (never when negative). It never answers the
// rollback library.
class RawClient : public QObject {
public:
    RawClient(int identity, QString nickname)
        : identity(identity)
        , nickname(std::move(nickname))
    {
        connect(&transport, &vimo::net::NetTransport::connected, this,
                [this](const vimo::net::PeerInfo& self) { id = self.id; });
        connect(&transport, &vimo::net::NetTransport::sessionEnded, this, [this] { ended = true; });
        connect(&transport, &vimo::net::NetTransport::messageReceived, this, &RawClient::receive);
    }

    bool join(const QString& invite)
    {
        ended = false;
        vimo::net::NetJoinOptions options;
        if (!vimo::net::parseInvitationLink(invite, &options.host, &options.port, &options.secret, &options.hostKey,
                                            nullptr))
            return false;
        options.identitySeed = nettest::seedOf(identity);
        options.nickname = nickname;
        QString error;
        id = 0;
        return transport.connectToHost(std::move(options), &error) && nettest::waitFor([this] { return id != 0; });
    }
    void leave()
    {
        channel.stop();
        transport.stop();
    }

    void sendOp(const QByteArray& op) { transport.sendTo(0, MessageKind::SessionOp, op); }
    void report(bool match) { sendOp(SessionOps::contentMatchOp(match ? signature : QStringLiteral("other"), match)); }

    bool openDatagrams = true;
    bool takeSnapshots = true;
    bool keepSnapshots = false;
    QByteArray snapshot;
    int confirmAfter = -1;
    std::function<void()> afterConfirm;

    const int identity;
    const QString nickname;
    quint64 id = 0;
    QString signature;
    bool ended = false;
    int confirmed = 0;

private:
    void receive(quint64, MessageKind kind, const QByteArray& payload)
    {
        if (kind == MessageKind::Configuration) {
            if (const std::optional<SessionOps::SessionConfiguration> configuration = SessionOps::readConfiguration(payload))
                signature = configuration->manifest.isEmpty() ? QString() : manifestSignature(configuration->manifest);
        } else if (kind == MessageKind::SessionOp) {
            const QJsonObject op = opOf(payload);
            const std::optional<SessionOps::UdpOp> udp = SessionOps::readUdpOp(op);
            if (udp && openDatagrams && op.value(QStringLiteral("op")) == QStringLiteral("udp"))
                channel.startClient(transport.peerAddress(0), udp->port, id, udp->key);

        } else if (kind == MessageKind::Snapshot && takeSnapshots) {
            takeSnapshot(payload);
        }
    }

    void takeSnapshot(const QByteArray& payload)
    {
        if (const std::optional<SnapshotTransfer::Header> header = SnapshotTransfer::readHeader(payload)) {
            epoch = header->epoch;
            total = header->total;
            received = 0;
            snapshot.clear();
            sendOp(SessionOps::snapshotOffsetOp(0, epoch));
            return;
        }
        const std::optional<SnapshotTransfer::Chunk> chunk = SnapshotTransfer::readChunk(payload);
        if (!chunk || chunk->epoch != epoch)
            return;
        received += chunk->data.size();
        if (keepSnapshots)
            snapshot += chunk->data;
        if (received < total) {
            sendOp(SessionOps::snapshotOffsetOp(received, epoch));
        } else if (confirmAfter >= 0) {
            QTimer::singleShot(confirmAfter, this, [this, taken = epoch] {
                if (taken != epoch)
                    return;
                sendOp(SessionOps::epochOp(QStringLiteral("snapshot-ready"), taken));
                confirmedEpoch = taken;
                ++confirmed;
                if (afterConfirm)
                    afterConfirm();
            });
        }
    }

protected:
    vimo::net::NetTransport transport;
    vimo::net::NetDatagramChannel channel;
    quint64 confirmedEpoch = 0;

private:
    quint64 epoch = 0;
    qint64 total = 0;
    qint64 received = 0;
};

// One direction of a link that the test makes: each datagram waits delayMs
// plus a uniform jitter of up to jitterMs either way, is lost with the chance
// loss, and is dropped while passes (given the relay's milliseconds) says
// the link is stopped. Without any of these a datagram goes at once.
class DatagramRelay {
public:
    using Deliver = std::function<void(quint64 peer, const QByteArray& datagram)>;

    explicit DatagramRelay(unsigned seed = 1) : m_random(seed) { m_clock.start(); }

    void send(quint64 peer, const QByteArray& datagram, const Deliver& deliver)
    {
        if (passes && !passes(m_clock.elapsed()))
            return;
        if (loss > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < loss)
            return;
        const int jitter = jitterMs > 0 ? std::uniform_int_distribution<int>(-jitterMs, jitterMs)(m_random) : 0;
        if (delayMs + jitter <= 0 && m_flights.empty()) {
            deliver(peer, datagram);
            return;
        }
        m_flights.push_back({m_clock.elapsed() + delayMs + jitter, peer, datagram});
    }

    // Hands over the datagrams that are due, in the order they fall due.
    void pump(const Deliver& deliver)
    {
        const qint64 now = m_clock.elapsed();
        std::stable_sort(m_flights.begin(), m_flights.end(), [](const Flight& a, const Flight& b) { return a.due < b.due; });
        while (!m_flights.empty() && m_flights.front().due <= now) {
            const Flight flight = std::move(m_flights.front());
            m_flights.pop_front();
            deliver(flight.peer, flight.datagram);
        }
    }

    qint64 elapsed() const { return m_clock.elapsed(); }

    int delayMs = 0;
    int jitterMs = 0;
    double loss = 0;
    std::function<bool(qint64 ms)> passes;

private:
    struct Flight {
        qint64 due = 0;
        quint64 peer = 0;
        QByteArray datagram;
    };

    std::mt19937 m_random;
    QElapsedTimer m_clock;
    std::deque<Flight> m_flights;
};

// The honest guest: a raw client that takes and confirms every snapshot at
// once and, at each step, plays the snapshot's epoch with a rollback library
// peer on its own copy of the stand-in module, reaching every player of the
// roster through the host. Its datagrams pass the outgoing relay and those
// it receives the incoming one; with paceFps above 0 it plays at most that
// many frames a second, else as many as the library lets it.
class HonestGuest : public RawClient {
public:
    HonestGuest(QString folder, std::vector<uint8_t> rom)
        : HonestGuest(std::move(folder), std::move(rom), 90, QStringLiteral("Honest"))
    {
    }

    HonestGuest(QString folder, std::vector<uint8_t> rom, int identity, QString nickname)
        : RawClient(identity, std::move(nickname))
        , outgoing(unsigned(identity) * 2 + 1)
        , incoming(unsigned(identity) * 2 + 2)
        , m_folder(std::move(folder))
        , m_rom(std::move(rom))
    {
        confirmAfter = 0;
        keepSnapshots = true;
        // The host's library starts an epoch before its snapshot arrives
        // here: the first datagrams of a later epoch wait for it, so that
        // the handshake needs no retry.
        connect(&channel, &vimo::net::NetDatagramChannel::packet, this,
                [this](quint64 source, const QByteArray& datagram) {
                    incoming.send(source, datagram, [this](quint64 from, const QByteArray& bytes) { receive(from, bytes); });
                });
        // A guest's rollback session starts once it applied the snapshot.
        afterConfirm = [this] { play(confirmedEpoch); };
        m_pace.start();
    }

    // Runs the frames the library lets run.
    void pump()
    {
        const auto arrive = [this](quint64 from, const QByteArray& bytes) { receive(from, bytes); };
        const auto leave = [this](quint64 to, const QByteArray& bytes) { channel.sendTo(to, bytes); };
        incoming.pump(arrive);
        outgoing.pump(leave);
        const qint64 due = paceFps > 0 ? qint64(double(m_pace.elapsed()) * paceFps / 1000.0) : -1;
        for (int k = 0; m_peer && k < 4 && (due < 0 || m_paced < due) && m_peer->step(quint16(m_peer->frames() / 7)); ++k) {
            ++frames;
            ++m_paced;
        }
        // A pace it cannot keep is not made up later.
        if (due >= 0)
            m_paced = std::max(m_paced, due - 4);
        if (m_peer)
            m_peer->idle();
    }

    int frames = 0;
    double paceFps = 0;
    std::string failure() const { return m_peer ? m_peer->failure : std::string(); }
    DatagramRelay outgoing;
    DatagramRelay incoming;

private:
    void play(quint64 epoch)
    {
        const QJsonArray roster = SnapshotTransfer::readLengthPrefixedJson(snapshot).value(QStringLiteral("roster")).toArray();
        int number = 0;
        int count = 0;
        for (const QJsonValue& entry : roster) {
            const QJsonObject object = entry.toObject();
            const quint64 entryId = object.value(QStringLiteral("id")).toString().toULongLong();
            if (object.value(QStringLiteral("role")).toInt() == 0 && entryId != 0)
                continue;
            ++count;
            if (entryId == id)
                number = count;
        }
        m_peer.reset();
        // Each epoch's library peer loads a fresh copy of the module; the
        // last one's file goes.
        if (!m_copy.isEmpty())
            QFile::remove(m_copy);
        m_copy.clear();
        if (number == 0)
            return;
        m_epoch = epoch;
        m_rosterIds.clear();
        for (const QJsonValue& entry : roster)
            m_rosterIds.append(entry.toObject().value(QStringLiteral("id")).toString().toULongLong());
        m_copy = QStringLiteral("%1/peer%2_%3_libretro.so").arg(m_folder).arg(identity).arg(epoch);
        m_peer = std::make_unique<LibraryPeer>(m_copy.toStdString(), m_rom, number, count);
        // The link timeouts of the program's own rollback sessions.
        m_peer->disconnectTimeoutMs = 15000;
        m_peer->disconnectNotifyMs = 3000;
        m_peer->keepHashes = false;
        m_peer->sendToPlayer = [this](quint32 address, const QByteArray& bytes) {
            const qsizetype index = qsizetype(address - LibraryPeer::kHostAddress);
            if (index < 0 || index >= m_rosterIds.size())
                return;
            QByteArray datagram(8, Qt::Uninitialized);
            qToBigEndian(m_epoch, datagram.data());
            outgoing.send(m_rosterIds[index], datagram + bytes,
                          [this](quint64 to, const QByteArray& out) { channel.sendTo(to, out); });
        };
        m_peer->start();
        for (const auto& [source, datagram] : std::exchange(m_early, {})) {
            if (qFromBigEndian<quint64>(datagram.constData()) == epoch)
                receive(source, datagram);
        }
    }

    // A datagram from a participant, at the roster address the library
    // knows it by.
    void receive(quint64 source, const QByteArray& datagram)
    {
        if (datagram.size() <= 8)
            return;
        const quint64 epoch = qFromBigEndian<quint64>(datagram.constData());
        if (m_peer && epoch == m_epoch) {
            const qsizetype index = m_rosterIds.indexOf(source);
            if (index >= 0)
                m_peer->deliverFrom(LibraryPeer::kHostAddress + quint32(index), datagram.mid(8));
        } else if (epoch > m_epoch && m_early.size() < 64) {
            m_early.append({source, datagram});
        }
    }

    QString m_folder;
    std::vector<uint8_t> m_rom;
    std::unique_ptr<LibraryPeer> m_peer;
    quint64 m_epoch = 0;
    QList<QPair<quint64, QByteArray>> m_early;
    QString m_copy;
    // The roster's ids in order: entry k is the library's 10.1.0.1 + k.
    QList<quint64> m_rosterIds;
    QElapsedTimer m_pace;
    qint64 m_paced = 0;
};

class HostWaitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.isOpen());
        vcstandin::RomRecipe recipe;
        // A J-Cart game: four player slots.
        recipe.header.flags = vcstandin::ToyHeader::kJCart;
        rom = data.filePath(QStringLiteral("demo.md"));
        ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(rom).toStdString(), recipe));
        host = std::make_unique<Side>(StandInModule::pathOf("vcstandin"), hostClock());
        ASSERT_TRUE(host->openGame(rom));
        emit host->controller->lobbyWindow()->createRequested(0, QStringLiteral("127.0.0.1"), QString(), QString());
        ASSERT_TRUE(host->controller->isActive()) << host->warnings.join(u'\n').toStdString();
        ASSERT_TRUE(nettest::waitFor([&] { return !host->access->hostSignature().isEmpty(); }));
        joinHonestGuest();
        clock.start();
        runFor(2000);
        restRate = double(host->frames.load() - framesAt(clock.elapsed() - 2000)) / 2000.0;
        ASSERT_GT(restRate, 0.02) << "the host's game runs with the honest guest";
    }

    // The host controller's wait clock.
    virtual const NetClock* hostClock() const { return &waitClock; }

    void TearDown() override
    {
        attackers.clear();
        guest.reset();
        host.reset();
    }

    // The honest guest joins, is made player 2, and plays.
    void joinHonestGuest()
    {
        QFile file(rom);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        guest = std::make_unique<HonestGuest>(data.path(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
        ASSERT_TRUE(guest->join(host->access->invite()));
        guestId = guest->id;
        ASSERT_TRUE(nettest::waitFor([&] { return host->access->hasParticipant(guestId) && !guest->signature.isEmpty(); }));
        makePlayer(guestId, 2);
        guest->report(true);
        runUntil([&] { return host->access->isReady(guestId) && guest->frames > 30; }, 30000);
        ASSERT_TRUE(host->access->isReady(guestId) && guestPlays()) << host->access->statusText().toStdString();
    }

    bool guestPlays()
    {
        const int before = guest->frames;
        runFor(500);
        return guest->frames > before + 3;
    }

    void makePlayer(quint64 id, int slot)
    {
        emit host->controller->lobbyWindow()->roleRequested(QString::number(id), QStringLiteral("player%1").arg(slot));
    }

    RawClient& attacker(const QString& nickname, int slot = 0, bool datagrams = true)
    {
        attackers.push_back(std::make_unique<RawClient>(100 + int(attackers.size()), nickname));
        RawClient& client = *attackers.back();
        client.openDatagrams = datagrams;
        EXPECT_TRUE(client.join(host->access->invite()));
        EXPECT_TRUE(nettest::waitFor([&] { return host->access->hasParticipant(client.id) && !client.signature.isEmpty(); }));
        if (slot > 0)
            makePlayer(client.id, slot);
        return client;
    }

    // Runs the event loop, noting the host's frames and status texts.
    void runFor(int ms)
    {
        nettest::waitFor(
            [&] {
                if (guest)
                    guest->pump();
                samples.append({clock.isValid() ? clock.elapsed() : 0, host->frames.load()});
                const QString status = host->access->statusText();
                if (statuses.isEmpty() || statuses.last() != status)
                    statuses.append(status);
                return false;
            },
            ms);
    }
    void runUntil(const std::function<bool()>& done, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms)
            runFor(20);
    }

    int framesAt(qint64 t) const
    {
        int frames = 0;
        for (const auto& [at, count] : samples) {
            if (at > t)
                break;
            frames = count;
        }
        return frames;
    }

    // The fewest of the host's frames in any window of the wait clock's two
    // minutes between from and to, as a share of its frames at rest.
    double leastShare(qint64 from, qint64 to) const
    {
        double least = 1e9;
        for (qint64 start = std::max<qint64>(from, 0); start + kWindow <= to; start += 100)
            least = std::min(least, double(framesAt(start + kWindow) - framesAt(start)) / (restRate * double(kWindow)));
        return least;
    }

    bool cutWithReason(const RawClient& client) const
    {
        const bool said = std::any_of(statuses.begin(), statuses.end(), [&](const QString& status) {
            return status.contains(client.nickname) && status.contains(QStringLiteral("отключён"));
        });
        return said && !host->access->hasParticipant(client.id);
    }

    // The attack until every attacker past its bounds is cut (all, unless
    // fewer are named), then two minutes more: at least half the frames in
    // any two minutes, three quarters after the cuts, each cut with its
    // reason and the honest guest playing.
    void expectBounded(const std::function<void()>& attack, int attackMs, int mustCut = -1)
    {
        const int cutsWanted = mustCut < 0 ? int(attackers.size()) : mustCut;
        const auto cuts = [&] {
            return int(std::count_if(attackers.begin(), attackers.end(), [&](const auto& c) { return cutWithReason(*c); }));
        };
        const qint64 start = clock.elapsed();
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, attack);
        timer.start();
        runUntil([&] { return cuts() >= cutsWanted; }, attackMs);
        const qint64 cut = clock.elapsed();
        EXPECT_GE(cuts(), cutsWanted) << statuses.join(u'\n').toStdString();
        runFor(int(kWindow) + 500);
        timer.stop();
        const double during = leastShare(start - kWindow / 2, clock.elapsed());
        const double after = leastShare(cut, clock.elapsed());
        std::printf("frames: at rest %.1f/s; least share of two minutes %.2f, after the cuts %.2f; cut after %.1f s\n",
                    restRate * 1000, during, after, double(cut - start) * kScale / 1000.0);
        EXPECT_GE(during, 0.5);
        EXPECT_GE(after, 0.75);
        EXPECT_TRUE(host->access->hasParticipant(guestId)) << "the honest guest stays";
        EXPECT_TRUE(guestPlays()) << "and plays on";
    }

    StandInModule module;
    QTemporaryDir data;
    QString rom;
    ScaledClock waitClock;
    std::unique_ptr<Side> host;
    std::unique_ptr<HonestGuest> guest;
    quint64 guestId = 0;
    std::vector<std::unique_ptr<RawClient>> attackers;
    QElapsedTimer clock;
    QList<QPair<qint64, int>> samples;
    QStringList statuses;
    double restRate = 0;
};

} // namespace hostwaits

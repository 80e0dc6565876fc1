#pragma once

// The host's waits end to end: the host's real session runs the stand-in
// core's game and its real controller hosts on 127.0.0.1; attackers are raw
// clients made of the transport and the datagram channel speaking the
// session's messages, from 127.0.0.1; the honest guest is a raw client too,
// from 127.0.0.2, which takes and confirms every snapshot at once and plays
// each epoch with a rollback library peer on its own copy of the stand-in
// module; a test may add an honest spectator from another address, which
// watches each epoch the same way. The host's frame count is the number of its videoFrame signals,
// and what its budget charges is sampled as it runs. The controller's wait
// clock runs kScale times faster than real time (6, or VC_HOST_WAITS_SCALE),
// so two minutes of its bounds pass in 120 / kScale seconds; the session,
// the rollback library and the links run in real time.
#include "tests/netplay/netplay_controller_fixture.h"
#include "tests/netplay/rollback/library_peer.h"

#include "net/identity_key.h"
#include "netplay/media_manifest.h"
#include "netplay/session_ops.h"
#include "netplay/snapshot_transfer.h"
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <random>

namespace hostwaits {

using vimo::net::MessageKind;
using vimo::net::NetClock;

inline qint64 scaleFromEnvironment()
{
    bool ok = false;
    const qint64 scale = qEnvironmentVariableIntValue("VC_HOST_WAITS_SCALE", &ok);
    return ok && scale >= 1 ? scale : 6;
}

inline const qint64 kScale = scaleFromEnvironment();
// Two minutes of the wait clock, in real milliseconds.
inline const qint64 kWindow = 120000 / kScale;
// The host's tick, real and on the wait clock.
constexpr int kTickMs = 50;

// Real milliseconds for a time of the wait clock.
inline int real(qint64 waitMs)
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
        QObject::connect(session.get(), &EmulationSession::gameLoaded, session.get(),
                         [this](const QString&, double fps) { consoleFps = fps; });
        NetplayControllerSeams seams;
        seams.waitClock = waitClock;
        seams.tickIntervalMs = kTickMs;
        seams.waitLimits.tickMs = waitClock ? kTickMs * kScale : kTickMs;
        seams.warning = [this](const QString& title, const QString& text) { warnings << title + ": " + text; };
        seams.lostCharged = [this](quint64 peer, qint64 ms) {
            if (onLostCharged)
                onLostCharged(peer, ms);
        };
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
    // The loaded game's frames a second, which the host's schedule keeps.
    double consoleFps = 0;
    std::unique_ptr<NetplayController> controller;
    std::unique_ptr<NetplayControllerTestAccess> access;
    QStringList warnings;
    // Each charge of the running game's lost time the controller makes.
    std::function<void(quint64 peer, qint64 ms)> onLostCharged;
};

// A participant made of the transport and the datagram channel. It opens its
// datagram path when told the port, reports its content when asked, takes
// each snapshot chunk by chunk when it takes snapshots and confirms it after
// confirmAfter real milliseconds (never when negative). It never answers the
// rollback library.
class RawClient : public QObject {
public:
    RawClient(int identity, QString nickname, QString source = QStringLiteral("127.0.0.1"))
        : identity(identity)
        , group(nickname)
        , nickname(std::move(nickname))
        , source(std::move(source))
    {
        connect(&transport, &vimo::net::NetTransport::connected, this,
                [this](const vimo::net::PeerInfo& self) { id = self.id; });
        connect(&transport, &vimo::net::NetTransport::sessionEnded, this, [this](const QString&, const QString& detail) {
            ended = true;
            endDetail = detail;
        });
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
        options.sourceAddress = QHostAddress(source);
        if (!identities.contains(nettest::fingerprintOf(identity)))
            identities.append(nettest::fingerprintOf(identity));
        QString error;
        id = 0;
        return transport.connectToHost(std::move(options), &error)
            && nettest::waitFor([this] { return id != 0 || ended; }, 5000) && id != 0;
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

    // The identity key it joins with next; a client may make new ones.
    int identity;
    // The attacking client it belongs to: its bounds together are checked.
    QString group;
    const QString nickname;
    const QString source;
    // The fingerprints of every identity it joined with.
    QStringList identities;
    quint64 id = 0;
    QString signature;
    bool ended = false;
    // Why the host ended its session, as the host put it.
    QString endDetail;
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
// the link is stopped. Without any of these, or for a peer that only leaves
// out, a datagram goes at once.
class DatagramRelay {
public:
    using Deliver = std::function<void(quint64 peer, const QByteArray& datagram)>;

    explicit DatagramRelay(unsigned seed = 1) : m_random(seed) { m_clock.start(); }

    void send(quint64 peer, const QByteArray& datagram, const Deliver& deliver)
    {
        if (only && !only(peer)) {
            deliver(peer, datagram);
            return;
        }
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
    // When set, the link is made as above only for the datagrams of the
    // peers it names (to them going out, from them coming in).
    std::function<bool(quint64 peer)> only;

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
    HonestGuest(QString folder, std::vector<uint8_t> rom, int identity = 90, QString nickname = QStringLiteral("Honest"),
                QString source = QStringLiteral("127.0.0.2"))
        : RawClient(identity, std::move(nickname), std::move(source))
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
        // Once its link ends, a guest that comes back asks for a resync, as
        // the program's guest does on its session's disconnected event.
        if (comesBack && m_peer && !m_peer->failure.empty() && !m_askedBack) {
            m_askedBack = true;
            sendOp(SessionOps::bareOp(QStringLiteral("resync")));
        }
    }

    int frames = 0;
    double paceFps = 0;
    bool comesBack = false;
    // As a spectator in the roster it watches the host's game through a
    // library spectator session (else it watches nothing).
    bool watches = false;
    // The epochs this guest has played a part in.
    int epochsPlayed = 0;
    std::string failure() const { return m_peer ? m_peer->failure : std::string(); }
    DatagramRelay outgoing;
    DatagramRelay incoming;

private:
    void play(quint64 epoch)
    {
        const QJsonArray roster = SnapshotTransfer::readLengthPrefixedJson(snapshot).value(QStringLiteral("roster")).toArray();
        int number = 0;
        int count = 0;
        bool watching = false;
        qsizetype hostIndex = -1;
        for (qsizetype k = 0; k < roster.size(); ++k) {
            const QJsonObject object = roster[k].toObject();
            const quint64 entryId = object.value(QStringLiteral("id")).toString().toULongLong();
            if (entryId == 0)
                hostIndex = k;
            if (object.value(QStringLiteral("role")).toInt() == 0 && entryId != 0) {
                watching = watching || (watches && entryId == id);
                continue;
            }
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
        if (number == 0 && (!watching || hostIndex < 0))
            return;
        m_epoch = epoch;
        ++epochsPlayed;
        m_askedBack = false;
        m_rosterIds.clear();
        for (const QJsonValue& entry : roster)
            m_rosterIds.append(entry.toObject().value(QStringLiteral("id")).toString().toULongLong());
        m_copy = QStringLiteral("%1/peer%2_%3_libretro.so").arg(m_folder).arg(identity).arg(epoch);
        m_peer = std::make_unique<LibraryPeer>(m_copy.toStdString(), m_rom, number, count);
        m_peer->hostAddress = LibraryPeer::kHostAddress + quint32(hostIndex);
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
    bool m_askedBack = false;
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
        sampler.setInterval(5);
        QObject::connect(&sampler, &QTimer::timeout, [this] { sample(); });
        sampler.start();
        runFor(2000);
        restRate = double(host->frames.load() - framesAt(clock.elapsed() - 2000)) / 2000.0;
        ASSERT_GT(restRate, 0.02) << "the host's game runs with the honest guest";
    }

    // The host controller's wait clock.
    virtual const NetClock* hostClock() const { return &waitClock; }

    void TearDown() override
    {
        sampler.stop();
        pumped.clear();
        attackers.clear();
        watcher.reset();
        guest.reset();
        host.reset();
    }

    // The honest guest joins, is made player 2, and plays; it sets guestId.
    virtual void joinHonestGuest()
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

    // An honest spectator from another address joins, takes its snapshot
    // and watches the host's game.
    HonestGuest& joinWatcher(const QString& source = QStringLiteral("127.0.0.3"))
    {
        QFile file(rom);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        watcher = std::make_unique<HonestGuest>(data.path(), std::vector<uint8_t>(bytes.begin(), bytes.end()), 91,
                                                QStringLiteral("Watcher"), source);
        watcher->watches = true;
        EXPECT_TRUE(watcher->join(host->access->invite()));
        EXPECT_TRUE(nettest::waitFor(
            [&] { return host->access->hasParticipant(watcher->id) && !watcher->signature.isEmpty(); }));
        watcher->report(true);
        runUntil([&] { return host->access->isReady(watcher->id) && watcher->frames > 30; }, 30000);
        EXPECT_TRUE(host->access->isReady(watcher->id) && watcher->frames > 30)
            << host->access->statusText().toStdString();
        return *watcher;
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

    // Runs the event loop, noting the host's frames, what its budget charges
    // and its status texts.
    void runFor(int ms)
    {
        nettest::waitFor(
            [&] {
                if (guest)
                    pumpGuest();
                if (watcher)
                    watcher->pump();
                for (HonestGuest* other : pumped)
                    other->pump();
                samples.append({clock.isValid() ? clock.elapsed() : 0, host->frames.load()});
                sample();
                return false;
            },
            ms);
    }
    // The honest guest is pumped by this process: a stretch in which the
    // process did not get to it (a loaded machine) leaves it really late, and
    // the host rightly waits on it. Such stretches are noted for the figures.
    void pumpGuest()
    {
        const qint64 at = clock.isValid() ? clock.elapsed() : 0;
        if (lastGuestPump >= 0 && at - lastGuestPump > kGuestStallMs)
            guestStalls.push_back({lastGuestPump, at});
        lastGuestPump = at;
        guest->pump();
    }

    // The milliseconds between from and to in which the honest guest went
    // unpumped for longer than kGuestStallMs.
    qint64 guestStalledMs(qint64 from, qint64 to) const
    {
        qint64 total = 0;
        for (const auto& [begin, end] : guestStalls)
            total += std::max<qint64>(0, std::min(end, to) - std::max(begin, from));
        return total;
    }

    // What the host's budget charges and its status, also from inside an
    // attack's own waits (the sampler's timer).
    void sample()
    {
        const qint64 at = clock.isValid() ? clock.elapsed() : 0;
        if (watcher && host->access->hasParticipant(watcher->id))
            watcherMostHeld = std::max(watcherMostHeld, host->access->heldInWindow(watcher->id));
        const QSet<QString> charged = host->access->chargedNow();
        if (holds.isEmpty() || holds.last().second != charged)
            holds.append({at, charged});
        const QString status = host->access->statusText();
        if (statuses.isEmpty() || statuses.last() != status) {
            statuses.append(status);
            statusTimes.append(at);
        }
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

    // The fewest of the host's frames in any window (real ms; the wait
    // clock's two minutes unless given) between from and to, as a share of
    // its frames at rest.
    double leastShare(qint64 from, qint64 to, qint64 window = kWindow) const
    {
        double least = 1e9;
        for (qint64 start = std::max<qint64>(from, 0); start + window <= to; start += 100)
            least = std::min(least, double(framesAt(start + window) - framesAt(start)) / (restRate * double(window)));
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
    // fewer are named) or for attackMs, then two minutes more without it: at
    // least half the frames in any two minutes, three quarters after the
    // attack, each cut with its reason, the bounds of every identity and of
    // each attacker's identities together kept, and the honest guest
    // playing. `ended` runs when the attack stops.
    void expectBounded(const std::function<void()>& attack, int attackMs, int mustCut = -1,
                       const std::function<void()>& ended = {})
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
        runUntil([&] { return cutsWanted > 0 && cuts() >= cutsWanted; }, attackMs);
        timer.stop();
        if (ended)
            ended();
        const qint64 stopped = clock.elapsed();
        EXPECT_GE(cuts(), cutsWanted) << statuses.join(u'\n').toStdString();
        runFor(int(kWindow) + 500);
        const double during = leastShare(start - kWindow / 2, clock.elapsed());
        const double after = leastShare(stopped, clock.elapsed());
        std::printf("frames: at rest %.1f/s; least share of two minutes %.2f, after the attack %.2f; attack %.1f s, "
                    "%d cut\n",
                    restRate * 1000, during, after, double(stopped - start) * kScale / 1000.0, cuts());
        for (qsizetype k = 0; k < statuses.size(); ++k) {
            if (statusTimes[k] >= start && statuses[k].contains(QStringLiteral("отключён")))
                std::printf("  %.1f s: %s\n", double(statusTimes[k] - start) * kScale / 1000.0, qPrintable(statuses[k]));
        }
        EXPECT_GE(during, 0.5);
        EXPECT_GE(after, 0.75);
        expectIdentitiesBounded(start);
        EXPECT_TRUE(host->access->hasParticipant(guestId)) << "the honest guest stays";
        EXPECT_TRUE(guestPlays()) << "and plays on";
    }

    // Real milliseconds from `from` on that the host's budget charged to any
    // of the identities, as intervals.
    QList<QPair<qint64, qint64>> heldBy(const QStringList& identities, qint64 from) const
    {
        QList<QPair<qint64, qint64>> held;
        for (qsizetype k = 0; k < holds.size(); ++k) {
            const qint64 end = k + 1 < holds.size() ? holds[k + 1].first : clock.elapsed();
            const QSet<QString>& charged = holds[k].second;
            if (end <= from || !std::any_of(identities.begin(), identities.end(),
                                            [&](const QString& identity) { return charged.contains(identity); }))
                continue;
            const qint64 begin = std::max(from, holds[k].first);
            if (!held.isEmpty() && held.last().second == begin)
                held.last().second = end;
            else
                held.append({begin, end});
        }
        return held;
    }

    // The stretches of held time: holds with less than the bridge of running
    // between them, as (held, first start, last end).
    struct Stretch {
        qint64 held = 0;
        qint64 start = 0;
        qint64 end = 0;
    };
    static QList<Stretch> stretchesOf(const QList<QPair<qint64, qint64>>& held)
    {
        QList<Stretch> stretches;
        for (const auto& [begin, end] : held) {
            if (stretches.isEmpty() || begin - stretches.last().end >= real(2000))
                stretches.append({0, begin, end});
            stretches.last().held += end - begin;
            stretches.last().end = end;
        }
        return stretches;
    }

    // The most of any two minutes of the wait clock the intervals take.
    double largestShare(const QList<QPair<qint64, qint64>>& held, qint64 from) const
    {
        double most = 0;
        for (qint64 start = from; start + kWindow <= clock.elapsed(); start += 50) {
            qint64 inside = 0;
            for (const auto& [begin, end] : held)
                inside += std::max<qint64>(0, std::min(end, start + kWindow) - std::max(begin, start));
            most = std::max(most, double(inside) / double(kWindow));
        }
        return most;
    }

    // In wall time from the host's charges: no identity more than a stretch
    // (and a tick) at a stretch or a quarter of any two minutes (and the
    // hand-off its leaving starts); each attacker's identities together no
    // more than 40 %, and between two of its stand-stills the game runs at
    // least as long as the first lasted. The host's tick, and the samples,
    // may come late by up to 200 ms of real time on a loaded machine.
    void expectIdentitiesBounded(qint64 from) const
    {
        const qint64 slack = real(kTickMs * kScale) + 200;
        const qint64 leaving = real(2000);
        const QList<QPair<qint64, qint64>> honest = heldBy(guest->identities, from);
        qint64 honestLongest = 0;
        for (const Stretch& stretch : stretchesOf(honest))
            honestLongest = std::max(honestLongest, stretch.held);
        std::printf("  the honest guest: longest stretch %.1f s, largest share %.2f\n",
                    double(honestLongest) * kScale / 1000.0, largestShare(honest, from));
        QMap<QString, QStringList> groups;
        for (const std::unique_ptr<RawClient>& client : attackers)
            groups[client->group] += client->identities;
        for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
            SCOPED_TRACE(group.key().toStdString());
            qint64 longest = 0;
            double share = 0;
            for (const QString& identity : group.value()) {
                const QList<QPair<qint64, qint64>> held = heldBy({identity}, from);
                for (const Stretch& stretch : stretchesOf(held))
                    longest = std::max(longest, stretch.held);
                share = std::max(share, largestShare(held, from));
            }
            const QList<QPair<qint64, qint64>> together = heldBy(group.value(), from);
            const QList<Stretch> stretches = stretchesOf(together);
            qint64 shortestRest = -1;
            for (qsizetype k = 1; k < stretches.size(); ++k) {
                const qint64 rest = stretches[k].start - stretches[k - 1].end;
                EXPECT_GE(rest + slack, stretches[k - 1].held) << "rest " << rest << " after a hold of " << stretches[k - 1].held;
                shortestRest = shortestRest < 0 ? rest : std::min(shortestRest, rest);
            }
            const double all = largestShare(together, from);
            std::printf("  %s: %lld identities, longest stretch %.1f s, largest share %.2f, together %.2f\n",
                        qPrintable(group.key()), qlonglong(group.value().size()),
                        double(longest) * kScale / 1000.0, share, all);
            EXPECT_LE(longest, real(20000) + slack);
            EXPECT_LE(share, 0.25 + double(slack + leaving) / double(kWindow));
            EXPECT_LE(all, 0.40 + double(slack) / double(kWindow));
        }
    }

    StandInModule module;
    QTemporaryDir data;
    QString rom;
    ScaledClock waitClock;
    std::unique_ptr<Side> host;
    std::unique_ptr<HonestGuest> guest;
    quint64 guestId = 0;
    // An honest spectator, when a test has one, and the most the host's
    // budget held it in its window at any sample (wait-clock ms).
    std::unique_ptr<HonestGuest> watcher;
    qint64 watcherMostHeld = 0;
    std::vector<std::unique_ptr<RawClient>> attackers;
    // Attackers that play their part in the rollback library, pumped as the
    // honest guest is.
    std::vector<HonestGuest*> pumped;
    QElapsedTimer clock;
    QList<QPair<qint64, int>> samples;
    static constexpr qint64 kGuestStallMs = 50;
    qint64 lastGuestPump = -1;
    std::vector<std::pair<qint64, qint64>> guestStalls;
    // What the host's budget charged, from each time on.
    QList<QPair<qint64, QSet<QString>>> holds;
    QList<qint64> statusTimes;
    QTimer sampler;
    QStringList statuses;
    double restRate = 0;
};

} // namespace hostwaits

// The host's frame rate at rest with 2, 3 and 4 honest players: the real
// EmulationSession on the stand-in core runs a J-Cart toy game (four player
// slots, the console's NTSC rate of 59.92 frames/s) and the real
// NetplayController hosts it on 127.0.0.1 with its real clocks; 1, 2 or 3
// honest guests (netplay_honest_guest, each in a process
// of its own) join by invitation, are made players 2.., confirm every
// snapshot at once and play each epoch with a rollback session on their own
// stand-in console, paced at the game's rate, their pads changing every
// pad_period frames (0: still). Once every guest is ready and plays the
// host's current epoch and no hand-off came for 8 s, the host's frames (its
// published frames) and each guest's are counted over a steady window of
// VC_BENCH_HOST_RATE_SECONDS (default 20) seconds. Reported: host_fps
// against the game's own rate (game_fps), the guests' slowest and fastest
// rates, the hand-offs, the host's and the guests' resyncs in the window
// (and the guests' resyncs before it), the host's re-run frames per second
// and longest rollback from its quality figures, the times from the guests'
// start until all played and until the window began, and the machine's
// load average when the window began (load1).
//
// VC_BENCH_HOST_GUI_HOLD="H/P" holds the host's GUI thread busy for H ms
// every P ms during the window, as work sharing its event loop would (its
// datagram relay waits meanwhile): how the host's rate depends on the relay.
#include "bench/support/event_waits.h"
#include "net/invitation_link.h"
#include "netplay/netplay_controller.h"
#include "netplay/netplay_lobby.h"
#include "netplay/netplay_session_link.h"
#include "platform/monotonic_clock.h"
#include "session/emulation_session.h"
#include "testcore/fixture/rom_writer.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

// The controller's private side, as its tests reach it.
class NetplayControllerTestAccess {
public:
    explicit NetplayControllerTestAccess(NetplayController& controller)
        : c(controller)
    {
    }

    QString invite() const { return c.invitationText(InvitationKind::Plain); }
    QString hostSignature() const { return c.hostSignature; }
    bool hasParticipant(quint64 id) const { return c.participants.contains(id); }
    bool isReady(quint64 id) const { return c.readyPeers.contains(id); }
    quint64 snapshotEpoch() const { return c.snapshotEpoch; }
    QString statusText() const { return c.statusText; }

private:
    NetplayController& c;
};

namespace {

constexpr int kStartLimitMs = 180000;
constexpr int kQuietMs = 8000;
constexpr int kDefaultWindowSeconds = 20;

// The host's GUI thread held busy for holdMs every periodMs.
struct GuiHold {
    int holdMs = 0;
    int periodMs = 0;
};

GuiHold guiHold()
{
    const QList<QByteArray> parts = qgetenv("VC_BENCH_HOST_GUI_HOLD").split('/');
    GuiHold hold {parts.value(0).toInt(), parts.value(1).toInt()};
    return hold.holdMs > 0 && hold.periodMs > 0 ? hold : GuiHold {};
}

int windowSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("VC_BENCH_HOST_RATE_SECONDS");
    return seconds > 0 ? seconds : kDefaultWindowSeconds;
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readLine().split(' ').value(0).toDouble() : -1.0;
}

qint64 nowMs()
{
    return vc::platform::monotonicMilliseconds();
}

// VC_BENCH_GUEST_LINES set: the guests' lines and the host's snapshots go to
// stderr.
const bool s_echo = qEnvironmentVariableIsSet("VC_BENCH_GUEST_LINES");

// The host: the session on the stand-in core with the game open and the
// controller hosting it.
class Host {
public:
    explicit Host(const QString& rom)
        : settings(data.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
        , session(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), data.path())
    {
        settings.setValue(QStringLiteral("netplay/nickname"), QStringLiteral("Host"));
        QObject::connect(
            &session, &EmulationSession::videoFrame, &session, [this] { ++frames; }, Qt::DirectConnection);
        QObject::connect(&session, &EmulationSession::errorOccurred, &session,
                         [this](const QString& text) { warnings << text; });
        QObject::connect(&session, &EmulationSession::gameLoaded, &session,
                         [this](const QString&, double rate) { gameFps = rate; });
        QObject::connect(&session, &EmulationSession::networkResyncRequested, &session, [this] {
            ++resyncs;
            if (s_echo)
                std::fprintf(stderr, "host %lld: resync asked by its own session\n", static_cast<long long>(nowMs()));
        });
        QObject::connect(&session, &EmulationSession::networkSnapshotReady, &session, [this] {
            if (s_echo)
                std::fprintf(stderr, "host %lld: snapshot (status %s)\n", static_cast<long long>(nowMs()),
                             qPrintable(access->statusText()));
        });
        QObject::connect(&session, &EmulationSession::networkQualityChanged, &session,
                         [this](const QJsonObject& quality) { takeQuality(quality); });
        NetplayControllerSeams seams;
        seams.warning = [this](const QString& title, const QString& text) { warnings << title + ": " + text; };
        controller = std::make_unique<NetplayController>(&session, std::move(seams), data.path(), &settings);
        access = std::make_unique<NetplayControllerTestAccess>(*controller);
        opened = session.openGame(rom, -1, true) && waitFor([this] { return frames.load() > 10; }, 20000);
        if (!opened)
            return;
        emit controller->lobbyWindow()->createRequested(0, QStringLiteral("127.0.0.1"), QString(), QString());
        hosting = controller->isActive()
            && waitFor([this] { return !access->hostSignature().isEmpty() && !access->invite().isEmpty(); }, 20000);
    }

    ~Host()
    {
        controller->leaveSession();
        session.stop();
        controller->shutdownTransfers();
        access.reset();
        controller.reset();
    }

    void makePlayer(quint64 id, int slot)
    {
        emit controller->lobbyWindow()->roleRequested(QString::number(id), QStringLiteral("player%1").arg(slot));
    }

    // The quality figures of the window only.
    void startCounting()
    {
        rollbackFrames = 0;
        qualityReports = 0;
        longestRollback = 0;
    }

    QTemporaryDir data;
    QSettings settings;
    EmulationSession session;
    std::unique_ptr<NetplayController> controller;
    std::unique_ptr<NetplayControllerTestAccess> access;
    std::atomic<qint64> frames {0};
    QStringList warnings;
    bool opened = false;
    bool hosting = false;
    double gameFps = 0;
    int resyncs = 0;
    double rollbackFrames = 0;
    int qualityReports = 0;
    int longestRollback = 0;

private:
    void takeQuality(const QJsonObject& quality)
    {
        rollbackFrames += quality.value(QStringLiteral("rollbackFrames")).toDouble();
        longestRollback = std::max(longestRollback, quality.value(QStringLiteral("maxRollbackFrames")).toInt());
        ++qualityReports;
    }
};

// One guest process and what its lines said.
class Guest {
public:
    Guest(int number, const QString& invite, const QString& rom, const QString& folder, int padPeriod)
    {
        QDir().mkpath(folder);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] { readLines(); });
        process.start(QStringLiteral(HONEST_GUEST),
                      {QStringLiteral("--invite"), invite, QStringLiteral("--rom"), rom, QStringLiteral("--folder"),
                       folder, QStringLiteral("--identity"), QString::number(number), QStringLiteral("--nickname"),
                       QStringLiteral("Guest%1").arg(number), QStringLiteral("--pad-period"),
                       QString::number(padPeriod)});
    }

    ~Guest()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(5000);
    }

    bool running() const { return process.state() != QProcess::NotRunning; }

    // The guest's frames at a time of the monotonic clock, from the samples
    // around it.
    double framesAt(qint64 ms) const
    {
        const auto after = std::lower_bound(samples.begin(), samples.end(), ms,
                                            [](const Sample& sample, qint64 t) { return sample.ms < t; });
        if (after == samples.begin() || after == samples.end())
            return -1;
        const Sample& before = *(after - 1);
        const double share = double(ms - before.ms) / double(std::max<qint64>(1, after->ms - before.ms));
        return double(before.frames) + share * double(after->frames - before.frames);
    }

    struct Sample {
        qint64 ms = 0;
        quint64 frames = 0;
    };

    QProcess process;
    quint64 id = 0;
    // The last snapshot's epoch and the guest's role in it.
    quint64 epoch = 0;
    int role = 0;
    quint64 playingEpoch = 0;
    int resyncs = 0;
    QString failure;
    std::vector<Sample> samples;

private:
    void readLines()
    {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (s_echo && !line.startsWith("frames"))
                std::fprintf(stderr, "guest %llu %lld: %s\n", static_cast<unsigned long long>(id),
                             static_cast<long long>(nowMs()), line.constData());
            const QList<QByteArray> words = line.split(' ');
            const QByteArray& word = words.value(0);
            if (word == "joined") {
                id = words.value(1).toULongLong();
            } else if (word == "epoch" && words.size() == 4) {
                epoch = words.value(1).toULongLong();
                role = words.value(3).toInt();
            } else if (word == "frames" && words.size() == 4) {
                playingEpoch = words.value(2).toULongLong();
                samples.push_back({words.value(3).toLongLong(), words.value(1).toULongLong()});
            } else if (word == "resync") {
                ++resyncs;
            } else if (word == "failed" || word == "ended") {
                failure = QString::fromUtf8(words.mid(1).join(' '));
            }
        }
    }
};

// The guests of one run: started, made players 2.. as they join, and
// brought to rest.
class Players {
public:
    Players(Host& host, int count, const QString& rom, const QString& folder, int padPeriod)
        : m_host(host)
        , m_begun(nowMs())
    {
        for (int k = 1; k < count; ++k)
            m_guests.push_back(std::make_unique<Guest>(k, host.access->invite(), rom,
                                                       QDir(folder).filePath(QStringLiteral("guest%1").arg(k)),
                                                       padPeriod));
        m_placed.assign(m_guests.size(), false);
    }

    // At rest: every guest plays the host's epoch in its slot, and no
    // hand-off came for kQuietMs (a request that waited for its turn would
    // start one). False when that does not come in time or a guest ends.
    bool settle()
    {
        const QDeadlineTimer limit(kStartLimitMs);
        while (!limit.hasExpired() && !broken()) {
            if (!waitFor([&] { return playing() || broken(); }, int(limit.remainingTime())) || broken())
                return false;
            if (startSeconds < 0)
                startSeconds = secondsSinceStart();
            const quint64 epoch = m_host.access->snapshotEpoch();
            waitFor([&] { return !playing() || m_host.access->snapshotEpoch() != epoch || broken(); }, kQuietMs);
            if (playing() && m_host.access->snapshotEpoch() == epoch && !broken()) {
                settledSeconds = secondsSinceStart();
                return true;
            }
        }
        return false;
    }

    QString whyNotAtRest() const
    {
        QString why = QStringLiteral("the guests do not all play (host: %1)").arg(m_host.access->statusText());
        for (const auto& guest : m_guests)
            why += QStringLiteral("; guest %1 %2: %3 (epoch %4 of %5, ready %6)")
                       .arg(guest->id)
                       .arg(guest->running() ? QStringLiteral("runs") : QStringLiteral("ended"))
                       .arg(guest->failure)
                       .arg(guest->playingEpoch)
                       .arg(m_host.access->snapshotEpoch())
                       .arg(m_host.access->isReady(guest->id));
        return why;
    }

    int resyncs() const
    {
        int total = 0;
        for (const auto& guest : m_guests)
            total += guest->resyncs;
        return total;
    }

    // The slowest and fastest guest's frames per second between two times.
    std::pair<double, double> rates(qint64 from, qint64 to) const
    {
        double slowest = 1e9;
        double fastest = 0;
        const double seconds = double(to - from) / 1000.0;
        for (const auto& guest : m_guests) {
            const double rate = (guest->framesAt(to) - guest->framesAt(from)) / seconds;
            slowest = std::min(slowest, rate);
            fastest = std::max(fastest, rate);
        }
        return {slowest, fastest};
    }

    double startSeconds = -1;
    double settledSeconds = -1;

private:
    double secondsSinceStart() const { return double(nowMs() - m_begun) / 1000.0; }

    bool broken() const
    {
        return std::any_of(m_guests.begin(), m_guests.end(),
                           [](const auto& guest) { return !guest->running() || !guest->failure.isEmpty(); });
    }

    // Each guest is made a player as soon as the host lists it.
    bool playing()
    {
        const quint64 epoch = m_host.access->snapshotEpoch();
        bool all = epoch != 0;
        for (size_t k = 0; k < m_guests.size(); ++k) {
            const Guest& guest = *m_guests[k];
            const int slot = int(k) + 2;
            if (guest.id != 0 && !m_placed[k] && m_host.access->hasParticipant(guest.id)) {
                m_host.makePlayer(guest.id, slot);
                m_placed[k] = true;
            }
            all = all && m_placed[k] && m_host.access->isReady(guest.id) && guest.epoch == epoch
                && guest.role == slot && guest.playingEpoch == epoch;
        }
        return all;
    }

    Host& m_host;
    const qint64 m_begun;
    std::vector<std::unique_ptr<Guest>> m_guests;
    std::vector<bool> m_placed;
};

// The host's GUI thread held busy for a part of every period, while it runs.
class GuiHolder {
public:
    explicit GuiHolder(const GuiHold& hold)
        : m_hold(hold)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (const qint64 until = nowMs() + m_hold.holdMs; nowMs() < until;) {
            }
        });
    }
    void start()
    {
        if (m_hold.holdMs > 0)
            m_timer.start(m_hold.periodMs);
    }
    void stop() { m_timer.stop(); }

private:
    GuiHold m_hold;
    QTimer m_timer;
};

// The host's and the guests' rates over the window, with what happened in it.
void measureWindow(benchmark::State& state, Host& host, const Players& players)
{
    const GuiHold hold = guiHold();
    GuiHolder holder(hold);
    const quint64 epoch = host.access->snapshotEpoch();
    const int guestResyncs = players.resyncs();
    const int hostResyncs = host.resyncs;
    state.counters["load1"] = loadAverage();
    holder.start();
    host.startCounting();
    if (s_echo)
        std::fprintf(stderr, "window from %lld\n", static_cast<long long>(nowMs()));
    const qint64 from = nowMs();
    const qint64 framesFrom = host.frames.load();
    waitFor([] { return false; }, windowSeconds() * 1000);
    const qint64 to = nowMs();
    const qint64 framesTo = host.frames.load();
    holder.stop();
    // The guests' samples after the window's end.
    waitFor([] { return false; }, 600);

    const double seconds = double(to - from) / 1000.0;
    const auto [slowest, fastest] = players.rates(from, to);
    state.counters["host_fps"] = double(framesTo - framesFrom) / seconds;
    state.counters["game_fps"] = host.gameFps;
    state.counters["guest_fps_min"] = slowest;
    state.counters["guest_fps_max"] = fastest;
    state.counters["handoffs"] = double(host.access->snapshotEpoch() - epoch);
    state.counters["guest_resyncs"] = players.resyncs() - guestResyncs;
    state.counters["host_resyncs"] = host.resyncs - hostResyncs;
    state.counters["host_rollback_fps"] = host.qualityReports > 0 ? host.rollbackFrames / host.qualityReports : 0;
    state.counters["host_max_rollback"] = host.longestRollback;
    state.counters["start_resyncs"] = guestResyncs;
    state.counters["window_s"] = seconds;
    state.counters["gui_hold_ms"] = hold.holdMs;
}

void BM_HostRateAtRest(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString rom = folder.filePath(QStringLiteral("jcart.md"));
    vcstandin::RomRecipe recipe;
    recipe.header.flags = vcstandin::ToyHeader::kJCart;
    recipe.header.timing = vcstandin::ToyHeader::kTimingNtsc5992;
    if (!folder.isValid() || !vcstandin::writeToyRom(QFile::encodeName(rom).toStdString(), recipe)) {
        state.SkipWithError("the J-Cart game cannot be written");
        return;
    }
    Host host(rom);
    if (!host.opened || !host.hosting) {
        state.SkipWithError(qPrintable(QStringLiteral("the host does not start: %1").arg(host.warnings.join(u'\n'))));
        return;
    }
    for (auto _ : state) {
        Players players(host, int(state.range(0)), rom, folder.path(), int(state.range(1)));
        if (!players.settle()) {
            state.SkipWithError(qPrintable(players.whyNotAtRest()));
            return;
        }
        measureWindow(state, host, players);
        state.counters["start_s"] = players.startSeconds;
        state.counters["settled_s"] = players.settledSeconds;
    }
}

BENCHMARK(BM_HostRateAtRest)
    ->ArgNames({"players", "pad_period"})
    ->ArgsProduct({{2, 3, 4}, {7, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

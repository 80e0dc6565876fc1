// Input-to-remote latency of online play on 127.0.0.1: a host (peer 0,
// player 1, this process) and a guest (peer 1, player 2, this program run
// again as a child process, since a process holds one console), each a
// stand-in console with its own rollback session on its own emulation
// thread, paced at the game's rate by the frame pacer, exchanging their
// rollback datagrams through the authenticated UDP datagram channel on the
// GUI thread (emulation thread -> queued call -> channel -> UDP -> channel ->
// the other side's inbox, taken at the start of its next pass, as the
// session's command queue does). Each pass follows the run loop's netplay
// order: received datagrams, idle and the quality figures (with automatic
// input delay), synchronizeInput (not ready: idle and 1 ms, next pass), the
// merged input applied, the frame run and shown, advanceFrame, the frame
// deadline. The start follows online play's: with the datagram path up and
// the game open on both sides, the host's session starts with its snapshot
// while the host is held, the guest's when it has the snapshot (a pipe
// stands in for the TCP hand-off), and the guest's report of it ends the
// host's hold.
//
// A press: from a seeded frame p on, the host's local pad word on port 0
// holds button B for kHoldFrames frames (the user's finger going down at
// the start of frame p, before any input delay). Shown: the first frame q
// the guest runs for display (not a hidden re-run) whose port 0 buttons, as
// its console holds them after the merged input was applied, include B;
// predicted or corrected alike, that is what the guest's picture is made
// from. Reported over 200 presses, as p50/p99/max: q - p in frames of the
// epoch's shared count (frames); the guest's frames shown after the host
// showed frame p, up to and with q (shown_frames); the steady-clock time
// from the host's frame p to the guest's frame q in 60 Hz frames
// (wall_frames). The guest presses too, on its own seeded frames, and the
// same figures of the host showing them carry the prefix back_. Also:
// presses never shown, how far the guest's frames trail the host's of the
// same number (guest_lag_frames, negative: ahead), the input delay each
// side ended with and their longest rollbacks.
#include "bench/support/event_waits.h"
#include "bench/support/percentile.h"
#include "bench/support/rollback_console.h"
#include "core/core_host.h"
#include "net/net_datagram_channel.h"
#include "net/session_secret.h"
#include "netplay/rollback/frame_input.h"
#include "netplay/rollback/rollback_session.h"
#include "platform/frame_timer.h"
#include "platform/monotonic_clock.h"
#include "session/frame_pacer.h"
#include "testcore/fixture/rom_writer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <thread>
#include <vector>

using namespace vimo::net;

namespace {

constexpr quint64 kEpoch = 7;
constexpr quint64 kHostId = 0;
constexpr quint64 kGuestId = 1;
constexpr int kPresses = 200;
constexpr int kHoldFrames = 6;
constexpr int kShortestGap = 15;
constexpr int kLongestGap = 30;
constexpr int kFirstPress = 120;
constexpr quint16 kPressBit = 0x0001;
constexpr qint64 kSixtyHzNs = 16666667;
constexpr qint64 kNotReadySleepNs = 1000000;
constexpr qint64 kHeldSleepNs = 2000000;
constexpr int kRunLimitMs = 300000;
const char* const kGuestOption = "--latency-guest";

// The frames at which the host's button goes down.
std::vector<int> pressFrames(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> gap(kShortestGap, kLongestGap);
    std::vector<int> frames;
    int frame = kFirstPress;
    for (int k = 0; k < kPresses; ++k) {
        frames.push_back(frame);
        frame += gap(random);
    }
    return frames;
}

// Received datagrams of one side, handed over from the GUI thread.
class Inbox {
public:
    void push(quint64 source, const QByteArray& bytes)
    {
        const QMutexLocker locker(&m_lock);
        m_queue.push_back({source, bytes});
    }

    void discard()
    {
        const QMutexLocker locker(&m_lock);
        m_queue.clear();
    }

    void drainInto(RollbackSession& session)
    {
        m_taken.clear();
        {
            const QMutexLocker locker(&m_lock);
            m_taken.swap(m_queue);
        }
        for (const auto& [source, bytes] : m_taken)
            session.receiveDatagram(source, bytes);
    }

private:
    QMutex m_lock;
    std::deque<std::pair<quint64, QByteArray>> m_queue;
    std::deque<std::pair<quint64, QByteArray>> m_taken;
};

// What one side saw of each frame it showed: bit n of pressed is set when
// port n (0: the host's player, 1: the guest's) held the press button.
struct ShownFrame {
    int frame = 0;
    qint64 ns = 0;
    quint8 pressed = 0;
};

// One peer: its console, rollback session and paced run loop on a thread of
// its own. The console is made ready first; the session starts on go() (the
// host building its snapshot, the guest applying it); a held side runs no
// frames until release() (the host's hold until the guest reports its
// snapshot applied).
class Side {
public:
    Side(QString modulePath, QString dataPath, quint64 localId, NetDatagramChannel& channel,
         std::function<quint16(int)> pad, int lastFrame, bool held)
        : m_modulePath(std::move(modulePath))
        , m_dataPath(std::move(dataPath))
        , m_localId(localId)
        , m_channel(channel)
        , m_pad(std::move(pad))
        , m_lastFrame(lastFrame)
        , m_held(held)
    {
        m_shown.reserve(size_t(lastFrame) + 1);
        QObject::connect(&channel, &NetDatagramChannel::packet,
                         [this](quint64 source, const QByteArray& bytes) { m_inbox.push(source, bytes); });
    }

    void start() { m_thread = std::thread([this] { run(); }); }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    void stop() { m_stop = true; }
    void go() { m_go = true; }
    void release() { m_held = false; }
    bool prepared() const { return m_prepared.load(); }
    bool sessionStarted() const { return m_sessionStarted.load(); }
    bool finished() const { return m_finished.load(); }
    bool failed() const { return m_failed.load(); }

    const std::vector<ShownFrame>& shown() const { return m_shown; }
    // Read after join.
    const QString& failure() const { return m_failure; }
    int finalDelay() const { return m_finalDelay; }
    int maxRollback() const { return m_maxRollback; }

private:
    void run()
    {
        runLoop();
        m_finished = true;
    }

    bool fail(const QString& text)
    {
        m_failure = text;
        m_failed = true;
        return false;
    }

    bool prepareConsole(CoreHost& host, const std::vector<uint8_t>& rom)
    {
        QString error;
        if (!prepareRollbackConsole(host, rom, error))
            return fail(QStringLiteral("the stand-in does not run the toy game: %1").arg(error));
        return true;
    }

    // The run loop's sink: the datagram leaves the emulation thread as a
    // queued call to the GUI thread, which relays it on the channel.
    RollbackDatagramSink sink()
    {
        return [this](quint64 peer, const QByteArray& datagram) {
            NetDatagramChannel* channel = &m_channel;
            QMetaObject::invokeMethod(
                channel, [channel, peer, datagram] { channel->sendTo(peer, datagram); }, Qt::QueuedConnection);
        };
    }

    void runLoop()
    {
        CoreHost host(m_modulePath, m_dataPath);
        const std::vector<uint8_t> rom = vcstandin::buildToyRom({});
        if (!prepareConsole(host, rom))
            return;
        m_prepared = true;
        // Without a session the run loop drops what arrives.
        while (!m_go && !m_stop) {
            m_inbox.discard();
            vc::platform::sleepNanoseconds(kNotReadySleepNs);
        }
        m_inbox.discard();
        if (m_stop)
            return;
        const QJsonArray roster {QJsonObject {{"id", "0"}, {"role", 1}}, QJsonObject {{"id", "1"}, {"role", 2}}};
        const auto session = RollbackSession::create();
        QString error;
        if (!session->start(host, kEpoch, roster, m_localId, sink(), error)) {
            fail(error);
            return;
        }
        m_sessionStarted = true;
        vc::platform::FrameTimer timer;
        FramePacer pacer;
        pacer.restart(vc::platform::monotonicNanoseconds());
        const qint64 period = FramePacer::clampPeriod(FramePacer::framePeriod(1.0, 1, host.avInfo.timing.fps, 100));
        QDeadlineTimer limit(kRunLimitMs);
        while (!m_stop && session->currentFrame() <= m_lastFrame) {
            if (limit.hasExpired()) {
                fail(QStringLiteral("frame %1 not reached in time").arg(session->currentFrame()));
                return;
            }
            if (!runPass(*session, host, pacer, timer, period, error)) {
                fail(QStringLiteral("frame %1: %2").arg(session->currentFrame()).arg(error));
                return;
            }
        }
    }

    // One pass of the run loop in a network mode; false on a failure.
    bool runPass(RollbackSession& session, CoreHost& host, FramePacer& pacer, const vc::platform::FrameTimer& timer,
                 qint64 period, QString& error)
    {
        m_inbox.drainInto(session);
        if (!session.idle(error))
            return false;
        const bool held = m_held.load();
        QJsonObject stats;
        if (session.statsJson(stats, !held)) {
            m_finalDelay = stats.value("delayFrames").toInt();
            m_maxRollback = std::max(m_maxRollback, stats.value("maxRollbackFrames").toInt());
        }
        if (held) {
            vc::platform::sleepNanoseconds(kHeldSleepNs);
            return true;
        }
        const int frame = session.currentFrame();
        FrameInput local;
        // The session sends the pad of the local player's port.
        local.pads.fill(m_pad(frame));
        FrameInput merged;
        switch (session.synchronizeInput(local, merged, error)) {
        case 0:
            break;
        case 1:
            if (!session.idle(error))
                return false;
            vc::platform::sleepNanoseconds(kNotReadySleepNs);
            return true;
        default:
            return false;
        }
        applyFrameInput(host, merged);
        host.runFrame(true, false);
        recordShown(host, frame);
        if (!session.advanceFrame(error))
            return false;
        timer.waitUntil(pacer.nextDeadline(vc::platform::monotonicNanoseconds(), period));
        return true;
    }

    // Ports 0 and 1 as the console holds them for the frame it just showed.
    void recordShown(CoreHost& host, int frame)
    {
        const PortInputSnapshot ports = host.portInputSnapshot(true);
        quint8 pressed = 0;
        for (int port = 0; port < 2; ++port) {
            quint16 buttons = 0;
            std::memcpy(&buttons, ports.data() + size_t(port) * PortInputRecord::kSize + PortInputRecord::kButtons,
                        sizeof buttons);
            pressed |= quint8((buttons & kPressBit) != 0 ? 1 << port : 0);
        }
        m_shown.push_back({frame, vc::platform::monotonicNanoseconds(), pressed});
    }

    QString m_modulePath;
    QString m_dataPath;
    quint64 m_localId;
    NetDatagramChannel& m_channel;
    std::function<quint16(int)> m_pad;
    int m_lastFrame;
    Inbox m_inbox;
    std::vector<ShownFrame> m_shown;
    QString m_failure;
    int m_finalDelay = -1;
    int m_maxRollback = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_finished {false};
    std::atomic<bool> m_failed {false};
    std::atomic<bool> m_held;
    std::atomic<bool> m_go {false};
    std::atomic<bool> m_prepared {false};
    std::atomic<bool> m_sessionStarted {false};
};

// A byte copy of the stand-in for the console of one side.
bool copyModule(const QString& target)
{
    QFile::remove(target);
    return QFile::copy(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), target);
}

// The host's presses, and the guest's for the way back.
std::vector<int> scriptedPresses() { return pressFrames(53); }
std::vector<int> guestPresses() { return pressFrames(35); }

int lastFrameOf(const std::vector<int>& presses)
{
    return std::max(presses.back(), guestPresses().back()) + kLongestGap + kHoldFrames;
}

std::function<quint16(int)> padOf(const std::vector<int>& presses)
{
    return [presses](int frame) -> quint16 {
        const auto next = std::upper_bound(presses.begin(), presses.end(), frame);
        return next != presses.begin() && frame - *(next - 1) < kHoldFrames ? kPressBit : 0;
    };
}

// What the guest hands back: a failure text (empty on success), its input
// delay and longest rollback, and every frame it showed.
struct GuestReport {
    QString failure;
    qint32 delay = -1;
    qint32 maxRollback = 0;
    std::vector<ShownFrame> shown;
};

bool writeGuestReport(const QString& path, const GuestReport& report)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&file);
    out << report.failure << report.delay << report.maxRollback << quint32(report.shown.size());
    for (const ShownFrame& frame : report.shown)
        out << qint32(frame.frame) << qint64(frame.ns) << frame.pressed;
    return out.status() == QDataStream::Ok;
}

bool readGuestReport(const QString& path, GuestReport& report, int lastFrame)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    quint32 count = 0;
    in >> report.failure >> report.delay >> report.maxRollback >> count;
    if (count > quint32(lastFrame) + 1)
        return false;
    report.shown.resize(count);
    for (ShownFrame& frame : report.shown) {
        qint32 number = 0;
        qint64 ns = 0;
        in >> number >> ns >> frame.pressed;
        if (number < 0 || number > lastFrame)
            return false;
        frame.frame = number;
        frame.ns = ns;
    }
    return in.status() == QDataStream::Ok;
}

// The guest process: argv after the option holds the host's UDP port, a
// data folder and the report path. On stdin come the channel key as hex and
// then "go" (the host's snapshot); on stdout go "loaded" (the game is open)
// and "ready" (the snapshot is applied and the session started).
int runGuest(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 5)
        return 2;
    const quint16 port = quint16(QByteArray(argv[2]).toUInt());
    const QString folder = QString::fromLocal8Bit(argv[3]);
    const QString report = QString::fromLocal8Bit(argv[4]);
    std::string keyLine;
    std::getline(std::cin, keyLine);
    QByteArray keyBytes = QByteArray::fromHex(QByteArray::fromStdString(keyLine));
    const SecretBytes key = SecretBytes::takeFrom(keyBytes);
    const QString module = QDir(folder).filePath("guest_libretro.so");
    NetDatagramChannel channel;
    QString error;
    if (port == 0 || !copyModule(module)
        || !channel.startClient(QHostAddress::LocalHost, port, kGuestId, key, &error)) {
        writeGuestReport(report, {QStringLiteral("the guest does not start: %1").arg(error), -1, 0, {}});
        return 1;
    }
    std::atomic<bool> snapshot {false};
    std::thread reader([&snapshot] {
        std::string line;
        snapshot = std::getline(std::cin, line) && line == "go";
    });
    const int lastFrame = lastFrameOf(scriptedPresses());
    Side guest(module, folder, kGuestId, channel, padOf(guestPresses()), lastFrame, false);
    guest.start();
    const auto say = [](const char* line) {
        std::fputs(line, stdout);
        std::fflush(stdout);
    };
    if (waitFor([&] { return guest.prepared() || guest.failed(); }, 30000) && guest.prepared()) {
        say("loaded\n");
        if (waitFor([&] { return snapshot.load() || guest.failed(); }, 30000) && snapshot) {
            guest.go();
            if (waitFor([&] { return guest.sessionStarted() || guest.failed(); }, 30000) && guest.sessionStarted())
                say("ready\n");
            waitFor([&] { return guest.finished(); }, kRunLimitMs + 10000);
            // The host may still wait for the guest's last inputs.
            waitFor([] { return false; }, 500);
        }
    }
    guest.stop();
    guest.join();
    reader.join();
    QString failure = guest.failure();
    if (failure.isEmpty() && !guest.finished())
        failure = QStringLiteral("the guest never got the host's go");
    return writeGuestReport(report, {failure, guest.finalDelay(), guest.maxRollback(), guest.shown()}) ? 0 : 1;
}

// The lines the guest wrote so far.
class GuestLines {
public:
    explicit GuestLines(QProcess& process)
        : m_process(process)
    {
    }

    bool has(const QByteArray& line)
    {
        while (m_process.canReadLine())
            m_lines.append(m_process.readLine().trimmed());
        return m_lines.contains(line);
    }

private:
    QProcess& m_process;
    QList<QByteArray> m_lines;
};

// The sender's steady-clock time of each frame it showed, by frame.
std::vector<qint64> shownTimes(const std::vector<ShownFrame>& shown, int lastFrame)
{
    std::vector<qint64> times(size_t(lastFrame) + 1, -1);
    for (const ShownFrame& frame : shown)
        times[size_t(frame.frame)] = frame.ns;
    return times;
}

// Per press, from the sender's press frame p to the receiver's first shown
// frame q with the press: q - p, the receiver's frames shown after the
// sender showed p up to and with q, and the steady-clock time in 60 Hz
// frames.
struct Latency {
    std::vector<double> frames;
    std::vector<double> receiverFrames;
    std::vector<double> wallFrames;
    int missed = 0;
};

Latency measure(const std::vector<int>& presses, const std::vector<ShownFrame>& sender,
                const std::vector<ShownFrame>& receiver, quint8 port, int lastFrame)
{
    const std::vector<qint64> senderNs = shownTimes(sender, lastFrame);
    Latency latency;
    for (size_t k = 0; k < presses.size(); ++k) {
        const int pressed = presses[k];
        const qint64 pressNs = senderNs[size_t(pressed)];
        const int windowEnd = k + 1 < presses.size() ? presses[k + 1] : lastFrame + 1;
        const auto seen = std::find_if(receiver.begin(), receiver.end(), [&](const ShownFrame& shown) {
            return shown.frame >= pressed && shown.frame < windowEnd && (shown.pressed & port) != 0;
        });
        if (seen == receiver.end() || pressNs < 0) {
            ++latency.missed;
            continue;
        }
        latency.frames.push_back(double(seen->frame - pressed));
        latency.receiverFrames.push_back(
            double(std::count_if(receiver.begin(), seen + 1, [&](const ShownFrame& shown) { return shown.ns > pressNs; })));
        latency.wallFrames.push_back(double(seen->ns - pressNs) / double(kSixtyHzNs));
    }
    return latency;
}

void reportLatency(benchmark::State& state, const std::string& prefix, const Latency& latency)
{
    const std::pair<const char*, const std::vector<double>*> series[] = {
        {"frames", &latency.frames}, {"shown_frames", &latency.receiverFrames}, {"wall_frames", &latency.wallFrames}};
    for (const auto& [name, values] : series) {
        state.counters[prefix + "p50_" + name] = percentile(*values, 0.5);
        state.counters[prefix + "p99_" + name] = percentile(*values, 0.99);
        state.counters[prefix + "max_" + name] = percentile(*values, 1.0);
    }
}

void BM_PressToRemoteFrame(benchmark::State& state)
{
    const int libraryDelayMs = int(state.range(0));
    // Read by each link of the library when a session starts, in both
    // processes (the guest inherits it).
    if (libraryDelayMs == 0)
        qunsetenv("RBK_NETWORK_DELAY");
    else
        qputenv("RBK_NETWORK_DELAY", QByteArray::number(libraryDelayMs));
    QTemporaryDir folder;
    const QString hostModule = folder.filePath("host_libretro.so");
    const QString report = folder.filePath("guest_report.bin");
    if (!folder.isValid() || !copyModule(hostModule) || !QDir(folder.path()).mkpath("host")
        || !QDir(folder.path()).mkpath("guest")) {
        state.SkipWithError("the stand-in module cannot be copied");
        return;
    }

    NetDatagramChannel hostChannel;
    const SecretBytes key = generateSessionSecret();
    bool channelReady = false;
    QObject::connect(&hostChannel, &NetDatagramChannel::ready, [&](quint64 peer) { channelReady = peer == kGuestId; });
    QString error;
    if (!hostChannel.startHost(0, &error) || !hostChannel.addPeer(kGuestId, key)) {
        state.SkipWithError(qPrintable(QStringLiteral("the datagram channel does not start: %1").arg(error)));
        return;
    }
    const std::vector<int> presses = scriptedPresses();
    const int lastFrame = lastFrameOf(presses);
    Side host(hostModule, folder.filePath("host"), kHostId, hostChannel, padOf(presses), lastFrame, true);

    QProcess guest;
    guest.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    for (auto _ : state) {
        guest.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kGuestOption), QString::number(hostChannel.localPort()),
                     folder.filePath("guest"), report});
        if (!guest.waitForStarted(10000)) {
            state.SkipWithError("the guest process does not start");
            return;
        }
        guest.write(key.view().toByteArray().toHex() + '\n');
        host.start();
        GuestLines lines(guest);
        const auto broken = [&] { return host.failed() || guest.state() == QProcess::NotRunning; };
        bool released = false;
        // As online play starts: the guest's datagram path is up and both
        // have the game open; the host builds its snapshot (its session
        // starts, held), the guest applies it (its session starts, not held)
        // and reports it, which ends the host's hold.
        if (waitFor([&] { return (channelReady && host.prepared() && lines.has("loaded")) || broken(); }, 30000)
            && !broken()) {
            host.go();
            waitFor([&] { return host.sessionStarted() || broken(); }, 30000);
            guest.write("go\n");
            guest.closeWriteChannel();
            released = waitFor([&] { return lines.has("ready") || broken(); }, 30000) && !broken();
            if (released)
                host.release();
        }
        guest.closeWriteChannel();
        if (released)
            waitFor([&] { return (host.finished() && guest.state() == QProcess::NotRunning) || host.failed(); },
                    kRunLimitMs + 20000);
        host.stop();
        host.join();
        if (!guest.waitForFinished(20000))
            guest.kill();
    }
    qunsetenv("RBK_NETWORK_DELAY");
    GuestReport guestReport;
    if (!readGuestReport(report, guestReport, lastFrame))
        guestReport.failure = QStringLiteral("the guest left no report (exit code %1)").arg(guest.exitCode());
    const QString failure = !host.failure().isEmpty() ? host.failure() : guestReport.failure;
    if (!failure.isEmpty()) {
        state.SkipWithError(qPrintable(failure));
        return;
    }

    const std::vector<ShownFrame>& guestShown = guestReport.shown;
    const Latency there = measure(presses, host.shown(), guestShown, 1, lastFrame);
    const Latency back = measure(guestPresses(), guestShown, host.shown(), 2, lastFrame);
    state.counters["presses"] = double(presses.size());
    state.counters["missed"] = there.missed;
    reportLatency(state, "", there);
    // The same for the guest's presses shown by the host.
    state.counters["back_missed"] = back.missed;
    reportLatency(state, "back_", back);
    // How far the guest's frames trail the host's frames of the same number.
    const std::vector<qint64> hostNs = shownTimes(host.shown(), lastFrame);
    std::vector<double> lag;
    for (const ShownFrame& shown : guestShown)
        if (hostNs[size_t(shown.frame)] >= 0)
            lag.push_back(double(shown.ns - hostNs[size_t(shown.frame)]) / double(kSixtyHzNs));
    state.counters["guest_lag_frames"] = percentile(lag, 0.5);
    state.counters["host_delay"] = host.finalDelay();
    state.counters["host_max_rollback"] = host.maxRollback();
    state.counters["guest_delay"] = guestReport.delay;
    state.counters["guest_max_rollback"] = guestReport.maxRollback;
}

BENCHMARK(BM_PressToRemoteFrame)->ArgName("rbk_delay_ms")->Arg(0)->Arg(30)->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], kGuestOption) == 0)
        return runGuest(argc, argv);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The audio output against a real sound server: a private PulseAudio with a
// null sink, whose monitor is recorded while the output plays a tone in the
// session's block size.
#include "audio/audio_output.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

constexpr int kRate = 44100;
constexpr int kBlockFrames = 735;
constexpr int kToneBlocks = 120; // 2 s at 60 blocks per second
constexpr double kToneHz = 440.0;
constexpr double kAmplitude = 8000.0;
const QString kSinkName = QStringLiteral("vc_null");

// A PulseAudio daemon of its own in a temporary folder, with one null sink
// as the default output, reached through PULSE_SERVER.
class PrivateSoundServer {
public:
    bool start(QString& error)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (daemon.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
            error = QStringLiteral("pulseaudio, pactl, pacat and parec are needed (scripts/deps installs them)");
            return false;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_folder.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_folder.filePath(QStringLiteral("state")));
        environment.remove(QStringLiteral("PULSE_SERVER"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_daemon.setProcessEnvironment(environment);
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        m_daemon.start(daemon,
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"),
                        QStringLiteral("--high-priority=no"), QStringLiteral("--log-target=stderr"),
                        QStringLiteral("--load=module-null-sink sink_name=%1 rate=%2 format=s16le channels=2")
                            .arg(kSinkName)
                            .arg(kRate),
                        QStringLiteral("--load=module-native-protocol-unix socket=%1 auth-anonymous=1")
                            .arg(socketPath())});
        if (!m_daemon.waitForStarted(5000)) {
            error = m_daemon.errorString();
            return false;
        }
        qputenv("PULSE_SERVER", serverAddress().toUtf8());
        bool up = false;
        for (int attempt = 0; attempt < 100 && !up; ++attempt) {
            up = answers();
            if (!up)
                QThread::msleep(50);
        }
        if (!up) {
            error = QStringLiteral("the sound server did not come up: ") + QString::fromLocal8Bit(m_daemon.readAll());
            return false;
        }
        // An idle null sink sleeps in long blocks and takes about a second to
        // take up a new stream; a silent low-latency stream keeps it running
        // as a real device would be.
        m_keepAlive.start(QStringLiteral("pacat"),
                          {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                           QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--channels=2"),
                           QStringLiteral("--latency-msec=10"), QStringLiteral("/dev/zero")});
        if (!m_keepAlive.waitForStarted(5000)) {
            error = QStringLiteral("pacat did not start: ") + m_keepAlive.errorString();
            return false;
        }
        QThread::msleep(300);
        return true;
    }

    void stop()
    {
        if (m_keepAlive.state() != QProcess::NotRunning) {
            m_keepAlive.kill();
            m_keepAlive.waitForFinished(2000);
        }
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(2000);
        }
    }

    ~PrivateSoundServer() { stop(); }

    QString serverAddress() const { return QStringLiteral("unix:") + socketPath(); }
    QString folder() const { return m_folder.path(); }

private:
    QString socketPath() const { return m_folder.filePath(QStringLiteral("native")); }

    bool answers() const
    {
        QProcess info;
        info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        return info.waitForFinished(2000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0;
    }

    QTemporaryDir m_folder;
    QProcess m_daemon;
    QProcess m_keepAlive;
};

PrivateSoundServer* server = nullptr;

QByteArray toneBlock(qint64 firstFrame)
{
    QByteArray block(kBlockFrames * 4, Qt::Uninitialized);
    auto* samples = reinterpret_cast<qint16*>(block.data());
    for (int i = 0; i < kBlockFrames; ++i) {
        const double t = double(firstFrame + i) / kRate;
        const auto value = qint16(std::lround(kAmplitude * std::sin(2.0 * M_PI * kToneHz * t)));
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
    }
    return block;
}

struct Recording {
    std::vector<qint16> left;
};

Recording readRecording(const QString& path)
{
    QFile file(path);
    Recording recording;
    if (!file.open(QIODevice::ReadOnly))
        return recording;
    const QByteArray raw = file.readAll();
    const qint64 frames = raw.size() / 4;
    recording.left.resize(size_t(frames));
    for (qint64 i = 0; i < frames; ++i)
        std::memcpy(&recording.left[size_t(i)], raw.constData() + i * 4, 2);
    return recording;
}

TEST(PulseAudioOutput, ToneInSessionBlocksPlaysWithoutGaps)
{
    const QString recordingPath = server->folder() + QStringLiteral("/monitor.raw");
    QProcess recorder;
    recorder.setStandardOutputFile(recordingPath);
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=%1.monitor").arg(kSinkName), QStringLiteral("--format=s16le"),
                    QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--channels=2"), QStringLiteral("--raw"),
                    QStringLiteral("--latency-msec=100")});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    // The recorder takes a while to deliver its first data; the monitor runs
    // all the time (the sink is kept awake), so data means it records.
    QElapsedTimer live;
    live.start();
    while (QFileInfo(recordingPath).size() == 0 && live.elapsed() < 10000)
        QThread::msleep(10);
    ASSERT_GT(QFileInfo(recordingPath).size(), 0) << "the recorder never delivered";
    QThread::msleep(300);

    AudioOutput output;
    QStringList messages;
    QObject::connect(&output, &AudioOutput::unavailable, [&messages](const QString& m) { messages.append(m); });
    QThread::msleep(200); // the output chooses its device

    std::thread emulation([&output] {
        const auto period = std::chrono::nanoseconds(1000000000LL * kBlockFrames / kRate);
        auto next = std::chrono::steady_clock::now();
        for (int block = 0; block < kToneBlocks; ++block) {
            output.pushSamples(toneBlock(qint64(block) * kBlockFrames), kRate);
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
    emulation.join();
    // Let the queue and the device play out.
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    output.stop();
    // An interrupt lets the recorder write out what it holds.
    ::kill(pid_t(recorder.processId()), SIGINT);
    if (!recorder.waitForFinished(5000))
        recorder.kill();

    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    const Recording recording = readRecording(recordingPath);
    if (qEnvironmentVariableIsSet("VC_KEEP_RECORDING"))
        QFile::copy(recordingPath, qEnvironmentVariable("VC_KEEP_RECORDING"));
    ASSERT_GT(recording.left.size(), size_t(kRate)) << "the monitor recorded less than a second";

    // From the first to the last loud sample: no run of silence longer than
    // 10 ms (a 440 Hz tone passes zero once per sample at most).
    constexpr int kLoud = 1000;
    constexpr int kQuiet = 64;
    size_t first = recording.left.size();
    size_t last = 0;
    for (size_t i = 0; i < recording.left.size(); ++i) {
        if (std::abs(recording.left[i]) > kLoud) {
            first = std::min(first, i);
            last = i;
        }
    }
    ASSERT_LT(first, last) << "the tone never reached the monitor";
    size_t longestQuiet = 0;
    size_t quiet = 0;
    for (size_t i = first; i <= last; ++i) {
        quiet = std::abs(recording.left[i]) <= kQuiet ? quiet + 1 : 0;
        longestQuiet = std::max(longestQuiet, quiet);
    }
    EXPECT_LE(longestQuiet, size_t(kRate / 100)) << "gap of " << longestQuiet << " frames";
    // Nothing dropped either: at the output's default volume of 80 % the
    // steepest step of the tone is 0.8 x 8000 x 2 pi x 440 / 44100 (about
    // 401); a lost stretch of audio jumps in phase.
    int steepest = 0;
    for (size_t i = first; i < last; ++i)
        steepest = std::max(steepest, std::abs(recording.left[i + 1] - recording.left[i]));
    EXPECT_LE(steepest, 480);
    const double seconds = double(last - first + 1) / kRate;
    EXPECT_NEAR(seconds, 2.0, 0.08) << "the tone lasted " << seconds << " s";
}

} // namespace

int main(int argc, char** argv)
{
    // The sound server has to run before Qt Multimedia first asks for one.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    PrivateSoundServer sound;
    QString error;
    if (!sound.start(error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    server = &sound;
    const int result = RUN_ALL_TESTS();
    server = nullptr;
    sound.stop();
    return result;
}

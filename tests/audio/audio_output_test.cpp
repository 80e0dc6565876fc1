// The audio output front with its real "Audio output" thread, against fake
// sinks that play in real time.
#include "audio/audio_output.h"

#include "audio/fake_audio_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// A frame is two 16-bit samples, 4 bytes, so 735 frames make 2940 bytes.
QByteArray silence(qint64 frameCount)
{
    return QByteArray(frameCount * 4, '\0');
}

// Runs the GUI thread's events until done() or the time is up.
template <typename Done>
bool waitFor(Done done, int timeoutMs = 3000)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the time, so one that already holds succeeds without a wait.
    // Events must run in the loop, since signals queued to this thread are delivered there.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Keeps pushing blocks until the output opened a sink: the first device
// choice of a new output restarts the stream and drops what came before.
bool startPlaying(AudioOutput& output, FakeAudio& audio)
{
    // Each block is 62.5 ms long, more than the 30 ms the default profile needs to start, so one
    // block kept after the device choice is enough.
    return waitFor([&] {
        output.pushSamples(silence(3000), 48000);
        return audio.sinkCount() > 0;
    });
}

// One clock report: when it came, on the fixture's clock in nanoseconds, and the queued audio in
// microseconds.
struct TimedFeedback {
    qint64 atNs;
    qint64 queued;
    bool available;
};

class AudioOutputTest : public ::testing::Test {
protected:
    AudioOutputTest()
    {
        audio->realTime = true;
        // The direct connection runs this on the reporting thread, so the time stamp isn't delayed
        // by the GUI event loop. That is also why the vector needs the lock.
        QObject::connect(
            &output, &AudioOutput::clockFeedback, &output,
            [this](qlonglong queued, qlonglong, bool available) {
                const QMutexLocker locker(&feedbackLock);
                feedback.push_back({clock.nsecsElapsed(), queued, available});
            },
            Qt::DirectConnection);
        QObject::connect(&output, &AudioOutput::unavailable, [this](const QString& m) { messages.append(m); });
        clock.start();
    }

    // The worker thread reports into the members below: stop it before they go.
    ~AudioOutputTest() override { output.stop(); }

    // Pushes blocks of 735 frames at 44.1 kHz, one per 1/60 s, from a thread
    // of its own as the emulation thread does.
    void playFor(int milliseconds)
    {
        std::thread emulation([this, milliseconds] {
            const auto period = std::chrono::microseconds(16667);
            auto next = std::chrono::steady_clock::now();
            // 600 ms gives 36 blocks. Each holds 735 / 44100 s, exactly one sixtieth of a second.
            for (int i = 0; i < milliseconds * 60 / 1000; ++i) {
                output.pushSamples(silence(735), 44100);
                // Deadlines advance from the previous deadline, not from the wake-up, so late
                // wake-ups don't add up and slow the feed.
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
        emulation.join();
        QCoreApplication::processEvents();
    }

    // Returns a copy so that a test can walk the reports without holding the lock while the worker
    // adds more.
    std::vector<TimedFeedback> feedbackCopy()
    {
        const QMutexLocker locker(&feedbackLock);
        return feedback;
    }

    std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
    AudioOutput output {std::make_shared<FakeAudioBackend>(audio)};
    QElapsedTimer clock;
    QMutex feedbackLock;
    std::vector<TimedFeedback> feedback;
    QStringList messages;
};

TEST_F(AudioOutputTest, ClockFeedbackArrivesEveryFiveMillisecondsWhilePumping)
{
    playFor(600);
    std::vector<qint64> gaps;
    qint64 previous = -1;
    for (const TimedFeedback& f : feedbackCopy()) {
        // Reports without a playing sink are left out; the next gap then spans them, which the
        // median below tolerates.
        if (!f.available)
            continue;
        if (previous >= 0)
            gaps.push_back(f.atNs - previous);
        previous = f.atNs;
    }
    // At 5 ms a report, 600 ms yields about 120, so 60 leaves room for the start and a busy
    // machine.
    ASSERT_GT(gaps.size(), 60u);
    std::sort(gaps.begin(), gaps.end());
    const qint64 median = gaps[gaps.size() / 2];
    EXPECT_GE(median, 3000000);
    EXPECT_LE(median, 6000000);
    // Stopped first, so the fake's records no longer change while they are checked.
    output.stop();
    const QMutexLocker locker(&audio->lock);
    EXPECT_EQ(audio->openedRates, std::vector<int> {44100});
    // 44100 bytes are a quarter of a second at 4 bytes a frame.
    EXPECT_GT(audio->played.size(), 44100 * 4 / 4) << "audio reached the device";
}

TEST_F(AudioOutputTest, VolumeIsClampedAndMuteSilences)
{
    ASSERT_TRUE(startPlaying(output, *audio));
    // -1.0 stands for no volume set yet and matches none of the expected values.
    const auto lastVolume = [this] {
        const QMutexLocker locker(&audio->lock);
        return audio->volumes.empty() ? -1.0 : audio->volumes.back();
    };
    // 0.8 is the volume a sink gets before any setVolume() call. Each later wait expects a value
    // different from the last, so an old value can't satisfy it.
    ASSERT_TRUE(waitFor([&] { return lastVolume() == 0.8; }));
    output.setVolume(150);
    EXPECT_TRUE(waitFor([&] { return lastVolume() == 1.0; }));
    output.setVolume(-5);
    EXPECT_TRUE(waitFor([&] { return lastVolume() == 0.0; }));
    output.setVolume(40);
    EXPECT_TRUE(waitFor([&] { return lastVolume() == 0.4; }));
    output.setMuted(true);
    EXPECT_TRUE(waitFor([&] { return lastVolume() == 0.0; }));
}

TEST_F(AudioOutputTest, StopIsFinalAndSafeTwice)
{
    ASSERT_TRUE(startPlaying(output, *audio));
    output.stop();
    output.stop();
    // Counted after the stop; none of the calls below may add a report or open a second sink.
    const size_t reports = feedbackCopy().size();
    output.pushSamples(silence(3000), 48000);
    output.reset();
    output.setLatencyProfile(2);
    output.playChime();
    // Long enough for about six 5 ms pump periods, so a pump still running would show up in the
    // count.
    QThread::msleep(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(feedbackCopy().size(), reports);
    EXPECT_EQ(audio->sinkCount(), 1);
}

TEST_F(AudioOutputTest, ResetRestartsTheStream)
{
    ASSERT_TRUE(startPlaying(output, *audio));
    const size_t before = feedbackCopy().size();
    output.reset();
    // The pump may still report once between the count and the reset.
    const std::vector<TimedFeedback> after = feedbackCopy();
    ASSERT_GT(after.size(), before);
    // The search begins at the old count, because the reports from before playing began may look
    // just like the one sought.
    const auto emptied = std::find_if(after.begin() + qsizetype(before), after.end(),
                                      [](const TimedFeedback& f) { return f.queued == 0 && !f.available; });
    EXPECT_NE(emptied, after.end());
}

TEST(AudioOutputFront, MissingDeviceIsReportedOnceOnTheGuiThread)
{
    auto audio = std::make_shared<FakeAudio>();
    audio->present = false;
    AudioOutput output {std::make_shared<FakeAudioBackend>(audio)};
    QStringList messages;
    // With no receiver object the lambda runs on the emitting thread, so the check tells where the
    // signal is emitted.
    QObject::connect(&output, &AudioOutput::unavailable, [&messages](const QString& message) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        messages.append(message);
    });
    ASSERT_TRUE(waitFor([&] {
        output.pushSamples(silence(3000), 48000);
        return !messages.isEmpty();
    }));
    // About 50 ms more of blocks against the missing device must not repeat the message.
    for (int i = 0; i < 10; ++i) {
        output.pushSamples(silence(3000), 48000);
        QThread::msleep(5);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(messages, QStringList {QStringLiteral("Звук недоступен: устройство вывода не найдено")});
}

TEST(AudioOutputFront, RunsOnItsNamedThread)
{
    auto audio = std::make_shared<FakeAudio>();
    AudioOutput output {std::make_shared<FakeAudioBackend>(audio)};
    QString threadName;
    QObject::connect(
        &output, &AudioOutput::clockFeedback, &output,
        [&threadName](qlonglong, qlonglong, bool available) {
            if (available && threadName.isEmpty())
                threadName = QThread::currentThread()->objectName();
        },
        Qt::DirectConnection);
    ASSERT_TRUE(startPlaying(output, *audio));
    QThread::msleep(20);
    // The name is written on the worker thread without a lock, so the worker must be stopped
    // before it is read here.
    output.stop();
    EXPECT_EQ(threadName, QStringLiteral("Audio output"));
}

} // namespace

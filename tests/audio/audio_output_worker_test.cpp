// The audio worker driven by hand on the test thread: its queue arithmetic,
// clock feedback, stream restarts, the chime and the six sink failures,
// against the fake sinks.
#include "audio/audio_output_worker.h"

#include "audio/fake_audio_backend.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// At this rate and 4 bytes a frame, 1 ms is 192 bytes; the byte counts in these tests follow from
// that, such as 5760 for 30 ms.
constexpr int kRate = 48000;

// count stereo frames of one value on both channels.
QByteArray frames(qint64 count, qint16 value = 1000)
{
    QByteArray data(count * 4, Qt::Uninitialized);
    auto* samples = reinterpret_cast<qint16*>(data.data());
    for (qint64 i = 0; i < 2 * count; ++i)
        samples[i] = value;
    return data;
}

// Bytes that tell their position: the low byte of the index.
QByteArray countingBytes(qint64 size)
{
    // Unlike equal samples, these bytes reveal a cut that is off by a frame or starts at the wrong
    // end.
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(i & 0xFF);
    return data;
}

qint16 leftSample(const QByteArray& data, qint64 frame)
{
    // Copied out rather than read through a cast pointer, so alignment doesn't matter. The left
    // sample is the first two bytes of the 4-byte frame.
    qint16 value = 0;
    std::memcpy(&value, data.constData() + frame * 4, 2);
    return value;
}

qint16 rightSample(const QByteArray& data, qint64 frame)
{
    qint16 value = 0;
    std::memcpy(&value, data.constData() + frame * 4 + 2, 2);
    return value;
}

// One clock report; both times are in microseconds, so 30000 means 30 ms.
struct Feedback {
    qint64 queued;
    qint64 target;
    bool available;
};

// A worker on the test thread with a hand-driven clock; nothing runs unless
// the test pumps.
struct Harness {
    Harness()
    {
        // The worker lives on this thread and the lambda is called directly, so a report is in the
        // vector as soon as the worker call that made it returns.
        QObject::connect(&worker, &AudioOutputWorker::clockFeedback,
                         [this](qlonglong queued, qlonglong target, bool available) {
                             feedback.push_back({queued, target, available});
                         });
        QObject::connect(&worker, &AudioOutputWorker::unavailable,
                         [this](const QString& message) { messages.append(message); });
    }

    void chooseDevice(AudioTarget target = FakeAudioBackend::device())
    {
        // The first device choice restarts the stream and drops queued audio, so tests choose the
        // device before they queue blocks. The pump carries that restart through.
        worker.setDevice(target);
        worker.pump();
    }
    // Queues enough for the stream to start (30 ms at the default profile)
    // and pumps once.
    void startStream(int rate = kRate, qint64 frameCount = 1440)
    {
        worker.acceptSamples(frames(frameCount), rate);
        worker.pump();
    }
    // Null while no stream is open. The pointer must not be kept past a restart, which closes the
    // sink.
    Sink* sink() const { return audio->current; }

    std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
    // The worker's time in milliseconds. It and audio are declared before the worker because the
    // worker's construction uses both.
    qint64 now = 0;
    AudioOutputWorker worker {std::make_shared<FakeAudioBackend>(audio), [this] { return now; }};
    std::vector<Feedback> feedback;
    QStringList messages;
};

TEST(LatencyProfile, DurationsInBytesAt48kHz)
{
    // The cap, fill, start and trim are bytes at 48 kHz, the target microseconds. The trim is the
    // target in bytes: 35000 us times 192 bytes a millisecond is 6720.
    struct Case {
        int profile;
        qint64 cap, fill, start, target, trim;
    };
    // The last two rows are profile numbers outside 0 to 2, which must fall back to the durations
    // of profile 0.
    const Case cases[] = {
        {0, 11520, 7680, 5760, 35000, 6720},
        {1, 7680, 3840, 2880, 20000, 3840},
        {2, 23040, 15360, 11520, 70000, 13440},
        {7, 11520, 7680, 5760, 35000, 6720},
        {-1, 11520, 7680, 5760, 35000, 6720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        const LatencyDurations d = latencyDurations(c.profile);
        EXPECT_EQ(durationBytes(kRate, d.cap), c.cap);
        EXPECT_EQ(durationBytes(kRate, d.fill), c.fill);
        EXPECT_EQ(durationBytes(kRate, d.start), c.start);
        EXPECT_EQ(d.target, c.target);
        EXPECT_EQ(durationBytes(kRate, d.target), c.trim);

        // The worker opens its sink with the fill as buffer size once start
        // is queued, keeps at most the cap and, after a failed write, the
        // target.
        Harness h;
        h.worker.setLatencyProfile(c.profile);
        h.chooseDevice();
        // With writes failing the sink opens but takes nothing, so what is pending after the pump
        // is purely the result of the trim.
        h.audio->writeFails = true;
        // One frame short of the start duration, 5756 bytes for profile 0, so the pump must not
        // open a sink.
        h.worker.acceptSamples(countingBytes(c.start - 4), kRate);
        h.worker.pump();
        EXPECT_EQ(h.audio->sinkCount(), 0) << "opened below the start duration";
        // This block alone is longer than the cap, so it pushes out everything queued before. For
        // profile 0, 11920 bytes come in and the last 11520 stay.
        h.worker.acceptSamples(countingBytes(c.cap + 400), kRate);
        EXPECT_EQ(h.worker.capBytes(), c.cap);
        EXPECT_EQ(h.worker.pendingAudio().size(), c.cap);
        h.worker.pump();
        ASSERT_EQ(h.audio->sinkCount(), 1);
        EXPECT_EQ(h.audio->bufferSizes.front(), c.fill);
        const QByteArray kept = h.worker.pendingAudio();
        EXPECT_EQ(kept.size(), c.trim);
        EXPECT_EQ(kept, countingBytes(c.cap + 400).right(c.trim)) << "the newest audio is kept";
        EXPECT_EQ(h.feedback.back().target, c.target);
    }
}

TEST(AudioQueue, BlocksLoseTheirPartialFrameAndTheCapKeepsTheNewest)
{
    Harness h;
    h.chooseDevice();
    // 23 bytes are five whole frames and 3 bytes over; the rest is dropped so that later blocks
    // stay aligned to frames.
    h.worker.acceptSamples(countingBytes(4 * 5 + 3), kRate);
    EXPECT_EQ(h.worker.pendingAudio(), countingBytes(20));

    Harness big;
    big.chooseDevice();
    const QByteArray block = countingBytes(20000);
    big.worker.acceptSamples(block, kRate);
    EXPECT_EQ(big.worker.pendingAudio(), block.right(11520));
    big.worker.pump();
    // The cap dropped the first 8480 bytes. The sink's 7680-byte buffer takes the next ones, and
    // the newest 3840 stay pending.
    EXPECT_EQ(big.audio->played, block.mid(20000 - 11520, 7680)) << "the device got the oldest kept bytes first";
}

TEST(AudioQueue, PartlyWrittenFrameStaysAtTheHeadUntilAFailure)
{
    Harness h;
    h.chooseDevice();
    h.audio->acceptBudget = 6; // one frame and a half, then the device is full
    const QByteArray first = countingBytes(5760);
    h.worker.acceptSamples(first, kRate);
    h.worker.pump();
    EXPECT_EQ(h.audio->played, first.left(6));

    const QByteArray block = countingBytes(20000);
    h.worker.acceptSamples(block, kRate);
    const QByteArray pending = h.worker.pendingAudio();
    // The 2 bytes left of the started frame must survive, or the channels would shift. They leave
    // 11518 bytes under the cap, and whole frames fill 11516 of these.
    EXPECT_EQ(pending.size(), 2 + 11516);
    EXPECT_EQ(pending.left(2), first.mid(6, 2)) << "the rest of the frame the device started";
    EXPECT_EQ(pending.mid(2), block.right(11516));

    h.audio->acceptBudget = -1;
    h.audio->writeFails = true;
    // Plays what the sink holds, so it has room again and the pump tries the write that fails.
    h.sink()->play(6);
    h.worker.pump();
    // The half frame belongs to the closed sink; a new one must begin on a frame boundary.
    EXPECT_EQ(h.worker.pendingAudio(), block.right(6720)) << "a failure drops the partial frame and trims";
}

TEST(ClockFeedback, AvailableOnlyOnceTheSinkHasData)
{
    Harness h;
    h.chooseDevice();
    // Choosing a device already reports once: an empty queue that isn't available yet.
    ASSERT_FALSE(h.feedback.empty());
    EXPECT_EQ(h.feedback.front().queued, 0);
    EXPECT_FALSE(h.feedback.front().available);
    h.worker.acceptSamples(frames(480), kRate); // 10 ms: below the start
    h.worker.pump();
    h.worker.acceptSamples(frames(960), kRate); // 30 ms in all
    h.worker.pump();
    ASSERT_FALSE(h.feedback.empty());
    // The last report is taken off so that the loop can check every earlier one. Those say 0 even
    // while 10 ms are pending, since the queue isn't counted until the stream plays.
    const Feedback last = h.feedback.back();
    h.feedback.pop_back();
    for (const Feedback& f : h.feedback) {
        EXPECT_FALSE(f.available);
        EXPECT_EQ(f.queued, 0);
        EXPECT_EQ(f.target, 35000);
    }
    EXPECT_TRUE(last.available);
    EXPECT_EQ(last.queued, 30000) << "what the sink holds and what is pending";
}

TEST(ClockFeedback, UnderrunWaitsForTheStartDurationAgain)
{
    Harness h;
    h.chooseDevice();
    h.startStream();
    // Playing all the sink holds makes it run dry.
    h.sink()->play(h.sink()->held());
    h.worker.acceptSamples(frames(480), kRate);
    h.worker.pump();
    EXPECT_FALSE(h.feedback.back().available);
    EXPECT_EQ(h.worker.pendingAudio().size(), 480 * 4) << "nothing is written below the start duration";
    // With the 10 ms already waiting this makes 30 ms, which fits in the sink's 40 ms buffer, so
    // nothing stays pending.
    h.worker.acceptSamples(frames(960), kRate);
    h.worker.pump();
    EXPECT_TRUE(h.feedback.back().available);
    EXPECT_EQ(h.worker.pendingAudio().size(), 0);
}

TEST(StreamRestart, NewRateEmptiesTheQueueAndReopensAtThatRate)
{
    Harness h;
    h.chooseDevice();
    h.startStream();
    h.worker.acceptSamples(frames(200), kRate);
    h.feedback.clear();
    // 1500 frames are 34 ms at 44.1 kHz, above the 30 ms (1323 frames) needed to start. The value
    // 7 tells them from the old stream's 1000.
    h.worker.acceptSamples(frames(1500, 7), 44100);
    EXPECT_EQ(h.worker.pendingAudio(), frames(1500, 7));
    // The restart is reported from within acceptSamples(), before any pump, so the emptied queue
    // is known at once.
    ASSERT_EQ(h.feedback.size(), 1u);
    EXPECT_EQ(h.feedback.front().queued, 0);
    EXPECT_FALSE(h.feedback.front().available);
    h.audio->played.clear();
    h.worker.pump();
    EXPECT_EQ(h.audio->openedRates, (std::vector<int> {kRate, 44100}));
    EXPECT_EQ(h.audio->played.left(4), frames(1, 7));
    // The cap is a duration, so it follows the rate: 60 ms are 2646 frames, or 10584 bytes, at
    // 44.1 kHz.
    EXPECT_EQ(h.worker.capBytes(), durationBytes(44100, 60000));
}

TEST(StreamRestart, ResetDropsPendingAudioAndProfileChangesRestart)
{
    Harness h;
    h.chooseDevice();
    h.startStream();
    h.worker.acceptSamples(frames(300), kRate);
    // Takes effect in two steps: the queue is emptied at once, the sink is closed by the next
    // pump.
    h.worker.requestRestart();
    EXPECT_EQ(h.worker.pendingAudio().size(), 0);
    h.worker.pump();
    EXPECT_EQ(h.sink(), nullptr) << "a restart closes the sink";

    h.startStream();
    ASSERT_NE(h.sink(), nullptr);
    h.feedback.clear();
    h.worker.setLatencyProfile(2);
    // The new cap, 120 ms, applies before any pump, and the one report already carries the new
    // target.
    EXPECT_EQ(h.worker.capBytes(), 23040);
    ASSERT_EQ(h.feedback.size(), 1u);
    EXPECT_EQ(h.feedback.front().target, 70000);
}

// Pushes single frames of silence until the chime stops; the number of
// frames it was mixed into.
int framesUntilChimeEnds(Harness& h, int rate)
{
    int mixed = 0;
    // The bound lies above the longest length expected, 12000 frames, so a chime that doesn't end
    // gives -1 instead of a hang. The push after which the chime is over isn't counted.
    for (int i = 0; i < 20000; ++i) {
        h.worker.acceptSamples(frames(1, 0), rate);
        if (!h.worker.isChimeActive())
            return mixed;
        ++mixed;
    }
    return -1;
}

TEST(Chime, SynthesisPeaksAt2600)
{
    const ChimeSamples chime = synthesizeChime();
    int peak = 0;
    // Widened to int before abs(), since -32768 has no positive counterpart in 16 bits.
    for (const qint16 sample : chime)
        peak = std::max(peak, std::abs(int(sample)));
    EXPECT_LE(peak, 2600);
    EXPECT_GE(peak, 2400);
    EXPECT_EQ(chime[0], 0) << "the attack starts from silence";
}

TEST(Chime, LastsItsLengthAtTheStreamRate)
{
    // Both are a quarter of a second: 12000 / 48000 s exactly, 11026 / 44100 s to within a frame.
    // Played without regard to the rate, the chime would last equally many frames in both.
    const std::pair<int, int> cases[] = {{48000, 12000}, {44100, 11026}};
    for (const auto& [rate, expected] : cases) {
        SCOPED_TRACE(rate);
        Harness h;
        h.chooseDevice();
        // 2000 frames exceed the 30 ms start duration at either rate, and a chime needs a playing
        // stream.
        h.startStream(rate, 2000);
        h.worker.startChime();
        ASSERT_TRUE(h.worker.isChimeActive());
        EXPECT_EQ(framesUntilChimeEnds(h, rate), expected);
    }
}

TEST(Chime, IsMixedIntoBothChannels)
{
    Harness h;
    h.chooseDevice();
    h.startStream();
    h.worker.startChime();
    h.worker.acceptSamples(frames(735, 100), kRate);
    const QByteArray pending = h.worker.pendingAudio();
    const ChimeSamples chime = synthesizeChime();
    ASSERT_GE(pending.size(), 735 * 4);
    // Audio left from the start may lie ahead of the block, so its first frame is counted from the
    // end of the queue.
    const qint64 first = pending.size() / 4 - 735;
    // Every 49th frame is compared, 15 in all. At 48 kHz a stream frame takes one chime sample, so
    // no resampling enters the sum.
    for (qint64 i = 0; i < 735; i += 49) {
        EXPECT_EQ(leftSample(pending, first + i), 100 + chime[size_t(i)]);
        EXPECT_EQ(rightSample(pending, first + i), 100 + chime[size_t(i)]);
    }
}

TEST(Chime, NeedsAPlayingUnmutedStream)
{
    Harness beforeData;
    beforeData.chooseDevice();
    beforeData.worker.startChime();
    EXPECT_FALSE(beforeData.worker.isChimeActive()) << "nothing was written yet";

    Harness muted;
    muted.chooseDevice();
    muted.startStream();
    muted.worker.setMuted(true);
    muted.worker.startChime();
    EXPECT_FALSE(muted.worker.isChimeActive());
    // The start's 5760 bytes all fitted into the sink, so this block is the whole queue and any
    // chime would show as nonzero samples.
    muted.worker.acceptSamples(frames(735, 0), kRate);
    EXPECT_EQ(muted.worker.pendingAudio(), frames(735, 0)) << "no chime while muted";

    Harness inactive;
    inactive.chooseDevice();
    inactive.startStream();
    inactive.sink()->play(inactive.sink()->held());
    inactive.worker.startChime();
    EXPECT_FALSE(inactive.worker.isChimeActive()) << "the sink ran dry";

    Harness mutedDuring;
    mutedDuring.chooseDevice();
    mutedDuring.startStream();
    mutedDuring.worker.startChime();
    ASSERT_TRUE(mutedDuring.worker.isChimeActive());
    // Muting ends a running chime rather than pausing it, and sets the sink's volume to zero.
    mutedDuring.worker.setMuted(true);
    EXPECT_FALSE(mutedDuring.worker.isChimeActive());
    EXPECT_EQ(mutedDuring.audio->volumes.back(), 0.0);
}

// One way to bring about a sink failure. Each case sets either arrange, which runs before the
// stream starts, or strike, which runs after; the empty one is skipped.
struct FailureCase {
    const char* name;
    QString message;
    // Makes the next open, write or pump fail; the harness has a device.
    std::function<void(Harness&)> arrange;
    // For a cause that shows up only after the stream started.
    std::function<void(Harness&)> strike;
    // Whether the cause persists, so that the retry fails again (the test
    // gives the missing device back before the retry).
    bool persists;
};

TEST(SinkFailure, EachCauseIsShownOnceAndRetriedAfterOneSecond)
{
    const FailureCase cases[] = {
        {"no device", QStringLiteral("Звук недоступен: устройство вывода не найдено"),
         [](Harness& h) { h.chooseDevice(AudioTarget {"fake", QAudioDevice(), false}); }, {}, false},
        {"format", QStringLiteral("Звук недоступен: формат ядра не поддерживается устройством"),
         [](Harness& h) { h.audio->formatSupported = false; }, {}, true},
        {"start", QStringLiteral("Не удалось запустить вывод звука; повторная попытка…"),
         [](Harness& h) { h.audio->startFails = true; }, {}, true},
        {"unplugged", QStringLiteral("Устройство звука отключено; повторное подключение…"), {},
         [](Harness& h) {
             QCoreApplication::processEvents(); // the pump scheduled by the last block
             h.sink()->unplug();
             // The unplug notice is queued, so it reaches the worker only when events run.
             QCoreApplication::processEvents();
         },
         false},
        {"halted", QStringLiteral("Вывод звука остановлен; повторная попытка…"), {},
         [](Harness& h) {
             h.sink()->suspend();
             // No events run here: the pump itself must find the sink halted.
             h.worker.pump();
         },
         false},
        {"write", QStringLiteral("Ошибка передачи звука; повторная попытка…"),
         [](Harness& h) { h.audio->writeFails = true; }, {}, true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.chooseDevice();
        if (c.arrange)
            c.arrange(h);
        // Fixes the time of the failure, so the retry is due at 6000.
        h.now = 5000;
        h.startStream();
        if (c.strike)
            c.strike(h);
        EXPECT_EQ(h.messages, QStringList {c.message});
        EXPECT_EQ(h.sink(), nullptr);
        EXPECT_FALSE(h.feedback.back().available);

        // Both counters are needed to see a retry: an unsupported format is refused before a sink
        // opens, so there only the number of queries grows.
        const int sinks = h.audio->sinkCount();
        const int queries = h.audio->formatQueries;
        // Compared as a std::string, by content and not by pointer. The device's return must not
        // cut the wait short, as the check at 5999 shows.
        if (c.name == std::string("no device"))
            h.worker.setDevice(AudioTarget {"fake", QAudioDevice(), true}); // same id: no restart
        h.now = 5999;
        // Enough audio to start a stream, so only the wait can hold the reopening back.
        h.worker.acceptSamples(frames(1440), kRate);
        h.worker.pump();
        EXPECT_EQ(h.audio->sinkCount(), sinks) << "reopened before 1000 ms";
        EXPECT_EQ(h.audio->formatQueries, queries);

        h.now = 6000;
        // Nothing but the time has changed, by 1 ms, so the retry comes from the wait running out.
        h.worker.pump();
        EXPECT_TRUE(h.audio->sinkCount() > sinks || h.audio->formatQueries > queries) << "no retry at 1000 ms";
        EXPECT_EQ(h.messages.size(), 1) << "a failure streak is reported once";
        // A cause that persists closes the sink again or keeps it from opening; otherwise the
        // stream now plays.
        EXPECT_EQ(h.sink() != nullptr, !c.persists);
    }
}

TEST(SinkFailure, AudioReachingTheDeviceBeginsANewStreak)
{
    Harness h;
    h.chooseDevice();
    h.audio->startFails = true;
    h.startStream();
    h.audio->startFails = false;
    h.now = 1000;
    // The retry succeeds and its audio reaches the device, which ends the first streak; the
    // unplugging below is therefore a second message.
    h.startStream();
    ASSERT_NE(h.sink(), nullptr);
    QCoreApplication::processEvents();
    h.sink()->unplug();
    QCoreApplication::processEvents();
    EXPECT_EQ(h.messages.size(), 2);

    // A device that opens but never takes data stays one streak.
    Harness broken;
    broken.chooseDevice();
    broken.audio->writeFails = true;
    // Each round is one retry, a second after the last failure. All five open a sink, but opening
    // alone doesn't end a streak, so one message remains.
    for (int second = 0; second < 5; ++second) {
        broken.now = second * 1000;
        broken.startStream();
    }
    EXPECT_EQ(broken.audio->sinkCount(), 5);
    EXPECT_EQ(broken.messages.size(), 1);
}

TEST(SinkFailure, StaleStateChangeOfAClosedSinkIsIgnored)
{
    Harness h;
    h.chooseDevice();
    h.startStream();
    Sink* old = h.sink();
    ASSERT_NE(old, nullptr);
    // The unplug notice is queued; the stream restarts before it arrives.
    old->unplug();
    h.worker.requestRestart();
    // Closes the old sink while its notice still waits in the event queue. Delivered below, the
    // notice must not count as a failure of the stream.
    h.worker.pump();
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.messages.isEmpty());
}

// While the pump timer runs a block schedules no pump of its own; once the
// pump has stopped the timer, the next block is pumped at once again.
TEST(Worker, ABlockAfterThePumpTimerStoppedIsPumpedAtOnce)
{
    Harness h;
    h.chooseDevice();
    const auto played = [&h] {
        const QMutexLocker locker(&h.audio->lock);
        return h.audio->played.size();
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const qsizetype before = played();
        h.worker.acceptSamples(frames(1440), kRate);
        // The test doesn't pump here, so whatever is played comes from the pump the worker
        // scheduled for the block.
        QCoreApplication::processEvents();
        ASSERT_NE(h.sink(), nullptr);
        EXPECT_GT(played(), before);
        // All played and nothing queued: the pump waits for the next
        // prefill and stops its timer.
        h.sink()->play(h.sink()->held());
        // This stops the timer, so the second round shows that a new block schedules a pump again;
        // otherwise it would stay queued.
        h.worker.pump();
        EXPECT_TRUE(h.worker.pendingAudio().isEmpty());
    }
}

TEST(Worker, NothingHappensAfterShutdown)
{
    Harness h;
    h.chooseDevice();
    h.startStream();
    h.worker.shutdown();
    EXPECT_EQ(h.sink(), nullptr);
    // Cleared after the shutdown, so reports made up to then don't count against the calls below.
    h.feedback.clear();
    h.worker.acceptSamples(frames(2000), kRate);
    h.worker.requestRestart();
    h.worker.setLatencyProfile(1);
    h.worker.pump();
    EXPECT_TRUE(h.feedback.empty());
    EXPECT_TRUE(h.worker.pendingAudio().isEmpty());
    // The one sink is that of the stream before the shutdown.
    EXPECT_EQ(h.audio->sinkCount(), 1);
}

} // namespace

int main(int argc, char** argv)
{
    // The worker's scheduled pumps and the sinks' queued notices need an application object for
    // their events.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// What a run loop hands to the GUI: the frame record and its signals, the
// input display, the run timer, and the held input it builds frames from.
#include "session_test_support.h"

#include "session/held_input.h"

namespace {

// Drives a SessionRunLoop by hand on the test thread while the session's own thread is held, and
// checks what passes between loop and GUI in both directions. Outwards, the loop publishes frames,
// input display, run timer and audio, and the fixture counts the resulting signals. Inwards, the
// tests set pointer, pad and Pico input on the session, let the loop assemble a frame's input from
// it, and then have the loop consume what that frame used.
class FramePublicationTest : public HeldSessionTest {
protected:
    void SetUp() override
    {
        HeldSessionTest::SetUp();
        // Held before the loop is built, so that the session's thread and the test's loop do not
        // work on the session at once.
        holdEmulationThread();
        loop = std::make_unique<SessionRunLoop>(*session);
        // The context object lives on the test thread, where the loop also emits, so these
        // automatic connections run directly. The counters are up to date when a publish call
        // returns, without an event loop.
        QObject::connect(session.get(), &EmulationSession::videoFrameReady, &context, [this] { ++readySignals; });
        QObject::connect(session.get(), &EmulationSession::videoFrame, &context,
                         [this](const QImage& image, double) { framesSent << image; });
        QObject::connect(session.get(), &EmulationSession::inputDisplayChanged, &context,
                         [this] { ++inputDisplaySignals; });
        QObject::connect(session.get(), &EmulationSession::audioReset, &context, [this] { ++audioResets; });
        QObject::connect(session.get(), &EmulationSession::audioSamples, &context,
                         [this](const QByteArray& pcm, int) { audioBytes += pcm.size(); });
    }

    void TearDown() override
    {
        // A console flagged as running a game for a test has none in its core.
        loop->coreHost.gameLoaded = false;
        // The loop was built on *session, so it has to go before the base fixture takes the
        // session down.
        loop.reset();
        HeldSessionTest::TearDown();
    }

    static QImage image(QRgb colour)
    {
        // One flat colour per frame lets a single pixel tell which frame arrived.
        QImage frame(320, 224, QImage::Format_RGB32);
        frame.fill(colour);
        return frame;
    }

    std::unique_ptr<SessionRunLoop> loop;
    QObject context;
    int readySignals = 0;
    int inputDisplaySignals = 0;
    int audioResets = 0;
    qint64 audioBytes = 0;
    QList<QImage> framesSent;
};

TEST_F(FramePublicationTest, OnlyTheNewestFrameWaitsAndOneSignalAnnouncesIt)
{
    QImage hint(320, 224, QImage::Format_Grayscale8);
    hint.fill(7);
    loop->publishFrame(image(qRgb(1, 1, 1)), 1.5, hint, QRectF(0, 0, 1, 1), nullptr);
    loop->publishFrame(image(qRgb(2, 2, 2)), 1.25, hint, QRectF(0.25, 0, 0.5, 1), nullptr);
    // The second frame replaced the first before anyone took it, so the signal already sent covers
    // both. videoFrame, by contrast, went out for each.
    EXPECT_EQ(readySignals, 1);
    ASSERT_EQ(framesSent.size(), 2);
    EXPECT_EQ(framesSent[1].pixel(0, 0), qRgb(2, 2, 2));

    QImage frame;
    double aspect = 0.0;
    QImage spriteHint;
    QRectF viewport;
    ScriptOverlayPointer overlay;
    ASSERT_TRUE(session->latestFrame(frame, aspect, &spriteHint, &viewport, &overlay));
    EXPECT_EQ(frame.pixel(0, 0), qRgb(2, 2, 2));
    EXPECT_EQ(aspect, 1.25);
    EXPECT_EQ(spriteHint.constScanLine(0)[0], 7);
    EXPECT_EQ(viewport, QRectF(0.25, 0, 0.5, 1));
    // Taking a frame empties the slot, so a second take without a new publish fails.
    EXPECT_FALSE(session->latestFrame(frame, aspect));

    // Taken without its sprite hint: the session lets the hint go.
    spriteHint = QImage();
    loop->publishFrame(image(qRgb(3, 3, 3)), 1.0, hint, QRectF(), nullptr);
    EXPECT_EQ(readySignals, 2);
    // QImage shares its data, and isDetached() is false while another reference exists, here the
    // session's. The local spriteHint was cleared beforehand because it shared the same pixels and
    // would have hidden the release.
    EXPECT_FALSE(hint.isDetached());
    ASSERT_TRUE(session->latestFrame(frame, aspect));
    EXPECT_TRUE(hint.isDetached());

    // A null frame is announced, but not taken as a frame.
    loop->publishFrame(QImage(), 1.0, QImage(), QRectF(), nullptr);
    EXPECT_FALSE(session->latestFrame(frame, aspect));
    EXPECT_EQ(readySignals, 3);
}

TEST_F(FramePublicationTest, InputDisplayIsAnnouncedOnlyWhenItChanged)
{
    PortInputSnapshot snapshot {};
    snapshot[0] = 2;
    snapshot[2] = 0x10;
    loop->inputSnapshot = snapshot;
    loop->publishInputDisplay();
    loop->publishInputDisplay();
    // The second call published an equal snapshot and stayed silent.
    EXPECT_EQ(inputDisplaySignals, 1);
    // Changed again before the GUI took it: one signal is still in flight.
    snapshot[12] = 1;
    loop->inputSnapshot = snapshot;
    loop->publishInputDisplay();
    EXPECT_EQ(inputDisplaySignals, 1);
    // The take returns the newest snapshot, including the change that sent no signal of its own.
    EXPECT_EQ(session->takeInputDisplay(), snapshot);
    snapshot[12] = 0;
    loop->inputSnapshot = snapshot;
    loop->publishInputDisplay();
    // Taking the display rearmed the signal. The snapshot equals the very first one again, but
    // differs from the last published, and that is what counts.
    EXPECT_EQ(inputDisplaySignals, 2);
}

TEST_F(FramePublicationTest, RunTimerCountsEmulatedMicroseconds)
{
    struct Case {
        quint64 time;
        quint64 microseconds;
    };
    // Time is in seconds with 32 fraction bits: 5 << 31 is 2.5 * 2^32, thus 2500000 us. Fractions
    // are cut off, not rounded: 71582788 * 60 falls 16 units short of 2^32 and gives 999999.
    const Case cases[] = {
        {0, 0},
        {quint64(5) << 31, 2500000},
        {quint64(1) << 32, 1000000},
        {(quint64(3) << 32) | 0xFFFFFFFF, 3999999},
        {quint64(71582788) * 60, 999999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(emulatedMicroseconds(c.time), c.microseconds) << c.time;

    QList<QPair<qulonglong, qulonglong>> reported;
    QObject::connect(session.get(), &EmulationSession::runTimerChanged, &context,
                     [&](qulonglong frames, qulonglong us) { reported.append({frames, us}); });
    loop->runTimerEnabled = true;
    loop->coreHost.frameCounter = 150;
    loop->coreHost.emulatedTime = qint64(5) << 31;
    loop->publishRunTimer(false);
    loop->publishRunTimer(false);
    // The counters did not move between the two calls, so the second reported nothing.
    EXPECT_EQ(reported, (QList<QPair<qulonglong, qulonglong>> {{150, 2500000}}));
}

TEST_F(FramePublicationTest, FinishingAFrameTwiceRunsItOnce)
{
    loop->frameCompletion = FrameCompletion {true, true, false, true, 100, 1};
    loop->finishFrame();
    loop->finishFrame();
    EXPECT_EQ(framesSent.size(), 1);
    // A frame advance starts audio and pacing anew.
    EXPECT_EQ(audioResets, 1);
    // The first call cleared the flag, which is how the second knew that nothing was left to
    // finish.
    EXPECT_FALSE(loop->frameCompletion.active);
}

TEST_F(FramePublicationTest, AnAudioResetDropsTheRestOfTheSlowMotionBuffer)
{
    // More bytes are buffered than are marked as released, so part of the sound is still waiting
    // when the reset comes.
    loop->slowMotion.pcm = QByteArray(4 * 1470, '\1');
    loop->slowMotion.start = 1;
    loop->slowMotion.deadline = std::numeric_limits<qint64>::max();
    loop->slowMotion.released = 4 * 441;
    loop->resetAudioOutput();
    EXPECT_EQ(audioResets, 1);
    EXPECT_EQ(loop->slowMotion.deadline, 0);
    EXPECT_TRUE(loop->slowMotion.pcm.isEmpty());
    // The waiting part is thrown away, not sent out early.
    EXPECT_EQ(audioBytes, 0);
}

TEST_F(FramePublicationTest, PointerMotionIsTakenAsFarAsFramesUsedIt)
{
    loop->coreHost.controllerPorts[0].deviceKind = 4;
    session->addPointerMotion(0, 600, -300);
    std::vector<int> dx;
    std::vector<int> dy;
    for (int frame = 0; frame < 4; ++frame) {
        const FrameInput input = loop->assembleLocalInput();
        dx.push_back(HeldInput::motionX(input.devices[0]));
        dy.push_back(HeldInput::motionY(input.devices[0]));
        loop->consumePointerMotion(input);
    }
    // A frame carries at most 255 units per axis, and consuming takes off just what it carried:
    // 600 goes out as 255, 255 and 90, and -300 as -255 and -45. The axes run down independently.
    EXPECT_EQ(dx, (std::vector<int> {255, 255, 90, 0}));
    EXPECT_EQ(dy, (std::vector<int> {-255, -45, 0, 0}));

    // A reset between building and taking the input is not undone.
    session->addPointerMotion(0, 100, 0);
    const FrameInput input = loop->assembleLocalInput();
    // The bump starts a new generation and drops the 100 units. The input built before it belongs
    // to the old generation, so consuming it must leave the 7 units added since alone.
    session->bumpInputGeneration();
    session->addPointerMotion(0, 7, 0);
    loop->consumePointerMotion(input);
    EXPECT_EQ(HeldInput::motionX(loop->assembleLocalInput().devices[0]), 7);

    // Aimed devices take the aim word as stored.
    loop->coreHost.controllerPorts[1].deviceKind = 1;
    session->setGunAim(1, -40000, 20, 0);
    // The aim was limited to -32767 when it was stored. Unlike motion, it is a position and is not
    // split over frames.
    EXPECT_EQ(loop->assembleLocalInput().devices[1], HeldInput::gunAimWord(-32767, 20, 0));
    session->setAnalogAxis(1, 1234);
    // The axis value replaces the port's whole word; nothing of the aim is left in it.
    EXPECT_EQ(loop->assembleLocalInput().devices[1], quint64(1234));
}

TEST_F(FramePublicationTest, PicoOneShotRequestsWaitUntilAFrameUsedThem)
{
    loop->coreHost.gameLoaded = true;
    loop->coreHost.picoProfile = 1;
    QByteArray record(32, '\0');
    record[0] = 1;
    record[1] = 3;
    record[19] = 4;
    // Bytes 1 and 19 are one-shot requests. The next record carries 255 and 0 there, which ask for
    // nothing and must not wipe out the 3 and 4 still waiting.
    session->setPicoInput(record);
    record[1] = char(255);
    record[19] = 0;
    record[2] = 2;
    session->setPicoInput(record);
    // Ignored: an unknown page value.
    QByteArray invalid = record;
    invalid[1] = 8;
    session->setPicoInput(invalid);

    std::array<quint8, 32> held = loop->heldPicoRecord();
    // The one-shot bytes come from the first record and byte 2 from the second. The refused third
    // record changed nothing.
    EXPECT_EQ(held[1], 3);
    EXPECT_EQ(held[19], 4);
    EXPECT_EQ(held[2], 2);

    // Six bits are set in 0x1F1. Two are merged into byte 2 beside the record's own 2, and four
    // appear in byte 3.
    session->setPadState(0, 0x1F1);
    const FrameInput input = loop->assembleLocalInput();
    ASSERT_TRUE(input.hasPico());
    EXPECT_EQ(input.pico[1], 3);
    EXPECT_EQ(input.pico[2], 2 | 0x08 | 0x01);
    EXPECT_EQ(input.pico[3], 0xF);
    loop->consumePointerMotion(input);
    held = loop->heldPicoRecord();
    // Once a frame has used the requests, the bytes fall back to the latest record. Byte 2 is a
    // lasting state, and the pad bits were not written back into it.
    EXPECT_EQ(held[1], 255);
    EXPECT_EQ(held[19], 0);
    EXPECT_EQ(held[2], 2);
}

} // namespace

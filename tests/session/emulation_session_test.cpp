// The session object and its thread: stopping, destruction, the signal set
// and the batches the run loop drains.
#include "session_test_support.h"

#include <QMetaMethod>

#include <chrono>
#include <thread>

namespace {

// Checks a session that has no game, its meta-object and its command queue. The queue tests first
// hold the emulation thread, so that commands posted from the test thread pile up. They then
// either destroy the session with the queue full, or drain it by hand and look at how it splits
// into batches. Holding has to come before posting, or the session's own thread could take
// commands first.
TEST(EmulationSession, StopWaitsOnceAndThenReturnsAtOnce)
{
    QTemporaryDir data;
    EmulationSession session(QStringLiteral("/nonexistent/core.so"), data.path());
    bool errorReported = false;
    // With no context object the lambda runs in whichever thread emits. The plain bool is read
    // after stop() has finished the session's thread.
    QObject::connect(&session, &EmulationSession::errorOccurred, [&] { errorReported = true; });
    // Without a game nothing is loaded, so a missing core is not reported yet.
    EXPECT_TRUE(session.openGame(data.filePath(QStringLiteral("game.md")), -1, true));

    session.stop();
    EXPECT_TRUE(session.isFinished());
    // Timed from after the first stop(), so the 50 ms bound covers just the repeated call on a
    // finished thread.
    const auto start = std::chrono::steady_clock::now();
    session.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_FALSE(errorReported);
}

TEST(EmulationSession, DeclaresItsSignalsInOrderAndNothingElse)
{
    // moc stores normalised signatures, without spaces, const or references, in the order of
    // declaration. A signal added, moved or given another parameter type has to be changed here
    // too. debugControlsChanged is listed twice because each signature counts as a method of its
    // own.
    const QStringList expected {
        "tasReady()", "scriptsReady()", "scriptAnnotationsReady()", "scriptUiReady()", "scriptsContextChanged()",
        "debuggerReady()", "debugMemoryWriteFinished(QString)", "networkQualityChanged(QJsonObject)",
        "networkModeFailed(QString)", "networkModeApplied(int)", "networkLinkCableChanged(bool)",
        "networkCommandRequested(QByteArray)", "networkSnapshotReady(QByteArray)",
        "networkDatagramReady(qulonglong,QByteArray)", "networkStepRequested(qulonglong)",
        "networkRewindPreviewReady(QByteArray)", "networkSnapshotApplied(bool,QString)",
        "networkSnapshotDiscarded()", "networkResyncRequested()", "networkGameLoading(QString,int)",
        "networkGameSource(QString,int,QByteArray)", "achievementsChanged(AchievementsState)",
        "achievementNotice(AchievementNotice)", "achievementHttpRequest(AchievementHttpRequest)",
        "achievementsHardcoreChanged(bool)", "videoRecordingChanged(bool,bool,QString)",
        "videoExportProgress(qulonglong,qulonglong)", "videoRecordingFinished(QString,QString)",
        "movieFileOperationChanged()", "movieCompatibilityWarning(QString)",
        "movieStatusChanged(int,QString,qulonglong,qulonglong,double)", "controllerTopologyChanged(int,uint)",
        "networkRoleChanged(int)", "jcartChanged(bool)", "movieHardwareChanged(QByteArray)",
        "inputDisplayChanged()", "videoFrameReady()", "videoFrame(QImage,double)",
        "runTimerChanged(qulonglong,qulonglong)", "emulationFpsChanged(double)", "audioReset()",
        "audioSamples(QByteArray,int)", "gameLoaded(QString,double,QString,ConsoleProfile)", "gameClosed()",
        "masterSystemChanged(bool)", "gameGearChanged(bool)", "picoChanged(QByteArray,uint)", "coverageReady()",
        "traceReady()", "inspectionReady()", "debugControlsChanged(uint,qulonglong,bool)",
        "debugControlsChanged(uint,qulonglong)", "discStateChanged(QStringList,int,bool,bool)",
        "pausedChanged(bool)", "effectivePauseChanged(bool)", "rewindingChanged(bool)",
        "rewindProgress(qlonglong,qlonglong)", "cheatSearchResults(qulonglong,QByteArray)",
        "cheatsChanged(CheatList,int,bool,QString)", "stateSlotsChanged(int,uint)", "notification(QString)",
        "actionCompleted(QString)", "actionNotice(QString)", "errorOccurred(QString)",
    };
    const QMetaObject& meta = EmulationSession::staticMetaObject;
    QStringList declared;
    // methodOffset() skips what QThread and QObject declare, so a slot or invokable found here is
    // the session's own and fails the signal check.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        EXPECT_EQ(meta.method(i).methodType(), QMetaMethod::Signal) << meta.method(i).methodSignature().data();
        declared << QString::fromLatin1(meta.method(i).methodSignature());
    }
    EXPECT_EQ(declared, expected);
    // Equal count and offset mean the class adds no property to the inherited ones.
    EXPECT_EQ(meta.propertyCount(), meta.propertyOffset());
    EXPECT_EQ(meta.superClass(), &QThread::staticMetaObject);
}

class SessionLifetimeTest : public HeldSessionTest {};

TEST_F(SessionLifetimeTest, DestructionDiscardsQueuedCommandsUnexecuted)
{
    std::atomic<int> executed {0};
    // The direct connection counts on the emitting thread, hence the atomic. A queued one would
    // need this thread's event loop, and its pending calls would go with the session, which is
    // also the receiver.
    QObject::connect(
        session.get(), &EmulationSession::scriptsContextChanged, session.get(), [&] { ++executed; },
        Qt::DirectConnection);
    holdEmulationThread();
    for (int i = 0; i < 100; ++i)
        session->powerCycle();

    // The held pass ends only once the stop flag is set, so the next pass
    // sees it before draining.
    std::thread releaser([this] {
        // Gives reset() below time to set the stop flag. Released earlier, the thread could drain
        // the hundred commands. The release needs its own thread because this one is blocked in
        // the destructor.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        releaseEmulationThread();
    });
    session.reset();
    // Joined before the end of the scope, as destroying a joinable std::thread terminates the
    // program.
    releaser.join();
    EXPECT_EQ(executed.load(), 1);
}

TEST_F(SessionLifetimeTest, OfflineEachFrameAdvanceEndsItsBatch)
{
    holdEmulationThread();
    session->frameAdvance();
    session->frameAdvance();
    session->setPaused(true);
    session->reset();

    SessionRunLoop loop(*session);
    std::vector<std::vector<qint32>> passes;
    // Drains until a batch comes back empty, so each inner vector of passes is what one pass of
    // the run loop would get.
    for (std::deque<SessionCommand> batch = loop.drainCommands(); !batch.empty(); batch = loop.drainCommands()) {
        passes.emplace_back();
        for (const SessionCommand& record : batch)
            passes.back().push_back(record.kind);
    }
    // 13 is a frame advance, 2 the pause and 3 the reset. Each advance closes its batch, while the
    // pause and the reset share the last one.
    EXPECT_EQ(passes, (std::vector<std::vector<qint32>> {{13}, {13}, {2, 3}}));
}

TEST_F(SessionLifetimeTest, InANetworkModeTheWholeQueueIsOneBatch)
{
    holdEmulationThread();
    for (int i = 0; i < 3; ++i) {
        // Posted by hand because frameAdvance() takes no argument to mark a command as coming from
        // the network.
        SessionCommand frameAdvance;
        frameAdvance.kind = CommandKind::FrameAdvance;
        frameAdvance.fromNetwork = true;
        session->postCommand(std::move(frameAdvance));
    }
    session->setNtscFilter(1);
    // Three frame advances and the filter change make four. Under the offline rule the first batch
    // would have held one.
    EXPECT_EQ(drain(1).size(), 4u);
}

} // namespace

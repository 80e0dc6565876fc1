// The controls scripts queue, carried out by the run loop on the test thread
// with the stand-in game. Until the scripts' own API queues them, the tests
// queue them into the running script.
#include "standin_loop_test.h"

#include "app/text_lookup.h"

#include <QtEndian>

namespace {

// Queues controls into scripts, lets the loop carry them out on the test thread and checks the
// machine, the pause flag and the script messages. Typically a test starts a script, puts a
// ScriptControl into its queue and calls runControls(); others drive a wider step such as
// runPass(), afterFrame() or resyncAfterTasSeek(). Outcomes come back through messages(), which
// empties what it reads, so tests that count messages call it beforehand to drop those of the
// start. A restart or a failed control can end a script instance, so its pointer must be fetched
// again afterwards.
class ScriptControlsTest : public StandInLoopTest {
protected:
    void SetUp() override
    {
        StandInLoopTest::SetUp();
        loadToyGame();
        nameGameIdentity();
        // Connected after the game is loaded, so signals sent during the load are not counted.
        QObject::connect(session.get(), &EmulationSession::scriptsContextChanged, &context,
                         [this] { ++contextChanges; });
    }

    // Returns null when the start is refused. With an empty source the main chunk ends at once,
    // yet the instance stays findable and can take controls.
    ScriptInstance* start(qint64 id, const QByteArray& source)
    {
        executeScriptStart(id, source);
        return loop->scriptHost.findScript(quint64(id));
    }

    QList<ScriptMessage> messages()
    {
        // Messages must be published to the session before they can be taken from it.
        loop->scriptBridge.publish();
        return session->takeScripts();
    }

    // Gives the text of the first Error, or a null string when there is none, so an empty result
    // means no error was reported.
    static QString errorOf(const QList<ScriptMessage>& list)
    {
        for (const ScriptMessage& message : list) {
            if (message.kind == ScriptMessage::Error)
                return message.text;
        }
        return {};
    }

    // The control holds the blob through a shared pointer to its own QByteArray, so the caller's
    // object need not outlive the call.
    void queueRestore(ScriptInstance* script, const QByteArray& blob)
    {
        script->queueControl(ScriptControl::RestoreSave, false, std::make_shared<const QByteArray>(blob));
    }

    // Serialises the machine so that two moments can be compared byte for byte.
    QByteArray machineState() { return loop->coreHost.movie().buildStartState(false, false); }

    // Tests compare this with a value taken earlier in the same test, since preceding steps may
    // already have raised it.
    int contextChanges = 0;
};

TEST_F(ScriptControlsTest, FrameRequestsAdvanceAPausedGameOneFrameEach)
{
    ScriptInstance* script = start(1, "");
    ASSERT_NE(script, nullptr);
    loop->paused = true;
    script->queueControl(ScriptControl::FrameAdvance, false);
    // Turns the queued control into a pending frame request; the frame itself runs in the next
    // pass.
    loop->scriptBridge.runControls();
    ASSERT_TRUE(loop->scriptBridge.hasCurrentFrameRequest());
    const quint64 before = loop->coreHost.frameCounter;
    loop->runPass();
    EXPECT_EQ(loop->coreHost.frameCounter, before + 1);
    EXPECT_FALSE(loop->scriptBridge.hasCurrentFrameRequest());
    // The request was used up by the first pass, so a second one leaves the paused game where it
    // is.
    loop->runPass();
    EXPECT_EQ(loop->coreHost.frameCounter, before + 1);

    // Nine requests in one batch are too many. The script ends with an error, and the requests
    // accepted before the failing one go with it.
    for (int i = 0; i < 9; ++i)
        script->queueControl(ScriptControl::FrameAdvance, false);
    loop->scriptBridge.runControls();
    EXPECT_EQ(errorOf(messages()), QStringLiteral("Too many pending frame requests"));
    EXPECT_EQ(loop->scriptHost.findScript(1), nullptr);
    EXPECT_FALSE(loop->scriptBridge.hasCurrentFrameRequest());
}

// The requests of the script whose movie operation is pending stay queued
// after a frame but do not count as requests that advance a paused game.
TEST_F(ScriptControlsTest, PendingMovieOperationKeepsItsRequests)
{
    ScriptInstance* owner = start(1, "");
    ScriptInstance* other = start(2, "");
    loop->pendingMovieOperation.pending = true;
    // The operation is tied to its script by serial, not by id.
    loop->pendingMovieOperation.request.serial = owner->serial;
    owner->queueControl(ScriptControl::FrameAdvance, false);
    loop->scriptBridge.runControls();
    EXPECT_FALSE(loop->scriptBridge.hasCurrentFrameRequest());
    other->queueControl(ScriptControl::FrameAdvance, false);
    loop->scriptBridge.runControls();
    EXPECT_TRUE(loop->scriptBridge.hasCurrentFrameRequest());
    loop->scriptBridge.trimFrameRequests();
    // False does not mean the queue is empty here: the other script's request was trimmed, while
    // the owner's is kept but not counted.
    EXPECT_FALSE(loop->scriptBridge.hasCurrentFrameRequest());
    loop->pendingMovieOperation.pending = false;
    // With the operation over, the kept request counts again without being queued a second time,
    // and the next trim removes it.
    EXPECT_TRUE(loop->scriptBridge.hasCurrentFrameRequest());
    loop->scriptBridge.trimFrameRequests();
    EXPECT_FALSE(loop->scriptBridge.hasCurrentFrameRequest());
}

TEST_F(ScriptControlsTest, ControlsOfARestartedScriptAreSkipped)
{
    ScriptInstance* first = start(1, "");
    first->queueControl(ScriptControl::Pause, true);
    // Takes the first run's Pause out of the queue, so that it can be checked after the restart.
    std::vector<ScriptControl> taken = loop->scriptHost.takeControls();
    // Same id, new instance: from here on the pointer in first must not be used.
    start(1, "");
    loop->scriptHost.findScript(1)->queueControl(ScriptControl::Pause, false);
    // A control belongs to the run that queued it, so a matching script id is not enough to keep
    // it current.
    EXPECT_FALSE(loop->scriptHost.isRequestCurrent(taken[0]));
    // Set by hand so that the second run's Pause with false, which means resume, has a visible
    // effect.
    loop->paused = true;
    loop->scriptBridge.runControls();
    EXPECT_FALSE(loop->paused);
}

TEST_F(ScriptControlsTest, ControlsAreRefusedWhereScriptsMayNotAct)
{
    start(1, "")->queueControl(ScriptControl::Pause, true);
    // Set after the control is queued: permission is judged when controls are carried out, not
    // when they are queued.
    loop->networkMode = 1;
    loop->scriptBridge.runControls();
    loop->networkMode = 0;
    EXPECT_EQ(errorOf(messages()), QStringLiteral("Script control is unavailable in this context"));
    EXPECT_FALSE(loop->paused);
}

TEST_F(ScriptControlsTest, TemporarySavesRestoreTheMachine)
{
    ScriptInstance* script = start(1, "");
    QString error;
    const QByteArray save = loop->scriptBridge.captureSave(64 << 20, &error);
    ASSERT_FALSE(save.isEmpty()) << error.toStdString();
    EXPECT_TRUE(save.startsWith("VCLUAS01"));
    const QByteArray saved = machineState();
    for (int i = 0; i < 20; ++i)
        loop->coreHost.runFrame(true, true);
    ASSERT_NE(machineState(), saved);

    // Byte 8 is the first one after the eight-byte signature; changing it makes the save claim
    // another recording context. Writing through operator[] detaches the copy, so save itself
    // stays intact.
    QByteArray recording = save;
    recording[8] = 1;
    // A 16-byte head followed by the save. Its two big-endian words are save.size() + 1 and 1, so
    // for a save of 100 bytes they read 101 and 1 while just 100 bytes follow.
    QByteArray badWrapper = "VCSCPT01" + QByteArray(8, '\0') + save;
    qToBigEndian<quint32>(quint32(save.size() + 1), badWrapper.data() + 8);
    qToBigEndian<quint32>(1, badWrapper.data() + 12);
    struct Case {
        QByteArray blob;
        const char* error;
    };
    const Case cases[] = {
        {recording, "Temporary save belongs to a different recording context"},
        {badWrapper, "Invalid temporary script data"},
        {save.left(save.size() - 1), "Invalid temporary save"},
    };
    for (const Case& c : cases) {
        // A fresh instance for each case, so that none depends on the script having survived the
        // error before it.
        script = start(1, "");
        queueRestore(script, c.blob);
        loop->scriptBridge.runControls();
        EXPECT_EQ(errorOf(messages()), QLatin1String(c.error));
        // The machine ran 20 frames past the save, so still differing from it shows that the
        // refused blob was not restored.
        EXPECT_NE(machineState(), saved);
    }

    script = start(1, "emu.on('loadstate', function() print('loaded') end)");
    // Drops the messages of the start, leaving the handler's line as the one message counted
    // below.
    messages();
    queueRestore(script, save);
    loop->scriptBridge.runControls();
    EXPECT_EQ(machineState(), saved);
    const QList<ScriptMessage> loaded = messages();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].text, QStringLiteral("loaded"));
}

// Paused, nothing runs the restored state: its picture is drawn at once and
// the timer goes out with the frame count the save holds.
TEST_F(ScriptControlsTest, PausedRestoreShowsTheSavedPicture)
{
    ScriptInstance* script = start(1, "");
    QString error;
    const QByteArray save = loop->scriptBridge.captureSave(64 << 20, &error);
    ASSERT_FALSE(save.isEmpty()) << error.toStdString();
    const quint64 savedFrames = loop->coreHost.frameCounter;
    for (int i = 0; i < 20; ++i)
        loop->coreHost.runFrame(true, true);
    loop->runTimerEnabled = true;
    loop->paused = true;
    int frames = 0;
    QList<quint64> timer;
    // Both connections are made after the 20 frames, so they record just what the restore itself
    // sends.
    QObject::connect(session.get(), &EmulationSession::videoFrameReady, &context, [&] { ++frames; });
    QObject::connect(session.get(), &EmulationSession::runTimerChanged, &context,
                     [&](qulonglong count, qulonglong) { timer.append(count); });

    queueRestore(script, save);
    loop->scriptBridge.runControls();

    EXPECT_TRUE(errorOf(messages()).isEmpty());
    EXPECT_GE(frames, 1);
    // One timer signal, carrying the count from the time of the save and not the one reached after
    // the extra frames.
    EXPECT_EQ(timer, QList<quint64> {savedFrames});
    EXPECT_TRUE(loop->paused);
}

TEST_F(ScriptControlsTest, ResetRunsResetHandlersAndKeepsScripts)
{
    ScriptInstance* script = start(1, "emu.on('reset', function(e) print(e.event) end)");
    ScriptInstance* other = start(2, "");
    messages();
    script->queueControl(ScriptControl::Reset, false);
    // This Pause, queued along with the reset, is dropped: paused stays false and no message is
    // logged for it.
    other->queueControl(ScriptControl::Pause, true);
    loop->scriptBridge.runControls();
    const QList<ScriptMessage> after = messages();
    // A single message also shows that neither script was stopped by the reset, as a Stopped
    // message would be counted too.
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].text, QStringLiteral("reset"));
    EXPECT_FALSE(loop->paused);
}

TEST_F(ScriptControlsTest, TasSeekReloadsScriptsOnce)
{
    start(1, "emu.on('loadstate', function() print('loadstate') end)");
    messages();
    const int changes = contextChanges;
    // Left in the queue on purpose: the resync must discard controls queued before the seek.
    loop->scriptHost.findScript(1)->queueControl(ScriptControl::Pause, true);
    loop->scriptBridge.resyncAfterTasSeek();
    EXPECT_FALSE(loop->scriptHost.hasControls());
    const QList<ScriptMessage> after = messages();
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].text, QStringLiteral("loadstate"));
    // Exactly one signal, so the seek is announced as a single change of context.
    EXPECT_EQ(contextChanges, changes + 1);
}

TEST_F(ScriptControlsTest, ExportingAVideoRefusesStartsAndStopsScripts)
{
    ASSERT_NE(start(1, ""), nullptr);
    messages();
    loop->videoExportActive = true;
    EXPECT_EQ(start(2, ""), nullptr);
    // The Russian text is the lookup key. Comparing with its translation keeps the test
    // independent of the language in use.
    const QString unavailable = translateText(QStringLiteral("Lua недоступен в Hardcore и при экспорте видео."));
    EXPECT_EQ(errorOf(messages()), unavailable);
    // The script that was already running is not stopped by the refused start but by the next end
    // of a frame.
    loop->scriptBridge.afterFrame();
    const QList<ScriptMessage> stopped = messages();
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_EQ(stopped[0].kind, ScriptMessage::Stopped);
    EXPECT_EQ(stopped[0].text, unavailable);
    loop->videoExportActive = false;
}

// A rewind step runs the "rewind" handlers (whose prints are dropped).
TEST_F(ScriptControlsTest, RewindStepRunsRewindHandlers)
{
    // Fills the rewind history in the order anchor, input, frame, state, so that there is
    // something to step back to.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(loop->captureRewindAnchor());
        ASSERT_TRUE(loop->prepareFrameInput());
        loop->coreHost.runFrame(true, true);
        ASSERT_TRUE(loop->captureRewindState());
    }
    // Both handlers share the global r. As prints made during the rewind are lost, the frame
    // handler reports the count afterwards: one step gives "1".
    start(1, "r = 0 emu.on('rewind', function() r = r + 1 print('dropped') end) "
             "emu.on('frame', function() print(r) end)");
    messages();
    ASSERT_TRUE(loop->rewindStep(true, 1));
    loop->scriptBridge.afterFrame();
    const QList<ScriptMessage> after = messages();
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].text, QStringLiteral("1"));
}

// The permissions the scripts get from the session's state.
TEST_F(ScriptControlsTest, ContextFlagsFollowTheSession)
{
    struct Case {
        const char* name;
        qint32 networkMode;
        bool hardcore;
        MovieSession::Mode movieMode;
        std::array<bool, 5> flags; // input, control, saves, writes, hooks
    };
    // Recording takes away memory writes alone; playing and finished movies take away input
    // overrides as well; netplay and hardcore take away everything.
    const Case cases[] = {
        {"offline", 0, false, MovieSession::Idle, {true, true, true, true, true}},
        {"recording", 0, false, MovieSession::Recording, {true, true, true, false, true}},
        {"playing", 0, false, MovieSession::Playing, {false, true, true, false, true}},
        {"finished", 0, false, MovieSession::Finished, {false, true, true, false, true}},
        {"netplay", 1, false, MovieSession::Idle, {false, false, false, false, false}},
        {"hardcore", 0, true, MovieSession::Idle, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loop->networkMode = c.networkMode;
        loop->hardcoreActive = c.hardcore;
        loop->movieSession.mode = c.movieMode;
        loop->scriptBridge.updateContext();
        const ScriptContext& context = loop->scriptHost.context();
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::array<bool, 5> {context.inputOverridesAllowed, context.machineControlAllowed,
                                        context.saveObjectsAllowed, context.memoryWritesAllowed,
                                        context.accessHooksAllowed}),
                  c.flags);
    }
    loop->networkMode = 0;
    loop->hardcoreActive = false;
    loop->movieSession.mode = MovieSession::Idle;
}

// Writes of the 68000 RAM domain: equal bytes leave the rewind history, new
// ones restart it, and a write the core refuses ends the script.
TEST_F(ScriptControlsTest, MemoryWritesGoThroughTheCore)
{
    constexpr quint32 kRamDomain = 2;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(loop->captureRewindAnchor());
        ASSERT_TRUE(loop->prepareFrameInput());
        loop->coreHost.runFrame(true, true);
        ASSERT_TRUE(loop->captureRewindState());
    }
    const qsizetype entries = loop->rewindHistory.entryCount();
    ASSERT_GT(entries, 0);
    // The bytes now in memory, read first so that writing them back changes nothing.
    quint8 current[2] = {};
    ASSERT_TRUE(loop->coreHost.debugAccess().inspectRead(0, kRamDomain, 0x10, current, 2));

    ScriptInstance* script = start(1, "");
    // queueControl() returns the queued control, whose target, offset and data must be filled in
    // before runControls() carries it out.
    const auto write = [&](ScriptInstance* writer, QByteArray bytes) {
        ScriptControl* control = writer->queueControl(ScriptControl::MemoryWrite, false);
        control->target = kRamDomain;
        control->offset = 0x10;
        control->data = std::move(bytes);
        loop->scriptBridge.runControls();
    };
    write(script, QByteArray(reinterpret_cast<const char*>(current), 2));
    EXPECT_EQ(loop->rewindHistory.entryCount(), entries);
    const QByteArray changed("\x5A\xA5", 2);
    write(script, changed);
    EXPECT_EQ(errorOf(messages()), QString());
    // Once memory has been altered, the recorded history no longer leads to the present state, and
    // its entries are gone.
    EXPECT_EQ(loop->rewindHistory.entryCount(), 0);
    quint8 after[2] = {};
    ASSERT_TRUE(loop->coreHost.debugAccess().inspectRead(0, kRamDomain, 0x10, after, 2));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(after), 2), changed);

    ASSERT_GT(module.control("inspect_write_refuse=1"), 0);
    write(script, QByteArray("\x01\x02", 2));
    EXPECT_EQ(errorOf(messages()), QStringLiteral("The core rejected the memory or register write"));
    EXPECT_EQ(loop->scriptHost.findScript(1), nullptr);
}

} // namespace

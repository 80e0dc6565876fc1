// Scripts' timeline values and waits through the session's own state
// changes on the stand-in: movie slots, rewind, a recording's start, and the
// end of a playback a script opened.
#include "standin_loop_test.h"

#include "app/data_directories.h"
#include "recording/tas_command.h"

#include <QDir>

namespace {

// Counts frames in its timeline value and reports the status and value a
// state change left: at once, or in the next frame where the handler's
// output is not kept.
constexpr char kCounter[] = "timeline.define('count', 1, 0) "
                            "local function note(e) "
                            "  seen = e.event .. ' ' .. timeline.status() .. ' ' .. timeline.get() end "
                            "local function tell() if seen then print(seen) seen = nil end end "
                            "emu.on('loadstate', function(e) note(e) tell() end) emu.on('reset', note) "
                            "emu.on('rewind', note) "
                            "emu.on('frame', function() tell() timeline.set(timeline.get() + 1) end)";

class ScriptTimelineSessionTest : public StandInLoopTest {
protected:
    void SetUp() override
    {
        StandInLoopTest::SetUp();
        // Loaded from a file, as a recording restarts the game from it.
        const QString rom = loop->coreHost.dataDirectory + QStringLiteral("/toy.md");
        ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(rom).toStdString(), {}));
        QString error;
        ASSERT_TRUE(loop->coreHost.load(&error)) << error.toStdString();
        ASSERT_TRUE(loop->coreHost.loadRom(rom, &error)) << error.toStdString();
        loop->restartPacing();
    }

    void start(qint64 id, const QByteArray& source)
    {
        executeScriptStart(id, source);
        loop->scriptBridge.runControls();
    }

    // Every message but the starts, as kind and text.
    QStringList lines()
    {
        loop->scriptBridge.publish();
        QStringList texts;
        for (const ScriptMessage& message : session->takeScripts()) {
            if (message.kind != ScriptMessage::Running)
                texts.append(QString::number(message.kind) + QLatin1Char(' ') + message.text);
        }
        return texts;
    }

    QStringList runFrame()
    {
        runScriptedFrame();
        return lines();
    }

    CommandOutcome execute(qint32 kind, qint32 intArg = 0, const QString& path = {})
    {
        SessionCommand record;
        record.kind = kind;
        record.intArg = intArg;
        record.path = path;
        return loop->executeCommand(record);
    }

    void executeTas(qint32 kind, quint64 frame = 0, quint64 value = 0)
    {
        TasCommand command;
        command.kind = kind;
        command.frame = frame;
        command.count = 1;
        command.value = value;
        SessionCommand record;
        record.kind = CommandKind::Tas;
        record.tas = std::make_shared<TasCommand>(command);
        loop->executeCommand(record);
    }

    // Waits for the movie-file worker and applies what it did.
    QStringList settleMovieFile()
    {
        if (loop->pendingMovieOperation.pending)
            loop->pendingMovieOperation.result.wait();
        loop->applyMovieFileResult();
        return lines();
    }

    QString moviePath(const QString& name) const
    {
        const QString folder = DataDirectories::folderPath(loop->coreHost.dataDirectory, QStringLiteral("movies"));
        EXPECT_TRUE(QDir().mkpath(folder));
        return folder + QLatin1Char('/') + name;
    }

    // A recording of the frames, written to the movies folder.
    void writeMovie(const QString& name, int frames)
    {
        QString error;
        ASSERT_TRUE(loop->movieSession.startRecording(moviePath(name), error, false)) << error.toStdString();
        for (int i = 0; i < frames; ++i) {
            ASSERT_TRUE(loop->prepareFrameInput());
            loop->coreHost.runFrame(true, true);
            loop->movieSession.advanceFrame();
        }
        ASSERT_TRUE(loop->movieSession.stop(false, error)) << error.toStdString();
        ASSERT_TRUE(QFileInfo(moviePath(name)).isFile());
    }
};

const QString kStopped = QStringLiteral("1 ");
const QString kError = QStringLiteral("2 ");
const QString kLog = QStringLiteral("3 ");

// A state slot, and during a recording a movie slot, keeps the value with
// the state; a slot from before the script or of another source does not
// give it back.
TEST_F(ScriptTimelineSessionTest, SlotsKeepTheTimelineValue)
{
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "movie slot" : "state slot");
        QString error;
        if (recording) {
            ASSERT_TRUE(loop->movieSession.startRecording(moviePath(QStringLiteral("slots.vcm")), error, false))
                << error.toStdString();
        }
        start(1, kCounter);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(runFrame(), QStringList());
        execute(CommandKind::QuickSave, 0);
        for (int i = 0; i < 2; ++i)
            runFrame();
        execute(CommandKind::QuickLoad, 0);
        EXPECT_EQ(runFrame(), QStringList({kLog + QStringLiteral("loadstate restored 3")}));

        // One byte of the source changed.
        QByteArray changed = kCounter;
        changed.replace("+ 1", "+ 2");
        start(1, changed);
        lines();
        execute(CommandKind::QuickLoad, 0);
        EXPECT_EQ(lines(), QStringList({kLog + QStringLiteral("loadstate incompatible 0")}));

        loop->scriptHost.stopAll(QString());
        execute(CommandKind::QuickSave, 1);
        start(2, kCounter);
        runFrame();
        lines();
        execute(CommandKind::QuickLoad, 1);
        EXPECT_EQ(lines(), QStringList({kLog + QStringLiteral("loadstate missing 0")}));
        loop->scriptHost.stopAll(QString());
        lines();
    }
    EXPECT_NE(loop->movieSession.occupiedSlots() & 3u, 0u) << "the second round wrote movie slots";
}

TEST_F(ScriptTimelineSessionTest, RewindBringsTheTimelineValueBack)
{
    start(1, kCounter);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(loop->captureRewindAnchor());
        EXPECT_EQ(runFrame(), QStringList());
        ASSERT_TRUE(loop->captureRewindState());
    }
    ASSERT_TRUE(loop->rewindStep(true, 1));
    EXPECT_EQ(runFrame(), QStringList({kLog + QStringLiteral("rewind restored 3")}));
}

TEST_F(ScriptTimelineSessionTest, ARecordingStartsTheTimelineAfresh)
{
    start(1, kCounter);
    for (int i = 0; i < 2; ++i)
        runFrame();
    execute(CommandKind::MovieRecord, 0, moviePath(QStringLiteral("fresh.vcm")));
    ASSERT_EQ(loop->movieSession.mode, MovieSession::Recording);
    EXPECT_EQ(runFrame(), QStringList({kLog + QStringLiteral("reset reset 0")}));
}

// A script that opened an empty movie and waits for a frame of it: the
// playback is over at once, so the wait ends the script.
TEST_F(ScriptTimelineSessionTest, AFinishedPlaybackEndsTheScriptsWaitingForAFrame)
{
    writeMovie(QStringLiteral("empty.vcm"), 0);
    start(1, "print(movie.play('empty')) emu.frameadvance() print('advanced')");
    EXPECT_EQ(lines(), QStringList({kLog + QStringLiteral("true")}));
    EXPECT_EQ(settleMovieFile(), QStringList({kError + QStringLiteral("Input playback has finished")}));
    EXPECT_EQ(loop->movieSession.mode, MovieSession::Finished);
    EXPECT_EQ(loop->scriptHost.findScript(1), nullptr);
    EXPECT_FALSE(loop->scriptBridge.hasCurrentFrameRequest());

    // A playback with frames left keeps its waiting script.
    QString error;
    ASSERT_TRUE(loop->movieSession.stop(false, error)) << error.toStdString();
    writeMovie(QStringLiteral("long.vcm"), 3);
    start(2, "print(movie.play('long')) emu.frameadvance() print('advanced')");
    lines();
    EXPECT_EQ(settleMovieFile(), QStringList());
    EXPECT_EQ(loop->movieSession.mode, MovieSession::Playing);
    EXPECT_NE(loop->scriptHost.findScript(2), nullptr);
    EXPECT_TRUE(loop->scriptBridge.hasCurrentFrameRequest());
}

// The open fails on its way back to the previous session and the game is
// gone: the scripts stop with the reason.
TEST_F(ScriptTimelineSessionTest, AnOpenThatLeavesNoGameStopsTheScripts)
{
    writeMovie(QStringLiteral("run.vcm"), 2);
    int closed = 0;
    QObject::connect(session.get(), &EmulationSession::gameClosed, &context, [&] { ++closed; });
    start(1, "print(movie.play('run'))");
    start(2, "");
    EXPECT_EQ(lines(), QStringList({kLog + QStringLiteral("true")}));
    ASSERT_GT(module.control("unserialize_refuse=1@1;refuse_load=1"), 0);
    const QStringList settled = settleMovieFile();
    ASSERT_FALSE(loop->coreHost.gameLoaded);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(loop->scriptHost.hasActiveScripts());
    ASSERT_EQ(settled.size(), 2) << settled.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(settled[0].startsWith(kStopped)) << settled[0].toStdString();
    EXPECT_EQ(settled[0], settled[1]);
    EXPECT_EQ(settled[0].mid(2), loop->lastMovieError);
}

// The editor keeps the value with every cached frame; a seek back to one
// brings it back.
TEST_F(ScriptTimelineSessionTest, ATasSeekBringsTheCachedValueBack)
{
    executeTas(TasCommand::NewProject);
    ASSERT_TRUE(loop->tasController.projectOpen());
    start(1, kCounter);
    lines();
    executeTas(TasCommand::Play, 0, 1);
    ASSERT_FALSE(loop->paused);
    for (int pass = 0; pass < 20000 && loop->movieSession.currentFrame < 125; ++pass)
        loop->runPass();
    ASSERT_GE(loop->movieSession.currentFrame, 125u);
    execute(CommandKind::Pause, 1);
    lines();
    executeTas(TasCommand::Seek, 60);
    for (int i = 0; i < 10000 && loop->tasController.cache().status().seeking; ++i)
        loop->pollTas();
    ASSERT_EQ(loop->movieSession.currentFrame, 60u);
    EXPECT_EQ(lines(), QStringList({kLog + QStringLiteral("loadstate restored 60")}));

    // A step the first poll finishes: the frame it reaches keeps no value.
    execute(CommandKind::FrameAdvance);
    for (int i = 0; i < 10000 && loop->tasController.cache().status().seeking; ++i)
        loop->pollTas();
    ASSERT_EQ(loop->movieSession.currentFrame, 61u);
    EXPECT_EQ(lines(), QStringList({kLog + QStringLiteral("loadstate missing 0")}));
}

} // namespace

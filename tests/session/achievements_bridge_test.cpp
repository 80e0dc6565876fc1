// The session's side of achievements on a stand-in game: commands 27 to 31,
// the game's identification, suspension, and progress in rewind states and
// state files. The service answers from the test thread.
#include "standin_loop_test.h"

#include "achievements/service_answers.h"
#include "scripting/script_command.h"
#include "session/rewind_state_blob.h"

#include <QCryptographicHash>

#include <deque>

namespace {

class AchievementsBridgeTest : public StandInLoopTest {
protected:
    void SetUp() override
    {
        StandInLoopTest::SetUp();
        EmulationSession* const s = session.get();
        // Direct connections run the lambdas inside the emit, without an event loop. The helpers
        // rely on this: serve() looks for requests right after execute() returns.
        QObject::connect(
            s, &EmulationSession::achievementHttpRequest, &context,
            [this](const AchievementHttpRequest& request) { requests.push_back(request); }, Qt::DirectConnection);
        QObject::connect(
            s, &EmulationSession::achievementsChanged, &context,
            [this](const AchievementsState& state) { states.append(state); }, Qt::DirectConnection);
    }

    // Answers every call through command 31, as the window does.
    void serve()
    {
        // An answer may lead to the next request, so the loop runs until the queue stays empty.
        // The request is copied and popped before the answer is executed, because executing it can
        // push to the same queue.
        while (!requests.empty()) {
            const AchievementHttpRequest request = requests.front();
            requests.pop_front();
            kinds.append(formField(request.postData, "r"));
            SessionCommand answer = command(CommandKind::AchievementsResponse, 200);
            // The request ID ties the answer to its request; the 200 above is the HTTP status.
            answer.wideArg = request.requestId;
            answer.bytes = serviceAnswer(request.postData, game);
            execute(answer);
        }
    }

    // The login completes only in serve(), which answers the request that the login command
    // causes.
    void logIn()
    {
        execute(command(CommandKind::AchievementsEnable, 1));
        SessionCommand login = command(CommandKind::AchievementsLogin);
        login.path = QStringLiteral("u");
        login.bytes = "p";
        execute(login);
        serve();
    }

    void openToyGame()
    {
        vcstandin::RomRecipe recipe;
        const std::vector<uint8_t> rom = vcstandin::buildToyRom(recipe);
        const QByteArray bytes(reinterpret_cast<const char*>(rom.data()), qsizetype(rom.size()));
        // The service answers are built from game, so the hash of this ROM has to be in place
        // before opening the file sets off the first request.
        game.hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        const QString path = data.filePath(QStringLiteral("toy.md"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        SessionCommand open = command(CommandKind::OpenGame, -1);
        open.path = path;
        open.allowPatches = true;
        execute(open);
        // A fatal assertion in a helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(loop->coreHost.gameLoaded);
        serve();
    }

    // The status line without the note that the keyring kept no token: these
    // tests run without one, and its answer comes whenever it comes.
    QString message() const
    {
        QString text = states.isEmpty() ? QString() : states.last().statusMessage;
        text.remove(QStringLiteral(" · Вход выполнен, но токен не сохранён"));
        return text;
    }

    ServiceGame game;
    std::deque<AchievementHttpRequest> requests;
    QList<QByteArray> kinds;
    QList<AchievementsState> states;
};

TEST_F(AchievementsBridgeTest, HardcoreRequestRunsInSoftcoreAndSaysWhy)
{
    // Argument 3 asks for hardcore as well, where logIn() sends 1. Achievements end up enabled
    // without it, and the status line gives the reason.
    execute(command(CommandKind::AchievementsEnable, 3));
    ASSERT_FALSE(states.isEmpty());
    EXPECT_TRUE(states.last().enabled);
    EXPECT_FALSE(states.last().hardcore);
    EXPECT_EQ(message(), QStringLiteral("Hardcore требует одобрения Vimo Corvisio сервисом RetroAchievements. "
                                        "Учёт работает в Softcore."));
}

TEST_F(AchievementsBridgeTest, OpenedGameIsIdentifiedAndEvaluated)
{
    logIn();
    openToyGame();
    // The order matters: the login comes first, then the game is looked up by hash, its
    // achievement data is fetched and a session starts.
    EXPECT_EQ(kinds, (QList<QByteArray> {"login2", "gameid", "patch", "startsession"}));
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last().gameId, game.id);
    // A request enters kinds only when serve() answers it, so serve() must run after each pass for
    // the loop to see the award and stop early.
    for (int pass = 0; pass < 600 && !kinds.contains("awardachievement"); ++pass) {
        loop->runPass();
        serve();
    }
    EXPECT_TRUE(kinds.contains("awardachievement")) << "0xH000C=5 holds within 256 frames";

    // The rewind state carries the progress, and a foreign one resets it.
    const QByteArray progress = loop->provideAchievementProgress();
    EXPECT_TRUE(progress.startsWith("VCACT001"));
    QByteArray foreign = progress;
    // Byte 40 lies well past the 8-byte tag "VCACT001", so the blob is still recognized as
    // progress, but its content no longer matches.
    foreign[40] = char(foreign[40] ^ 1);
    QString error;
    // The foreign progress is wrapped with the core's own current state. The restore succeeds all
    // the same: bad progress costs only the progress, which is reset with a message, not the
    // rewind step.
    ASSERT_TRUE(loop->restoreRewindBlob(RewindStateBlob::wrap(loop->coreHost.rewindState(), foreign), &error))
        << error.toStdString();
    EXPECT_EQ(message(), QStringLiteral("Прогресс условий достижений сброшен: состояние не совпадает"));

    // A state file's own progress comes back without complaint.
    const QString file = data.filePath(QStringLiteral("own.vcs"));
    ASSERT_TRUE(loop->coreHost.stateFiles().saveFile(file, &error)) << error.toStdString();
    // Cleared so that a state sent during the load would show up; an empty list afterwards means
    // that no reset was reported.
    states.clear();
    ASSERT_TRUE(loop->coreHost.stateFiles().loadFile(file, &error, nullptr)) << error.toStdString();
    EXPECT_TRUE(states.isEmpty()) << message().toStdString();
}

TEST_F(AchievementsBridgeTest, SuspendedAchievementsEvaluateNothingAndForgetTheGame)
{
    logIn();
    openToyGame();
    ASSERT_EQ(states.last().gameId, game.id);
    // The flag is set directly, and the enable command sent after it makes the session publish a
    // state with the reason and game ID 0.
    loop->achievementsSuspended = true;
    kinds.clear();
    execute(command(CommandKind::AchievementsEnable, 1));
    EXPECT_EQ(message(), QStringLiteral("Учёт достижений отключён при воспроизведении записи."));
    EXPECT_EQ(states.last().gameId, 0u);
    // 400 passes go beyond the 256 frames within which the award is due when achievements are
    // running, so its absence is a result of the suspension. kinds was cleared above to leave out
    // earlier requests.
    for (int pass = 0; pass < 400; ++pass) {
        loop->runPass();
        serve();
    }
    EXPECT_FALSE(kinds.contains("awardachievement"));
    EXPECT_TRUE(loop->provideAchievementProgress().isEmpty());
}

// A script's temporary save carries the achievement progress, and its
// restore puts that progress back; none is kept while achievements are
// suspended.
TEST_F(AchievementsBridgeTest, TemporaryScriptSavesCarryTheProgress)
{
    logIn();
    openToyGame();
    // The script has no source and does nothing itself; it is there to receive the restore request
    // later on.
    auto start = std::make_shared<ScriptCommand>();
    start->scriptId = 1;
    start->path = QStringLiteral("s.lua");
    SessionCommand record = command(CommandKind::Script);
    record.script = start;
    record.wideArg = session->scriptsContextCounter();
    loop->scriptBridge.executeCommand(record);
    ScriptInstance* script = loop->scriptHost.findScript(1);
    ASSERT_NE(script, nullptr);

    // Some passes run first, so the captured progress is not that of a game just opened.
    for (int pass = 0; pass < 20; ++pass) {
        loop->runPass();
        serve();
    }
    QString error;
    // The first argument is the size limit: 64 << 20 is 67108864 bytes, or 64 MiB.
    const QByteArray save = loop->scriptBridge.captureSave(64 << 20, &error);
    ASSERT_FALSE(save.isEmpty()) << error.toStdString();
    const qsizetype at = save.indexOf("VCACT001");
    // Checks two things at once: the tag was found, as indexOf gives -1 otherwise, and other data
    // stands before it.
    ASSERT_GT(at, 0);
    const QByteArray captured = save.mid(at);
    // captured runs from the tag to the end of the save, so this equality also shows that the
    // progress is the last part, with nothing after it.
    EXPECT_EQ(captured, loop->achievements->saveProgress(false));
    for (int pass = 0; pass < 60; ++pass) {
        loop->runPass();
        serve();
    }
    // Without a difference here the final comparison would pass even if the restore did nothing.
    ASSERT_NE(loop->achievements->saveProgress(false), captured);
    // Looked up again after the passes instead of relying on the pointer from before them.
    script = loop->scriptHost.findScript(1);
    ASSERT_NE(script, nullptr);
    // This only queues the restore; runControls() carries it out. publish() has to come before
    // takeScripts(), so that an error from the restore would be among the messages checked.
    script->queueControl(ScriptControl::RestoreSave, false, std::make_shared<const QByteArray>(save));
    loop->scriptBridge.runControls();
    loop->scriptBridge.publish();
    for (const ScriptMessage& message : session->takeScripts())
        EXPECT_NE(message.kind, ScriptMessage::Error) << message.text.toStdString();
    EXPECT_EQ(loop->achievements->saveProgress(false), captured);

    loop->achievementsSuspended = true;
    // Suspension does not prevent the save itself: it still succeeds and only lacks the progress
    // part.
    const QByteArray bare = loop->scriptBridge.captureSave(64 << 20, &error);
    ASSERT_FALSE(bare.isEmpty()) << error.toStdString();
    EXPECT_FALSE(bare.contains("VCACT001"));
    loop->achievementsSuspended = false;
}

} // namespace

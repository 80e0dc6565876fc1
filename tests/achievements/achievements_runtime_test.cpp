// The runtime against an in-process service: every server call is answered
// from the queue the test drains, with a clock the test moves.

#include "achievements/achievements_runtime.h"
#include "achievements/memory_token_store.h"
#include "achievements/service_answers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>
#include <deque>

namespace {

constexpr char kToyHash[] = "0123456789abcdef0123456789abcdef";

class RuntimeTest : public ::testing::Test {
protected:
    RuntimeTest()
    {
        game.hash = QString::fromLatin1(kToyHash);
        AchievementsCallbacks callbacks;
        callbacks.readMemory = [this](quint32 address, quint8* buffer, quint32 size) -> quint32 {
            quint32 copied = 0;
            for (; copied < size && address + copied < memory.size(); ++copied)
                buffer[copied] = memory[address + copied];
            return copied;
        };
        callbacks.httpRequest = [this](const AchievementHttpRequest& request) { requests.push_back(request); };
        callbacks.stateChanged = [this](const AchievementsState& state) { states.push_back(state); };
        callbacks.notice = [this](const AchievementNotice& notice) { notices.push_back(notice); };
        runtime = std::make_unique<AchievementsRuntime>(directory.path(), std::move(callbacks), AchievementServer(),
                                                        [this] { return now; }, tokens);
    }

    // Answers every waiting call (and those the answers bring) from the
    // service, except the kinds in held.
    void serve(const QList<QByteArray>& held = {})
    {
        std::deque<AchievementHttpRequest> kept;
        while (!requests.empty()) {
            const AchievementHttpRequest request = requests.front();
            requests.pop_front();
            seen.append(formField(request.postData, "r"));
            if (held.contains(formField(request.postData, "r"))) {
                kept.push_back(request);
                continue;
            }
            runtime->completeRequest(request.requestId, 200, serviceAnswer(request.postData, game));
        }
        requests = kept;
    }

    void logInAndLoad(int consoleId = 1)
    {
        runtime->setEnabled(true, false);
        runtime->login(QStringLiteral("u"), QStringLiteral("p"));
        serve();
        runtime->loadGame(game.hash, consoleId);
        serve();
    }

    // Frames until an unlock notice arrives (or the limit).
    int framesUntilUnlock(int limit)
    {
        for (int frame = 1; frame <= limit; ++frame) {
            runtime->doFrame();
            serve();
            for (const AchievementNotice& notice : notices) {
                if (notice.kind == AchievementNotice::AchievementUnlocked)
                    return frame;
            }
        }
        return -1;
    }

    QString status() const { return runtime->state().statusMessage; }

    QTemporaryDir directory;
    ServiceGame game;
    std::array<quint8, 0x100> memory {};
    qint64 now = 1000;
    std::deque<AchievementHttpRequest> requests;
    QList<QByteArray> seen;
    QList<AchievementsState> states;
    QList<AchievementNotice> notices;
    std::shared_ptr<MemoryTokenStore> tokens = std::make_shared<MemoryTokenStore>();
    std::unique_ptr<AchievementsRuntime> runtime;
};

// A login whose token cannot be kept says so beside every later status, so
// that the user knows the next start asks for the password again, whether
// the store answers before the game has loaded or after.
TEST_F(RuntimeTest, AnUnsavedTokenStaysInTheStatusUntilLogout)
{
    const QString loaded = QStringLiteral("Достижения загружены · Вход выполнен, но токен не сохранён");
    tokens->working = false;
    logInAndLoad();
    EXPECT_EQ(status(), loaded) << "the store answered first";
    runtime->logout();
    EXPECT_EQ(status(), QStringLiteral("Выход из RetroAchievements выполнен"));

    tokens->holding = true;
    logInAndLoad();
    EXPECT_EQ(status(), QStringLiteral("Достижения загружены"));
    tokens->release();
    runtime->idle();
    EXPECT_EQ(status(), loaded) << "the store answered after the game loaded";
}

TEST_F(RuntimeTest, LoadsTheSetAndUnlocksFromMemory)
{
    logInAndLoad();
    EXPECT_EQ(seen, (QList<QByteArray> {"login2", "gameid", "patch", "startsession"}));
    const AchievementsState& state = runtime->state();
    EXPECT_TRUE(state.loggedIn);
    EXPECT_EQ(state.userName, QStringLiteral("u"));
    EXPECT_EQ(state.gameId, game.id);
    EXPECT_EQ(state.gameTitle, game.title);
    ASSERT_EQ(state.achievements.size(), 3);
    EXPECT_EQ(state.achievements[0].id, 101u);
    EXPECT_EQ(state.achievements[2].id, 103u);
    EXPECT_DOUBLE_EQ(state.achievements[0].rarity, 12.5);
    EXPECT_EQ(status(), QStringLiteral("Достижения загружены"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].kind, AchievementNotice::GameLoaded);
    EXPECT_EQ(notices[0].description, QStringLiteral("Открыто 0 из 3"));

    runtime->doFrame();
    memory[0x0C] = 5;
    notices.clear();
    EXPECT_GE(framesUntilUnlock(4), 1);
    EXPECT_TRUE(seen.contains("awardachievement"));
    EXPECT_EQ(notices[0].title, QStringLiteral("Five"));
    EXPECT_EQ(notices[0].points, 5u);
    EXPECT_DOUBLE_EQ(notices[0].rarity, 12.5);
    EXPECT_EQ(runtime->state().unlockedCount, 1u);
    EXPECT_EQ(runtime->state().unlockedPoints, 5u);
}

TEST_F(RuntimeTest, RefusesBadHashesAndForeignSets)
{
    for (const char* hash : {"0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdeg"}) {
        logInAndLoad();
        runtime->loadGame(QString::fromLatin1(hash), 1);
        EXPECT_EQ(status(), QStringLiteral("Неверный хеш игры RetroAchievements")) << hash;
        EXPECT_EQ(runtime->state().gameId, 0u);
    }

    notices.clear();
    runtime->loadGame(game.hash, 11);
    serve();
    EXPECT_EQ(status(), QStringLiteral("Игра RetroAchievements не совпадает с запущенной системой"));
    EXPECT_EQ(runtime->state().gameId, 0u);
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_EQ(notices.last().kind, AchievementNotice::LoadFailed);
}

TEST_F(RuntimeTest, GameGivenDuringLoginWaitsForIt)
{
    runtime->setEnabled(true, false);
    runtime->login(QStringLiteral("u"), QStringLiteral("p"));
    runtime->loadGame(game.hash, 1);
    EXPECT_EQ(status(), QStringLiteral("Ожидание входа в RetroAchievements…"));
    EXPECT_TRUE(runtime->state().loading);
    serve();
    EXPECT_EQ(runtime->state().gameId, game.id);
}

TEST_F(RuntimeTest, UnansweredLoginTimesOutAfterFifteenSeconds)
{
    runtime->setEnabled(true, false);
    runtime->login(QStringLiteral("u"), QStringLiteral("p"));
    serve({"login2"});
    now += 14999;
    runtime->doFrame();
    EXPECT_EQ(status(), QStringLiteral("Вход в RetroAchievements…"));
    now += 1;
    runtime->doFrame();
    EXPECT_EQ(status(), QStringLiteral("Время ожидания RetroAchievements истекло"));
    EXPECT_FALSE(runtime->state().loggedIn);
    EXPECT_FALSE(runtime->wantsGameIdentity());
}

// The time-out ends the game load, but an unlock sent before it stays
// pending and is still delivered.
TEST_F(RuntimeTest, TimeOutCancelsOnlyTheTimedOutOperation)
{
    logInAndLoad();
    runtime->doFrame();
    memory[0x0C] = 5;
    runtime->doFrame();
    serve({"awardachievement"});
    ASSERT_EQ(requests.size(), 1u);
    const quint64 unlock = requests.front().requestId;

    runtime->loadGame(game.hash, 1);
    // rcheevos knows the hash already and asks for the set at once.
    serve({"gameid", "patch", "awardachievement"});
    ASSERT_EQ(requests.size(), 2u);
    now += 15000;
    runtime->doFrame();
    EXPECT_EQ(status(), QStringLiteral("Время ожидания RetroAchievements истекло"));
    // The load's calls were answered as cancelled; the unlock still waits,
    // and its answer reaches rcheevos (which reports the service's refusal).
    bool unlockFound = false;
    for (const AchievementHttpRequest& request : requests) {
        if (request.requestId == unlock) {
            unlockFound = true;
            runtime->completeRequest(unlock, 200, "{\"Success\":false,\"Error\":\"Unlock refused\"}");
        }
    }
    ASSERT_TRUE(unlockFound);
    EXPECT_EQ(status(), QStringLiteral("Ошибка RetroAchievements: Unlock refused"));
}

TEST_F(RuntimeTest, DiscChanges)
{
    runtime->setEnabled(true, false);
    runtime->changeDisc(game.hash, 1);
    EXPECT_TRUE(requests.empty()) << "nothing while logged out";
    logInAndLoad();

    // A second disc is checked by the service; in softcore rcheevos takes
    // a disc the service does not know.
    const QString secondDisc = QStringLiteral("fedcba9876543210fedcba9876543210");
    runtime->changeDisc(secondDisc, 1);
    EXPECT_EQ(status(), QStringLiteral("Проверка нового диска…"));
    EXPECT_TRUE(runtime->isLoadingGame());
    serve();
    EXPECT_FALSE(runtime->isLoadingGame());
    EXPECT_EQ(status(), QStringLiteral("Диск проверен RetroAchievements"));
    EXPECT_EQ(runtime->state().gameId, game.id);
    EXPECT_FALSE(runtime->saveProgress(false).isEmpty()) << "the disc's hash is the loaded game's now";

    // A disc of another console cannot be tested; a load still running
    // makes the change wait for nothing.
    logInAndLoad();
    runtime->changeDisc(game.hash, 11);
    EXPECT_EQ(status(), QStringLiteral("Невозможно проверить новый диск RetroAchievements"));
    EXPECT_EQ(runtime->state().gameId, 0u);
    logInAndLoad();
    runtime->loadGame(game.hash, 1);
    serve({"gameid", "patch"});
    runtime->changeDisc(game.hash, 1);
    EXPECT_EQ(status(), QStringLiteral("Дождитесь загрузки достижений перед сменой диска"));
}

TEST_F(RuntimeTest, FailedLoginsReportTheServiceMessage)
{
    struct Case {
        int status;
        QByteArray body;
    };
    for (const Case& c : {Case {500, QByteArrayLiteral("<html>Internal error</html>")},
                          Case {200, QByteArrayLiteral("{not json")}}) {
        runtime->setEnabled(true, false);
        runtime->login(QStringLiteral("u"), QStringLiteral("p"));
        ASSERT_EQ(requests.size(), 1u);
        const AchievementHttpRequest request = requests.front();
        requests.clear();
        runtime->completeRequest(request.requestId, c.status, c.body);
        EXPECT_TRUE(status().startsWith(QStringLiteral("Вход в RetroAchievements не выполнен: ")))
            << qPrintable(status());
        EXPECT_GT(status().size(), QStringLiteral("Вход в RetroAchievements не выполнен: ").size());
        EXPECT_FALSE(runtime->state().loggedIn);
        runtime->setEnabled(false, false);
    }
}

TEST_F(RuntimeTest, TokenLoginFollowsSwitchingOnAgain)
{
    logInAndLoad();
    runtime->setEnabled(false, false);
    seen.clear();
    runtime->setEnabled(true, false);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(formField(requests.front().postData, "t"), QByteArray("tok123"));
    EXPECT_TRUE(formField(requests.front().postData, "p").isEmpty());
    serve();
    EXPECT_TRUE(runtime->state().loggedIn);
    EXPECT_EQ(runtime->state().gameId, 0u) << "the game waits for the session's identification";
}

} // namespace

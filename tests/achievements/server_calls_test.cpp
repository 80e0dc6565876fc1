// The runtime's server-call hook: limits, URL checks, body rewriting and
// the answers it gives rcheevos itself.

#include "achievements/achievements_runtime.h"
#include "achievements/memory_token_store.h"
#include "achievements/service_answers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <deque>
#include <set>

namespace {

class ServerCallsTest : public ::testing::Test {
protected:
    // Called by each test rather than in SetUp, because some tests need several runtimes one after
    // another. The clock reads now at each call.
    void start(const AchievementServer& server = AchievementServer())
    {
        AchievementsCallbacks callbacks;
        callbacks.httpRequest = [this](const AchievementHttpRequest& request) { requests.push_back(request); };
        // Reports no bytes read; the tests that use this runtime only watch its server calls.
        callbacks.readMemory = [](quint32, quint8*, quint32) -> quint32 { return 0; };
        runtime = std::make_unique<AchievementsRuntime>(directory.path(), std::move(callbacks), server,
                                                        [this] { return now; }, tokens);
        runtime->setEnabled(true, false);
    }

    QString status() const { return runtime->state().statusMessage; }

    QTemporaryDir directory;
    qint64 now = 0;
    std::deque<AchievementHttpRequest> requests;
    std::shared_ptr<MemoryTokenStore> tokens = std::make_shared<MemoryTokenStore>();
    std::unique_ptr<AchievementsRuntime> runtime;
};

TEST_F(ServerCallsTest, LoginGoesToTheServiceWithThePasswordInTheBodyOnly)
{
    start();
    runtime->login(QStringLiteral("u"), QStringLiteral("secret"));
    // No event loop runs here: the call must reach the hook before login() returns.
    ASSERT_EQ(requests.size(), 1u);
    const AchievementHttpRequest& request = requests.front();
    // Request ids start at 1 in a new runtime.
    EXPECT_EQ(request.requestId, 1u);
    EXPECT_TRUE(request.url.startsWith(QStringLiteral("https://retroachievements.org/"))) << qPrintable(request.url);
    EXPECT_FALSE(request.url.contains(QStringLiteral("secret")));
    EXPECT_EQ(formField(request.postData, "r"), QByteArray("login2"));
    EXPECT_EQ(formField(request.postData, "p"), QByteArray("secret"));
}

// The transport sends at most 1 MiB: a longer body is refused here at once,
// so that rcheevos does not retry a call that can never be sent.
TEST_F(ServerCallsTest, BodyOverOneMebibyteIsRefusedAtOnce)
{
    start();
    // The password alone fills 1 MiB, so the other form fields push the body over the limit.
    runtime->login(QStringLiteral("u"), QString(1048576, QLatin1Char('x')));
    EXPECT_TRUE(requests.empty());
    // The failure is already in the status when login() returns, without any answer from outside.
    EXPECT_EQ(status(), QStringLiteral("Вход в RetroAchievements не выполнен: Request unavailable"));
}

// rcheevos retries a refused login itself; what matters is that the
// failure reaches the status with rcheevos' message.
TEST_F(ServerCallsTest, AnswersAndTheirStatuses)
{
    struct Case {
        int status;
        QByteArray body;
        const char* expected;
    };
    // Status 0 stands for a call that got no HTTP answer at all. The other body is one byte over 8
    // MiB (8388608).
    const Case cases[] = {
        {0, QByteArray(), "RetroAchievements network request failed"},
        {200, QByteArray(8388609, ' '), "RetroAchievements response exceeded size limit"},
    };
    for (const Case& c : cases) {
        start();
        runtime->login(QStringLiteral("u"), QStringLiteral("p"));
        ASSERT_EQ(requests.size(), 1u);
        // The id is kept past the clear, because it is needed for the second answer below.
        const quint64 id = requests.front().requestId;
        requests.clear();
        runtime->completeRequest(id, c.status, c.body);
        // A status 0 is retryable: rcheevos asks again rather than failing.
        if (c.status == 0) {
            EXPECT_FALSE(runtime->state().loggedIn);
        } else {
            EXPECT_TRUE(status().contains(QString::fromLatin1(c.expected))) << qPrintable(status());
        }
        // A perfectly good login answer, but its id was used up by the first completion. Accepting
        // it would log in on a call already settled.
        runtime->completeRequest(id, 200, serviceAnswer("r=login2", ServiceGame()));
        EXPECT_FALSE(runtime->state().loggedIn) << "a second answer for the same id changes nothing";
        // Destroyed before the list is cleared, so that calls sent while shutting down do not leak
        // into the next case.
        runtime.reset();
        requests.clear();
    }
}

// rcheevos' host is one for the process: a runtime started later for
// another address makes the first one's calls leave its service.
TEST_F(ServerCallsTest, RefusesAddressesOffTheService)
{
    struct Case {
        const char* scheme;
        const char* host;
        bool accepted;
    };
    // The scheme, the host and a user name in the address are each enough for a refusal, while
    // letter case in the host does not matter.
    const Case cases[] = {
        {"http", "retroachievements.org", false},
        {"https", "example.org", false},
        {"https", "user@retroachievements.org", false},
        {"https", "RETROACHIEVEMENTS.ORG", true},
    };
    for (const Case& c : cases) {
        start();
        AchievementServer other;
        other.scheme = QString::fromLatin1(c.scheme);
        other.host = QString::fromLatin1(c.host);
        other.port = other.scheme == QLatin1String("https") ? 443 : 80;
        // Must be created after start(): the runtime built last sets the shared host, so the login
        // of the first one now goes to this address. It stays alive until the end of the
        // iteration.
        AchievementsRuntime later(directory.path(), AchievementsCallbacks(), other);
        runtime->login(QStringLiteral("u"), QStringLiteral("p"));
        // A refused call never reaches the hook; the status then says that the server address is
        // not allowed.
        EXPECT_EQ(requests.size(), c.accepted ? 1u : 0u) << c.scheme << "://" << c.host;
        if (!c.accepted) {
            EXPECT_EQ(status(), QStringLiteral("Недопустимый адрес сервера достижений"));
        }
        requests.clear();
        runtime.reset();
    }
    // Built only for its effect: a runtime with the default server puts the shared host back for
    // the tests that follow.
    AchievementsRuntime restore(directory.path(), AchievementsCallbacks());
}

TEST_F(ServerCallsTest, ThirtyThirdPendingCallIsRefused)
{
    ServiceGame game;
    game.hash = QStringLiteral("0123456789abcdef0123456789abcdef");
    game.extraAchievements = 40;
    start();
    runtime->login(QStringLiteral("u"), QStringLiteral("p"));
    // Looks up the current runtime on each call, so it also serves the second runtime created
    // below.
    auto serve = [&] {
        while (!requests.empty()) {
            const AchievementHttpRequest request = requests.front();
            requests.pop_front();
            runtime->completeRequest(request.requestId, 200, serviceAnswer(request.postData, game));
        }
    };
    serve();
    runtime->loadGame(game.hash, 1);
    serve();
    // The service's three achievements plus the 40 extra ones.
    ASSERT_EQ(runtime->state().achievementCount, 43u);

    quint8 value = 0;
    AchievementsCallbacks callbacks;
    runtime.reset();
    requests.clear();
    callbacks.httpRequest = [this](const AchievementHttpRequest& request) { requests.push_back(request); };
    callbacks.readMemory = [&value](quint32 address, quint8* buffer, quint32 size) -> quint32 {
        // Only the byte at 0x0C can change; all others read as zero, so the conditions on other
        // addresses never hold.
        for (quint32 i = 0; i < size; ++i)
            buffer[i] = address + i == 0x0C ? value : 0;
        return size;
    };
    runtime = std::make_unique<AchievementsRuntime>(directory.path(), std::move(callbacks), AchievementServer(),
                                                    [this] { return now; }, tokens);
    runtime->setEnabled(true, false);
    runtime->login(QStringLiteral("u"), QStringLiteral("p"));
    serve();
    runtime->loadGame(game.hash, 1);
    serve();
    // A frame with the byte at 0 comes first, so the conditions are seen as false before the 5
    // makes them true together.
    runtime->doFrame();
    value = 5;
    runtime->doFrame();
    // "Five" and the 40 extra ones share the same condition and each wants a call of its own.
    // Nothing is answered in between, so 32 stay pending and the other 9 are refused.
    EXPECT_EQ(requests.size(), 32u) << "41 unlocks at once, 32 pending at most";
    std::set<quint64> ids;
    for (const AchievementHttpRequest& request : requests)
        ids.insert(request.requestId);
    EXPECT_EQ(ids.size(), 32u);

    // Switching off answers every pending call; their ids are then unknown.
    runtime->setEnabled(false, false);
    // These answers come too late: their ids were dropped when the runtime was switched off, so
    // the status must still say that achievements are off.
    for (const AchievementHttpRequest& request : requests)
        runtime->completeRequest(request.requestId, 200, serviceAnswer(request.postData, game));
    EXPECT_EQ(runtime->state().statusMessage, QStringLiteral("Достижения выключены"));
}

} // namespace

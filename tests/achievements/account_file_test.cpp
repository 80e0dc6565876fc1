// The account file's exact form and limits, and what the runtime keeps
// where: the user name in the file, the token only in the secret store.

#include "achievements/achievements_account_file.h"
#include "achievements/achievements_runtime.h"
#include "achievements/memory_token_store.h"
#include "achievements/service_answers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <deque>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(AccountFile, HoldsTheNameOnlyOwnerOnly)
{
    const QTemporaryDir directory;
    ASSERT_TRUE(writeAchievementsAccountFile(directory.path(), "u"));
    const QString path = achievementsAccountFilePath(directory.path());
    EXPECT_EQ(fileBytes(path), QByteArray("[Account]\nusername64=dQ==\n"));
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                            | QFileDevice::WriteUser);
    QByteArray name;
    EXPECT_TRUE(readAchievementsAccountFile(directory.path(), name));
    EXPECT_EQ(name, QByteArray("u"));
    ASSERT_TRUE(writeAchievementsAccountFile(directory.path(), QByteArray(256, 'n')));
    EXPECT_FALSE(writeAchievementsAccountFile(directory.path(), QByteArray(257, 'n')));
    EXPECT_FALSE(writeAchievementsAccountFile(directory.path(), QByteArray()));
    EXPECT_TRUE(readAchievementsAccountFile(directory.path(), name));
    EXPECT_EQ(name, QByteArray(256, 'n')) << "a refused write leaves the file as it was";
}

TEST(AccountFile, ReadingRules)
{
    struct Case {
        QByteArray content;
        bool accepted;
        QByteArray name;
    };
    const Case cases[] = {
        {"[Account]\nusername64=dQ==\n", true, "u"},
        {"[Account]\r\nusername64=dQ==\r\n", false, {}},
        {"", false, {}},
        {"[Account]\nusername64=dQ==\nusername64=dnY=\n", true, "vv"},
        {"[Account]\nother=1\nusername64=d!Q==\ntoken64=eA==\n", true, "u"},
        {"[Account]\n", false, {}},
        {"[Account]\nusername64=" + QByteArray(257, 'n').toBase64() + "\n", false, {}},
        {"[Account]\nusername64=dQ==\n" + QByteArray(65537 - 26, 'x'), false, {}},
        {"[Account]\nusername64=dQ==\n" + QByteArray(65536 - 26, 'x'), true, "u"},
    };
    const QTemporaryDir directory;
    for (const Case& c : cases) {
        writeBytes(achievementsAccountFilePath(directory.path()), c.content);
        QByteArray name;
        EXPECT_EQ(readAchievementsAccountFile(directory.path(), name), c.accepted) << c.content.left(60).data();
        if (c.accepted) {
            EXPECT_EQ(name, c.name);
        }
    }
}

class AccountRuntime : public ::testing::Test {
protected:
    AccountRuntime() { create(); }

    void create(const AchievementServer& server = AchievementServer())
    {
        runtime.reset();
        AchievementsCallbacks callbacks;
        callbacks.httpRequest = [this](const AchievementHttpRequest& request) { requests.push_back(request); };
        callbacks.stateChanged = [this](const AchievementsState& state) { status = state.statusMessage; };
        runtime = std::make_unique<AchievementsRuntime>(directory.path(), std::move(callbacks), server,
                                                        [this] { return now; }, tokens);
    }

    // Answers the waiting login call with body (the standard answer when
    // empty) or with status.
    void answerLogin(const QByteArray& body = {}, int status = 200)
    {
        ASSERT_FALSE(requests.empty());
        const AchievementHttpRequest request = requests.front();
        requests.pop_front();
        runtime->completeRequest(request.requestId, status,
                                 body.isEmpty() && status == 200 ? serviceAnswer(request.postData, ServiceGame())
                                                                 : body);
    }

    void passwordLogin()
    {
        runtime->setEnabled(true, false);
        runtime->login(QStringLiteral("u"), QStringLiteral("p"));
        answerLogin();
    }

    QString key() const { return achievementsTokenKey(directory.path(), AchievementServer(), "u"); }
    bool fileExists() const { return QFile::exists(achievementsAccountFilePath(directory.path())); }

    QTemporaryDir directory;
    std::shared_ptr<MemoryTokenStore> tokens = std::make_shared<MemoryTokenStore>();
    std::deque<AchievementHttpRequest> requests;
    QString status;
    qint64 now = 1000;
    std::unique_ptr<AchievementsRuntime> runtime;
};

TEST_F(AccountRuntime, TheTokenGoesToTheStoreAndBackForTheNextStart)
{
    passwordLogin();
    EXPECT_EQ(tokens->entries.value(key()), QByteArray("tok123"));
    EXPECT_EQ(fileBytes(achievementsAccountFilePath(directory.path())), QByteArray("[Account]\nusername64=dQ==\n"));
    create();
    runtime->setEnabled(true, false);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(formField(requests.front().postData, "t"), QByteArray("tok123"));
    EXPECT_TRUE(formField(requests.front().postData, "p").isEmpty());
}

// A token is sent only to the service that issued it: another scheme, host
// or port asks for a password, and the first service still gets its token.
TEST_F(AccountRuntime, TheTokenStaysWithTheServiceThatIssuedIt)
{
    passwordLogin();
    ASSERT_TRUE(fileExists());
    for (const char* other : {"https://ra.example.net", "https://retroachievements.org:8443",
                              "http://127.0.0.1:443", "http://localhost"}) {
        QString warning;
        const AchievementServer server = parseAchievementServer(QString::fromLatin1(other), &warning);
        ASSERT_TRUE(warning.isEmpty()) << other;
        create(server);
        runtime->setEnabled(true, false);
        EXPECT_TRUE(requests.empty()) << other;
        EXPECT_EQ(status, QStringLiteral("Войдите в RetroAchievements")) << other;
        EXPECT_FALSE(runtime->wantsGameIdentity()) << other;
        requests.clear();
    }
    create();
    runtime->setEnabled(true, false);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(formField(requests.front().postData, "t"), QByteArray("tok123"));

    // A token kept by an earlier version without the service's name is
    // never used, and goes with the logout.
    answerLogin();
    const QString legacy = QStringLiteral("u@") + QDir::cleanPath(QDir(directory.path()).absolutePath());
    tokens->entries.insert(legacy, "old");
    runtime->logout();
    EXPECT_TRUE(tokens->entries.isEmpty());
}

// The secret store answers late (a slow start-up, a keyring prompt): the
// runtime never waits for it, a game given meanwhile waits for the login,
// and the token login starts whenever the answer comes.
TEST_F(AccountRuntime, ALateSavedTokenStillLogsIn)
{
    passwordLogin();
    create();
    tokens->holding = true;
    runtime->setEnabled(true, false);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(status, QStringLiteral("Вход в RetroAchievements…"));
    EXPECT_TRUE(runtime->wantsGameIdentity());
    runtime->loadGame(QStringLiteral("0123456789abcdef0123456789abcdef"), 1);
    EXPECT_EQ(status, QStringLiteral("Ожидание входа в RetroAchievements…"));
    for (int i = 0; i < 300; ++i)
        runtime->idle();
    now += 60000;
    runtime->idle();
    EXPECT_EQ(status, QStringLiteral("Ожидание входа в RetroAchievements…")) << "no time-out while the store thinks";
    EXPECT_TRUE(requests.empty());
    tokens->release();
    EXPECT_TRUE(requests.empty()) << "the answer is taken on the runtime's own thread";
    runtime->idle();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(formField(requests.front().postData, "t"), QByteArray("tok123"));
    answerLogin();
    EXPECT_TRUE(runtime->state().loggedIn);
    EXPECT_TRUE(runtime->isLoadingGame()) << "the waiting game loads";

    // An answer that comes after a password login or a logout is ignored.
    for (const bool logout : {false, true}) {
        create();
        requests.clear();
        tokens->holding = true;
        runtime->setEnabled(true, false);
        if (logout)
            runtime->logout();
        else
            runtime->login(QStringLiteral("u"), QStringLiteral("p"));
        const size_t before = requests.size();
        tokens->release();
        runtime->idle();
        EXPECT_EQ(requests.size(), before) << logout;
        for (const AchievementHttpRequest& request : requests)
            EXPECT_TRUE(formField(request.postData, "t").isEmpty()) << logout;
        tokens->holding = false;
        if (!logout)
            answerLogin();
    }
}

// "Вход выполнен, но токен не сохранён" leaves no token in the store, and a
// save answered after a logout is undone.
TEST_F(AccountRuntime, AnUnsavedOrOutdatedTokenDoesNotStay)
{
    tokens->holding = true;
    runtime->setEnabled(true, false);
    runtime->login(QStringLiteral("u"), QStringLiteral("p"));
    answerLogin();
    EXPECT_EQ(status, QStringLiteral("RetroAchievements: вход выполнен"));
    EXPECT_TRUE(tokens->entries.isEmpty()) << "the store has not answered yet";
    runtime->logout();
    tokens->release();
    runtime->idle();
    tokens->release();
    EXPECT_TRUE(tokens->entries.isEmpty()) << "stored after the logout, then removed";
    EXPECT_FALSE(fileExists());

    // The account file cannot be written: the stored token goes again.
    runtime->login(QStringLiteral("u"), QStringLiteral("p"));
    answerLogin();
    const QString accountFile = achievementsAccountFilePath(directory.path());
    ASSERT_TRUE(QDir().mkpath(accountFile)) << "a folder where the file goes";
    tokens->release();
    runtime->idle();
    tokens->release();
    EXPECT_EQ(status, QStringLiteral("Вход выполнен, но токен не сохранён"));
    EXPECT_TRUE(tokens->entries.isEmpty());
    ASSERT_TRUE(QDir(accountFile).removeRecursively());

    // A second login's save is kept whatever order the answers take.
    tokens->holding = true;
    runtime->login(QStringLiteral("u"), QStringLiteral("p"));
    answerLogin();
    runtime->login(QStringLiteral("u"), QStringLiteral("p"));
    answerLogin();
    tokens->release();
    runtime->idle();
    tokens->release();
    runtime->idle();
    EXPECT_EQ(status, QStringLiteral("RetroAchievements: вход выполнен"));
    EXPECT_EQ(tokens->entries.value(key()), QByteArray("tok123"));
    EXPECT_TRUE(fileExists());
}

TEST_F(AccountRuntime, NothingIsKeptWhenEitherPartCannotBeStored)
{
    const QByteArray longName(257, 'n');
    runtime->setEnabled(true, false);
    runtime->login(QString::fromLatin1(longName), QStringLiteral("p"));
    answerLogin("{\"Success\":true,\"User\":\"" + longName + "\",\"Token\":\"tok123\",\"Score\":0,"
                "\"SoftcoreScore\":0,\"Messages\":0,\"Permissions\":1}");
    EXPECT_EQ(status, QStringLiteral("Вход выполнен, но токен не сохранён"));
    EXPECT_TRUE(runtime->state().loggedIn);
    EXPECT_TRUE(tokens->entries.isEmpty());
    EXPECT_FALSE(fileExists());

    runtime->logout();
    tokens->working = false;
    runtime->login(QStringLiteral("u"), QStringLiteral("p"));
    answerLogin();
    EXPECT_EQ(status, QStringLiteral("Вход выполнен, но токен не сохранён"));
    EXPECT_FALSE(fileExists()) << "no name without its token";
}

TEST_F(AccountRuntime, AnOversizedStoredTokenStartsNoLogin)
{
    ASSERT_TRUE(writeAchievementsAccountFile(directory.path(), "u"));
    tokens->entries.insert(key(), QByteArray(4097, 't'));
    runtime->setEnabled(true, false);
    EXPECT_TRUE(requests.empty());
    tokens->entries.insert(key(), QByteArray(4096, 't'));
    runtime->setEnabled(false, false);
    runtime->setEnabled(true, false);
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(AccountRuntime, WhatRemovesTheAccountAndWhatKeepsIt)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool kept;
    };
    const Case cases[] = {
        {"network failure", 0, {}, true},
        {"server error", 503, "busy", true},
        {"rejected token", 200, "{\"Success\":false,\"Error\":\"Invalid token\",\"Code\":\"invalid_credentials\"}",
         false},
        {"expired token", 200, "{\"Success\":false,\"Error\":\"Expired\",\"Code\":\"expired_token\"}", false},
    };
    for (const Case& c : cases) {
        passwordLogin();
        ASSERT_TRUE(fileExists());
        create();
        runtime->setEnabled(true, false);
        answerLogin(c.body, c.status);
        EXPECT_EQ(fileExists(), c.kept) << c.name;
        EXPECT_EQ(tokens->entries.contains(key()), c.kept) << c.name;
        requests.clear();
    }
    passwordLogin();
    runtime->logout();
    EXPECT_FALSE(fileExists());
    EXPECT_TRUE(tokens->entries.isEmpty());

    passwordLogin();
    runtime->login(QStringLiteral("u"), QStringLiteral("p"));
    EXPECT_FALSE(fileExists()) << "a password login starts afresh";
    EXPECT_TRUE(tokens->entries.isEmpty());
}

} // namespace

// The token store on a real Secret Service: a private gnome-keyring on a
// bus of the test's own (with-private-keyring); and, in a run of its own
// with a bus address that leads nowhere, without one.

#include "achievements/achievements_token_store.h"

#include "achievements/achievement_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

const QByteArray kNoBus = "unix:path=/nonexistent/vc-no-bus";

bool waitForThread(QThread* thread)
{
    QElapsedTimer timer;
    timer.start();
    while (!thread->isFinished() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return thread->wait(1000);
}

TEST(KeychainTokenStore, StoresLoadsAndRemovesPerDataDirectoryAndUser)
{
    if (qgetenv("DBUS_SESSION_BUS_ADDRESS") == kNoBus)
        GTEST_SKIP() << "the run without a secret store";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run through with-private-keyring";
    const auto store = createKeychainTokenStore();
    const QString first = achievementsTokenKey(QStringLiteral("/tmp/vc-a"), AchievementServer(), "u");
    const QString second = achievementsTokenKey(QStringLiteral("/tmp/vc-b"), AchievementServer(), "u");
    EXPECT_NE(first, second);
    ASSERT_TRUE(store->store(first, "tok123"));
    ASSERT_TRUE(store->store(second, QByteArray(4096, 't')));
    QByteArray token;
    ASSERT_TRUE(store->load(first, token));
    EXPECT_EQ(token, QByteArray("tok123"));
    ASSERT_TRUE(store->load(second, token));
    EXPECT_EQ(token, QByteArray(4096, 't'));
    EXPECT_TRUE(store->remove(first));
    EXPECT_FALSE(store->load(first, token));
    EXPECT_TRUE(store->remove(first)) << "removing a missing entry is not a failure";
}

// The emulation thread has no event loop of its own.
TEST(KeychainTokenStore, WorksFromAThreadWithoutAnEventLoop)
{
    if (qgetenv("DBUS_SESSION_BUS_ADDRESS") == kNoBus)
        GTEST_SKIP() << "the run without a secret store";
    bool loaded = false;
    QByteArray token;
    QThread* thread = QThread::create([&] {
        const auto store = createKeychainTokenStore();
        const QString key = achievementsTokenKey(QStringLiteral("/tmp/vc-thread"), AchievementServer(), "u");
        loaded = store->store(key, "abc") && store->load(key, token) && store->remove(key);
    });
    thread->start();
    ASSERT_TRUE(waitForThread(thread));
    delete thread;
    EXPECT_TRUE(loaded);
    EXPECT_EQ(token, QByteArray("abc"));
}

TEST(KeychainTokenStoreWithoutBus, NothingIsStoredAndTheWaitIsBounded)
{
    if (qgetenv("DBUS_SESSION_BUS_ADDRESS") != kNoBus)
        GTEST_SKIP() << "runs only with the bus address that leads nowhere";
    bool stored = true;
    qint64 elapsed = 0;
    QThread* thread = QThread::create([&] {
        QElapsedTimer timer;
        timer.start();
        stored = createKeychainTokenStore(3000)->store(QStringLiteral("k"), "tok");
        elapsed = timer.elapsed();
    });
    thread->start();
    ASSERT_TRUE(waitForThread(thread));
    delete thread;
    EXPECT_FALSE(stored);
    EXPECT_LE(elapsed, 3500);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

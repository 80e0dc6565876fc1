// The token store on a real Secret Service: a private gnome-keyring on a
// bus of the test's own (with-private-keyring); and, in a run of its own
// with a bus address that leads nowhere, without one.

#include "achievements/achievements_token_store.h"

#include "achievements/achievement_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// The tests compare this byte for byte with DBUS_SESSION_BUS_ADDRESS to decide which of them run.
// An equal value runs only the test without a bus, any other non-empty value runs the keyring
// tests, and an unset or empty one skips them all.
const QByteArray kNoBus = "unix:path=/nonexistent/vc-no-bus";

// answered tells silence from refusal, since done is false in both. afterMs stays -1 until the
// answer comes.
struct Outcome {
    bool answered = false;
    bool done = false;
    QByteArray token;
    qint64 afterMs = -1;
};

// An answer slot that outlives the test's wait.
using Slot = std::shared_ptr<Outcome>;

AchievementsTokenStore::Answer into(const Slot& slot)
{
    // The clock starts when the callback is built, so afterMs also counts the time the store takes
    // to get going. Slot and timer are shared because the callback may run after the caller has
    // stopped waiting.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [slot, timer](bool done, const QByteArray& token) {
        slot->answered = true;
        slot->done = done;
        slot->token = token;
        slot->afterMs = timer->elapsed();
    };
}

// Runs the calling thread's event loop while it polls, so that answers which arrive as events can
// be delivered. A condition that already holds returns true without processing anything.
bool waitFor(const std::function<bool()>& condition, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    // The 10 ms is an upper bound: processEvents returns as soon as nothing is pending, so the
    // loop spins rather than sleeps.
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so that a condition met in the last pass counts even when the time has just
    // run out.
    return condition();
}

// Runs one call and waits for its answer.
Outcome answerOf(const std::function<void(AchievementsTokenStore::Answer)>& call)
{
    const Slot slot = std::make_shared<Outcome>();
    call(into(slot));
    waitFor([&] { return slot->answered; });
    // The copy is taken whether or not an answer came. After 20 s of silence it holds the
    // defaults, and a later answer changes only the slot.
    return *slot;
}

// The condition never holds, so events are processed for the whole time. A plain sleep would hold
// back the work that is meant to finish meanwhile.
void processFor(int ms)
{
    waitFor([] { return false; }, ms);
}

bool onPrivateKeyring()
{
    return qgetenv("DBUS_SESSION_BUS_ADDRESS") != kNoBus && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

QString keyFor(const char* directory)
{
    // Server and user are fixed, so two keys differ by directory alone. Each test uses directories
    // of its own, which keeps their entries apart in the shared keyring.
    return achievementsTokenKey(QString::fromLatin1(directory), AchievementServer(), "u");
}

TEST(KeychainTokenStore, StoresLoadsAndRemovesPerDataDirectoryAndUser)
{
    if (!onPrivateKeyring())
        GTEST_SKIP() << "run through with-private-keyring";
    const auto store = createKeychainTokenStore();
    const QString first = keyFor("/tmp/vc-a");
    const QString second = keyFor("/tmp/vc-b");
    EXPECT_NE(first, second);
    ASSERT_TRUE(answerOf([&](auto answer) { store->store(first, "tok123", answer); }).done);
    // The second entry differs in both length and content: it shows that 4096 bytes come back
    // whole and that neither entry overwrote the other.
    ASSERT_TRUE(answerOf([&](auto answer) { store->store(second, QByteArray(4096, 't'), answer); }).done);
    Outcome read = answerOf([&](auto answer) { store->load(first, answer); });
    ASSERT_TRUE(read.done);
    EXPECT_EQ(read.token, QByteArray("tok123"));
    read = answerOf([&](auto answer) { store->load(second, answer); });
    ASSERT_TRUE(read.done);
    EXPECT_EQ(read.token, QByteArray(4096, 't'));
    EXPECT_TRUE(answerOf([&](auto answer) { store->remove(first, answer); }).done);
    EXPECT_FALSE(answerOf([&](auto answer) { store->load(first, answer); }).done);
    EXPECT_TRUE(answerOf([&](auto answer) { store->remove(first, answer); }).done)
        << "removing a missing entry is not a failure";
}

// The emulation thread has no event loop and never waits; the main thread
// may be busy starting up for longer than the store's time limit.
TEST(KeychainTokenStore, CallsFromAnotherThreadReturnAtOnceAndAnswerAfterABusyStart)
{
    if (!onPrivateKeyring())
        GTEST_SKIP() << "run through with-private-keyring";
    const QString key = keyFor("/tmp/vc-thread");
    ASSERT_TRUE(answerOf([&](auto answer) { createKeychainTokenStore()->store(key, "abc", answer); }).done);
    const auto store = createKeychainTokenStore(1000);
    const Slot read = std::make_shared<Outcome>();
    std::atomic<qint64> callMs {-1};
    QThread* thread = QThread::create([&] {
        QElapsedTimer timer;
        timer.start();
        store->load(key, into(read));
        callMs = timer.elapsed();
    });
    thread->start();
    // This wait processes no events. A load() that needed the main thread's event loop before it
    // could return would still be stuck after 5 s and fail here.
    ASSERT_TRUE(thread->wait(5000));
    delete thread;
    EXPECT_LT(callMs.load(), 100);
    // Blocks the main thread for 1500 ms, past the store's limit of 1000. Had the limit run from
    // the call, the read would have expired before the loop turned again.
    QThread::msleep(1500);
    ASSERT_TRUE(waitFor([&] { return read->answered; }));
    EXPECT_TRUE(read->done) << "the time limit runs from the job's start";
    EXPECT_EQ(read->token, QByteArray("abc"));
    EXPECT_TRUE(answerOf([&](auto answer) { store->remove(key, answer); }).done);
}

// A write answered as failed because it took too long is undone when it
// completes after all, unless a newer call on the entry followed.
TEST(KeychainTokenStore, ATimedOutWriteLeavesNoToken)
{
    if (!onPrivateKeyring())
        GTEST_SKIP() << "run through with-private-keyring";
    const QString key = keyFor("/tmp/vc-late");
    // With a limit of 0 the time is up before the keyring has replied, so the caller hears of a
    // failure while the write is still under way.
    const auto hasty = createKeychainTokenStore(0);
    const auto patient = createKeychainTokenStore();
    const Outcome write = answerOf([&](auto answer) { hasty->store(key, "late", answer); });
    ASSERT_TRUE(write.answered);
    EXPECT_FALSE(write.done);
    // Gives the late write time to complete and be undone before the entry is read.
    processFor(2000);
    EXPECT_FALSE(answerOf([&](auto answer) { patient->load(key, answer); }).done) << "the late write was undone";

    const Slot late = std::make_shared<Outcome>();
    const Slot newer = std::make_shared<Outcome>();
    // Both calls are made before any event is processed, so the newer one is known when the late
    // write completes. They go through two store objects, so the undo must respect calls made
    // through another store.
    hasty->store(key, "late", into(late));
    patient->store(key, "newer", into(newer));
    ASSERT_TRUE(waitFor([&] { return late->answered && newer->answered; }));
    EXPECT_FALSE(late->done);
    EXPECT_TRUE(newer->done);
    processFor(2000);
    const Outcome read = answerOf([&](auto answer) { patient->load(key, answer); });
    EXPECT_TRUE(read.done) << "the newest write is kept";
    EXPECT_EQ(read.token, QByteArray("newer"));
    EXPECT_TRUE(answerOf([&](auto answer) { patient->remove(key, answer); }).done);
}

TEST(KeychainTokenStoreWithoutBus, NothingIsStoredAndTheWaitIsBounded)
{
    if (qgetenv("DBUS_SESSION_BUS_ADDRESS") != kNoBus)
        GTEST_SKIP() << "runs only with the bus address that leads nowhere";
    const Outcome write
        = answerOf([&](auto answer) { createKeychainTokenStore(3000)->store(QStringLiteral("k"), "tok", answer); });
    // Needed beside the time check: an unanswered slot has afterMs at -1, which would pass the
    // bound below.
    EXPECT_TRUE(write.answered);
    EXPECT_FALSE(write.done);
    // The limit of 3000 plus 500 ms of slack. Creating the store falls within the measured time,
    // since the callback is built first.
    EXPECT_LE(write.afterMs, 3500);
}

} // namespace

int main(int argc, char** argv)
{
    // Answers reach the tests through the event loop, which needs an application object for as
    // long as they run.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

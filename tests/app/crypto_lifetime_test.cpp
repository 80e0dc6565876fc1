#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>

#include <openssl/err.h>

#include <cstdlib>
#include <unistd.h>

namespace {

// Keeps a thread in its thread-local destructors after Qt reported it finished.
struct SlowThreadEnd {
    ~SlowThreadEnd() { ::usleep(20000); }
};
thread_local SlowThreadEnd slowThreadEnd;

class CryptoThread final : public QThread {
    void run() override
    {
        (void)&slowThreadEnd;
        ERR_set_mark();
        ERR_pop_to_mark();
    }
};

// Runs after OpenSSL's exit handler would have, so the ending thread is done
// before the leak check.
void slowExit()
{
    ::usleep(60000);
}

} // namespace

// Run by the test below as a child: a thread that used OpenSSL ends while the
// process exits.
TEST(CryptoLifetimeChild, ExitWhileAThreadEnds)
{
    if (qgetenv("VC_TEST_CRYPTO_EXIT").isEmpty())
        GTEST_SKIP();
    std::atexit(slowExit);
    ERR_set_mark();
    ERR_pop_to_mark();
    CryptoThread thread;
    thread.start();
    thread.wait();
    std::exit(0);
}

// Meaningful under the leak check of the sanitized build, where OpenSSL's own
// exit handler would leave the ending thread's error state unfreed.
TEST(CryptoLifetime, AThreadEndingAsTheProcessExitsLeavesNothingBehind)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VC_TEST_CRYPTO_EXIT"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_filter=CryptoLifetimeChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray errors = child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("LeakSanitizer")) << errors.toStdString();
}

// Termination signals handed to the event loop through the pipe.
#include "app/termination_signals.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(TerminationSignals, ReachTheEventLoopInOrderAndGiveTheHandlersBackAfterwards)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    {
        TerminationSignals pipe;
        ASSERT_TRUE(pipe.isActive());
        QList<int> received;
        QObject::connect(&pipe, &TerminationSignals::received, [&](int number) { received.append(number); });
        for (const int number : {SIGTERM, SIGINT, SIGHUP})
            ASSERT_EQ(::raise(number), 0);
        // The handler only writes; the report waits for the event loop.
        EXPECT_TRUE(received.isEmpty());
        QElapsedTimer clock;
        clock.start();
        while (received.size() < 3 && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_EQ(received, (QList<int> {SIGTERM, SIGINT, SIGHUP}));
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGHUP, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

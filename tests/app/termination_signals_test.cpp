// Termination signals handed to the event loop through the pipe.
#include "app/termination_signals.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A null new action makes sigaction report the current one without changing it. The struct keyword
// is needed because a function has the same name.
struct sigaction dispositionOf(int number)
{
    struct sigaction now {};
    ::sigaction(number, nullptr, &now);
    return now;
}

TEST(TerminationSignals, ReachTheEventLoopInOrderAndGiveTheHandlersBackAfterwards)
{
    // Sets a known starting point: a signal inherited as ignored would stay ignored and not be
    // reported.
    ASSERT_NE(std::signal(SIGTERM, SIG_DFL), SIG_ERR);
    ASSERT_NE(std::signal(SIGINT, SIG_DFL), SIG_ERR);
    ASSERT_NE(std::signal(SIGHUP, SIG_DFL), SIG_ERR);
    {
        // The inner block ends this object's life before the handlers are compared with SIG_DFL
        // below.
        TerminationSignals pipe;
        ASSERT_TRUE(pipe.isActive());
        QList<int> received;
        QObject::connect(&pipe, &TerminationSignals::received, [&](int number) { received.append(number); });
        // SIGTERM comes twice, so a report that merged equal signals or changed their order would
        // fail.
        for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGTERM})
            ASSERT_EQ(::raise(number), 0);
        // The handler only writes; the report waits for the event loop.
        EXPECT_TRUE(received.isEmpty());
        QElapsedTimer clock;
        clock.start();
        // Runs the event loop until all four reports are in, and gives up after five seconds so
        // that a lost one fails the comparison instead of hanging.
        while (received.size() < 4 && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_EQ(received, (QList<int> {SIGTERM, SIGINT, SIGHUP, SIGTERM}));
    }
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        EXPECT_EQ(dispositionOf(number).sa_handler, SIG_DFL) << number;
}

// As under nohup: the hang-up stays ignored, the others are taken.
TEST(TerminationSignals, LeaveASignalIgnoredFromTheStartIgnored)
{
    ASSERT_NE(std::signal(SIGHUP, SIG_IGN), SIG_ERR);
    {
        TerminationSignals pipe;
        ASSERT_TRUE(pipe.isActive());
        EXPECT_EQ(dispositionOf(SIGHUP).sa_handler, SIG_IGN);
        EXPECT_NE(dispositionOf(SIGTERM).sa_handler, SIG_DFL);
        QList<int> received;
        QObject::connect(&pipe, &TerminationSignals::received, [&](int number) { received.append(number); });
        // The kernel discards an ignored signal, so raising it neither ends the process nor
        // reaches the object.
        ASSERT_EQ(::raise(SIGHUP), 0);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        EXPECT_TRUE(received.isEmpty());
    }
    EXPECT_EQ(dispositionOf(SIGHUP).sa_handler, SIG_IGN);
    // Dispositions belong to the whole process, so the default is put back for whatever runs next.
    std::signal(SIGHUP, SIG_DFL);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "session/emulation_session.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(EmulationSession, IdleThreadStopsAtOnceAndOnlyOnce)
{
    QTemporaryDir data;
    EmulationSession session(QStringLiteral("/nonexistent/core.so"), data.path());
    bool errorReported = false;
    QObject::connect(&session, &EmulationSession::errorOccurred, [&] { errorReported = true; });
    // Without a game nothing is loaded, so a missing core is not reported yet.
    session.openGame(data.filePath(QStringLiteral("game.md")), -1, true);

    const auto start = std::chrono::steady_clock::now();
    session.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    session.stop();
    EXPECT_FALSE(errorReported);
}

TEST(EmulationSession, DestructionWithoutStopJoinsTheThread)
{
    QTemporaryDir data;
    auto* session = new EmulationSession(QStringLiteral("/nonexistent/core.so"), data.path());
    delete session;
    SUCCEED();
}

} // namespace

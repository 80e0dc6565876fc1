#pragma once

#include "session/emulation_session.h"
#include "session/session_run_loop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <semaphore>

// A session whose emulation thread can be held inside a command, so that the
// queue stays exactly as the test leaves it; a run loop on the test thread
// then drains it for inspection.
class HeldSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = std::make_unique<EmulationSession>(corePath(), data.path());
    }

    // The core module the session is given; it is bound only when a game
    // is opened.
    virtual QString corePath() const { return QStringLiteral("/nonexistent/core.so"); }

    void TearDown() override
    {
        releaseEmulationThread();
        session.reset();
    }

    // Lets the held pass go on; callable from any thread.
    void releaseEmulationThread()
    {
        if (m_holding.exchange(false))
            m_release.release();
    }

    // A power cycle changes the scripts context, so the pipeline announces it
    // on the emulation thread; the thread is kept there until TearDown.
    void holdEmulationThread()
    {
        m_holding = true;
        EmulationSession* const emulationThread = session.get();
        QObject::connect(
            emulationThread, &EmulationSession::scriptsContextChanged, emulationThread,
            [this, emulationThread] {
                if (QThread::currentThread() != emulationThread || m_held.exchange(true))
                    return;
                m_entered.release();
                m_release.acquire();
            },
            Qt::DirectConnection);
        session->powerCycle();
        m_entered.acquire();
    }

    std::deque<SessionCommand> drain(qint32 networkMode = 0)
    {
        SessionRunLoop loop(*session);
        loop.networkMode = networkMode;
        return loop.drainCommands();
    }

    QTemporaryDir data;
    std::unique_ptr<EmulationSession> session;

private:
    std::atomic<bool> m_holding {false};
    std::atomic<bool> m_held {false};
    // Standard semaphores rather than QSemaphore: their hand-over is visible
    // to ThreadSanitizer, which cannot see into the uninstrumented Qt library.
    std::binary_semaphore m_entered {0};
    std::binary_semaphore m_release {0};
};

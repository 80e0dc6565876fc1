/*
 * Lets a test drive a whole EmulationSession from outside while the game runs on another thread.
 * The handlers run in whichever thread emits, so they touch only an atomic counter, a semaphore
 * and a list behind a mutex. Opening a game blocks on the semaphore first and counts frames only
 * after that, so frames of an earlier game do not satisfy the wait.
 */
#pragma once

#include "session/emulation_session.h"
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"

#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

// A session on the stand-in core whose own thread runs the game, watched
// from the test thread: frames counted, loads and errors caught where they
// are emitted.
class RunningStandInSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.isOpen());
        session = std::make_unique<EmulationSession>(QString::fromStdString(StandInModule::pathOf(coreVariant())),
                                                     data.path());
        EmulationSession* const emitter = session.get();
        // A direct connection needs no event loop in the test thread, which sleeps or blocks while
        // it waits.
        QObject::connect(
            emitter, &EmulationSession::videoFrame, emitter, [this] { ++frames; }, Qt::DirectConnection);
        QObject::connect(
            emitter, &EmulationSession::gameLoaded, emitter, [this] { loaded.release(); }, Qt::DirectConnection);
        QObject::connect(
            emitter, &EmulationSession::errorOccurred, emitter,
            [this](const QString& text) {
                const QMutexLocker locker(&m_errorsLock);
                m_errors.append(text);
            },
            Qt::DirectConnection);
    }

    // Members are destroyed in reverse order, so without this the counter, semaphore and error
    // list would go before the session whose handlers use them.
    void TearDown() override { session.reset(); }

    // The stand-in variant the session runs.
    virtual std::string coreVariant() const { return "vcstandin"; }

    // Opens a toy game with save RAM under the given name and waits for its
    // first frames.
    void openToyGame(const QString& name, int framesToWait)
    {
        vcstandin::RomRecipe recipe;
        recipe.header.flags = vcstandin::ToyHeader::kSaveRam;
        const QString path = data.filePath(name);
        ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), recipe));
        ASSERT_TRUE(session->openGame(path, -1, true));
        // Takes the one token its load released, so the next call waits for its own game.
        ASSERT_TRUE(loaded.tryAcquire(1, 10000)) << errors().join(u'\n').toStdString();
        waitForFrames(framesToWait);
    }

    // Waits at least 5 s (500 sleeps of 10 ms) for frames beyond the current count: with 120
    // counted, a count of 5 waits for 125. A failed ASSERT leaves only this function; the calling
    // test goes on.
    void waitForFrames(int count)
    {
        using namespace std::chrono_literals;
        const int target = frames.load() + count;
        for (int i = 0; i < 500 && frames.load() < target; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_GE(frames.load(), target);
    }

    QStringList errors() const
    {
        const QMutexLocker locker(&m_errorsLock);
        return m_errors;
    }

    StandInModule module;
    QTemporaryDir data;
    std::unique_ptr<EmulationSession> session;
    std::atomic<int> frames {0};
    QSemaphore loaded;

private:
    mutable QMutex m_errorsLock;
    QStringList m_errors;
};

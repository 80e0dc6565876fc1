#pragma once

#include "session/emulation_session.h"

#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

// A session on the stand-in core whose own thread runs a Mega Drive toy game
// with save RAM, opened through the real cartridge path. Published frames,
// dropped commands and errors are counted where they are emitted.
class StandInSession {
public:
    StandInSession();
    ~StandInSession();

    StandInSession(const StandInSession&) = delete;
    StandInSession& operator=(const StandInSession&) = delete;

    // Opens the game and waits for its first published frame; false with the
    // reason in error.
    bool start(QString& error);
    // Sleeps until the given number of frames more were published, at most
    // timeoutMs, serving the application's events meanwhile when called on
    // its thread; false on the timeout.
    bool waitForFrames(quint64 count, int timeoutMs);

    // Delivers the events queued for the application's thread, when one
    // exists and this is it.
    static void pumpEvents();

    EmulationSession& session() { return *m_session; }
    const QString& dataDirectory() const { return m_dataPath; }
    // The console's frame rate the game announced.
    double fps() const { return m_fps; }
    quint64 frames() const { return m_frames.load(); }
    int errorCount() const { return m_errors.load(); }
    QString firstError() const;

private:
    QTemporaryDir m_data;
    QString m_dataPath;
    std::unique_ptr<EmulationSession> m_session;
    QSemaphore m_loaded;
    double m_fps = 0.0;
    std::atomic<quint64> m_frames {0};
    std::atomic<int> m_errors {0};
    mutable QMutex m_errorLock;
    QString m_firstError;
};

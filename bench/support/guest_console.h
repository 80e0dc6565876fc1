#pragma once

#include "netplay/rollback/rollback_session.h"
#include "session/frame_pacer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <thread>
#include <vector>

namespace vc::platform {
class FrameTimer;
}

// A netplay guest's console on a thread of its own: the stand-in module with
// the game, one rollback session per epoch and the run loop's pass order in
// a network mode (received datagrams, idle and the quality figures with
// automatic input delay, synchronizeInput - not ready: idle and 1 ms, next
// pass - the merged input applied, the frame run, advanceFrame and the
// frame deadline at the game's rate). An epoch's frames run from the pass
// its session started in, as a guest's run once it applied the snapshot.
// The local pad changes every padPeriod frames (never for 0). A failed
// session is reset and its text kept for takeFailure; the console then
// idles until the next epoch.
class GuestConsole {
public:
    GuestConsole(QString modulePath, QString dataPath, std::vector<uint8_t> rom, int padPeriod);
    ~GuestConsole();

    GuestConsole(const GuestConsole&) = delete;
    GuestConsole& operator=(const GuestConsole&) = delete;

    // Starts the thread, which loads the game; stop ends and joins it.
    void start();
    void stop();
    // The game runs its first frame, or failed to load (loadError says why).
    bool loaded() const { return m_loaded.load(); }
    QString loadError() const;

    // The epoch's session starts at the next pass.
    void play(quint64 epoch, const QJsonArray& roster, quint64 localId);
    // A datagram from the host's channel; any thread.
    void receive(quint64 source, const QByteArray& datagram);

    // Called on the console thread with each outgoing datagram.
    RollbackDatagramSink send;

    // Frames run since start, over every epoch.
    quint64 frames() const { return m_frames.load(); }
    // The last epoch that ran a frame.
    quint64 playingEpoch() const { return m_playingEpoch.load(); }
    // The epoch whose session failed last and why, once.
    struct Failure {
        quint64 epoch = 0;
        QString text;
    };
    std::optional<Failure> takeFailure();

private:
    struct Epoch {
        quint64 epoch = 0;
        QJsonArray roster;
        quint64 localId = 0;
    };

    void run();
    bool loadGame(CoreHost& host);
    void startPending(CoreHost& host, RollbackSession& session);
    void runPass(CoreHost& host, RollbackSession& session, const vc::platform::FrameTimer& timer);
    void fail(RollbackSession& session, const QString& text);
    quint16 padOf(int frame) const;

    const QString m_modulePath;
    const QString m_dataPath;
    const std::vector<uint8_t> m_rom;
    const int m_padPeriod;

    mutable QMutex m_lock;
    std::optional<Epoch> m_pending;
    std::deque<std::pair<quint64, QByteArray>> m_inbox;
    std::optional<Failure> m_failure;
    QString m_loadError;

    // Console thread only.
    std::deque<std::pair<quint64, QByteArray>> m_taken;
    quint64 m_epoch = 0;
    qint64 m_period = 0;
    FramePacer m_pacer;

    std::atomic<quint64> m_frames {0};
    std::atomic<quint64> m_playingEpoch {0};
    std::atomic<bool> m_loaded {false};
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

#pragma once

#include "achievements/achievements_types.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// What the runtime needs of the session.
struct AchievementsCallbacks {
    // Reads game memory; returns the number of bytes read.
    std::function<quint32(quint32 address, quint8* buffer, quint32 size)> readMemory;
    std::function<void(const AchievementHttpRequest&)> httpRequest;
    std::function<void(const AchievementsState&)> stateChanged;
    std::function<void(const AchievementNotice&)> notice;
    // The service asks for the console to be reset (hardcore began).
    std::function<void()> resetRequested;
};

// The RetroAchievements client of the emulation thread, owned by the run
// loop.
class AchievementsRuntime {
public:
    // Builds the runtime with hardcore off.
    static void create(std::unique_ptr<AchievementsRuntime>& runtime, const QString& dataDirectory,
                       AchievementsCallbacks callbacks);

    AchievementsRuntime(const AchievementsRuntime&) = delete;
    AchievementsRuntime& operator=(const AchievementsRuntime&) = delete;

    // Rebuilds the state and hands it to the state callback.
    void refreshState();
    // Resets the client's runtime state when achievements are on.
    void reset();
    // Forgets the loaded game.
    void unloadGame();
    // Completes every pending server call as cancelled.
    void cancelRequests();
    // Per emulated frame: time-outs, then the client's evaluation.
    void doFrame();
    // Pending work without a frame; the run loop calls it every 100 ms.
    void idle();
    // Whether a pause is allowed now (always while achievements are off).
    bool canPause() const;
    // The progress blob a saved state carries; empty while nothing is
    // tracked, which is always until the client evaluates achievements.
    QByteArray saveProgress(bool withTrailer) const;

private:
    AchievementsRuntime(const QString& dataDirectory, AchievementsCallbacks callbacks);

    const QString m_dataDirectory;
    AchievementsCallbacks m_callbacks;
    AchievementsState m_state;
};

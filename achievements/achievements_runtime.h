#pragma once

#include "achievements/achievement_server.h"
#include "achievements/achievements_types.h"
#include "achievements/achievements_token_store.h"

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
// loop: logs in, loads the running game's set by hash, evaluates it every
// frame and keeps its progress in states. It never touches the network: its
// server calls leave through httpRequest and come back through
// completeRequest. Nor does it wait for the secret store: the store's
// answers are taken in its frame and idle calls and after each command.
class AchievementsRuntime {
public:
    // Steady milliseconds; the watchdog and rcheevos' own timing use it.
    using Clock = std::function<qint64()>;

    // tokens keeps the login token; none means the platform's secret store.
    AchievementsRuntime(const QString& dataDirectory, AchievementsCallbacks callbacks,
                        const AchievementServer& server = AchievementServer(), Clock clock = {},
                        std::shared_ptr<AchievementsTokenStore> tokens = {});
    ~AchievementsRuntime();

    AchievementsRuntime(const AchievementsRuntime&) = delete;
    AchievementsRuntime& operator=(const AchievementsRuntime&) = delete;

    void setEnabled(bool enabled, bool hardcore);
    // Password login; the password is handed to rcheevos and kept nowhere.
    void login(const QString& userName, const QString& password);
    void logout();
    void loadGame(const QString& hash, int consoleId);
    void changeDisc(const QString& hash, int consoleId);
    // Forgets the loaded game.
    void unloadGame();
    // Per emulated frame: time-outs, then the client's evaluation.
    void doFrame();
    // Pending work without a frame; the run loop calls it every 100 ms.
    void idle();
    // The machine restarted or jumped without progress to restore.
    void reset();
    // Whether a pause is allowed now (always while achievements are off).
    bool canPause(quint32* framesRemaining = nullptr) const;
    // Achievements on and a user logged in or logging in.
    bool wantsGameIdentity() const;
    bool isLoadingGame() const;
    // Rebuilds the state and hands it to the state callback.
    void refreshState();
    // The answer to server call id (status 0 or below: transport failure).
    void completeRequest(quint64 id, int status, const QByteArray& body);
    // Completes every pending server call as cancelled.
    void cancelRequests();
    // The progress blob a saved state carries; empty while nothing is
    // tracked.
    QByteArray saveProgress(bool withDigest) const;
    // The same into blob, reusing its allocation; false (blob emptied)
    // when there is nothing to save.
    bool saveProgressInto(QByteArray& blob, bool withDigest) const;
    // trusted skips the digest check (blobs that never left memory).
    void restoreProgress(const QByteArray& blob, bool trusted);

    const AchievementsState& state() const;

    class Impl;

private:
    std::unique_ptr<Impl> d;
};

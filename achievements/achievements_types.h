#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

// One core achievement of the loaded game.
struct AchievementEntry {
    quint32 id = 0;
    quint32 points = 0;
    QString title;
    QString description;
    QString badgeUrl;
    QString lockedBadgeUrl;
    QString measuredProgress;
    double rarity = 0.0;
    double rarityHardcore = 0.0;
    bool unlockedSoftcore = false;
    bool unlockedHardcore = false;
    bool unsupported = false;
    // 0 standard, 1 missable, 2 progression, 3 win.
    quint32 type = 0;
};

// The achievements client's state as the GUI shows it.
struct AchievementsState {
    bool enabled = false;
    bool loggedIn = false;
    // A game load or disc check runs, or a game waits for a running login.
    bool loading = false;
    bool hardcore = false;
    bool disconnected = false;
    QString userName;
    QString gameTitle;
    // The latest status text, already translated.
    QString statusMessage;
    quint32 gameId = 0;
    quint32 achievementCount = 0;
    quint32 unlockedCount = 0;
    quint32 unlockedPoints = 0;
    // Ascending by id, each id once.
    QList<AchievementEntry> achievements;
};

// One pop-up event: a game recognised, an achievement unlocked, a game
// mastered, a load failure.
struct AchievementNotice {
    enum Kind { GameLoaded = 0, AchievementUnlocked = 1, GameCompleted = 2, LoadFailed = 3 };
    qint32 kind = 0;
    QString title;
    QString description;
    QString badgeUrl;
    quint32 points = 0;
    double rarity = 0.0;
    bool hardcore = false;
    bool availability = false;
};

// One server call the GUI performs for the client.
struct AchievementHttpRequest {
    quint64 requestId = 0;
    QString url;
    QByteArray postData;
    QString contentType;
};

Q_DECLARE_METATYPE(AchievementsState)
Q_DECLARE_METATYPE(AchievementNotice)
Q_DECLARE_METATYPE(AchievementHttpRequest)

// Registers the three records for queued signals, each only once.
void registerAchievementsMetaTypes();

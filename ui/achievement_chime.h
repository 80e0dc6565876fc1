#pragma once

// What decides whether a starting achievement card plays the chime.
struct AchievementChimeMoment {
    bool cardWantsSound = false;
    bool soundSetting = false;
    bool gameRunning = false;
    bool paused = false;
    bool fastForward = false;
};

// The chime plays only for a card that asks for it, with the unlock sound
// on, while the game runs at its own pace: not paused, not fast-forwarded.
inline bool achievementChimeWanted(const AchievementChimeMoment& moment)
{
    return moment.cardWantsSound && moment.soundSetting && moment.gameRunning && !moment.paused
        && !moment.fastForward;
}

#pragma once

#include <QtGlobal>

#include <initializer_list>

// A fixed set of command kinds 0..127.
class CommandKindSet {
public:
    constexpr CommandKindSet(std::initializer_list<int> kinds)
    {
        for (const int kind : kinds)
            m_words[kind / 64] |= quint64(1) << (kind % 64);
    }

    constexpr bool contains(int kind) const
    {
        return kind >= 0 && kind < 128 && ((m_words[kind / 64] >> (kind % 64)) & 1) != 0;
    }

private:
    quint64 m_words[2] {};
};

// The sets the command pipeline tests a kind against.
namespace CommandKindSets {

// The commands that change the emulated machine: in a network mode they
// travel to the host as JSON instead of being queued.
inline constexpr CommandKindSet networkForwarded {1,  2,  3,  4,  5,  7,  8,  9,  10, 11, 12, 13,
                                                  14, 15, 16, 19, 20, 33, 38, 39, 40, 41};
// Still executed while a movie is exported to video.
inline constexpr CommandKindSet exportAllowed {30, 31, 60, 62, 63, 71};
// A peer's command of these kinds replays on every machine; any other one
// makes the host resynchronise its guests.
inline constexpr CommandKindSet replicatedPeer {5, 7, 8, 10, 11, 12, 13, 14, 15, 19, 20, 39, 41};
// Refused in hardcore; 7, 8 and 9 only with a non-zero argument.
inline constexpr CommandKindSet hardcoreRefused {5, 13, 14, 16, 22, 23, 24, 57, 61};
inline constexpr CommandKindSet hardcoreRefusedWhenOn {7, 8, 9};
inline constexpr CommandKindSet tasRefused {15, 16, 21, 22, 23, 24, 56, 57, 58, 59};
// Refused while a movie is active; 10, 11, 12 and 53 only when they would
// change the value.
inline constexpr CommandKindSet movieLocked {3, 4, 5, 7, 8, 9, 14, 18, 19, 20};
inline constexpr CommandKindSet movieLockedWhenChanging {10, 11, 12, 53};
inline constexpr CommandKindSet scriptFailing {
    4, 5, 7, 8, 10, 11, 12, 14, 18, 19, 20, 21, 22, 23, 24, 25, 26, 34, 36, 49, 53};
inline constexpr CommandKindSet scriptFinishing {3, 16, 57};
inline constexpr CommandKindSet contextChanging {4, 5, 18, 19, 21, 22, 23, 24, 25, 34, 36, 49};
inline constexpr CommandKindSet frameDataDropping {0, 1, 3, 4, 5, 16, 21, 22, 23, 24, 25, 34, 36, 48, 49, 57};
inline constexpr CommandKindSet hardwareCheck {4, 5, 18, 19, 20, 21, 22, 23, 24, 25, 34, 36, 49};
inline constexpr CommandKindSet inputDisplay {0, 1, 3, 4, 5, 10, 11, 12, 21, 22, 23, 24, 25, 34, 49, 53};
inline constexpr CommandKindSet consoleNotification {0, 1, 4, 5, 21, 22, 23, 24, 25, 26, 34, 36, 49};

} // namespace CommandKindSets

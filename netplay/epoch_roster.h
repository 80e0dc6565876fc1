#pragma once

#include <QtGlobal>

#include <vector>

// The roster of the host's running rollback epoch, and what a wanted roster
// does to it.
//
// Invariant: a roster that only lets participants go stands the game still
// only when the caller says a stand-still may start; until then the running
// epoch goes on without them (the caller drops each from it once) and the
// wanted roster waits. It does so only for a spectator, or for a player
// that leaves no remote player behind: the other players' own sessions
// would still wait for its input. A roster that takes anyone in or changes
// a role goes at once, as does one that brings a dropped participant back.
class EpochRoster {
public:
    struct Entry {
        quint64 id = 0;
        int role = 0;
        bool operator==(const Entry&) const = default;
    };
    enum class Step {
        // Nothing new for the running epoch.
        Same,
        // Send the wanted roster: a new epoch.
        Publish,
        // The epoch goes on without those in `dropped`.
        GoOnWithout,
    };
    struct Change {
        Step step = Step::Same;
        // GoOnWithout: the participants to drop from the running epoch now.
        // Publish: everyone let go since the last roster sent, the causes of
        // the new epoch.
        std::vector<quint64> ids;
    };

    // mayStandStill: a stand-still may start now (no game, or the game's
    // budget admits one).
    Change take(const std::vector<Entry>& wanted, bool mayStandStill);
    // A roster waits while the running epoch went on without someone.
    bool deferred() const { return m_running != m_sent; }
    void clear();

private:
    static bool contains(const std::vector<Entry>& entries, const Entry& entry);
    bool onlyLetsGo(const std::vector<Entry>& wanted) const;

    std::vector<Entry> m_sent;
    std::vector<Entry> m_running;
    std::vector<quint64> m_letGo;
};

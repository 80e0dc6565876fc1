#pragma once

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// Whom the host's game waits on at a moment, and why, and the life of the
// hand-off that makes it wait: the one answer the budget's charge, the
// hand-off's settling, the host's hold flag and the lobby's "holding" take.
//
// Invariant: the causes of a hand-off answer for the game's wait only within
// the hand-off's grace and only while someone takes that hand-off; a
// reconnect is its own player's alone and never keeps a hand-off from
// settling.
class GameWaits {
public:
    enum class Cause {
        // Its own snapshot or handshake: past the hand-off's grace, or a
        // hand-off it caused itself.
        OwnStep,
        // A hand-off another caused, within its grace: its causes answer.
        OthersHandOff,
        // A player whose link broke, until it returns or its wait ends.
        Reconnect,
        // The running game fell behind on it in the last report.
        LostTime,
    };

    // What the controller knows of one participant other than the host.
    struct Participant {
        quint64 id = 0;
        QString identity;
        // A player of the roster whose link broke.
        bool reconnecting = false;
        // A snapshot on its way to it or unconfirmed, or a player of the
        // roster that has not confirmed the current one.
        bool takingSnapshot = false;
        // The rollback session still waits for its handshake.
        bool handshaking = false;
        // The running game lost time on it in the last report.
        bool losing = false;
    };

    struct Wait {
        quint64 id = 0;
        Cause cause = Cause::OwnStep;
        // Only its rollback handshake is outstanding: the session stands
        // still by itself, the hold flag does not wait for it.
        bool handshakeOnly = false;
    };

    // For each participant the game waits on, one wait with its cause, in
    // the order given; whether the game stands still (any wait but lost
    // time); the identities charged for the stand-still now; whether the
    // hold flag is set (a snapshot or a reconnect outstanding); whether the
    // lobby shows the host waiting for readiness (a snapshot outstanding);
    // and whether anything of the running hand-off is outstanding.
    struct Answer {
        std::vector<Wait> waits;
        bool standing = false;
        QSet<QString> charged;
        bool holdsFlag = false;
        bool readinessWaiting = false;
        bool handOffOutstanding = false;

        std::optional<Cause> causeOf(quint64 id) const;
    };

    explicit GameWaits(qint64 graceMs = 2000)
        : m_graceMs(graceMs)
    {
    }

    Answer at(qint64 now, const std::vector<Participant>& participants) const;

    // A hand-off starts (a roster or a snapshot asked of the session); the
    // causes are added to one that runs already.
    void handOffStarted(qint64 now, const QSet<QString>& causes = {});
    // A snapshot was asked of the session and is awaited.
    void snapshotAsked(qint64 now);
    // Its snapshot went out: the recipients' grace for taking it starts.
    void snapshotSent(qint64 now);
    // The session came back without a snapshot.
    void snapshotNotComing() { m_handOff.awaited = false; }
    // The rollback session reported.
    void reported() { m_handOff.reportSinceQuiet = m_handOff.quietSince.has_value(); }
    // Settles the running hand-off once nothing of it is outstanding and its
    // rollback session has reported since (its snapshot no longer awaited),
    // after settleMs without anything outstanding, or at once when nobody
    // but the host is in the roster; whether it settled now.
    bool settle(qint64 now, const Answer& answer, bool peersInRoster);
    bool handOffRunning() const { return m_handOff.running; }
    void clear() { m_handOff = {}; }

    static constexpr qint64 settleMs = 3000;

private:
    struct HandOff {
        bool running = false;
        // Its grace starts here.
        qint64 start = 0;
        QSet<QString> causes;
        bool awaited = false;
        std::optional<qint64> quietSince;
        bool reportSinceQuiet = false;
    };

    bool inGrace(qint64 now) const { return m_handOff.running && now - m_handOff.start < m_graceMs; }
    std::optional<Wait> waitOn(qint64 now, const Participant& participant) const;

    const qint64 m_graceMs;
    HandOff m_handOff;
};

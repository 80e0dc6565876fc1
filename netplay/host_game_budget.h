#pragma once

#include "netplay/wait_turns.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// How long the host's game may stand still or fall behind on participants.
struct HostGameLimits {
    // One stand-still, and one identity's hold at a stretch; the game running
    // less than bridgeMs between two holds does not end a stretch, which
    // counts the time held only.
    qint64 stretchMs = 20000;
    qint64 bridgeMs = 2000;
    // An identity the running game lost more than stretchMs on within any
    // lostSpanMs of wall time (at most twice stretchMs) lost it at a stretch.
    qint64 lostSpanMs = 40000;
    // The window the shares are taken over: one identity's, the game's, and
    // the least an identity must hold for the game's share to cut it.
    qint64 windowMs = 120000;
    int ownPercent = 25;
    int allPercent = 40;
    int leastPercent = 10;
    // A hand-off's recipients answer for taking it only past this; until
    // then whoever caused it does (GameWaits).
    qint64 graceMs = 2000;
    // How often the bounds are checked.
    qint64 tickMs = 1000;
};

// Invariant: over any two minutes the host's game stands still or falls
// behind its frame schedule waiting on participants for at most 40 % of the
// time, and no stand-still lasts more than 20 s plus one tick and the
// hand-off that the cut at its end starts, however many identities take
// part, present or gone.
//
// Every wait of the game is charged here, to the identities GameWaits
// names for it; identities that are gone still count against the game. A
// wait that a participant's own step would start, and a new epoch that only
// lets participants go (EpochRoster), waits until `admits`: the game is
// free, has run as long as it last stood still or fell behind and has room
// in the window for a whole stretch. A hand-off past `gameOverrun` goes on
// without those it still waits on, and a player still away after its link
// broke is given up (ReconnectWaits). A present identity past a
// stretch (20 s of stand-stills with runs under bridgeMs between them, or
// 20 s lost within lostSpanMs) or a share is named to be cut.
// Time the game stood still is charged once: what the running game reports
// lost within a stand-still (a rollback handshake's) is not charged again.
class HostGameBudget {
public:
    enum class Rule { Stretch, OwnShare, AllShare };
    struct CutOff {
        QString identity;
        Rule rule;
    };
    // What holds the game from now on.
    struct Holds {
        // The game stands still.
        bool standing = false;
        // Those charged for it.
        QSet<QString> charged;
    };

    explicit HostGameBudget(HostGameLimits limits = {})
        : m_limits(limits)
    {
    }

    void charge(qint64 now, const Holds& holds);
    // The running game fell ms behind its schedule on the identity.
    void chargeLost(qint64 now, const QString& identity, qint64 ms);

    void askTurn(quint64 peer, const QString& address) { m_turns.ask(peer, address); }
    void withdrawTurn(quint64 peer) { m_turns.withdraw(peer); }
    bool waitsForTurn(quint64 peer) const { return m_turns.waits(peer); }
    // The participant whose wait may start now, when any; none while a
    // hand-off runs.
    std::optional<quint64> takeTurn(qint64 now, bool handOffRunning);
    bool admits(qint64 now, bool handOffRunning) const;
    // The game stands still and has a whole stretch at a stretch, or is
    // past its share of the window: whoever a running hand-off still waits
    // on steps out of the roster, and a player still away is given up.
    bool gameOverrun(qint64 now) const;

    // The present identity to cut now and the rule it broke; ask again after
    // each cut.
    std::optional<CutOff> due(qint64 now, const QSet<QString>& present) const;

    qint64 heldInWindow(const QString& identity, qint64 now) const;
    qint64 gameHeldInWindow(qint64 now) const;
    // Whom the last charge named, and whether the game stood still.
    const QSet<QString>& charged() const { return m_charged; }
    bool standing() const { return m_game.open; }
    const HostGameLimits& limits() const { return m_limits; }
    void clear();

private:
    // Time held in [start, end).
    struct Span {
        qint64 start = 0;
        qint64 end = 0;
    };
    struct Account {
        std::vector<Span> spans;
        // The last span runs on.
        bool open = false;
        // The stretch: where its lost time began, the time held before the
        // open span, and where its last closed hold ended.
        qint64 stretchStart = 0;
        qint64 stretchHeld = 0;
        qint64 stretchEnd = 0;
        qint64 lostAt = -1;
        // The running game's lost time on it, also in spans.
        std::vector<Span> lost;
    };

    void addToStretch(Account& account, const Span& held) const;
    void open(Account& account, qint64 now) const;
    static void close(Account& account, qint64 now);
    qint64 stretchOf(const Account& account, qint64 now) const;
    static qint64 heldSince(const Account& account, qint64 from, qint64 now);
    static qint64 lostSince(const Account& account, qint64 from);
    // The part of [from, to) the game's stand-stills cover.
    qint64 standingWithin(qint64 from, qint64 to) const;
    bool holdsNow(const Account& account, qint64 now) const;
    qint64 share(int percent) const { return m_limits.windowMs * percent / 100; }
    std::optional<CutOff> stretchOrOwnShare(qint64 now, const QSet<QString>& present) const;
    std::optional<CutOff> largestHolder(qint64 now, const QSet<QString>& present) const;
    void prune(qint64 now);

    HostGameLimits m_limits;
    QHash<QString, Account> m_accounts;
    // The game's stand-stills, and what it lost running: the spans, their
    // stretch, and when the turns have rested as long as it held.
    Account m_game;
    std::vector<Span> m_lost;
    Account m_gameLost;
    qint64 m_lostRestUntil = 0;
    QSet<QString> m_charged;
    WaitTurns m_turns;
};

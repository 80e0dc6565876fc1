#pragma once

#include <QHash>
#include <QList>

// The players the host waits for to come back after their link broke, each
// from the moment it broke.
//
// Invariant: a wait is over once its reconnect time has passed, or as soon
// as the host's game has stood still as long as its budget allows
// (HostGameBudget::gameOverrun): however many waits overlap, a reconnect
// never stands the game still past a whole stretch. An over wait stays
// until its player is given up and the wait ended.
class ReconnectWaits {
public:
    using PeerId = quint64;

    static constexpr qint64 waitMs = 15000;

    void begin(PeerId peer, qint64 now) { m_since.insert(peer, now); }
    // It came back or is gone; whether it was waited for.
    bool end(PeerId peer) { return m_since.remove(peer) > 0; }
    bool contains(PeerId peer) const { return m_since.contains(peer); }
    bool isEmpty() const { return m_since.isEmpty(); }
    QList<PeerId> peers() const { return m_since.keys(); }
    bool over(PeerId peer, qint64 now, bool gameOverrun) const;
    // Its own reconnect time has passed.
    bool waitedOut(PeerId peer, qint64 now) const;
    void clear() { m_since.clear(); }

private:
    QHash<PeerId, qint64> m_since;
};

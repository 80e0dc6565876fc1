#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Participants whose own step would hold the host's game, waiting for their
// turn: one at a time per source address, the addresses in rotation, each
// address's participants in the order they asked. So identities made in
// numbers behind one address cannot keep a participant behind another
// waiting for ever.
class WaitTurns {
public:
    // A participant already waiting keeps its place.
    void ask(quint64 peer, const QString& address);
    void withdraw(quint64 peer);
    bool waits(quint64 peer) const { return m_addressOf.contains(peer); }
    bool isEmpty() const { return m_addressOf.isEmpty(); }
    // The next participant, taken out.
    std::optional<quint64> take();
    void clear();

private:
    // The addresses with participants waiting, the next to be served first.
    QList<QString> m_rotation;
    QHash<QString, QList<quint64>> m_waiting;
    QHash<quint64, QString> m_addressOf;
};

#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// What the host keeps to tell participants that lost their place but not
// the session why: the roster last published with the reasons noted for
// those about to leave it, and the identities whose player place was given
// up, told once they come back.
class PlaceLosses {
public:
    using PeerId = quint64;

    // At most this many given-up identities wait to be told; the oldest
    // goes first.
    static constexpr qsizetype kGivenUpLimit = 256;

    // The reason the participant is about to leave the roster for; the
    // next roster takes it.
    void noteRosterExit(PeerId peerId, const QString& reason);
    // The roster now published: each participant that left it since the
    // last one, with the reason noted for it (empty when none was). Notes
    // of participants that stayed are dropped.
    QHash<PeerId, QString> takeRosterExits(const QSet<PeerId>& roster);

    void noteGivenUp(const QString& identity, const QString& reason);
    // The reason the identity's place was given up, once: empty when it
    // was not.
    QString takeGivenUp(const QString& identity);

    void clear();

private:
    QSet<PeerId> m_roster;
    QHash<PeerId, QString> m_exitReasons;
    QList<QString> m_givenUpOrder;
    QHash<QString, QString> m_givenUp;
};

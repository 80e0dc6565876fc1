#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// How long the host's game may wait on participants.
struct HostWaitLimits {
    // One participant at a stretch; a pause shorter than bridgeMs between
    // two holds does not end the stretch.
    qint64 stretchMs = 20000;
    qint64 bridgeMs = 2000;
    // The window the shares are taken over, one participant's share and all
    // present participants' together, in percent.
    qint64 windowMs = 120000;
    int ownPercent = 25;
    int allPercent = 40;
};

// The account, per participant identity, of the time the host's game waits
// on it, whatever the cause; a wait held by several is charged to each, and
// an account outlives its participant's link. Invariant: no participant holds
// the game longer than a stretch or more than its share of any window, and
// the present participants together no more than theirs, without one of
// them being named to be cut off.
class HostWaitAccounts {
public:
    enum class Rule { Stretch, OwnShare, AllShare };
    struct CutOff {
        QString identity;
        Rule rule;
    };

    explicit HostWaitAccounts(HostWaitLimits limits = {}) : m_limits(limits) {}

    // The identities whose wait holds the game from now on; whoever is not
    // named no longer holds it.
    void charge(qint64 now, const QSet<QString>& holders);
    // The participant to cut off now, chosen among the present ones, and the
    // rule it broke; ask again after each cut.
    std::optional<CutOff> due(qint64 now, const QSet<QString>& present) const;
    // The time the identity held the game in the window ending now.
    qint64 heldInWindow(const QString& identity, qint64 now) const;
    const HostWaitLimits& limits() const { return m_limits; }
    void clear() { m_accounts.clear(); }

private:
    struct Span {
        qint64 start = 0;
        qint64 end = 0;
    };
    struct Account {
        std::vector<Span> spans;
        bool holding = false;
        qint64 stretchStart = 0;
    };

    qint64 windowStart(qint64 now) const { return now - m_limits.windowMs; }
    qint64 share(int percent) const { return m_limits.windowMs * percent / 100; }
    static qint64 endOf(const Account& account, const Span& span, qint64 now);
    void hold(Account& account, qint64 now) const;
    void prune(qint64 now);
    qint64 heldTogether(const QSet<QString>& present, qint64 now) const;
    std::optional<CutOff> longestHolder(const QSet<QString>& present, qint64 now) const;

    HostWaitLimits m_limits;
    QHash<QString, Account> m_accounts;
};

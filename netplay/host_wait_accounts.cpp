/*
 * Records, per identity, the spans in which the game waited on it, and names whom to cut when they
 * grow too long. charge takes the current holders and opens, extends and closes the spans; due
 * then checks each present holder against the stretch and its own share, and after that all
 * present identities together. due counts a span still held up to its own `now`, so its answer
 * moves on between charges.
 */
#include "netplay/host_wait_accounts.h"

#include <algorithm>

namespace {

struct Interval {
    qint64 start;
    qint64 end;
};

} // namespace

void HostWaitAccounts::charge(qint64 now, const QSet<QString>& holders)
{
    for (auto entry = m_accounts.begin(); entry != m_accounts.end(); ++entry) {
        Account& account = entry.value();
        // A holder named again keeps its last span, which just grows; one no longer named has it
        // closed at now.
        if (account.holding) {
            account.spans.back().end = now;
            account.holding = holders.contains(entry.key());
        }
    }
    for (const QString& identity : holders) {
        Account& account = m_accounts[identity];
        if (!account.holding)
            hold(account, now);
    }
    prune(now);
}

// A span still held ends now.
qint64 HostWaitAccounts::endOf(const Account& account, const Span& span, qint64 now)
{
    // Compared by address, so span must be a reference into account.spans; a copy would count as
    // closed.
    return &span == &account.spans.back() && account.holding ? now : span.end;
}

void HostWaitAccounts::hold(Account& account, qint64 now) const
{
    // Released at 10000 and held again at 11999, the old stretchStart stays; at 12000 a new
    // stretch begins.
    const bool bridged = !account.spans.empty() && now - account.spans.back().end < m_limits.bridgeMs;
    if (!bridged)
        account.stretchStart = now;
    account.spans.push_back(Span {now, now});
    account.holding = true;
}

// Spans older than the window count no more; an account with none is let go.
void HostWaitAccounts::prune(qint64 now)
{
    const qint64 from = windowStart(now) - m_limits.bridgeMs;
    for (auto entry = m_accounts.begin(); entry != m_accounts.end();) {
        std::vector<Span>& spans = entry->spans;
        spans.erase(std::remove_if(spans.begin(), spans.end(), [from](const Span& span) { return span.end < from; }),
                    spans.end());
        if (spans.empty() && !entry->holding)
            entry = m_accounts.erase(entry);
        else
            ++entry;
    }
}

qint64 HostWaitAccounts::heldInWindow(const QString& identity, qint64 now) const
{
    const auto found = m_accounts.constFind(identity);
    if (found == m_accounts.constEnd())
        return 0;
    const qint64 from = windowStart(now);
    qint64 held = 0;
    for (const Span& span : found->spans) {
        held += std::max<qint64>(0, endOf(*found, span, now) - std::max(span.start, from));
    }
    return held;
}

// The time at least one present participant held the game in the window.
qint64 HostWaitAccounts::heldTogether(const QSet<QString>& present, qint64 now) const
{
    const qint64 from = windowStart(now);
    std::vector<Interval> intervals;
    for (auto entry = m_accounts.cbegin(); entry != m_accounts.cend(); ++entry) {
        if (!present.contains(entry.key()))
            continue;
        for (const Span& span : entry->spans) {
            const qint64 end = endOf(*entry, span, now);
            if (end > from)
                intervals.push_back(Interval {std::max(span.start, from), end});
        }
    }
    // Sorted by start, overlaps merge in one pass: 0 to 10 s and 5 to 12 s give 10 + 2 = 12 s, not
    // 17.
    std::sort(intervals.begin(), intervals.end(), [](const Interval& a, const Interval& b) { return a.start < b.start; });
    qint64 held = 0;
    qint64 reached = from;
    for (const Interval& interval : intervals) {
        const qint64 start = std::max(interval.start, reached);
        if (interval.end > start)
            held += interval.end - start;
        reached = std::max(reached, interval.end);
    }
    return held;
}

std::optional<HostWaitAccounts::CutOff> HostWaitAccounts::due(qint64 now, const QSet<QString>& present) const
{
    bool anyHolding = false;
    for (auto entry = m_accounts.cbegin(); entry != m_accounts.cend(); ++entry) {
        if (!entry->holding || !present.contains(entry.key()))
            continue;
        anyHolding = true;
        // Measured from stretchStart, so bridged pauses count as part of the stretch.
        if (now - entry->stretchStart > m_limits.stretchMs)
            return CutOff {entry.key(), Rule::Stretch};
        if (heldInWindow(entry.key(), now) > share(m_limits.ownPercent))
            return CutOff {entry.key(), Rule::OwnShare};
    }
    // Needs a present holder, yet may name one who holds nothing now, as longestHolder goes by the
    // whole window.
    if (anyHolding && heldTogether(present, now) > share(m_limits.allPercent))
        return longestHolder(present, now);
    return std::nullopt;
}

std::optional<HostWaitAccounts::CutOff> HostWaitAccounts::longestHolder(const QSet<QString>& present, qint64 now) const
{
    std::optional<CutOff> longest;
    qint64 most = -1;
    for (auto entry = m_accounts.cbegin(); entry != m_accounts.cend(); ++entry) {
        // Absent identities get -1, which can neither beat nor tie a present one; equal times go
        // to the smaller identity, as the hash order is not fixed.
        const qint64 held = present.contains(entry.key()) ? heldInWindow(entry.key(), now) : -1;
        if (held > most || (held == most && longest && entry.key() < longest->identity)) {
            most = held;
            longest = CutOff {entry.key(), Rule::AllShare};
        }
    }
    return longest;
}

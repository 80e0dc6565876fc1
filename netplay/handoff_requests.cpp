/*
 * Answers each peer's request by the time it was last served: ask judges a request on arrival, and
 * due later serves the one left waiting, which opens a new window.
 */
#include "netplay/handoff_requests.h"

HandOffRequests::Verdict HandOffRequests::ask(quint64 peerId, qint64 now)
{
    const auto found = m_entries.find(peerId);
    if (found == m_entries.end()) {
        m_entries.insert(peerId, Entry {now, false, 0});
        return Verdict::Serve;
    }
    Entry& entry = *found;
    // A peer already waiting is not served here even past its window; due does that.
    if (!entry.waiting && now - entry.servedAt >= quietMs) {
        entry = Entry {now, false, 0};
        return Verdict::Serve;
    }
    if (!entry.waiting) {
        entry.waiting = true;
        return Verdict::Later;
    }
    // The third refusal still gives Refuse, the fourth CutOff.
    return ++entry.refusals > refusalLimit ? Verdict::CutOff : Verdict::Refuse;
}

QList<quint64> HandOffRequests::due(qint64 now)
{
    QList<quint64> served;
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
        if (!entry->waiting || now - entry->servedAt < quietMs)
            continue;
        *entry = Entry {now, false, 0};
        served.append(entry.key());
    }
    return served;
}

void HandOffRequests::forget(quint64 peerId)
{
    m_entries.remove(peerId);
}

void HandOffRequests::clear()
{
    m_entries.clear();
}

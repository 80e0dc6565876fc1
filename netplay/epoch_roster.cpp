/*
 * Compares a wanted roster with the running one and answers whether to keep, publish or shrink it.
 * m_sent is the last published roster, m_running the one in play, and m_letGo collects the ids
 * dropped since publishing.
 */
#include "netplay/epoch_roster.h"

#include <algorithm>
#include <utility>

bool EpochRoster::contains(const std::vector<Entry>& entries, const Entry& entry)
{
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// Every wanted entry plays in the running epoch as it is, and the host is
// the only player left or those let go are spectators.
bool EpochRoster::onlyLetsGo(const std::vector<Entry>& wanted) const
{
    // Entries compare by id and role, so a changed role is not found and rules out a mere
    // departure.
    if (wanted.size() >= m_running.size()
        || !std::all_of(wanted.begin(), wanted.end(), [this](const Entry& entry) { return contains(m_running, entry); }))
        return false;
    const bool remotePlayerStays
        = std::any_of(wanted.begin(), wanted.end(), [](const Entry& entry) { return entry.id != 0 && entry.role >= 1; });
    // With host 0 and players 5 and 7 running, losing 7 fails while 5 stays; losing both passes.
    return std::all_of(m_running.begin(), m_running.end(), [&](const Entry& entry) {
        return contains(wanted, entry) || entry.role < 1 || !remotePlayerStays;
    });
}

EpochRoster::Change EpochRoster::take(const std::vector<Entry>& wanted, bool mayStandStill)
{
    Change change;
    // An unchanged roster is still published if it was deferred and a stand-still is now allowed.
    if (wanted == m_running && (!deferred() || !mayStandStill))
        return change;
    if (!mayStandStill && !m_running.empty() && onlyLetsGo(wanted)) {
        for (const Entry& entry : m_running) {
            if (!contains(wanted, entry)) {
                change.ids.push_back(entry.id);
                m_letGo.push_back(entry.id);
            }
        }
        // m_sent keeps its old value, which is what makes deferred() true.
        m_running = wanted;
        change.step = Step::GoOnWithout;
        return change;
    }
    change.step = Step::Publish;
    change.ids = std::exchange(m_letGo, {});
    m_sent = wanted;
    m_running = wanted;
    return change;
}

void EpochRoster::clear()
{
    m_sent.clear();
    m_running.clear();
    m_letGo.clear();
}

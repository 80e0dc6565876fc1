/*
 * Keeps time held as spans, one account per identity and one for the whole game, and judges them
 * against the limits. charge moves the stand-still spans on and chargeLost adds what the running
 * game lost; due, gameOverrun and admits only read the result. The game has its own spans rather
 * than a sum over the accounts, so one stand-still charged to three identities counts once against
 * it. The arithmetic needs `now` never to run backwards between calls.
 */
#include "netplay/host_game_budget.h"

#include <algorithm>

namespace {

QList<QString> sorted(const QSet<QString>& identities)
{
    QList<QString> list(identities.begin(), identities.end());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

void HostGameBudget::charge(qint64 now, const Holds& holds)
{
    // Without a stand-still nobody is charged, whatever the set holds, so every open account
    // closes below.
    const QSet<QString> charged = holds.standing ? holds.charged : QSet<QString>();
    for (auto entry = m_accounts.begin(); entry != m_accounts.end(); ++entry) {
        if (entry->open && !charged.contains(entry.key()))
            close(*entry, now);
    }
    for (const QString& identity : charged) {
        Account& account = m_accounts[identity];
        if (account.open)
            account.spans.back().end = now;
        else
            open(account, now);
    }
    // The game opens on standing alone, so a stand-still with an empty charged set still uses up
    // its share.
    if (holds.standing && !m_game.open)
        open(m_game, now);
    else if (holds.standing)
        m_game.spans.back().end = now;
    else if (m_game.open)
        close(m_game, now);
    m_charged = charged;
    // Comes last: open spans have had their end moved to now above, so pruning by end cannot drop
    // them.
    prune(now);
}

void HostGameBudget::chargeLost(qint64 now, const QString& identity, qint64 ms)
{
    if (ms <= 0)
        return;
    ms = std::min(ms, m_limits.windowMs);
    // With 500 ms reported at 10000 and a stand-still from 9600 to 9800, 200 ms are taken off and
    // the span becomes 9700 to 10000.
    ms -= standingWithin(now - ms, now);
    if (ms <= 0)
        return;
    const Span lost {now - ms, now};
    Account& account = m_accounts[identity];
    account.lost.push_back(lost);
    account.lostAt = now;
    // A running game that falls behind stands still for the turns too: a
    // stretch of lost time asks as much running from its start on.
    addToStretch(m_gameLost, lost);
    // Losing 3000 ms in a stretch begun at 10000 gives 16000: the 3000 lost and as much again. The
    // max keeps a longer rest from an earlier stretch.
    m_lostRestUntil = std::max(m_lostRestUntil, m_gameLost.stretchStart + 2 * m_gameLost.stretchHeld);
    // An open span stays the last one.
    account.spans.insert(account.spans.end() - (account.open ? 1 : 0), lost);
    m_lost.push_back(lost);
}

// Time held apart from the account's spans, added to its stretch.
void HostGameBudget::addToStretch(Account& account, const Span& held) const
{
    if (!account.open && held.start - account.stretchEnd >= m_limits.bridgeMs) {
        account.stretchHeld = 0;
        account.stretchStart = held.start;
    }
    account.stretchHeld += held.end - held.start;
    account.stretchEnd = std::max(account.stretchEnd, held.end);
}

void HostGameBudget::open(Account& account, qint64 now) const
{
    // A pause of 1999 ms keeps the time held before; one of 2000 ms starts from zero.
    if (now - account.stretchEnd >= m_limits.bridgeMs)
        account.stretchHeld = 0;
    account.spans.push_back(Span {now, now});
    account.open = true;
}

void HostGameBudget::close(Account& account, qint64 now)
{
    Span& span = account.spans.back();
    span.end = now;
    // The open span joins stretchHeld only here; until then stretchOf adds it itself, so it is not
    // counted twice.
    account.stretchHeld += now - span.start;
    account.stretchEnd = now;
    account.open = false;
}

// The longer of its stand-stills at a stretch and its lost time within the
// last span.
qint64 HostGameBudget::stretchOf(const Account& account, qint64 now) const
{
    qint64 held = 0;
    // 12 s held, a run of 1 s and 9 s in the open span make 21 s, past the 20 s limit; the run
    // itself is not counted.
    if (account.open)
        held = account.stretchHeld + now - account.spans.back().start;
    else if (now - account.stretchEnd < m_limits.bridgeMs)
        held = account.stretchHeld;
    return std::max(held, lostSince(account, now - m_limits.lostSpanMs));
}

qint64 HostGameBudget::lostSince(const Account& account, qint64 from)
{
    qint64 lost = 0;
    for (const Span& span : account.lost)
        lost += std::max<qint64>(0, span.end - std::max(span.start, from));
    return lost;
}

qint64 HostGameBudget::heldSince(const Account& account, qint64 from, qint64 now)
{
    qint64 held = 0;
    for (std::size_t k = 0; k < account.spans.size(); ++k) {
        const Span& span = account.spans[k];
        // An open span's stored end dates from the last charge, so now stands in for it.
        const qint64 end = account.open && k + 1 == account.spans.size() ? now : span.end;
        held += std::max<qint64>(0, end - std::max(span.start, from));
    }
    return held;
}

qint64 HostGameBudget::standingWithin(qint64 from, qint64 to) const
{
    qint64 covered = 0;
    for (std::size_t k = 0; k < m_game.spans.size(); ++k) {
        const Span& span = m_game.spans[k];
        const qint64 end = m_game.open && k + 1 == m_game.spans.size() ? to : span.end;
        covered += std::max<qint64>(0, std::min(end, to) - std::max(span.start, from));
    }
    return covered;
}

bool HostGameBudget::holdsNow(const Account& account, qint64 now) const
{
    // Lost time arrives as closed spans, so a loss within the last 2000 ms counts as holding; -1
    // means none was reported.
    return account.open || (account.lostAt >= 0 && now - account.lostAt < m_limits.bridgeMs);
}

qint64 HostGameBudget::heldInWindow(const QString& identity, qint64 now) const
{
    const auto found = m_accounts.constFind(identity);
    return found == m_accounts.constEnd() ? 0 : heldSince(*found, now - m_limits.windowMs, now);
}

qint64 HostGameBudget::gameHeldInWindow(qint64 now) const
{
    const qint64 from = now - m_limits.windowMs;
    qint64 held = heldSince(m_game, from, now);
    for (const Span& lost : m_lost)
        held += std::max<qint64>(0, lost.end - std::max(lost.start, from));
    return held;
}

// Free, rested as long as the last stand-still lasted and as long as the
// last stretch of lost time held it, and room for one more whole stretch:
// its 20 s, the tick that sees it and the hand-off its cut starts.
bool HostGameBudget::admits(qint64 now, bool handOffRunning) const
{
    // A stand-still of 5 s that ended at 30000 bars new waits until at least 35000.
    if (m_game.open || handOffRunning || now - m_game.stretchEnd < m_game.stretchHeld || now < m_lostRestUntil)
        return false;
    // By default 20000 + 1000 + 2000 = 23000 ms against a share of 48000, so at most 25000 ms may
    // be held already.
    const qint64 stretch = m_limits.stretchMs + m_limits.tickMs + m_limits.graceMs;
    return gameHeldInWindow(now) + stretch <= share(m_limits.allPercent);
}

bool HostGameBudget::gameOverrun(qint64 now) const
{
    return m_game.open
        && (stretchOf(m_game, now) > m_limits.stretchMs || gameHeldInWindow(now) > share(m_limits.allPercent));
}

std::optional<quint64> HostGameBudget::takeTurn(qint64 now, bool handOffRunning)
{
    // admits is asked before take, so a turn that cannot start yet stays in the queue.
    if (m_turns.isEmpty() || !admits(now, handOffRunning))
        return std::nullopt;
    return m_turns.take();
}

std::optional<HostGameBudget::CutOff> HostGameBudget::due(qint64 now, const QSet<QString>& present) const
{
    if (const std::optional<CutOff> cut = stretchOrOwnShare(now, present))
        return cut;
    const bool anyHolding = std::any_of(present.begin(), present.end(), [&](const QString& identity) {
        const auto found = m_accounts.constFind(identity);
        return found != m_accounts.constEnd() && holdsNow(*found, now);
    });
    // Time held by those who left can fill the game's share, so nobody is named unless someone
    // present holds it now.
    if (anyHolding && gameHeldInWindow(now) > share(m_limits.allPercent))
        return largestHolder(now, present);
    return std::nullopt;
}

std::optional<HostGameBudget::CutOff> HostGameBudget::stretchOrOwnShare(qint64 now, const QSet<QString>& present) const
{
    // Sorted, as the set's own order is not fixed: when several are over a limit, the same one is
    // named first.
    for (const QString& identity : sorted(present)) {
        const auto found = m_accounts.constFind(identity);
        if (found == m_accounts.constEnd())
            continue;
        if (stretchOf(*found, now) > m_limits.stretchMs)
            return CutOff {identity, Rule::Stretch};
        if (heldSince(*found, now - m_limits.windowMs, now) > share(m_limits.ownPercent))
            return CutOff {identity, Rule::OwnShare};
    }
    return std::nullopt;
}

// The game's share: the present identity that held it longest in the
// window, unless even that one held it too little to be the cause.
std::optional<HostGameBudget::CutOff> HostGameBudget::largestHolder(qint64 now, const QSet<QString>& present) const
{
    std::optional<CutOff> largest;
    // One below 10 % of the window, so an identity with exactly 12000 ms qualifies; on a tie the
    // first in sorted order stays.
    qint64 most = share(m_limits.leastPercent) - 1;
    for (const QString& identity : sorted(present)) {
        const qint64 held = heldInWindow(identity, now);
        if (held > most) {
            most = held;
            largest = CutOff {identity, Rule::AllShare};
        }
    }
    return largest;
}

// Spans older than the window count no more; an account with none is let
// go once its stretch is over.
void HostGameBudget::prune(qint64 now)
{
    const qint64 from = now - m_limits.windowMs - m_limits.bridgeMs;
    const auto old = [from](const Span& span) { return span.end < from; };
    for (auto entry = m_accounts.begin(); entry != m_accounts.end();) {
        std::vector<Span>& spans = entry->spans;
        spans.erase(std::remove_if(spans.begin(), spans.end(), old), spans.end());
        entry->lost.erase(std::remove_if(entry->lost.begin(), entry->lost.end(), old), entry->lost.end());
        if (spans.empty() && !entry->open)
            entry = m_accounts.erase(entry);
        else
            ++entry;
    }
    // Only the game's spans go; its stretch fields stay, as admits still reads them.
    m_game.spans.erase(std::remove_if(m_game.spans.begin(), m_game.spans.end(), old), m_game.spans.end());
    m_lost.erase(std::remove_if(m_lost.begin(), m_lost.end(), old), m_lost.end());
}

void HostGameBudget::clear()
{
    m_accounts.clear();
    m_game = {};
    m_gameLost = {};
    m_lostRestUntil = 0;
    m_lost.clear();
    m_charged.clear();
    m_turns.clear();
}

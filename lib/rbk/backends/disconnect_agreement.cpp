#include "lib/rbk/backends/disconnect_agreement.h"

#include "platform/monotonic_clock.h"

#include <algorithm>

namespace rbk {

DisconnectAgreement::DisconnectAgreement(const UdpProtocol* links, const uint32_t* localStatus, int playerCount)
    : m_links(links)
    , m_localStatus(localStatus)
    , m_playerCount(playerCount)
{
}

bool DisconnectAgreement::nextCut(int confirmedFrame, int disconnectTimeoutMs, Cut* cut)
{
    const uint32_t now = vc::platform::monotonicMilliseconds32();
    m_now = now;
    const uint32_t timeout = disconnectTimeoutMs > 0 ? uint32_t(disconnectTimeoutMs) : 0;
    m_timeout = timeout;
    Cut lowered;
    for (int link = 0; link < m_playerCount; ++link) {
        if (!takesWordsAbout(link))
            continue;
        Rule rule = StaleWord;
        Cut linkLowered;
        if (lies(link, confirmedFrame, now, staleLimit(timeout), &rule, &linkLowered))
            ignoreWordsOf(link, rule, confirmedFrame);
        else if (linkLowered.queue >= 0 && (lowered.queue < 0 || linkLowered.frame < lowered.frame))
            lowered = linkLowered;
    }
    if (lowered.queue >= 0) {
        *cut = lowered;
        return true;
    }
    for (int queue = 0; queue < m_playerCount; ++queue) {
        if (!isLocal(queue) && !cutHere(queue) && !takesWordsOf(queue) && handshakeCut(queue, cut)) {
            ++m_ended[HandshakeWord];
            return true;
        }
    }
    return judgeClaims(now, cut);
}

bool DisconnectAgreement::end(int link, Rule rule, Cut* cut)
{
    cut->queue = link;
    cut->frame = ConnectStatus::lastFrame(m_localStatus[link]);
    if (!cutHere(link))
        ++m_ended[rule];
    return true;
}

void DisconnectAgreement::ignoreWordsOf(int link, Rule rule, int confirmedFrame)
{
    m_confirmedWhenIgnored[link] = rule == StaleWord || rule == PlayedPast ? kNoFrame : confirmedFrame;
    m_ignored[link] = true;
    m_ignoredSince[link] = m_now;
    m_ignoredAt[link] = ConnectStatus::lastFrame(m_localStatus[link]);
    ++m_ignoredBy[rule];
}

int DisconnectAgreement::localFrame() const
{
    int frame = -1;
    for (int queue = 0; queue < m_playerCount; ++queue) {
        if (isLocal(queue))
            frame = std::max(frame, ConnectStatus::lastFrame(m_localStatus[queue]));
    }
    return frame;
}

bool DisconnectAgreement::lies(int link, int confirmedFrame, uint32_t now, uint32_t staleLimit, Rule* rule,
    Cut* lowered)
{
    bool stale = false;
    bool playedPast = false;
    const uint32_t own = m_links[link].peerConnectStatus(link);
    for (int queue = 0; queue < m_playerCount; ++queue) {
        const uint32_t word = m_links[link].peerConnectStatus(queue);
        if (!ConnectStatus::disconnected(word)) {
            // A peer confirms no frame past its word for a player it keeps,
            // and plays no further past its confirmed frame than its
            // prediction limit and frame delay allow.
            playedPast = playedPast
                || (staleLimit != 0 && !ConnectStatus::disconnected(own)
                    && ConnectStatus::lastFrame(own) - ConnectStatus::lastFrame(word) > kFramesPastAConnectedPlayer);
            stale = holdsTooLong(link, queue, now, staleLimit) || stale;
            continue;
        }
        m_holds[link][queue].holding = false;
        const int frame = ConnectStatus::lastFrame(word);
        const bool lowers = !cutHere(queue) || frame < ConnectStatus::lastFrame(m_localStatus[queue]);
        if (lowers && frame < confirmedFrame) {
            *rule = BelowConfirmed;
            return true;
        }
        // Whoever cuts this side off says so with the disconnect flag, not in a word.
        if (isLocal(queue)) {
            *rule = NamesThisSideCut;
            return true;
        }
        if (cutHere(queue) && frame < ConnectStatus::lastFrame(m_localStatus[queue])
            && (lowered->queue < 0 || frame < lowered->frame)) {
            lowered->queue = queue;
            lowered->frame = frame;
        }
    }
    *rule = playedPast ? PlayedPast : StaleWord;
    return playedPast || stale;
}

bool DisconnectAgreement::holdsTooLong(int link, int queue, uint32_t now, uint32_t staleLimit)
{
    Hold& hold = m_holds[link][queue];
    const uint32_t word = m_links[link].peerConnectStatus(queue);
    const uint32_t local = m_localStatus[queue];
    const int frame = ConnectStatus::lastFrame(word);
    const bool localCut = ConnectStatus::disconnected(local);
    // A peer still in its handshakes has no frame of its own yet.
    const bool peerPlays = ConnectStatus::lastFrame(m_links[link].peerConnectStatus(link)) >= 0;
    // This side's newest frame for that player, or for a player it cut its own.
    const int reached = localCut ? localFrame() : ConnectStatus::lastFrame(local);
    // A word for a player this side cut holds nothing once past this side's
    // newest frame; at it, that player's view still holds this side there.
    const auto caughtUp = [&](int stood) { return localCut ? frame > stood : frame >= stood; };
    if (!peerPlays || caughtUp(reached)) {
        hold.holding = false;
        return false;
    }
    // A peer that lags behind this side catches up with where this side
    // stood; one that still hears a player this side cut keeps taking that
    // player's frames. A liar's word stands still.
    if (!hold.holding || caughtUp(hold.frame)) {
        hold.holding = true;
        hold.frame = reached;
        hold.since = now;
        return false;
    }
    // An honest peer that stopped hearing this side stands still for its own
    // timeout before it cuts it; when its newer words are lost from about
    // then on, this side's own timeout ends it within the network's delays of
    // the limit. A peer this side no longer hears is given kHeardMs more.
    const uint32_t limit = hears(link) ? staleLimit : staleLimit + kHeardMs;
    return staleLimit != 0 && now - hold.since > limit;
}

bool DisconnectAgreement::handshakeCut(int queue, Cut* cut) const
{
    // This side has no words of that player yet: another's word is all it has.
    int named = kNoFrame;
    for (int link = 0; link < m_playerCount; ++link) {
        if (!takesWordsOf(link))
            continue;
        const uint32_t word = m_links[link].peerConnectStatus(queue);
        if (ConnectStatus::disconnected(word))
            named = std::min(named, ConnectStatus::lastFrame(word));
    }
    if (named == kNoFrame)
        return false;
    cut->queue = queue;
    cut->frame = std::min(named, ConnectStatus::lastFrame(m_localStatus[queue]));
    return true;
}

bool DisconnectAgreement::inWords(int claimer, int named) const
{
    return claimer != named && !isLocal(named) && takesWordsAbout(claimer) && !cutHere(named)
        && ConnectStatus::disconnected(m_links[claimer].peerConnectStatus(named));
}

bool DisconnectAgreement::findClaims()
{
    bool heard[ConnectStatus::kWords] {};
    for (int player = 0; player < m_playerCount; ++player)
        heard[player] = hears(player);
    bool any = false;
    for (int claimer = 0; claimer < m_playerCount; ++claimer) {
        for (int named = 0; named < m_playerCount; ++named) {
            const bool counts = heard[claimer] && heard[named] && inWords(claimer, named);
            m_claims[claimer][named] = counts;
            any = any || counts;
            // A claim is watched from when it last began to count.
            uint32_t& since = m_claimSince[claimer][named];
            if (!counts)
                since = 0;
            else if (since == 0)
                since = m_now | 1;
        }
    }
    return any;
}

DisconnectAgreement::Verdict DisconnectAgreement::verdict(int claimer, int named) const
{
    const int frame = ConnectStatus::lastFrame(m_links[claimer].peerConnectStatus(named));
    // The named player still had the claimer in words sent after that frame.
    if (m_links[named].connectedStamp(claimer) > frame)
        return Verdict::Refuted;
    if (claims(named, claimer)) {
        const int answer = ConnectStatus::lastFrame(m_links[named].peerConnectStatus(claimer));
        if (m_links[claimer].connectedStamp(named) > answer)
            return Verdict::Standing;
    }
    return Verdict::Open;
}

bool DisconnectAgreement::clean(int player, int except) const
{
    // A player whose own claims are still open may have been cut for one of
    // them, though not for a dispute of its own that came here after the claim.
    for (int other = 0; other < m_playerCount; ++other) {
        if (other == except || !claims(player, other) || verdict(player, other) == Verdict::Standing)
            continue;
        const bool cameAfter = claims(except, player)
            && m_links[player].cutOrder(other) > m_links[except].cutOrder(player);
        if (!(cameAfter && unsettled(player, other)))
            return false;
    }
    return true;
}

bool DisconnectAgreement::unsettled(int a, int b) const
{
    return claims(a, b) && claims(b, a) && verdict(a, b) == Verdict::Open && verdict(b, a) == Verdict::Open;
}

uint64_t DisconnectAgreement::disputeOrder(int a, int b) const
{
    return std::max(m_links[a].cutOrder(b), m_links[b].cutOrder(a));
}

int DisconnectAgreement::othersClaiming(int player, int opponent) const
{
    int count = 0;
    for (int other = 0; other < m_playerCount; ++other)
        count += other != opponent && claims(other, player);
    return count;
}

bool DisconnectAgreement::outlastedBefore(int player, int loser, int opponent) const
{
    return m_outlasted[player][loser] && cutHere(loser)
        && m_links[opponent].cutOrder(player) > m_outlastedOrder[player][loser];
}

bool DisconnectAgreement::judgedTheOtherWay(int judge, int player) const
{
    const UdpProtocol& words = m_links[judge];
    // A claim that came here after the player's own claim on the judge may
    // be the judge's answer to it.
    if (claims(player, judge) && m_links[player].cutOrder(judge) < words.cutOrder(player))
        return false;
    for (int loser = 0; loser < m_playerCount; ++loser) {
        // The judge cut the player while it still kept the loser.
        if (outlastedBefore(player, loser, judge)
            && (!ConnectStatus::disconnected(words.peerConnectStatus(loser))
                || words.cutOrder(player) < words.cutOrder(loser)))
            return true;
    }
    return false;
}

void DisconnectAgreement::outlast(int winner, int loser)
{
    m_outlasted[winner][loser] = true;
    m_outlastedOrder[winner][loser] = disputeOrder(winner, loser);
}

bool DisconnectAgreement::followsClaimOnIgnored(int named, Cut* cut) const
{
    if (othersWordsCount(named) || cutHere(named) || !takesWordsOf(named))
        return false;
    bool any = false;
    int frame = ConnectStatus::lastFrame(m_localStatus[named]);
    for (int claimer = 0; claimer < m_playerCount; ++claimer) {
        if (!claims(claimer, named))
            continue;
        any = true;
        frame = std::min(frame, ConnectStatus::lastFrame(m_links[claimer].peerConnectStatus(named)));
    }
    // A claim at or below where this side stood may be a loss of the named
    // player's datagrams from before its lie.
    if (!any || frame <= m_ignoredAt[named])
        return false;
    cut->queue = named;
    cut->frame = frame;
    return true;
}

bool DisconnectAgreement::judgeClaims(uint32_t now, Cut* cut)
{
    if (!findClaims())
        return false;
    for (int named = 0; named < m_playerCount; ++named) {
        if (followsClaimOnIgnored(named, cut)) {
            ++m_ended[ClaimOnAnIgnored];
            return true;
        }
    }
    // A claim is judged once the named player's answer and the words that
    // refute it had time to come in.
    const auto age = [&](int claimer, int named) { return int32_t(now - m_claimSince[claimer][named]); };
    // A player that judged a dispute of this side's the other way cut the
    // winner: this side follows, and the two keep each other.
    for (int claimer = 0; claimer < m_playerCount; ++claimer) {
        for (int named = 0; named < m_playerCount; ++named) {
            if (claims(claimer, named) && age(claimer, named) >= int32_t(kClaimSettleMs)
                && judgedTheOtherWay(claimer, named)) {
                outlast(claimer, named);
                return end(named, UnsettledDispute, cut);
            }
        }
    }
    for (int claimer = 0; claimer < m_playerCount; ++claimer) {
        for (int named = 0; named < m_playerCount; ++named) {
            // Claims that wait on each other's (a knot of handshakes that
            // failed) are judged as they stand after a while.
            if (claims(claimer, named) && age(claimer, named) >= int32_t(kClaimSettleMs)
                && (clean(named, claimer) || age(claimer, named) > 2 * int32_t(kUnsettledMs))
                && verdict(claimer, named) == Verdict::Refuted)
                return end(claimer, RefutedClaim, cut);
        }
    }
    // No frames came that could refute a claim (the named player stood at its
    // prediction limit, or had no frame yet). Once such a claim is old, an
    // unanswered one is the claimer's fault. Of two players claiming each
    // other, the one that more of the other players claim cut leaves, else
    // the one whose claim came in first here (an answer needs one more hop;
    // no two claims come in at once).
    for (int claimer = 0; claimer < m_playerCount; ++claimer) {
        for (int named = 0; named < m_playerCount; ++named) {
            if (!claims(claimer, named) || age(claimer, named) <= int32_t(kUnsettledMs)
                || verdict(claimer, named) != Verdict::Open)
                continue;
            if (age(claimer, named) <= 2 * int32_t(kUnsettledMs) && !clean(named, claimer))
                continue;
            if (claims(named, claimer) && verdict(named, claimer) == Verdict::Open) {
                const int againstClaimer = othersClaiming(claimer, named);
                const int againstNamed = othersClaiming(named, claimer);
                if (againstClaimer != againstNamed) {
                    if (againstClaimer < againstNamed)
                        continue;
                    outlast(named, claimer);
                    return end(claimer, UnsettledDispute, cut);
                }
                if (m_links[claimer].cutOrder(named) > m_links[named].cutOrder(claimer))
                    continue;
                outlast(named, claimer);
            }
            return end(claimer, UnsettledDispute, cut);
        }
    }
    return false;
}

void DisconnectAgreement::markReachingViews(bool* reaches) const
{
    for (int link = 0; link < m_playerCount; ++link)
        reaches[link] = takesWordsAbout(link);
    // A player still takes the words of every player it has not cut off;
    // words this side ignores reach it no way.
    for (bool grew = true; grew;) {
        grew = false;
        for (int via = 0; via < m_playerCount; ++via) {
            if (!reaches[via])
                continue;
            for (int link = 0; link < m_playerCount; ++link) {
                if (reaches[link] || isLocal(link) || link == via || !othersWordsCount(link)
                    || ConnectStatus::disconnected(m_links[via].peerConnectStatus(link)))
                    continue;
                reaches[link] = true;
                grew = true;
            }
        }
    }
}

bool DisconnectAgreement::holdsForIgnoredCut(int link) const
{
    if (!m_ignored[link] || int32_t(m_now - m_ignoredSince[link]) > int32_t(m_timeout + kHeardMs))
        return false;
    for (int queue = 0; queue < m_playerCount; ++queue) {
        if (!isLocal(queue) && queue != link && ConnectStatus::disconnected(m_links[link].peerConnectStatus(queue))
            && (cutHere(queue) || !hears(queue)))
            return true;
    }
    return false;
}

int DisconnectAgreement::confirmableFrame() const
{
    bool reaches[ConnectStatus::kWords] {};
    markReachingViews(reaches);
    int total = kNoFrame;
    for (int link = 0; link < m_playerCount; ++link) {
        if (holdsForIgnoredCut(link))
            total = std::min(total, m_confirmedWhenIgnored[link]);
    }
    for (int queue = 0; queue < m_playerCount; ++queue) {
        int lowest = kNoFrame;
        bool cutEverywhere = true;
        for (int link = 0; link < m_playerCount; ++link) {
            if (!reaches[link])
                continue;
            const uint32_t word = m_links[link].peerConnectStatus(queue);
            lowest = std::min(lowest, ConnectStatus::lastFrame(word));
            cutEverywhere = cutEverywhere && ConnectStatus::disconnected(word);
        }
        const uint32_t local = m_localStatus[queue];
        const int frame = ConnectStatus::lastFrame(local);
        if (!ConnectStatus::disconnected(local))
            total = std::min({ total, lowest, frame });
        else if (!cutEverywhere || lowest < frame)
            total = std::min(total, lowest);
    }
    return total;
}

} // namespace rbk

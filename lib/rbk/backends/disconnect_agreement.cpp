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
    const uint32_t staleLimit = disconnectTimeoutMs > 0 ? 2 * uint32_t(disconnectTimeoutMs) : 0;
    for (int link = 0; link < m_playerCount; ++link) {
        if (takesWordsOf(link) && lies(link, confirmedFrame, now, staleLimit)) {
            cut->queue = link;
            cut->frame = ConnectStatus::lastFrame(m_localStatus[link]);
            return true;
        }
    }
    for (int queue = 0; queue < m_playerCount; ++queue) {
        if (!isLocal(queue) && namedCut(queue, cut))
            return true;
    }
    return false;
}

bool DisconnectAgreement::lies(int link, int confirmedFrame, uint32_t now, uint32_t staleLimit)
{
    bool lie = false;
    for (int queue = 0; queue < m_playerCount; ++queue) {
        const uint32_t word = m_links[link].peerConnectStatus(queue);
        const uint32_t local = m_localStatus[queue];
        if (!ConnectStatus::disconnected(word)) {
            lie = holdsTooLong(link, queue, now, staleLimit) || lie;
            continue;
        }
        m_holds[link][queue].holding = false;
        // Whoever cuts this side off says so on its own link, not in a word.
        if (isLocal(queue))
            lie = true;
        const int frame = ConnectStatus::lastFrame(word);
        const bool lowers = !ConnectStatus::disconnected(local) || frame < ConnectStatus::lastFrame(local);
        if (lowers && frame < confirmedFrame)
            lie = true;
    }
    return lie;
}

bool DisconnectAgreement::holdsTooLong(int link, int queue, uint32_t now, uint32_t staleLimit)
{
    Hold& hold = m_holds[link][queue];
    const uint32_t word = m_links[link].peerConnectStatus(queue);
    const uint32_t local = m_localStatus[queue];
    const int frame = ConnectStatus::lastFrame(word);
    const bool localCut = ConnectStatus::disconnected(local);
    if (!localCut && frame >= ConnectStatus::lastFrame(local)) {
        hold.holding = false;
        return false;
    }
    // A peer that lags behind this side catches up with where this side
    // stood; one that keeps a cut player connected never does.
    if (!hold.holding || (!localCut && frame >= hold.frame)) {
        hold.holding = true;
        hold.frame = localCut ? kNoFrame : ConnectStatus::lastFrame(local);
        hold.since = now;
        return false;
    }
    return staleLimit != 0 && now - hold.since > staleLimit;
}

bool DisconnectAgreement::namedCut(int queue, Cut* cut) const
{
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
    const uint32_t local = m_localStatus[queue];
    const int frame = ConnectStatus::lastFrame(local);
    if (ConnectStatus::disconnected(local) && named >= frame)
        return false;
    cut->queue = queue;
    cut->frame = std::min(named, frame);
    return true;
}

void DisconnectAgreement::markReachingViews(bool* reaches) const
{
    for (int link = 0; link < m_playerCount; ++link)
        reaches[link] = takesWordsOf(link);
    // A player still takes the words of every player it has not cut off.
    for (bool grew = true; grew;) {
        grew = false;
        for (int via = 0; via < m_playerCount; ++via) {
            if (!reaches[via])
                continue;
            for (int link = 0; link < m_playerCount; ++link) {
                if (reaches[link] || isLocal(link) || link == via
                    || ConnectStatus::disconnected(m_links[via].peerConnectStatus(link)))
                    continue;
                reaches[link] = true;
                grew = true;
            }
        }
    }
}

int DisconnectAgreement::confirmableFrame() const
{
    bool reaches[ConnectStatus::kWords] {};
    markReachingViews(reaches);
    int total = kNoFrame;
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

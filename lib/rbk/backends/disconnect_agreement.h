#pragma once

#include "lib/rbk/connect_status.h"
#include "lib/rbk/network/udp_protocol.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace rbk {

// How the players of a mesh agree on who is cut off at which frame, and how
// far this side may confirm frames meanwhile.
//
// Invariant: a player is cut here only on evidence of this side's own (its link
// ended: timed out, broke the protocol, stopped acknowledging) or on that
// player's own word that it cut this side; a third player's word that it is cut
// (a claim) never cuts a player this side still hears. A claim by X that Y is
// cut, while this side hears Y and Y kept X connected in words sent after the
// frame claimed, is X's fault and X's link ends: in a real one-way loss the
// side that lost reception leaves, so a liar that pretends a loss leaves
// itself. Y's answer to the claim (it cuts X in turn) is not refuted that way,
// since X's later words already said Y is cut. A claim about a player whose own
// claims are still open waits for them, but not for a dispute of the player's
// own that no frame settles and that came here after the claim: the claimer
// cannot have cut it for that dispute. When no frame can refute (players stood
// at their prediction limit), after kUnsettledMs an unanswered claim is the
// claimer's fault. A claim is watched from when it last began to count. Of two
// players claiming each other, the one that more of the other players claim cut
// leaves: a player that missed the frame refuting a liar goes by those that saw
// it. A claim by a player that one of the two disputes in turn, and that came
// here before the two claimed each other, cannot judge their dispute and counts
// for neither. Else the one with more open claims leaves, where every other
// player this side hears claims it cut or one of its claims outlasted another
// before the opponent's claim came (a player that answers two liars has more
// claims too, and the other players keep it); else the one whose claim came
// here first (no two come at once). The order claims come in may differ
// between players; so the claim that outlasted another here keeps counting for
// its claimer, against claims that came after that dispute, while the loser
// stays cut. A player that judged the dispute the other way cuts the winner
// while it still keeps the loser: once that cut came here after the dispute
// and had its watch, this side cuts the winner too. Where players judged a
// pair apart, each so cuts both of the pair rather than one another, and
// without waiting out the dispute. A claim that came before the dispute is no
// such judgement (two liars claiming a player), nor is one made after the
// claimer cut the loser too.
//
// No frame of a player is confirmed while a view that can still reach this
// side, directly or relayed through other players, holds an earlier frame
// for that player; a disconnect frame below this side's confirmed frame is
// never applied: the link whose word named it ends instead. A view is the
// last connect status a link brought, kept after the link ends; it stops
// counting once no player whose words this side still takes can pass it on.
// A player this side cut moves to the earlier frame another player cut it at.
//
// Words a peer could only send by lying (the lie rules) end that peer's link:
// a word naming this side cut off (an honest player says so with the
// disconnect flag), a disconnect frame below the confirmed frame, and a
// connected word that holds this side back and stands still (does not catch
// up with where this side stood) for longer than staleLimit() once the peer
// plays (kHeardMs longer while this side does not hear the peer); for a
// player this side cut, a word past this side's own newest frame holds
// nothing, and one at it still holds this side there, as that player's view
// keeps counting. An honest peer that lost a player's datagrams cuts it
// within its own timeout, one still in its handshakes has no frame yet, and
// one that still hears a player this side cut keeps taking that player's
// frames. A peer whose newer words no longer come through is ended by this
// side's own timeout first: its word may have stood still for the peer's own
// timeout before they stopped, and the two limits then differ by the
// network's delays, which kHeardMs covers.
class DisconnectAgreement {
public:
    // Above any reachable frame: nothing bounds the confirmed frame.
    static constexpr int kNoFrame = 251658239;
    // How recently a player must have been heard for claims by it or about
    // it to count, and how long a claim is watched before it is judged.
    static constexpr uint32_t kHeardMs = 500;
    static constexpr uint32_t kClaimSettleMs = 200;
    // How long a claim that no frame refutes is watched.
    static constexpr uint32_t kUnsettledMs = 500;

    // Why the agreement ends a link; the last three are the lie rules.
    enum Rule {
        RefutedClaim,     // the claimer lost reception or lied
        UnsettledDispute, // two players claim each other and words cannot tell
        HandshakeWord,    // a player this side never heard from, cut by another's word
        NamesThisSideCut, // lie: "this side is cut" without the disconnect flag
        BelowConfirmed,   // lie: a disconnect frame below the confirmed frame
        StaleWord,        // lie: a connected word holding this side back, standing still
        kRules
    };

    struct Cut {
        int queue = -1;
        int frame = -1;
    };

    DisconnectAgreement(const UdpProtocol* links, const uint32_t* localStatus, int playerCount);

    // A player of this side: its words come from no link.
    void setLocal(int queue) { m_local[queue] = true; }
    // The next player to cut off, or to move to an earlier frame, or false
    // when the words agree with this side.
    bool nextCut(int confirmedFrame, int disconnectTimeoutMs, Cut* cut);
    // The newest frame every view that can still reach this side allows.
    int confirmableFrame() const;
    // Links the rule has ended so far.
    int linksEndedBy(Rule rule) const { return m_ended[rule]; }
    static bool isLieRule(Rule rule) { return rule >= NamesThisSideCut; }

private:
    struct Hold {
        bool holding = false;
        int frame = 0;
        uint32_t since = 0;
    };

    // A claim by a running link that a heard player is cut.
    enum class Verdict { Open, Refuted, Standing };

    bool isLocal(int queue) const { return m_local[queue]; }
    bool takesWordsOf(int queue) const { return m_links[queue].isInitialized() && m_links[queue].isRunning(); }
    bool cutHere(int queue) const { return ConnectStatus::disconnected(m_localStatus[queue]); }
    bool hears(int queue) const
    {
        return takesWordsOf(queue) && int32_t(m_now - m_links[queue].lastReceiveTime()) <= int32_t(kHeardMs);
    }
    int localFrame() const;
    bool end(int link, Rule rule, Cut* cut);
    bool lies(int link, int confirmedFrame, uint32_t now, uint32_t staleLimit, Rule* rule, Cut* lowered);
    bool holdsTooLong(int link, int queue, uint32_t now, uint32_t staleLimit);
    bool handshakeCut(int queue, Cut* cut) const;
    // A running link's word says the player, not cut here, is cut.
    bool inWords(int claimer, int named) const;
    // Notes every claim that stands now (m_claims) and since when it is
    // watched (m_claimSince); false when there is none.
    bool findClaims();
    bool claims(int claimer, int named) const { return m_claims[claimer][named]; }
    Verdict verdict(int claimer, int named) const;
    bool clean(int player, int except) const;
    // The two claim each other and no frame settles either claim.
    bool unsettled(int a, int b) const;
    // Players but the opponent that claim the player is cut, but for claims in
    // an unsettled dispute with the player that came before the player and the
    // opponent claimed each other.
    int othersClaiming(int player, int opponent) const;
    // The player's open claims in its dispute with the opponent, with those
    // that outlasted another here before the opponent's claim came.
    int openClaims(int player, int opponent) const;
    bool outlastedBefore(int player, int loser, int opponent) const;
    // The judge's claim on the player came here after a dispute this side
    // judged for the player, and the judge made it while keeping the loser.
    bool judgedTheOtherWay(int judge, int player) const;
    // Whether more open claims tell against the player: where one outlasted
    // another, or every other player this side hears claims it cut. A player
    // that answers two liars has more claims too, and others still keep it.
    bool moreClaimsCount(int player, int opponent) const;
    // Every other player this side hears claims the player is cut.
    bool claimedByEveryOther(int player) const;
    // When the later of the two players' claims on each other came in.
    uint64_t disputeOrder(int a, int b) const;
    void outlast(int winner, int loser);
    bool judgeClaims(uint32_t now, Cut* cut);
    // How long a connected word may hold this side back standing still:
    // longer than an honest word does (the disconnect timeout and a second;
    // twice the timeout where a peer's newer word was lost with the rest of
    // its datagrams until this side's own timeout), short enough that the
    // liar goes within twice the timeout and a second.
    static uint32_t staleLimit(uint32_t timeout)
    {
        return 2 * timeout;
    }
    void markReachingViews(bool* reaches) const;

    const UdpProtocol* m_links;
    const uint32_t* m_localStatus;
    int m_playerCount;
    uint32_t m_now = 0;
    bool m_local[ConnectStatus::kWords] {};
    Hold m_holds[ConnectStatus::kWords][ConnectStatus::kWords] {};
    // [claimer][named]: the claims judgeClaims() works on.
    bool m_claims[ConnectStatus::kWords][ConnectStatus::kWords] {};
    // When each claim was first seen; 0 none.
    uint32_t m_claimSince[ConnectStatus::kWords][ConnectStatus::kWords] {};
    std::array<int, kRules> m_ended {};
    // [winner][loser]: this side cut the loser in a dispute the two were in.
    bool m_outlasted[ConnectStatus::kWords][ConnectStatus::kWords] {};
    // The newer of the two claims of that dispute, in the order claims came.
    uint64_t m_outlastedOrder[ConnectStatus::kWords][ConnectStatus::kWords] {};
};

} // namespace rbk

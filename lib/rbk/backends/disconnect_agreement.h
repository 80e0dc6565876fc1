#pragma once

#include "lib/rbk/connect_status.h"
#include "lib/rbk/network/udp_protocol.h"
#include "lib/rbk/rbk_types.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace rbk {

// How the players of a mesh agree on who is cut off at which frame, and how
// far this side may confirm frames meanwhile.
//
// Invariant: a player is cut here on evidence of this side's own (its link
// ended: timed out, broke the protocol, stopped acknowledging), on that
// player's own word that it cut this side, or by the rules below that judge
// claims; a third player's word that a player is cut (a claim) cuts a player
// this side still hears only where a rule below says so. No lie rule ends a
// link: it makes this side ignore the liar's words about other players.
//
// Refuted claims. A claim by X that Y is cut, while this side hears Y and Y
// kept X connected in words sent after the frame claimed, is X's fault and
// X's link ends: in a real one-way loss the side that lost reception leaves,
// so a liar that pretends a loss leaves itself. Y's answer to the claim (it
// cuts X in turn) is not refuted that way, since X's later words already said
// Y is cut. A claim about a player whose own claims are still open waits for
// them, but not for a dispute of the player's own that no frame settles and
// that came here after the claim: the claimer cannot have cut it for that
// dispute. Claims that wait on each other (a knot of failed handshakes) are
// judged as they stand once twice kUnsettledMs old.
//
// Unsettled claims. When no frame can refute (players stood at their
// prediction limit), after kUnsettledMs an unanswered claim is the claimer's
// fault. A claim is watched from when it last began to count. Of two players
// claiming each other, the one that more of the other players claim cut
// leaves, whenever those claims came here: a player that missed the frame
// refuting a liar goes by those that saw it, though the liar answered each of
// them and one's claim may come here before the liar's answer to another.
// Liars' words naming a player cut bring no answers of it to count against it,
// as no player answers such a word with a claim. Else the one whose claim
// came here first (no two come at once).
//
// Following. The order claims come in may differ between players. A player
// that judged a dispute of this side's the other way cuts the winner while it
// still keeps the loser: once that cut came here after the dispute and had its
// watch, this side cuts the winner too, though it still hears it. Where
// players judged a pair apart, each so cuts both of the pair rather than one
// another, and without waiting out the dispute. A claim that came before the
// dispute is no such judgement (two liars claiming a player), nor is one made
// after the claimer cut the loser too, nor one that came after the winner's
// own claim on the claimer: it may be the claimer's answer (a liar the winner
// cut answers it while keeping its fellow liar, the loser).
//
// Views. No frame of a player is confirmed while a view that can still reach
// this side, directly or relayed through other players, holds an earlier
// frame for that player. A view is the last connect status a link brought,
// kept after the link ends; it stops counting once no player whose words this
// side still takes can pass it on. A player this side cut moves to the
// earlier frame another player cut it at.
//
// Lies. Words no honest player sends are ignored, and from then on that
// peer's words about other players count nowhere here (not as a cut, a
// claim, a view or a relay of views) while its inputs and its own word still
// do: a disconnect frame below the confirmed frame (checked first); a word
// naming this side cut off, as an honest player says so with the disconnect
// flag, and this side makes no claim of its own for it (the words do not
// carry the order of a claim and its answer; this side's later frames refute
// the lie at the others); and a connected word that holds this side back and
// stands still (does not catch up with where this side stood) for longer
// than staleLimit() once the peer plays (kHeardMs longer while this side does
// not hear the peer); and, where a timeout is set, a connected word about a
// player that the peer's own word is more than kFramesPastAConnectedPlayer
// frames past: a peer confirms no frame past its word for a player it keeps
// and plays no further past its confirmed frame than its prediction limit and
// frame delay allow (checked after the cuts). That gives a liar away once it
// plays on, also one whose word stood still while the player it names stood
// still for another liar, where standing still alone reads as honest until
// that player plays on. The link itself ignores a peer's word about another
// player that goes back (a cut player connected again, a frame lower) or an
// overtaken datagram cutting a player its newer words keep; a peer's own word
// going back ends its link. For a player this side cut, a word past this
// side's own newest frame holds nothing, and one at it still holds this side
// there, as that player's view keeps counting. An honest peer that lost a
// player's datagrams cuts it within its own timeout, one still in its
// handshakes has no frame yet, and one that still hears a player this side
// cut keeps taking that player's frames. A peer whose newer words no longer
// come through is ended by this side's own timeout first: its word may have
// stood still for the peer's own timeout before they stopped, and the two
// limits then differ by the network's delays, which kHeardMs covers.
//
// Claims on a player this side ignores. Such a player is cut at the lowest
// frame claimed where every claim on it names a frame past where this side
// stood when it began ignoring it: the claimers cut it after its lie, for
// the lie (they saw its refuted claims), and this side keeps them. Else a
// claim on it is judged as any other: one at or below that frame, a loss from
// before the lie, is the claimer's (a player the liar stopped sending to
// leaves rather than this side). An ignored cut of a player this side cut
// too, or no longer hears, holds the confirmed frame where it stood when the
// word came, for the timeout and kHeardMs: the peer's own cut of that player,
// which this side does not know, may have come to the other players, and
// this side moves to their frame meanwhile rather than confirming inputs they
// no longer take.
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
    // How far a peer's own frame may run past its word for a player it keeps
    // connected: its prediction limit and its largest frame delay.
    static constexpr int kFramesPastAConnectedPlayer = 8 + kMaxFrameDelay;

    // Why the agreement ends a link, or, for the last four (the lie rules),
    // ignores its words about other players.
    enum Rule {
        RefutedClaim,     // the claimer lost reception or lied
        UnsettledDispute, // two players claim each other and words cannot tell
        HandshakeWord,    // a player this side never heard from, cut by another's word
        ClaimOnAnIgnored, // a player whose words this side ignores, cut on another's claim
        NamesThisSideCut, // lie: "this side is cut" without the disconnect flag
        BelowConfirmed,   // lie: a disconnect frame below the confirmed frame
        StaleWord,        // lie: a connected word holding this side back, standing still
        PlayedPast,       // lie: a connected word the peer's own frame is further past than it may play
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
    // Links the rule has ended so far, and links whose words about other
    // players it made this side ignore.
    int linksEndedBy(Rule rule) const { return m_ended[rule]; }
    int wordsIgnoredBy(Rule rule) const { return m_ignoredBy[rule]; }
    // The link runs and its words about other players count here.
    bool takesWordsAbout(int link) const { return takesWordsOf(link) && othersWordsCount(link); }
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
    bool othersWordsCount(int link) const { return !m_ignored[link]; }
    int localFrame() const;
    bool end(int link, Rule rule, Cut* cut);
    void ignoreWordsOf(int link, Rule rule, int confirmedFrame);
    // An ignored word naming a player cut that this side cut too, or no
    // longer hears, holds the confirmed frame where it stood while the other
    // players' cuts of that player come in.
    bool holdsForIgnoredCut(int link) const;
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
    // Players but the opponent that claim the player is cut.
    int othersClaiming(int player, int opponent) const;
    // The player's claim on the loser outlasted the loser's here before the
    // opponent's claim on the player came.
    bool outlastedBefore(int player, int loser, int opponent) const;
    // The judge's claim on the player came here after a dispute this side
    // judged for the player, and the judge made it while keeping the loser;
    // not after the player's claim on the judge.
    bool judgedTheOtherWay(int judge, int player) const;
    // When the later of the two players' claims on each other came in.
    uint64_t disputeOrder(int a, int b) const;
    void outlast(int winner, int loser);
    // Claims on a player whose words this side ignores that all name a frame
    // past where this side stood when it began ignoring them: cut it at the
    // lowest.
    bool followsClaimOnIgnored(int named, Cut* cut) const;
    bool judgeClaims(uint32_t now, Cut* cut);
    // How long a connected word may hold this side back standing still:
    // twice the timeout, and at least the timeout and a second. An honest
    // word holds this side for up to the timeout and a second (the peer's own
    // timeout before it cuts the player, and the network's delays), and for
    // twice the timeout where a peer's newer word was lost with the rest of
    // its datagrams until this side's own timeout; for a timeout under a
    // second the first is the longer. Either way the liar goes within twice
    // the timeout and a second. Without a timeout no word is stale.
    static uint32_t staleLimit(uint32_t timeout)
    {
        return timeout == 0 ? 0 : std::max(2 * timeout, timeout + 1000);
    }
    void markReachingViews(bool* reaches) const;

    const UdpProtocol* m_links;
    const uint32_t* m_localStatus;
    int m_playerCount;
    uint32_t m_now = 0;
    uint32_t m_timeout = 0;
    bool m_local[ConnectStatus::kWords] {};
    Hold m_holds[ConnectStatus::kWords][ConnectStatus::kWords] {};
    // [claimer][named]: the claims judgeClaims() works on.
    bool m_claims[ConnectStatus::kWords][ConnectStatus::kWords] {};
    // When each claim was first seen; 0 none.
    uint32_t m_claimSince[ConnectStatus::kWords][ConnectStatus::kWords] {};
    std::array<int, kRules> m_ended {};
    std::array<int, kRules> m_ignoredBy {};
    // [link]: its words about other players count nowhere here any more;
    // since when, this side's newest frame of the link's own then, and the
    // confirmed frame an ignored cut holds (kNoFrame for a stale word).
    bool m_ignored[ConnectStatus::kWords] {};
    uint32_t m_ignoredSince[ConnectStatus::kWords] {};
    int m_ignoredAt[ConnectStatus::kWords] {};
    int m_confirmedWhenIgnored[ConnectStatus::kWords] {};
    // [winner][loser]: this side cut the loser in a dispute the two were in.
    bool m_outlasted[ConnectStatus::kWords][ConnectStatus::kWords] {};
    // The newer of the two claims of that dispute, in the order claims came.
    uint64_t m_outlastedOrder[ConnectStatus::kWords][ConnectStatus::kWords] {};
};

} // namespace rbk

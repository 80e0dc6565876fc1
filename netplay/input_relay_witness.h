#pragma once

#include "net/net_clock.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

// What the host's relay passed of each player's rollback input, and so whom
// the running game's lost time is charged to. The host sees every datagram
// between guests: for each source it notes when each input frame came to the
// host itself, and for each source and target when the relay passed it on.
//
// Invariant: time the game lost on V while V lacked player Q's frame F (V's
// view lacks it, or V's own input is missing while V's words show it lacks
// it) is Q's when F came to the host from Q and the relay had not passed it
// to V within kOnTimeMs of that; it is V's when the relay passed F to V by
// then, when F did not come to the host within kSettleMs of the report, and
// when the wait names no other player, names the host or an older epoch. A
// wait is judged once F's passing is known, at the latest kSettleMs after
// its report. Only Input datagrams of the epoch the host's own session sends
// in count, and of those passed to V only what V's library takes: the magic
// of the pair's first handshake reply of the epoch, a sequence number within
// the library's window, frames that follow on those passed before. At most
// kStreams streams and kPending waits are kept; nothing is allocated once
// the witness is made but the charges handed out.
class InputRelayWitness {
public:
    static constexpr qint64 kOnTimeMs = 250;
    static constexpr qint64 kSettleMs = 3000;
    static constexpr int kStreams = 32;
    static constexpr int kFrames = 128;
    static constexpr int kPending = 256;

    // One "lost" entry of the host's quality report.
    struct Lost {
        quint64 id = 0;
        qint64 ms = 0;
        bool lacks = false;
        quint64 lacking = 0;
        int frame = -1;
        quint64 epoch = 0;
    };
    struct Charge {
        quint64 id = 0;
        qint64 ms = 0;
        bool operator==(const Charge&) const = default;
    };

    explicit InputRelayWitness(const vimo::net::NetClock& clock = vimo::net::NetClock::steady());

    // A datagram of the host's own session, with its epoch in front.
    void hostSent(QByteArrayView datagram);
    // A data datagram from source that the host took (target 0) or passed on
    // to target.
    void passed(quint64 source, quint64 target, QByteArrayView datagram);
    void lost(const Lost& lost);
    // The charges judged by now, in the order their waits were reported.
    std::vector<Charge> takeCharges();
    void clear();

private:
    struct Stream {
        bool used = false;
        quint64 source = 0;
        quint64 target = 0;
        bool hasMagic = false;
        quint16 magic = 0;
        bool hasSequence = false;
        quint16 sequence = 0;
        int newest = -1;
        // When each of the newest kFrames frames first came or was passed.
        std::array<qint64, kFrames> at {};
    };
    struct Pending {
        Lost lost;
        qint64 reportedAt = 0;
    };

    Stream* stream(quint64 source, quint64 target, bool create);
    // Whether the receiving library takes the datagram's frames.
    static bool takes(Stream& stream, const quint8* bytes);
    void addFrames(Stream& stream, int first, int newest, qint64 now);
    static std::optional<qint64> timeOf(const Stream* stream, int frame);
    // Whom the wait is charged to, once that is known.
    std::optional<quint64> judge(const Pending& pending, qint64 now);
    void settle(qint64 now);
    void newEpoch(quint64 epoch);

    const vimo::net::NetClock& m_clock;
    bool m_hasEpoch = false;
    quint64 m_epoch = 0;
    std::array<Stream, kStreams> m_streams {};
    std::vector<Pending> m_pending;
    std::vector<Charge> m_charges;
};

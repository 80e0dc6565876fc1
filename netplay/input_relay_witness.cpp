#include "netplay/input_relay_witness.h"

#include "lib/rbk/network/udp_msg.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr int kEpochBytes = 8;
// The rollback link takes a message whose sequence number is at most this
// far ahead of the last it took.
constexpr quint16 kSequenceWindow = 32768;

bool isHandshake(quint8 type)
{
    return type == rbk::wire::SyncRequest || type == rbk::wire::SyncReply;
}

} // namespace

InputRelayWitness::InputRelayWitness(const vimo::net::NetClock& clock)
    : m_clock(clock)
{
    m_pending.reserve(kPending);
    m_charges.reserve(kPending);
}

void InputRelayWitness::hostSent(QByteArrayView datagram)
{
    if (datagram.size() < kEpochBytes)
        return;
    const quint64 epoch = qFromBigEndian<quint64>(datagram.data());
    if (!m_hasEpoch || epoch != m_epoch)
        newEpoch(epoch);
}

void InputRelayWitness::newEpoch(quint64 epoch)
{
    // What is known of the epoch that ends decides its waits now.
    settle(m_clock.nowMs());
    m_hasEpoch = true;
    m_epoch = epoch;
    for (Stream& stream : m_streams)
        stream = Stream {};
}

InputRelayWitness::Stream* InputRelayWitness::stream(quint64 source, quint64 target, bool create)
{
    Stream* free = nullptr;
    for (Stream& stream : m_streams) {
        if (stream.used && stream.source == source && stream.target == target)
            return &stream;
        if (!stream.used && !free)
            free = &stream;
    }
    if (!create || !free)
        return nullptr;
    free->used = true;
    free->source = source;
    free->target = target;
    return free;
}

void InputRelayWitness::passed(quint64 source, quint64 target, QByteArrayView datagram)
{
    if (!m_hasEpoch || datagram.size() <= kEpochBytes || qFromBigEndian<quint64>(datagram.data()) != m_epoch)
        return;
    const auto* bytes = reinterpret_cast<const quint8*>(datagram.data()) + kEpochBytes;
    const int length = int(datagram.size()) - kEpochBytes;
    if (!rbk::wire::wellFormed(bytes, length))
        return;
    Stream* found = stream(source, target, true);
    if (!found || (target != 0 && !takes(*found, bytes)))
        return;
    int first = 0;
    int newest = -1;
    if (rbk::wire::inputFrames(bytes, length, &first, &newest))
        addFrames(*found, first, newest, m_clock.nowMs());
}

// As the receiving link does: the magic it learnt in the handshake, then the
// sequence window; a handshake message of another magic still moves the
// window, as the link's handshake takes it.
bool InputRelayWitness::takes(Stream& stream, const quint8* bytes)
{
    const quint8 type = bytes[4];
    const quint16 magic = rbk::wire::read16(bytes);
    const quint16 sequence = rbk::wire::read16(bytes + 2);
    if (type == rbk::wire::SyncReply && !stream.hasMagic) {
        stream.hasMagic = true;
        stream.magic = magic;
    }
    if (!isHandshake(type) && (!stream.hasMagic || magic != stream.magic))
        return false;
    if (stream.hasSequence && quint16(sequence - stream.sequence) > kSequenceWindow)
        return false;
    stream.hasSequence = true;
    stream.sequence = sequence;
    return type == rbk::wire::Input;
}

void InputRelayWitness::addFrames(Stream& stream, int first, int newest, qint64 now)
{
    // A frame past a gap breaks the receiving link: nothing of it counts.
    if (first > stream.newest + 1 || newest <= stream.newest)
        return;
    for (int frame = std::max(stream.newest + 1, newest - kFrames + 1); frame <= newest; ++frame)
        stream.at[size_t(frame % kFrames)] = now;
    stream.newest = newest;
}

// A frame older than those kept came or passed by the oldest kept one.
std::optional<qint64> InputRelayWitness::timeOf(const Stream* stream, int frame)
{
    if (!stream || frame < 0 || frame > stream->newest)
        return std::nullopt;
    const int kept = std::max(frame, stream->newest - kFrames + 1);
    return stream->at[size_t(kept % kFrames)];
}

void InputRelayWitness::lost(const Lost& lost)
{
    if (lost.ms < 1)
        return;
    const qint64 now = m_clock.nowMs();
    // More waits than the witness keeps: the oldest is judged as it stands.
    if (int(m_pending.size()) == kPending) {
        m_charges.push_back({m_pending.front().lost.id, m_pending.front().lost.ms});
        m_pending.erase(m_pending.begin());
    }
    m_pending.push_back({lost, now});
    settle(now);
}

std::vector<InputRelayWitness::Charge> InputRelayWitness::takeCharges()
{
    settle(m_clock.nowMs());
    std::vector<Charge> charges;
    charges.swap(m_charges);
    m_charges.reserve(kPending);
    return charges;
}

void InputRelayWitness::clear()
{
    m_hasEpoch = false;
    m_epoch = 0;
    for (Stream& stream : m_streams)
        stream = Stream {};
    m_pending.clear();
    m_charges.clear();
}

void InputRelayWitness::settle(qint64 now)
{
    size_t kept = 0;
    for (size_t k = 0; k < m_pending.size(); ++k) {
        if (const std::optional<quint64> charged = judge(m_pending[k], now))
            m_charges.push_back({*charged, m_pending[k].lost.ms});
        else
            m_pending[kept++] = m_pending[k];
    }
    m_pending.resize(kept);
}

std::optional<quint64> InputRelayWitness::judge(const Pending& pending, qint64 now)
{
    const Lost& lost = pending.lost;
    if (!lost.lacks || lost.lacking == 0 || lost.lacking == lost.id || !m_hasEpoch || lost.epoch != m_epoch)
        return lost.id;
    const std::optional<qint64> came = timeOf(stream(lost.lacking, 0, false), lost.frame);
    const std::optional<qint64> passedOn = timeOf(stream(lost.lacking, lost.id, false), lost.frame);
    if (came && passedOn)
        return *passedOn - *came > kOnTimeMs ? lost.lacking : lost.id;
    if (came && now - *came > kOnTimeMs)
        return lost.lacking;
    if (passedOn || now - pending.reportedAt > kSettleMs)
        return lost.id;
    return std::nullopt;
}

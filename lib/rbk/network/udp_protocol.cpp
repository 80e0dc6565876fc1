/*
 * Moves the datagrams of one peer link and turns what comes in into events for the owner. Each
 * outgoing message is built in the shared m_outgoing buffer, stamped and copied into m_sendQueue
 * by sendOutgoing, and handed to the endpoint by pumpSendQueue. Incoming data passes the magic and
 * sequence tests of onMessage before an on... handler changes the link, and the owner collects the
 * results through getEvent. The owner calls init, then synchronize; five matching sync replies
 * move m_state from Syncing to Running, and from then on the poll loop drives the resends, reports
 * and timeouts. A timeout or a fault only raises an event: m_state becomes Disconnected when the
 * owner calls disconnect.
 */
#include "lib/rbk/network/udp_protocol.h"

#include "lib/rbk/rbk_exception.h"
#include "lib/rbk/environment_settings.h"
#include "lib/rbk/rbk_random.h"
#include "platform/monotonic_clock.h"

#include <algorithm>
#include <arpa/inet.h>
#include <climits>
#include <cstring>

namespace rbk {

namespace {

// Milliseconds, like the other intervals here. The short retry applies until the first round trip
// is done, the longer one after that.
constexpr uint32_t kSyncFirstRetry = 500;
constexpr uint32_t kSyncRetry = 2000;
constexpr uint32_t kInputResend = 200;
constexpr uint32_t kQualityInterval = 1000;
constexpr uint32_t kStatsInterval = 1000;
constexpr uint32_t kKeepAliveInterval = 200;
// Bytes added for each datagram when the send rate is worked out; m_bytesSent counts only the
// message bytes.
constexpr int kUdpOverhead = 28;
// Half of the 16-bit sequence range: a step forward of up to this many counts as newer, a larger
// one as a step back.
constexpr uint16_t kLargestSequenceStep = 32768;

uint32_t now()
{
    return vc::platform::monotonicMilliseconds32();
}

// Counts the messages merged on this thread, to order words that came in
// within the same millisecond.
thread_local uint64_t t_mergedMessages = 0;

// Whether more than interval ms lie between then and now.
bool elapsed(uint32_t then, uint32_t now, uint32_t interval)
{
    // The unsigned difference survives the clock's wrap: from 4294967290 to 300 is 306 ms. The
    // sign test covers a then that is slightly later than now, which happens when a send stamps
    // m_lastSendTime after runTimers took its time; without it, -1 would read as a huge interval
    // and fire the timer.
    return now - then > interval && int32_t(now - then) > 0;
}

} // namespace

// With both settings at 0 a queued datagram goes out at the next pump, in order. Peers start as
// connected at frame -1, and the stamps start at the lowest int so that any reported frame, -1
// included, replaces them.
UdpProtocol::UdpProtocol()
    : m_sendLatency(environmentInteger("RBK_NETWORK_DELAY"))
    , m_oopPercent(environmentInteger("RBK_OOP_PERCENT"))
{
    m_peerConnectStatus.fill(ConnectStatus::make(false, -1));
    m_connectedStamp.fill(kNoStamp);
}

UdpProtocol::~UdpProtocol()
{
    std::lock_guard lock(m_sendLock);
    m_sendQueue.clear();
}

void UdpProtocol::init(Udp* udp, Poll& poll, int queue, const char* address, uint16_t port,
    const uint32_t* localConnectStatus)
{
    m_udp = udp;
    m_queue = queue;
    m_localConnectStatus = localConnectStatus;
    // A null, empty or unparsable address leaves m_peerAddress at 0, which means the peer is not
    // known yet: claimsSender then takes the first sender as the peer.
    if (address && address[0]) {
        in_addr parsed {};
        if (::inet_pton(AF_INET, address, &parsed) == 1) {
            // Kept in host byte order, the form in which claimsSender compares addresses.
            m_peerAddress = ntohl(parsed.s_addr);
            m_peerPort = port;
        }
    }
    // Zero is excluded because m_peerMagic == 0 means that the other side's magic has not been
    // learned.
    do {
        m_magic = uint16_t(randomNumber());
    } while (m_magic == 0);
    poll.registerLoop(this);
}

// Both sides must set the same bytes before the handshake, as onSyncRequest compares size and
// content and throws on a difference.
void UdpProtocol::setVerification(const void* data, int size)
{
    RBK_ASSERT(size >= 0 && size <= wire::kMaxVerificationSize);
    RBK_ASSERT(size == 0 || data != nullptr);
    m_verificationSize = size;
    if (size > 0)
        std::memcpy(m_verification.data(), data, size_t(size));
}

// Starts the handshake from its first round trip. With no peer address yet it sends nothing and
// waits for the peer's request, whose handling answers and starts this side's own requests.
void UdpProtocol::synchronize()
{
    if (!m_udp)
        return;
    m_state = State::Syncing;
    m_lastProgress = now();
    m_roundTripsRemaining = kRoundTrips;
    if (m_peerAddress != 0)
        sendSyncRequest();
}

// Tells the owner whether a datagram from this sender belongs to this link. It is not a pure
// query: a link without a peer address binds itself to the first sender asked about, and later
// senders must match both address and port.
bool UdpProtocol::claimsSender(uint32_t address, uint16_t port)
{
    if (!m_udp)
        return false;
    if (m_peerAddress == 0) {
        m_peerAddress = address;
        m_peerPort = port;
        return true;
    }
    return m_peerAddress == address && m_peerPort == port;
}

// Sending

UdpProtocol::Message& UdpProtocol::outgoing(wire::MessageType type, int size)
{
    // There is one buffer for all messages, so a message must be filled and sent before the next
    // call here, which overwrites it. Only the first size bytes are cleared; a caller that grows
    // the message afterwards, as sendPendingOutput does, must write the rest itself.
    m_outgoing.size = size;
    std::memset(m_outgoing.bytes.data(), 0, size_t(size));
    m_outgoing.bytes[4] = type;
    return m_outgoing;
}

void UdpProtocol::sendOutgoing()
{
    {
        // The lock covers the stamping and the queueing together, so queue order equals sequence
        // order. The block must end before pumpSendQueue, which takes the same non-recursive mutex
        // and would otherwise deadlock.
        std::lock_guard lock(m_sendLock);
        ++m_packetsSent;
        m_sentAnything = true;
        m_lastSendTime = now();
        m_bytesSent += m_outgoing.size;
        wire::write16(m_outgoing.bytes.data(), m_magic);
        // Numbers start at 0 and wrap after 65535. The first datagram's 0 has a meaning of its own
        // in onSyncRequest.
        wire::write16(m_outgoing.bytes.data() + 2, m_nextSendSequence++);
        if (m_sendQueue.full())
            m_sendQueue.pop(); // inputs are resent; the oldest message goes
        QueueEntry& entry = m_sendQueue.pushSlot();
        entry.queueTime = now();
        // The destination is copied at queueing time, so an entry that waits keeps the address it
        // was made for.
        entry.address = m_peerAddress;
        entry.port = m_peerPort;
        entry.message.size = m_outgoing.size;
        std::memcpy(entry.message.bytes.data(), m_outgoing.bytes.data(), size_t(m_outgoing.size));
    }
    pumpSendQueue();
}

void UdpProtocol::pumpSendQueue()
{
    std::lock_guard lock(m_sendLock);
    while (!m_sendQueue.empty()) {
        QueueEntry& entry = m_sendQueue.front();
        if (m_sendLatency > 0) {
            // The delay is two thirds of the setting plus a random part of up to a third: a
            // setting of 90 gives 60 to 89 ms. The loop stops at the first entry that is not due,
            // so later entries cannot pass it.
            const uint32_t wait = uint32_t(m_sendLatency * 2 / 3 + int(randomNumber() % uint32_t(m_sendLatency)) / 3);
            if (now() - entry.queueTime < wait)
                break;
        }
        // Puts a random share of datagrams aside so that later ones overtake them. One is held at
        // a time, copied out because its queue slot is popped below, and it leaves after a random
        // wait: with no latency set, 0 to 999 ms.
        if (m_oopPercent > 0 && !m_holding && int(randomNumber() % 100) < m_oopPercent) {
            m_heldMessage = entry;
            m_heldSendTime = now() + randomNumber() % uint32_t(m_sendLatency * 10 + 1000);
            m_holding = true;
        } else if (m_udp) {
            RBK_ASSERT(entry.address != 0);
            m_udp->send(entry.message.bytes.data(), entry.message.size, entry.address, entry.port);
        }
        m_sendQueue.pop();
    }
    // The signed difference keeps the test right across the clock's wrap.
    if (m_holding && int32_t(now() - m_heldSendTime) >= 0) {
        if (m_udp && m_heldMessage.address != 0)
            m_udp->send(m_heldMessage.message.bytes.data(), m_heldMessage.message.size, m_heldMessage.address,
                m_heldMessage.port);
        m_holding = false;
    }
}

void UdpProtocol::sendSyncRequest()
{
    // Each request draws a new number, and onSyncReply accepts only the latest one. A late reply
    // to an earlier request therefore does not normally count as a round trip.
    m_random = randomNumber() & 0xffff;
    m_lastSyncRequestTime = now();
    Message& message = outgoing(wire::SyncRequest, wire::kSyncRequestVerification + m_verificationSize);
    wire::write32(message.body() + wire::kSyncRandom, m_random);
    if (m_verificationSize > 0)
        std::memcpy(message.body() + wire::kSyncRequestVerification, m_verification.data(), size_t(m_verificationSize));
    sendOutgoing();
}

void UdpProtocol::sendInput(const GameInput& input)
{
    if (!m_udp)
        return;
    // Only a running link adds the frame to the pending inputs; in other states the call still
    // sends what is already pending. The frame stays pending until an acknowledgement reaches
    // dropAcknowledged.
    if (m_state == State::Running) {
        m_timeSync.advanceFrame(input, m_localFrameAdvantage, m_remoteFrameAdvantage);
        m_pendingOutput.push(input);
    }
    sendPendingOutput();
}

void UdpProtocol::sendConnectStatus()
{
    if (m_udp && m_state == State::Running)
        resendInput(now());
}

void UdpProtocol::resendInput(uint32_t time)
{
    sendPendingOutput();
    m_inputTimeRecorded = true;
    m_lastInputTime = time;
}

void UdpProtocol::sendPendingOutput()
{
    // Every Input datagram carries all inputs not yet acknowledged, so a lost one is made good by
    // the next. The message starts at the size of its fixed part, and the bits are appended behind
    // it.
    Message& message = outgoing(wire::Input, wire::kInputBits);
    const int startFrame = m_pendingOutput.empty() ? 0 : m_pendingOutput.front().frame;
    const int inputSize = m_pendingOutput.empty() ? 0 : m_pendingOutput.front().size;
    const int bitCount = m_pendingOutput.write(message.body() + wire::kInputBits);
    uint8_t* body = message.body();
    for (int i = 0; i < ConnectStatus::kWords; ++i)
        wire::write32(body + wire::kInputStatus + 4 * i, m_localConnectStatus ? m_localConnectStatus[i] : 0);
    wire::write32(body + wire::kInputStartFrame, uint32_t(startFrame));
    // The disconnect flag is taken from m_state, so disconnect must change the state before it
    // calls this, or its notice would look like an ordinary input message.
    wire::write32(body + wire::kInputAckWord,
        wire::inputAckWord(m_lastReceivedInput.frame, m_state == State::Disconnected));
    wire::write16(body + wire::kInputBitCount, uint16_t(bitCount));
    body[wire::kInputSize] = uint8_t(inputSize);
    // Rounds the bits up to whole bytes: 13 bits take (13 + 7) / 8 = 2 bytes.
    message.size = wire::kInputBits + (bitCount + 7) / 8;
    sendOutgoing();
}

void UdpProtocol::sendInputAck()
{
    Message& message = outgoing(wire::InputAck, wire::kInputAckSize);
    wire::write32(message.body() + wire::kInputAckFrame, wire::inputAckMessageWord(m_lastReceivedInput.frame));
    sendOutgoing();
}

void UdpProtocol::sendUserMessage(const void* data, int length, bool relay)
{
    // A message that does not fit, or that comes outside the Synchronized and Running states, is
    // dropped without an error. Length 0 is allowed, even with null data.
    if (length < 0 || length > wire::kMaxUserMessage || (length > 0 && !data) || !m_udp
        || (m_state != State::Running && m_state != State::Synchronized))
        return;
    Message& message = outgoing(wire::UserMessage, wire::kUserData + length);
    wire::write16(message.body() + wire::kUserLength, uint16_t(length));
    message.body()[wire::kUserRelay] = relay ? 1 : 0;
    if (length > 0)
        std::memcpy(message.body() + wire::kUserData, data, size_t(length));
    sendOutgoing();
}

void UdpProtocol::sendQualityReport(uint32_t time)
{
    Message& message = outgoing(wire::QualityReport, wire::kQualityReportSize);
    // Only the low byte travels, and onQualityReport reads it as signed: -3 goes out as 0xFD and
    // comes back as -3.
    message.body()[wire::kQualityAdvantage] = uint8_t(m_localFrameAdvantage & 0xff);
    // This side's clock value, which the peer echoes in its reply so that onQualityReply can
    // measure the round trip without the two clocks agreeing.
    wire::write32(message.body() + wire::kQualityPing, time);
    sendOutgoing();
}

// Timers

bool UdpProtocol::onLoop()
{
    // A link before init or after its shutdown has no endpoint, and its timers rest.
    if (!m_udp)
        return true;
    pumpSendQueue();
    runTimers(now());
    return true;
}

void UdpProtocol::runTimers(uint32_t time)
{
    switch (m_state) {
    case State::Syncing: {
        // A retry waits for the interval without a send, but replies to the
        // peer's requests put off this side's own request no more than twice
        // the interval: a lost request or reply is asked again.
        const uint32_t interval = m_roundTripsRemaining == kRoundTrips ? kSyncFirstRetry : kSyncRetry;
        // Before the first reply this means 500 ms without any send, or 1000 ms since the last
        // request; later 2000 and 4000 ms.
        const bool due = elapsed(m_lastSendTime, time, interval) || elapsed(m_lastSyncRequestTime, time, 2 * interval);
        if (m_sentAnything && due && m_peerAddress != 0)
            sendSyncRequest();
        break;
    }
    case State::Running:
        // m_lastInputTime also moves when a new frame comes in, so this fires once 200 ms have
        // passed with neither a timed resend nor a new peer frame.
        if (!m_inputTimeRecorded || elapsed(m_lastInputTime, time, kInputResend))
            resendInput(time);
        if (!m_qualityReportSent || elapsed(m_lastQualityReportTime, time, kQualityInterval)) {
            sendQualityReport(time);
            m_qualityReportSent = true;
            m_lastQualityReportTime = time;
        }
        if (!m_statsUpdated || elapsed(m_lastStatsTime, time, kStatsInterval))
            updateNetworkStats(time);
        // Runs after the other sends of this pass, which renew m_lastSendTime, so a keep-alive
        // goes out only when none of them did.
        if (m_sentAnything && elapsed(m_lastSendTime, time, kKeepAliveInterval)) {
            outgoing(wire::KeepAlive, wire::kHeaderSize);
            sendOutgoing();
        }
        // Until the peer's side finished its handshake too, only its sync
        // requests come; the owner's handshake rules bound that wait.
        if (m_disconnectTimeout != 0 && m_heardSinceHandshake) {
            // With a notify start of 750 and a timeout of 5000, the owner hears of the
            // interruption after 750 ms of silence, with 4250 ms left. The flag keeps it to one
            // event until onMessage reports that the peer resumed.
            if (m_disconnectNotifyStart != 0 && !m_disconnectNotifySent
                && elapsed(m_lastReceiveTime, time, uint32_t(m_disconnectNotifyStart))) {
                Event event;
                event.type = Event::NetworkInterrupted;
                event.disconnectTimeout = m_disconnectTimeout - m_disconnectNotifyStart;
                queueEvent(event);
                m_disconnectNotifySent = true;
            }
            if (!m_disconnectEventSent && elapsed(m_lastReceiveTime, time, uint32_t(m_disconnectTimeout)))
                queueDisconnected();
        }
        break;
    case State::Disconnected:
        // Until this moment the link keeps sending its notice. Dropping the endpoint then makes
        // onLoop, claimsSender and the send calls do nothing, while the state stays Disconnected.
        if (m_shutdownTime != 0 && int32_t(time - m_shutdownTime) > 0) {
            m_udp = nullptr;
            m_shutdownTime = 0;
            break;
        }
        // The peer may no longer get frames from this side: tell it anyway.
        if (elapsed(m_lastCutNoticeTime, time, kInputResend)) {
            sendPendingOutput();
            m_lastCutNoticeTime = time;
        }
        break;
    case State::Synchronized:
        break;
    }
}

void UdpProtocol::updateNetworkStats(uint32_t time)
{
    // The first call only starts the clock. Later calls give an average since then, not the rate
    // of the last second: 7200 message bytes in 100 datagrams make 10000 bytes with overhead,
    // which over 2 s is 4 after rounding down.
    if (!m_statsUpdated) {
        m_statsStartTime = time;
        m_kbpsSent = 0;
    } else {
        const double seconds = double(time - m_statsStartTime) / 1000.0;
        const double bytes = double(m_bytesSent) + double(kUdpOverhead) * m_packetsSent;
        m_kbpsSent = seconds > 0 ? int(bytes / seconds / 1024) : 0;
    }
    m_statsUpdated = true;
    m_lastStatsTime = time;
}

// Estimates the peer's current frame from its last received one plus the frames that pass in a
// round trip at 60 per second. With last frame 120, a round trip of 100 ms and local frame 128,
// that is 126 - 128 = -2. A negative result means that this side is ahead.
void UdpProtocol::setLocalFrameNumber(int localFrame)
{
    // onQualityReply may store INT_MAX, so the round trip is capped before it enters the estimate.
    const double rtt = std::min(m_roundTripTime, 1000000);
    const double remoteFrame = m_lastReceivedInput.frame + rtt * 60 / 1000;
    m_localFrameAdvantage = int(std::clamp(remoteFrame - localFrame, -1e9, 1e9));
}

// The first call sends a notice at once, and runTimers repeats it. Each further call only pushes
// the shutdown back to 5000 ms from then.
void UdpProtocol::disconnect()
{
    const bool wasDisconnected = m_state == State::Disconnected;
    m_state = State::Disconnected;
    m_lastProgress = now();
    m_shutdownTime = now() + kShutdownDelay;
    if (m_udp && !wasDisconnected && m_peerAddress != 0) {
        sendPendingOutput();
        m_lastCutNoticeTime = now();
    }
}

UdpProtocol::Stats UdpProtocol::stats() const
{
    Stats stats;
    stats.sendQueueLength = m_pendingOutput.size();
    stats.ping = m_roundTripTime;
    stats.kbpsSent = m_kbpsSent;
    stats.pingSamples = m_pingSamples;
    // Until the first quality reply the field keeps its default of -1.
    if (m_qualityReplied) {
        const int32_t since = int32_t(now() - m_lastQualityReplyTime);
        stats.msSinceLastQuality = since < 0 ? INT_MAX : since;
    }
    stats.localFrameAdvantage = m_localFrameAdvantage;
    stats.remoteFrameAdvantage = m_remoteFrameAdvantage;
    return stats;
}

// Events

void UdpProtocol::queueEvent(const Event& event)
{
    // An event that finds the queue full is lost, so takeInputFrames checks for room before it
    // accepts a frame.
    if (!m_events.full())
        m_events.push(event);
}

// The end of the link is kept as a flag outside the event queue, so a full queue cannot lose it.
// m_disconnectEventSent is not cleared again, which keeps the timeout from reporting the end
// twice.
void UdpProtocol::queueDisconnected()
{
    m_disconnectEventSent = true;
    m_disconnectPending = true;
}

// From here on onMessage ignores whatever comes in. The state is left alone, so the timers go on
// until the owner acts on the event.
void UdpProtocol::fault()
{
    m_faulted = true;
    if (!m_disconnectEventSent)
        queueDisconnected();
}

bool UdpProtocol::getEvent(Event& event)
{
    // Queued events go first, so the owner gets the inputs taken before the end of the link and
    // then the disconnect.
    if (!m_events.empty()) {
        event = m_events.front();
        m_events.pop();
        return true;
    }
    if (m_disconnectPending) {
        m_disconnectPending = false;
        event = Event {};
        event.type = Event::Disconnected;
        return true;
    }
    return false;
}

// Receiving

void UdpProtocol::onMessage(const uint8_t* data, int length)
{
    // The handlers read at fixed offsets without checking the length again, so nothing may be read
    // before this test.
    if (m_faulted || !wire::wellFormed(data, length))
        return;
    const uint8_t type = data[4];
    const uint16_t magic = wire::read16(data);
    const uint16_t sequence = wire::read16(data + 2);
    const bool handshake = type == wire::SyncRequest || type == wire::SyncReply;
    // m_peerMagic is learned from the last sync reply. Until then it is 0, and only handshake
    // messages pass.
    if (!handshake && (m_peerMagic == 0 || magic != m_peerMagic))
        return;
    // The window never moves back. Behind it, only the handshake's own
    // messages still count, as they may pass each other: replies while this
    // side is in its handshake, requests always (the peer may still be in it).
    if (uint16_t(sequence - m_lastReceivedSequence) <= kLargestSequenceStep) {
        // The 16-bit difference handles the wrap: after 65530, sequence 4 is 10 steps on and
        // accepted; after 4, sequence 65530 is 65526 steps on and so lies behind.
        m_lastReceivedSequence = sequence;
    } else if (type != wire::SyncRequest && !(handshake && m_state == State::Syncing)) {
        // What an overtaken datagram said still binds its sender: a cut of a
        // player its newer words keep is a lie about another player.
        if (type == wire::Input && cutsAPlayerNewerWordsKeep(data))
            m_othersWordsIgnored = true;
        return;
    }

    bool handled = false;
    switch (type) {
    case wire::SyncRequest:
        handled = onSyncRequest(data, length);
        break;
    case wire::SyncReply:
        handled = onSyncReply(data, length);
        break;
    case wire::Input:
        handled = onInput(data, length);
        break;
    case wire::QualityReport:
        handled = onQualityReport(data);
        break;
    case wire::QualityReply:
        handled = onQualityReply(data);
        break;
    case wire::KeepAlive:
        handled = true;
        break;
    case wire::InputAck:
        dropAcknowledged(wire::ackFrameOfInputAck(wire::read32(data + wire::kInputAckFrame)));
        handled = true;
        break;
    case wire::UserMessage:
        handled = onUserMessage(data);
        break;
    }
    if (handled) {
        // Only a message its handler accepted restarts the disconnect timeout; a refused one
        // leaves the peer as silent as before.
        m_lastReceiveTime = now();
        if (!handshake)
            m_heardSinceHandshake = true;
        if (m_disconnectNotifySent && m_state == State::Running) {
            Event event;
            event.type = Event::NetworkResumed;
            queueEvent(event);
            m_disconnectNotifySent = false;
        }
    }
}

bool UdpProtocol::onSyncRequest(const uint8_t* data, int length)
{
    const uint16_t magic = wire::read16(data);
    const uint16_t sequence = wire::read16(data + 2);
    if (m_peerMagic != 0 && magic != m_peerMagic)
        return false;
    const uint32_t random = wire::read32(data + wire::kSyncRandom);
    const int verificationSize = length - wire::kSyncRequestVerification;
    // The size test comes first, so that memcmp runs only on equal lengths.
    const bool matches = verificationSize == m_verificationSize
        && std::memcmp(data + wire::kSyncRequestVerification, m_verification.data(), size_t(verificationSize)) == 0;
    if (!matches) {
        // The refusal is queued before the throw, so that the peer learns of the mismatch too and
        // fails in its own onSyncReply. The exception leaves through onMessage to its caller.
        Message& reply = outgoing(wire::SyncReply, wire::kSyncReplySize);
        wire::write32(reply.body() + wire::kSyncRandom, random);
        reply.body()[wire::kSyncReplyFailed] = 1;
        sendOutgoing();
        throw RbkException("Verification mismatch", VerificationFailed);
    }
    // Sequence 0 marks the peer's very first datagram. Asking again at once spares the retry wait
    // when this side's earlier request went out before the peer was there to answer.
    if (m_state == State::Syncing && m_roundTripsRemaining == kRoundTrips && sequence == 0)
        sendSyncRequest();
    Message& reply = outgoing(wire::SyncReply, wire::kSyncReplySize);
    wire::write32(reply.body() + wire::kSyncRandom, random);
    sendOutgoing();
    return true;
}

bool UdpProtocol::onSyncReply(const uint8_t* data, int)
{
    const uint16_t magic = wire::read16(data);
    // A late reply after the handshake changes nothing, but it still counts as a sign of life if
    // its magic is the peer's.
    if (m_state != State::Syncing)
        return magic == m_peerMagic;
    if (wire::read32(data + wire::kSyncRandom) != m_random)
        return false;
    if (data[wire::kSyncReplyFailed] == 1)
        throw RbkException("Peer reported verification failure", VerificationFailed);
    if (!m_connected) {
        Event event;
        event.type = Event::Connected;
        queueEvent(event);
        m_connected = true;
    }
    m_lastProgress = now();
    // The first reply leaves 4 round trips and reports 1 of 5; the fifth leaves 0, reports
    // Synchronized and starts the link. Each step but the last sends the next request straight
    // away, without waiting for the timer.
    if (--m_roundTripsRemaining == 0) {
        Event event;
        event.type = Event::Synchronized;
        queueEvent(event);
        m_state = State::Running;
        m_lastReceivedInput.frame = GameInput::NullFrame;
        // From now on messages other than the handshake's can pass the magic test in onMessage.
        m_peerMagic = magic;
    } else {
        Event event;
        event.type = Event::Synchronizing;
        event.total = kRoundTrips;
        event.count = kRoundTrips - m_roundTripsRemaining;
        queueEvent(event);
        sendSyncRequest();
    }
    return true;
}

// The status words are merged first, then the frames are taken, and only then are this side's
// inputs released: a message refused on the way acknowledges nothing. With the disconnect flag
// set, the status words are skipped but the frames still count.
bool UdpProtocol::onInput(const uint8_t* data, int)
{
    const uint32_t ackWord = wire::read32(data + wire::kInputAckWord);
    if (!wire::disconnectRequested(ackWord)) {
        if (!mergeConnectStatus(data))
            return false;
    } else if (m_state != State::Disconnected && !m_disconnectEventSent) {
        queueDisconnected();
    }
    if (wire::read16(data + wire::kInputBitCount) != 0 && !takeInputFrames(data))
        return false;
    dropAcknowledged(wire::ackFrameOfInput(ackWord));
    return true;
}

bool UdpProtocol::mergeConnectStatus(const uint8_t* data)
{
    // All words are checked before any is merged, so a fault leaves the known status untouched,
    // and one bad word about another player also keeps out the good ones beside it.
    std::array<uint32_t, ConnectStatus::kWords> reported {};
    for (int i = 0; i < ConnectStatus::kWords; ++i) {
        reported[i] = wire::read32(data + wire::kInputStatus + 4 * i);
        // A peer's view of a connected player never goes back, nor does a
        // cut player come back; the frame a player was cut off at may go
        // back, when the peer learns of an earlier one. Its own word going
        // back ends the link; one about another player is ignored from then on.
        const bool cutBefore = ConnectStatus::disconnected(m_peerConnectStatus[i]);
        if (!ConnectStatus::disconnected(reported[i])
            && (cutBefore || ConnectStatus::lastFrame(reported[i]) < ConnectStatus::lastFrame(m_peerConnectStatus[i]))) {
            if (i == m_queue) {
                fault();
                return false;
            }
            m_othersWordsIgnored = true;
        }
    }
    const int stamp = m_queue >= 0 && m_queue < ConnectStatus::kWords ? ConnectStatus::lastFrame(reported[m_queue]) : -1;
    // Counted up before use, so a place is at least 1 and 0 can mean that no cut was reported. All
    // cuts in one message share the same place.
    const uint64_t order = ++t_mergedMessages;
    for (int i = 0; i < ConnectStatus::kWords; ++i) {
        if (m_othersWordsIgnored && i != m_queue)
            continue;
        // Only the first cut sets the order; a later message that corrects the cut frame does not
        // move it.
        if (ConnectStatus::disconnected(reported[i]) && m_cutOrder[i] == 0)
            m_cutOrder[i] = order;
        m_peerConnectStatus[i] = mergedConnectStatus(m_peerConnectStatus[i], reported[i]);
        if (!ConnectStatus::disconnected(reported[i]))
            m_connectedStamp[i] = std::max(m_connectedStamp[i], stamp);
    }
    m_mergedAnInput = true;
    m_mergedInputSequence = wire::read16(data + 2);
    return true;
}

bool UdpProtocol::cutsAPlayerNewerWordsKeep(const uint8_t* data) const
{
    // Only the words of a newer Input datagram were merged: a message of
    // another type may have moved the window past this one.
    const uint16_t sequence = wire::read16(data + 2);
    // With the newest merged sequence at 10, a datagram numbered 8 is 2 behind and is looked at;
    // one numbered 12 gives 65534 and is not.
    const uint16_t newerBy = uint16_t(m_mergedInputSequence - sequence);
    if (!m_mergedAnInput || newerBy == 0 || newerBy > kLargestSequenceStep
        || wire::disconnectRequested(wire::read32(data + wire::kInputAckWord)))
        return false;
    for (int i = 0; i < ConnectStatus::kWords; ++i) {
        const uint32_t reported = wire::read32(data + wire::kInputStatus + 4 * i);
        if (ConnectStatus::disconnected(reported) && !ConnectStatus::disconnected(m_peerConnectStatus[i]))
            return true;
    }
    return false;
}

// A connected player's frame only rises, and a cut player's only falls: connected at 40, then cut
// at 37 gives 37, a cut at 35 gives 35, and a later 36 leaves it at 35. A connected word for a
// player already cut must be filtered out by the caller, as the first case would connect the
// player again.
uint32_t UdpProtocol::mergedConnectStatus(uint32_t known, uint32_t reported)
{
    const int knownFrame = ConnectStatus::lastFrame(known);
    const int reportedFrame = ConnectStatus::lastFrame(reported);
    if (!ConnectStatus::disconnected(reported))
        return ConnectStatus::make(false, std::max(knownFrame, reportedFrame));
    if (!ConnectStatus::disconnected(known))
        return reported;
    return ConnectStatus::make(true, std::min(knownFrame, reportedFrame));
}

// Each frame is a run of changes, each led by a 1 bit, closed by a 0 bit; a frame without changes
// is a single 0. The changes build on the frame before, so they must be applied once and in order.
bool UdpProtocol::takeInputFrames(const uint8_t* data)
{
    const int startFrame = int32_t(wire::read32(data + wire::kInputStartFrame));
    const int bitCount = wire::read16(data + wire::kInputBitCount);
    const int inputSize = data[wire::kInputSize];
    const uint8_t* bits = data + wire::kInputBits;

    m_lastReceivedInput.size = inputSize;
    if (m_lastReceivedInput.frame < 0) {
        if (startFrame != 0) {
            fault(); // a link's inputs start at frame 0
            return false;
        }
        // Makes frame 0 the next expected one, so the loop below needs no special case for the
        // first input.
        m_lastReceivedInput.frame = startFrame - 1;
    }
    const int lastBefore = m_lastReceivedInput.frame;
    int frame = startFrame;
    int offset = 0;
    while (offset < bitCount) {
        if (frame > m_lastReceivedInput.frame + 1) {
            fault(); // a gap in the peer's frames
            return false;
        }
        // If the last frame is 11 and the datagram starts at 10, frames 10 and 11 are only read
        // past and 12 is applied. A start at 13 would be a gap.
        const bool isNew = frame == m_lastReceivedInput.frame + 1;
        if (isNew && (m_events.full() || frame > m_inputFrameLimit))
            break; // no room: the frame stays unacknowledged and comes again
        if (!isNew) {
            // Frames without changes that came before are passed at once.
            const int unchanged = std::min(wire::zeroRun(bits, offset, bitCount), m_lastReceivedInput.frame + 1 - frame);
            // One zero bit is one whole frame, so both positions move by the same count. The run
            // is cut off at the last known frame: at frame 8 with 11 known, at most 4 are passed,
            // and frame 12 goes through the full path.
            if (unchanged > 0) {
                offset += unchanged;
                frame += unchanged;
                continue;
            }
        }
        // The bits of a known frame are still read, as that is the only way to find where the next
        // frame begins. The low bit of an entry tells set from clear, the rest is the input's
        // index.
        while (wire::readBit(bits, offset++)) {
            const unsigned entry = wire::readBits(bits, offset, 1 + wire::kNibbleSize);
            offset += 1 + wire::kNibbleSize;
            if (!isNew)
                continue;
            const int index = int(entry >> 1);
            if (entry & 1)
                m_lastReceivedInput.set(index);
            else
                m_lastReceivedInput.clear(index);
        }
        if (isNew) {
            m_lastReceivedInput.frame = frame;
            m_inputTimeRecorded = true;
            m_lastInputTime = now();
            Event event;
            event.type = Event::Input;
            // The event carries the complete input after the changes, not just the changes.
            event.input = m_lastReceivedInput;
            queueEvent(event);
        }
        ++frame;
    }
    RBK_ASSERT(m_lastReceivedInput.frame >= lastBefore);
    return true;
}

void UdpProtocol::dropAcknowledged(int ackFrame)
{
    m_pendingOutput.dropBelow(ackFrame);
}

bool UdpProtocol::onQualityReport(const uint8_t* data)
{
    if (m_state == State::Disconnected)
        return true; // an ended link keeps no peer's timer alive
    Message& reply = outgoing(wire::QualityReply, wire::kQualityReplySize);
    wire::write32(reply.body() + wire::kQualityPong, wire::read32(data + wire::kQualityPing));
    sendOutgoing();
    // Kept for sendInput, which passes it to the time sync together with the local value.
    m_remoteFrameAdvantage = int8_t(data[wire::kQualityAdvantage]);
    return true;
}

bool UdpProtocol::onQualityReply(const uint8_t* data)
{
    const uint32_t time = now();
    const int32_t rtt = int32_t(time - wire::read32(data + wire::kQualityPong));
    // A negative difference cannot be a real round trip, so it is stored as the worst possible
    // one.
    m_roundTripTime = rtt < 0 ? INT_MAX : rtt;
    m_lastQualityReplyTime = time;
    m_qualityReplied = true;
    // Starts again at 1 rather than 0, so the count does not fall back to the value that means no
    // sample yet.
    m_pingSamples = m_pingSamples == INT_MAX ? 1 : m_pingSamples + 1;
    return true;
}

bool UdpProtocol::onUserMessage(const uint8_t* data)
{
    // Returning true still counts the message as a sign of life. Unlike an input frame, it is not
    // held back for a later resend.
    if (m_events.full())
        return true; // dropped: no room
    Event event;
    event.type = Event::UserMessage;
    event.relay = data[wire::kUserRelay] != 0;
    event.length = wire::read16(data + wire::kUserLength);
    std::memcpy(event.data, data + wire::kUserData, size_t(event.length));
    queueEvent(event);
    return true;
}

} // namespace rbk

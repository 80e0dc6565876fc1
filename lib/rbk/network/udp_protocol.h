#pragma once

#include "lib/rbk/connect_status.h"
#include "lib/rbk/game_input.h"
#include "lib/rbk/network/pending_inputs.h"
#include "lib/rbk/network/poll.h"
#include "lib/rbk/network/udp.h"
#include "lib/rbk/network/udp_msg.h"
#include "lib/rbk/ring_buffer.h"
#include "lib/rbk/rbk_types.h"
#include "lib/rbk/time_sync.h"

#include <array>
#include <climits>
#include <cstdint>
#include <mutex>

namespace rbk {

// One link to a peer: the five-round-trip handshake with verification data,
// inputs as change bits with acknowledgements, quality reports, keep-alives,
// disconnect timers and user messages. A datagram that a peer could have
// crafted to break the link's bookkeeping ends the link instead (a
// disconnected event), and is dropped.
//
// Invariant: a link this side ended tells its peer so (inputs with the
// disconnect flag) every 200 ms until it shuts down, and answers no quality
// report, so that the peer learns of the end from this side or from its own
// timeout, whether or not this side still adds frames. The disconnect
// timeout counts from the first message of the peer's running side: before
// it, the peer is still in its handshake and sends sync requests only.
// In its handshake, a side asks again once the link was quiet for the retry
// interval, and at the latest once its own request is twice the interval old,
// however often it answers the peer's requests meanwhile. An Input datagram
// that comes behind the window is not taken, but it still binds its sender:
// one whose words cut a player that a newer Input datagram's words keep
// connected ends the link, as a cut player never comes back.
class UdpProtocol : public PollSink {
public:
    struct Event {
        enum Type {
            Unknown,
            Connected,
            Synchronizing,
            Synchronized,
            Input,
            Disconnected,
            NetworkInterrupted,
            NetworkResumed,
            UserMessage,
        };
        Type type = Unknown;
        int total = 0;
        int count = 0;
        int disconnectTimeout = 0;
        GameInput input {};
        bool relay = false;
        int length = 0;
        uint8_t data[wire::kMaxUserMessage] {};
    };

    struct Stats {
        int sendQueueLength = 0;
        int ping = 0;
        int kbpsSent = 0;
        int pingSamples = 0;
        int msSinceLastQuality = -1;
        int localFrameAdvantage = 0;
        int remoteFrameAdvantage = 0;
    };

    static constexpr int kRoundTrips = 5;
    static constexpr int kShutdownDelay = 5000;

    UdpProtocol();
    ~UdpProtocol() override;
    UdpProtocol(const UdpProtocol&) = delete;
    UdpProtocol& operator=(const UdpProtocol&) = delete;

    void init(Udp* udp, Poll& poll, int queue, const char* address, uint16_t port,
        const uint32_t* localConnectStatus);
    void setVerification(const void* data, int size);
    void synchronize();
    bool claimsSender(uint32_t address, uint16_t port);
    void onMessage(const uint8_t* data, int length);
    bool onLoop() override;

    void sendInput(const GameInput& input);
    void sendInputAck();
    // Sends this side's connect status now rather than with the next resend.
    void sendConnectStatus();
    void sendUserMessage(const void* data, int length, bool relay);
    void setLocalFrameNumber(int localFrame);
    // Frames above this are left unacknowledged: the peer sends them again.
    void setInputFrameLimit(int frame) { m_inputFrameLimit = frame; }
    int recommendFrameDelay() const { return m_timeSync.recommendFrameWait(false); }
    void setDisconnectTimeout(int ms) { m_disconnectTimeout = ms; }
    void setDisconnectNotifyStart(int ms) { m_disconnectNotifyStart = ms; }
    void disconnect();
    bool getEvent(Event& event);
    Stats stats() const;

    bool isInitialized() const { return m_udp != nullptr; }
    bool isSynchronized() const { return m_state == State::Running; }
    bool isRunning() const { return m_state == State::Running; }
    bool isSyncing() const { return m_udp != nullptr && m_state == State::Syncing; }
    // Ran or was disconnected, even after its endpoint was dropped.
    bool leftHandshake() const { return m_state != State::Syncing; }
    // When the link entered its handshake or last completed one of its round
    // trips, began to run, or was disconnected.
    uint32_t lastProgress() const { return m_lastProgress; }
    // A message of the running peer came in: its side finished its handshake too.
    bool heardSinceHandshake() const { return m_heardSinceHandshake; }
    // When a message of the peer last counted.
    uint32_t lastReceiveTime() const { return m_lastReceiveTime; }
    bool isDisconnected() const { return m_state == State::Disconnected; }
    bool pendingOutputFull() const { return m_pendingOutput.full(); }
    // The peer sent a datagram no honest peer sends, and the link ended for it.
    bool brokeProtocol() const { return m_faulted; }
    // The peer sent a word about another player that no honest peer sends
    // (a cut player connected again, a frame gone back, a cut that a newer
    // word kept connected): its words about other players count no more,
    // while its inputs and its word about itself still do.
    bool othersWordsIgnored() const { return m_othersWordsIgnored; }
    // The peer's connect status as its last words gave it, kept after the link ends.
    uint32_t peerConnectStatus(int queue) const { return m_peerConnectStatus[queue]; }
    // The newest of the peer's own frames (its word for its own queue) in a
    // message whose word for the queue was connected; kNoStamp when none.
    int connectedStamp(int queue) const { return m_connectedStamp[queue]; }
    static constexpr int kNoStamp = INT_MIN;
    // When, in the order messages came in on this thread, the peer's word for
    // the queue first said it is cut (each message has its own place); 0 when
    // it never did.
    uint64_t cutOrder(int queue) const { return m_cutOrder[queue]; }
    int queue() const { return m_queue; }

private:
    enum class State { Syncing, Synchronized, Running, Disconnected };

    struct Message {
        int size = 0;
        std::array<uint8_t, wire::kMaxDatagram> bytes {};
        uint8_t* body() { return bytes.data(); }
    };

    struct QueueEntry {
        uint32_t queueTime = 0;
        uint32_t address = 0;
        uint16_t port = 0;
        Message message;
    };

    Message& outgoing(wire::MessageType type, int size);
    void sendOutgoing();
    void pumpSendQueue();
    void sendSyncRequest();
    void sendPendingOutput();
    // Sends the pending inputs and status words and restarts the resend timer.
    void resendInput(uint32_t now);
    void sendQualityReport(uint32_t now);
    void updateNetworkStats(uint32_t now);
    void runTimers(uint32_t now);
    void queueEvent(const Event& event);
    void queueDisconnected();
    void fault();
    void dropAcknowledged(int ackFrame);

    bool onSyncRequest(const uint8_t* data, int length);
    bool onSyncReply(const uint8_t* data, int length);
    bool onInput(const uint8_t* data, int length);
    bool mergeConnectStatus(const uint8_t* data);
    static uint32_t mergedConnectStatus(uint32_t known, uint32_t reported);
    // An Input datagram behind the window cuts a player whom the words of a
    // newer one kept connected.
    bool cutsAPlayerNewerWordsKeep(const uint8_t* data) const;
    bool takeInputFrames(const uint8_t* data);
    bool onQualityReport(const uint8_t* data);
    bool onQualityReply(const uint8_t* data);
    bool onUserMessage(const uint8_t* data);

    Udp* m_udp = nullptr;
    uint32_t m_peerAddress = 0;
    uint16_t m_peerPort = 0;
    uint16_t m_magic = 0;
    int m_queue = -1;
    uint16_t m_peerMagic = 0;
    bool m_connected = false;
    bool m_faulted = false;
    bool m_othersWordsIgnored = false;
    int m_sendLatency = 0;
    int m_oopPercent = 0;
    bool m_holding = false;
    QueueEntry m_heldMessage {};
    uint32_t m_heldSendTime = 0;

    std::mutex m_sendLock;
    RingBuffer<QueueEntry, 64> m_sendQueue;
    Message m_outgoing {};

    std::array<uint8_t, wire::kMaxVerificationSize> m_verification {};
    int m_verificationSize = 0;

    int m_roundTripTime = 0;
    int m_pingSamples = 0;
    bool m_qualityReplied = false;
    uint32_t m_lastQualityReplyTime = 0;
    int m_packetsSent = 0;
    int m_bytesSent = 0;
    int m_kbpsSent = 0;
    uint32_t m_statsStartTime = 0;

    const uint32_t* m_localConnectStatus = nullptr;
    std::array<uint32_t, ConnectStatus::kWords> m_peerConnectStatus {};
    std::array<int, ConnectStatus::kWords> m_connectedStamp {};
    std::array<uint64_t, ConnectStatus::kWords> m_cutOrder {};
    // The sequence of the newest Input datagram whose words were merged.
    bool m_mergedAnInput = false;
    uint16_t m_mergedInputSequence = 0;
    bool m_heardSinceHandshake = false;

    State m_state = State::Syncing;
    uint32_t m_lastProgress = 0;
    int m_roundTripsRemaining = 0;
    uint32_t m_random = 0;
    uint32_t m_lastSyncRequestTime = 0;
    bool m_qualityReportSent = false;
    uint32_t m_lastQualityReportTime = 0;
    bool m_statsUpdated = false;
    uint32_t m_lastStatsTime = 0;
    bool m_inputTimeRecorded = false;
    uint32_t m_lastInputTime = 0;

    int m_localFrameAdvantage = 0;
    int m_remoteFrameAdvantage = 0;

    PendingInputs m_pendingOutput;
    GameInput m_lastReceivedInput {};
    int m_inputFrameLimit = INT_MAX;

    bool m_sentAnything = false;
    uint32_t m_lastSendTime = 0;
    uint32_t m_lastReceiveTime = 0;
    uint32_t m_shutdownTime = 0;
    bool m_disconnectEventSent = false;
    bool m_disconnectPending = false;
    int m_disconnectTimeout = 0;
    int m_disconnectNotifyStart = 0;
    bool m_disconnectNotifySent = false;
    uint32_t m_lastCutNoticeTime = 0;

    uint16_t m_nextSendSequence = 0;
    uint16_t m_lastReceivedSequence = 0;

    TimeSync m_timeSync;
    RingBuffer<Event, 64> m_events;
};

} // namespace rbk

/*
 * Follows a match as a spectator by playing back the inputs a host sends. Idle pumps the socket,
 * which hands datagrams to onMessage and on to the host link; the link's events are then drained,
 * and inputs land in a ring indexed by frame number. SynchronizeInput takes them out one frame at
 * a time and is what moves m_nextFrame on.
 */
#include "lib/rbk/backends/viewer_backend.h"

#include "lib/rbk/rbk_exception.h"
#include "platform/monotonic_clock.h"

#include <cstring>

namespace rbk {

SpectatorBackend::SpectatorBackend(const SessionCallbacks& callbacks, const char* gameName, uint16_t localPort,
    int playerCount, int inputSize, const char* hostAddress, uint16_t hostPort, const void* verification,
    int verificationSize)
    : m_callbacks(callbacks)
    , m_inputSize(inputSize)
    , m_playerCount(playerCount)
{
    m_udp.setup(localPort, m_poll, this);
    // The verification data is given to the link before synchronize starts the handshake.
    m_host.setVerification(verification, verificationSize);
    m_host.init(&m_udp, m_poll, 0, hostAddress, hostPort, nullptr);
    m_host.synchronize();
    if (m_callbacks.beginGame)
        m_callbacks.beginGame(gameName);
}

void SpectatorBackend::raise(int code, int a, int b, int c)
{
    raiseSessionEvent(m_callbacks, code, a, b, c);
}

int SpectatorBackend::Idle(int)
{
    // Only frames with a free record are taken; a host that runs further
    // ahead finds this side's output full and drops it.
    m_host.setInputFrameLimit(m_nextFrame + kInputWindow - 1);
    // The limit above must be set before pumping. With a window of 64 and next frame 10 it is 73,
    // which goes in slot 9, already played; frame 74 would overwrite slot 10 before it is read.
    m_poll.pump();
    drainHostEvents();
    checkHandshakeTimeout();
    return Ok;
}

void SpectatorBackend::checkHandshakeTimeout()
{
    // Covers the handshake only; a timeout of zero or less turns this check off.
    if (m_disconnectRaised || m_disconnectTimeout <= 0 || !m_host.isSyncing())
        return;
    const uint32_t now = vc::platform::monotonicMilliseconds32();
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFF00 to
    // 0x100 is 512 ms.
    if (int32_t(now - m_host.lastProgress()) > m_disconnectTimeout) {
        m_disconnectRaised = true;
        raise(EventDisconnectedFromPeer, 0);
    }
}

int SpectatorBackend::SetDisconnectTimeout(int timeoutMs)
{
    // Kept here for checkHandshakeTimeout, besides being passed to the link.
    m_disconnectTimeout = timeoutMs;
    m_host.setDisconnectTimeout(timeoutMs);
    return Ok;
}

int SpectatorBackend::SetDisconnectNotifyStart(int timeoutMs)
{
    m_host.setDisconnectNotifyStart(timeoutMs);
    return Ok;
}

int SpectatorBackend::AdvanceFrame()
{
    // Takes in what has arrived; the frame counter was already moved by SynchronizeInput.
    Idle(0);
    drainHostEvents();
    return Ok;
}

int SpectatorBackend::SynchronizeInput(void* values, int size, int* disconnectFlags)
{
    if (m_synchronizing)
        return NotSynchronized;
    const GameInput& input = m_inputs[m_nextFrame % kInputWindow];
    // The slot still holds an older frame, so the wanted one has not come in. m_nextFrame stays
    // put and the game can ask again later.
    if (input.frame < m_nextFrame)
        return PredictionThreshold;
    if (input.frame > m_nextFrame)
        return GeneralFailure; // the host ran more than the window ahead
    RBK_ASSERT(size >= m_inputSize * m_playerCount);
    std::memcpy(values, input.bits, size_t(m_inputSize * m_playerCount));
    if (disconnectFlags)
        *disconnectFlags = 0;
    ++m_nextFrame;
    return Ok;
}

// Reports the last frame handed to the game, not the newest one received.
int SpectatorBackend::GetConfirmedFrame(int* frame)
{
    *frame = m_nextFrame - 1;
    return Ok;
}

void SpectatorBackend::onMessage(uint32_t address, uint16_t port, const uint8_t* data, int length)
{
    // Datagrams from a sender the host link does not claim are dropped.
    if (m_host.claimsSender(address, port))
        m_host.onMessage(data, length);
}

void SpectatorBackend::drainHostEvents()
{
    UdpProtocol::Event event;
    while (m_host.getEvent(event)) {
        switch (event.type) {
        case UdpProtocol::Event::Connected:
            raise(EventConnectedToPeer, 0);
            break;
        case UdpProtocol::Event::Synchronizing:
            raise(EventSynchronizingWithPeer, 0, event.count, event.total);
            break;
        case UdpProtocol::Event::Synchronized:
            if (m_synchronizing) {
                raise(EventSynchronizedWithPeer, 0);
                raise(EventRunning);
                // Cleared after both events, so a SynchronizeInput call made from within those
                // callbacks still returns NotSynchronized.
                m_synchronizing = false;
            }
            break;
        case UdpProtocol::Event::NetworkInterrupted:
            raise(EventConnectionInterrupted, 0, event.disconnectTimeout);
            break;
        case UdpProtocol::Event::NetworkResumed:
            raise(EventConnectionResumed, 0);
            break;
        case UdpProtocol::Event::Disconnected:
            // The handshake timeout may have reported the loss already; the shared flag keeps the
            // game from being told twice.
            if (!m_disconnectRaised)
                raise(EventDisconnectedFromPeer, 0);
            m_disconnectRaised = true;
            break;
        case UdpProtocol::Event::Input:
            m_host.setLocalFrameNumber(event.input.frame);
            // Acknowledged on arrival, not when the game plays the frame.
            m_host.sendInputAck();
            m_inputs[event.input.frame % kInputWindow] = event.input;
            break;
        case UdpProtocol::Event::UserMessage:
            if (m_callbacks.onUserMessage)
                m_callbacks.onUserMessage(event.data, event.length);
            break;
        default:
            break;
        }
    }
}

} // namespace rbk

/*
 * Passes link latches between two consoles, one scan line at a time. A partner is accepted in
 * connect by its handle's magic; exchange then publishes this side's latch, lets the host
 * synchronise at the deadline, and stores the partner's latch.
 */
#include "testcore/link_port.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

namespace vcstandin {

namespace {

constexpr uint32_t kHandleMagic = 0x4C4E4B50; // "LNKP"

} // namespace

LinkPort::LinkPort(CallLog& log)
    : m_log(log)
{
    m_handle.magic = kHandleMagic;
}

uint64_t LinkPort::nextStamp()
{
    // The stamp goes past both sides' last stamps, so that events in the two logs can be ordered:
    // own 5 and partner 9 give 10.
    const uint64_t partner = m_other ? m_other->stamp : 0;
    m_handle.stamp = std::max(m_handle.stamp, partner) + 1;
    return m_handle.stamp;
}

void LinkPort::connect(void* other, vcore_link_sync_t sync, void* user)
{
    const auto* handle = static_cast<const LinkHandle*>(other);
    m_other = handle && handle->magic == kHandleMagic ? handle : nullptr;
    m_sync = m_other ? sync : nullptr;
    m_user = m_other ? user : nullptr;
    m_deadline = 0;
    if (m_logging)
        m_log.write("retro_vimocorvisio_link_connect %s #%" PRIu64, m_other ? "on" : "off", nextStamp());
}

void LinkPort::setDeadline(uint32_t deadline)
{
    m_deadline = deadline;
    if (m_logging)
        m_log.write("retro_vimocorvisio_link_deadline %" PRIu32 " #%" PRIu64, deadline, nextStamp());
}

void LinkPort::clearReceived()
{
    std::memset(m_audio, 0, sizeof m_audio);
    std::memset(m_serial, 0, sizeof m_serial);
}

bool LinkPort::exchange(unsigned line, uint32_t ownLatch, uint32_t& peerLatch)
{
    m_handle.latch = ownLatch;
    if (!m_other)
        return false;
    const uint32_t time = uint32_t(line) * kLineTime;
    if (m_sync && m_deadline != kNoDeadline && time >= m_deadline) {
        m_log.count(Counter::LinkSyncs);
        if (m_logging)
            m_log.write("link_sync %" PRIu32 " #%" PRIu64, time, nextStamp());
        // The sync comes before the read below, so that a latch the partner changes meanwhile is
        // the one received.
        m_sync(m_user, time);
    }
    peerLatch = m_other->latch;
    const size_t slot = (line % (kAudioSize / 4)) * 4;
    std::memcpy(m_audio + slot, &peerLatch, 4);
    if (m_gameGear)
        m_serial[line % kSerialSize] = uint8_t(peerLatch ^ line);
    return true;
}

} // namespace vcstandin

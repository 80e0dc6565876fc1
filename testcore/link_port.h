#pragma once

#include "core/abi/vcore_abi.h"
#include "testcore/call_log.h"
#include "testcore/machine.h"

#include <cstddef>
#include <cstdint>

namespace vcstandin {

// What one console's link port shows the other copy of the module through
// the handle of retro_vimocorvisio_link_io: its latch, and the stamp that
// orders the link events of both call logs.
struct LinkHandle {
    uint32_t magic;
    uint32_t latch;
    uint64_t stamp;
};

// The console's end of the cable. A scan line takes link time line × 3420;
// once the host's deadline (other than "none") is reached the port calls
// the host's sync once in that line, then reads the partner's latch. The
// link audio block and the Game Gear serial buffer live outside the core
// state, so the host saves them on their own.
class LinkPort final : public LinkWire {
public:
    static constexpr uint32_t kLineTime = 3420;
    static constexpr uint32_t kNoDeadline = 0xFFFFFFFFu;
    static constexpr size_t kAudioSize = 64;
    static constexpr size_t kSerialSize = 16;

    explicit LinkPort(CallLog& log);

    void* handle() { return &m_handle; }
    // Three nulls disconnect.
    void connect(void* other, vcore_link_sync_t sync, void* user);
    void setDeadline(uint32_t deadline);
    // Logs sync, deadline and connect calls with their stamps.
    void setLogging(bool on) { m_logging = on; }
    void setGameGear(bool on) { m_gameGear = on; }
    // A new game: nothing received yet.
    void clearReceived();

    bool exchange(unsigned line, uint32_t ownLatch, uint32_t& peerLatch) override;

    const uint8_t* audio() const { return m_audio; }
    uint8_t* audio() { return m_audio; }
    const uint8_t* serial() const { return m_serial; }
    uint8_t* serial() { return m_serial; }

private:
    uint64_t nextStamp();

    CallLog& m_log;
    LinkHandle m_handle {};
    const LinkHandle* m_other = nullptr;
    vcore_link_sync_t m_sync = nullptr;
    void* m_user = nullptr;
    uint32_t m_deadline = 0;
    bool m_logging = false;
    bool m_gameGear = false;
    uint8_t m_audio[kAudioSize] = {};
    uint8_t m_serial[kSerialSize] = {};
};

} // namespace vcstandin

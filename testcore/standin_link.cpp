// The link cable entry points: the console's link port, its latch, the link
// audio block and the Game Gear link state, with the controls that make
// them misbehave.
#include "testcore/standin_core.h"

#include <cstdio>
#include <cstring>

namespace vcstandin {

namespace {

constexpr size_t kGgLinkStateSize = LinkPort::kSerialSize;

// Whether a failure control asks this call to fail; uses up one of its uses.
bool failureAsked(Controls& controls, ControlKey key, const char* which)
{
    // A control set to the other direction, such as "load" during a save, does not match and is
    // not used up.
    if (!controls.textIs(key, which))
        return false;
    controls.consume(key);
    return true;
}

std::string hexOf(const uint8_t* data, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
    }
    return text;
}

} // namespace

void StandInCore::attachLinkPort()
{
    // Needs an existing machine, since m_machine is dereferenced without a test. Received data is
    // dropped and the Game Gear mode set before the machine gets the wire.
    m_link.clearReceived();
    m_link.setGameGear(m_machine->setup().family == Family::GameGear);
    m_machine->setLinkWire(&m_link);
}

void* StandInCore::linkIo()
{
    syncFrame();
    m_log.write("retro_vimocorvisio_link_io");
    return m_link.handle();
}

void StandInCore::linkConnect(void* other, vcore_link_sync_t sync, void* user)
{
    syncFrame();
    // Logging follows the control as it stands at this call, and is set before connecting so that
    // it already applies to the connection.
    m_link.setLogging(m_controls.active(ControlKey::LinkLog));
    m_link.connect(other, sync, user);
}

void StandInCore::linkDeadline(uint32_t linkTime)
{
    m_link.setLogging(m_controls.active(ControlKey::LinkLog));
    m_link.setDeadline(linkTime);
}

uint32_t StandInCore::linkLatch()
{
    syncFrame();
    uint32_t latch = m_machine ? m_machine->link.ownLatch : 0;
    // Only the answer changes; the machine keeps its own latch, which the "link.latch" query still
    // shows.
    if (m_controls.active(ControlKey::LinkLatchValue))
        latch = uint32_t(m_controls.number(ControlKey::LinkLatchValue));
    m_log.write("retro_vimocorvisio_link_latch -> 0x%X", latch);
    return latch;
}

void StandInCore::linkRestoreLatch(uint32_t latch)
{
    syncFrame();
    m_log.write("retro_vimocorvisio_link_restore_latch 0x%X", latch);
    if (m_machine)
        m_machine->restoreLinkLatch(latch);
}

size_t StandInCore::linkAudioSize()
{
    // The control changes only the size reported here. Save and load go on comparing with
    // kAudioSize, so a host that uses an altered size is refused.
    return size_t(m_controls.number(ControlKey::LinkAudioSize, LinkPort::kAudioSize));
}

bool StandInCore::linkAudioSave(void* destination, size_t size)
{
    syncFrame();
    // failureAsked stands last on purpose: a call already refused for a null pointer or a wrong
    // size does not use up a requested failure.
    const bool ok = destination && size == LinkPort::kAudioSize && !failureAsked(m_controls, ControlKey::LinkAudioFail, "save");
    if (ok)
        std::memcpy(destination, m_link.audio(), size);
    m_log.write("retro_vimocorvisio_link_audio_save %zu -> %d", size, ok ? 1 : 0);
    return ok;
}

bool StandInCore::linkAudioLoad(const void* source, size_t size)
{
    syncFrame();
    // A refused load leaves the audio block as it was, because the copy happens only after all
    // checks.
    const bool ok = source && size == LinkPort::kAudioSize && !failureAsked(m_controls, ControlKey::LinkAudioFail, "load");
    if (ok)
        std::memcpy(m_link.audio(), source, size);
    m_log.write("retro_vimocorvisio_link_audio_load %zu -> %d", size, ok ? 1 : 0);
    return ok;
}

size_t StandInCore::ggLinkStateSize()
{
    return size_t(m_controls.number(ControlKey::GgLinkStateSize, kGgLinkStateSize));
}

bool StandInCore::ggLinkStateSave(void* destination, size_t size)
{
    syncFrame();
    // Works like linkAudioSave, but on the serial state and with its own failure control, so audio
    // and serial failures can be asked for separately.
    const bool ok = destination && size == kGgLinkStateSize && !failureAsked(m_controls, ControlKey::GgLinkFail, "save");
    if (ok)
        std::memcpy(destination, m_link.serial(), size);
    m_log.write("retro_vimocorvisio_gg_link_state_save %zu -> %d", size, ok ? 1 : 0);
    return ok;
}

bool StandInCore::ggLinkStateLoad(const void* source, size_t size)
{
    syncFrame();
    // The size must match exactly; a shorter state is refused and not loaded in part.
    const bool ok = source && size == kGgLinkStateSize && !failureAsked(m_controls, ControlKey::GgLinkFail, "load");
    if (ok)
        std::memcpy(m_link.serial(), source, size);
    m_log.write("retro_vimocorvisio_gg_link_state_load %zu -> %d", size, ok ? 1 : 0);
    return ok;
}

// "link.audio" and "link.gg_state" in hex, "link.latch" as the machine holds it.
std::string StandInCore::linkQuery(const std::string& key, bool& known)
{
    known = true;
    if (key == "link.audio")
        return hexOf(m_link.audio(), LinkPort::kAudioSize);
    if (key == "link.gg_state")
        return hexOf(m_link.serial(), LinkPort::kSerialSize);
    if (key == "link.latch") {
        char buffer[16];
        // Without a machine the latch reads as "0x0" and the key still counts as known.
        std::snprintf(buffer, sizeof buffer, "0x%X", m_machine ? m_machine->link.ownLatch : 0u);
        return buffer;
    }
    known = false;
    return {};
}

} // namespace vcstandin

// The inspection entry points over the loaded machine.
#include "testcore/memory_domains.h"
#include "testcore/standin_core.h"

#include <cstring>

namespace vcstandin {

namespace {

constexpr int kSegaCdHardware = 132;

} // namespace

// The first match wins, from the most specific hardware to the least, so the laser disc is tested
// before the ordinary disc. The machine is used at once, so the caller must have checked that a
// game is loaded, as inspectInfo does.
const char* StandInCore::systemName() const
{
    const MachineSetup& setup = m_machine->setup();
    if (m_laserDisc.loaded())
        return "MegaLD";
    // The hardware number also counts, so the name stays a Mega-CD one when no disc is loaded.
    if (m_disc.loaded() || setup.systemHw == kSegaCdHardware)
        return setup.x32Active ? "Mega-CD + 32X" : "Mega-CD";
    // Only the plain Mega Drive family gets the suffix here; other families keep the name from
    // their traits.
    if (setup.x32Active && setup.family == Family::MegaDrive)
        return "Mega Drive + 32X";
    return m_machine->traits().systemName;
}

uint32_t StandInCore::hardwareFlags() const
{
    const MachineSetup& setup = m_machine->setup();
    uint32_t flags = 0;
    if (setup.header.has(ToyHeader::kSpriteZoomOff))
        flags |= Inspection::kSpriteZoomOff;
    if (setup.header.has(ToyHeader::kStrictTmsMasks))
        flags |= Inspection::kStrictTmsMasks;
    if (setup.x32Active)
        flags |= Inspection::kHas32x;
    if (setup.family == Family::Firecore)
        flags |= Inspection::kHasFirecore;
    return flags;
}

// Header fields a newer or broken core would write, and one state field
// shown wider than any value needs.
void StandInCore::overrideInfoHeader(uint8_t* record) const
{
    // Values are written low byte first, one byte at a time, so neither host byte order nor
    // alignment matters: 0x00010002 becomes 02 00 01 00.
    const auto put32 = [record](uint32_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            record[at + uint32_t(i)] = uint8_t(value >> (8 * i));
    };
    if (m_controls.active(ControlKey::InspectVersion))
        put32(0, uint32_t(m_controls.number(ControlKey::InspectVersion, 0)));
    if (m_controls.active(ControlKey::InspectDigits)) {
        // The fields start after 112 bytes and a fixed run of kMaxDomains 64-byte entries, so the
        // position does not depend on how many domains are in use.
        constexpr uint32_t kFirstField = 112 + Inspection::kMaxDomains * 64;
        constexpr uint32_t kHardwareState = 8;
        put32(28, 1);
        put32(kFirstField, kHardwareState);
        put32(kFirstField + 4, uint32_t(m_controls.number(ControlKey::InspectDigits, 0)));
        const uint64_t frames = m_machine->frame();
        // The 64-bit frame number is stored as two words, low one first: 0x100000002 gives 2, then
        // 1.
        put32(kFirstField + 8, uint32_t(frames));
        put32(kFirstField + 12, uint32_t(frames >> 32));
        // The lengths 4 and 6 include the terminating zero.
        std::memcpy(record + kFirstField + 16, "Toy", 4);
        std::memcpy(record + kFirstField + 48, "Frame", 6);
    }
    // This comes last because the digits control also writes the word at 28; when both are active,
    // this value stays.
    if (m_controls.active(ControlKey::InspectFields))
        put32(28, uint32_t(m_controls.number(ControlKey::InspectFields, 0)));
}

bool StandInCore::inspectInfo(uint32_t version, uint32_t captureMask, void* record, uint32_t size)
{
    syncFrame();
    const bool answered =
        gameLoaded() && record && version == Inspection::kVersion && size == Inspection::kRecordSize;
    if (answered) {
        Inspection::Identity identity;
        identity.systemName = systemName();
        identity.hardwareFlags = hardwareFlags();
        identity.domainCountOverride = uint32_t(m_controls.number(ControlKey::InspectDomains, 0));
        Inspection(*m_machine).fillInfo(identity, static_cast<uint8_t*>(record));
        // The overrides must follow fillInfo, since they replace parts of the finished record.
        // captureMask has no effect on the answer and is only logged.
        overrideInfoHeader(static_cast<uint8_t*>(record));
    }
    m_log.write("retro_vimocorvisio_inspect_info %u %u %u -> %d", version, captureMask, size, answered ? 1 : 0);
    return answered;
}

uint32_t StandInCore::inspectRead(uint32_t domain, uint32_t offset, void* data, uint32_t length)
{
    syncFrame();
    uint32_t count =
        gameLoaded() ? Inspection(*m_machine).read(domain, offset, static_cast<uint8_t*>(data), length) : 0;
    // A core that claims more than it was asked for.
    if (count != 0 && m_controls.active(ControlKey::InspectReadOver))
        count += uint32_t(m_controls.number(ControlKey::InspectReadOver, 0));
    // A core that answers one byte fewer than it could.
    if (count != 0 && m_controls.active(ControlKey::InspectReadShort) && m_controls.number(ControlKey::InspectReadShort) != 0)
        --count;
    m_log.write("retro_vimocorvisio_inspect_read %u 0x%X %u -> %u", domain, offset, length, count);
    return count;
}

bool StandInCore::inspectWritable(uint32_t domain)
{
    syncFrame();
    // While the control is active, every domain is reported as not writable. inspectWrite does not
    // look at that control itself.
    const bool writable =
        gameLoaded() && !m_controls.active(ControlKey::InspectWritable) && Inspection(*m_machine).writable(domain);
    m_log.write("retro_vimocorvisio_inspect_writable %u -> %d", domain, writable ? 1 : 0);
    return writable;
}

uint32_t StandInCore::inspectWrite(uint32_t domain, uint32_t offset, const void* data, uint32_t length)
{
    syncFrame();
    uint32_t count = 0;
    // A short write stores all but the last byte.
    const uint32_t stored = length > 1 && m_controls.take(ControlKey::InspectWriteShort) ? length - 1 : length;
    // Only writes of 1 to 4 bytes go through. The refusal control is asked last, so a call without
    // a game or with a bad length does not touch it.
    if (gameLoaded() && length >= 1 && length <= 4 && !m_controls.take(ControlKey::InspectWriteRefuse))
        count = Inspection(*m_machine).write(domain, offset, static_cast<const uint8_t*>(data), stored);
    m_log.write("retro_vimocorvisio_inspect_write %u 0x%X %u -> %u", domain, offset, length, count);
    return count;
}

} // namespace vcstandin

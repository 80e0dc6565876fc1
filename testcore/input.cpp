/*
 * Remembers the controller setup and turns the host's answers for a polled frame into one
 * snapshot. Each setter stores its own values and marks its path as current, and the device and
 * three-button questions are answered from that path alone. Reading goes in two passes: first the
 * pad words of all eight ports, then the pointer devices of ports 0 to 2, which add their buttons
 * to those words.
 */
#include "testcore/input.h"

#include "core/abi/vcore_abi.h"

namespace vcstandin {

namespace {

constexpr uint16_t kSixButtonBits = 1u << VCORE_JOYPAD_SELECT | 1u << VCORE_JOYPAD_X | 1u << VCORE_JOYPAD_L
    | 1u << VCORE_JOYPAD_R;

bool isGun(PortDeviceKind kind)
{
    return kind == PortDeviceKind::LightPhaser || kind == PortDeviceKind::Menacer
        || kind == PortDeviceKind::Justifier;
}

} // namespace

void PortSetup::reset()
{
    *this = PortSetup {};
}

void PortSetup::setDevice(unsigned port, unsigned device)
{
    // An out-of-range port stores nothing, yet the call still makes the plain path current.
    if (port < 8)
        m_deviceIds[port] = int(device);
    m_path = Path::Plain;
}

void PortSetup::setControllers(unsigned multitap, uint32_t connectedMask, uint32_t sixMask, uint32_t deviceBits)
{
    // Values of the other two paths are kept, not reset, so a later setDevice for one port brings
    // back the earlier ids of the others.
    m_multitap = multitap;
    m_connected = connectedMask;
    m_six = sixMask;
    m_deviceBits = deviceBits;
    m_path = Path::Controllers;
}

void PortSetup::setMultitap(unsigned kind, uint32_t connectedBits, uint32_t sixBits)
{
    m_tapKind = kind;
    m_tapConnected = connectedBits;
    m_tapSix = sixBits;
    m_path = Path::Multitap;
}

PortDeviceKind PortSetup::deviceKind(unsigned port) const
{
    if (port > 2)
        return PortDeviceKind::Pad;
    switch (m_path) {
    case Path::Multitap:
        return PortDeviceKind::Pad;
    case Path::Controllers: {
        // Three bits per port: deviceBits 0x21 gives kind 1 (LightPhaser) on port 0 and kind 4
        // (MdMouse) on port 1. The value 7 has no enumerator and becomes Pad.
        const unsigned kind = (m_deviceBits >> (3 * port)) & 7;
        return kind <= 6 ? PortDeviceKind(kind) : PortDeviceKind::Pad;
    }
    case Path::Plain:
        break;
    }
    // With plain ids, port 2 follows port 1: a Justifier there occupies both, and port 2's own id
    // is not consulted.
    if (port == 2)
        return m_deviceIds[1] == int(VCORE_DEVICE_JUSTIFIER) ? PortDeviceKind::Justifier : PortDeviceKind::Pad;
    switch (m_deviceIds[port]) {
    case int(VCORE_DEVICE_PHASER):
        return PortDeviceKind::LightPhaser;
    case int(VCORE_DEVICE_MENACER):
        return PortDeviceKind::Menacer;
    case int(VCORE_DEVICE_JUSTIFIER):
        return PortDeviceKind::Justifier;
    default:
        return PortDeviceKind::Pad;
    }
}

bool PortSetup::threeButton(unsigned port) const
{
    // The range test comes first because deviceKind answers Pad for high ports, and the port is
    // used below as a shift count and array index.
    if (port > 7 || deviceKind(port) != PortDeviceKind::Pad)
        return false;
    switch (m_path) {
    case Path::Controllers:
        // A set bit means six buttons, hence the negation.
        return !(m_six >> port & 1);
    case Path::Multitap:
        return !(m_tapSix >> port & 1);
    case Path::Plain:
        break;
    }
    // A port never given an id holds -1 and so counts as not three-button.
    return m_deviceIds[port] == int(VCORE_DEVICE_MD_PAD3);
}

uint32_t PortSetup::denseMap() const
{
    uint32_t map = 0xFFFFFFFFu;
    unsigned slot = 0;
    for (unsigned port = 0; port < 8; ++port) {
        if (!(m_connected >> port & 1))
            continue;
        // Clear the nibble before inserting the port. Connected mask 0x0A puts port 1 in slot 0
        // and port 3 in slot 1, giving 0xFFFFFF31.
        map &= ~(0xFu << (4 * slot));
        map |= port << (4 * slot);
        ++slot;
    }
    return map;
}

int16_t InputReader::ask(unsigned port, unsigned device, unsigned id)
{
    // Counted even when there is no query function; the answer is then 0, as if nothing were
    // pressed.
    ++m_queries;
    return m_query ? m_query(port, device, 0, id) : 0;
}

uint16_t InputReader::padWord(unsigned port)
{
    // One query replaces sixteen. The answer is signed, so the cast restores the top button:
    // -32768 becomes 0x8000.
    if (m_bitmasks)
        return uint16_t(ask(port, VCORE_DEVICE_JOYPAD, VCORE_JOYPAD_MASK));
    uint16_t word = 0;
    for (unsigned id = 0; id < 16; ++id) {
        if (ask(port, VCORE_DEVICE_JOYPAD, id))
            word = uint16_t(word | 1u << id);
    }
    return word;
}

// Gun buttons join the pad word where the host takes them from (3 → B,
// 4 → A, 6 → START); the trigger and the off-screen flag have their bytes.
void InputReader::readGun(unsigned port, InputSnapshot& out)
{
    // Each port owns two neighbouring entries, so port 2 uses 4 and 5, the last ones.
    out.pointer[2 * port] = ask(port, VCORE_DEVICE_LIGHTGUN, VCORE_LIGHTGUN_SCREEN_X);
    out.pointer[2 * port + 1] = ask(port, VCORE_DEVICE_LIGHTGUN, VCORE_LIGHTGUN_SCREEN_Y);
    if (ask(port, VCORE_DEVICE_LIGHTGUN, VCORE_LIGHTGUN_IS_OFFSCREEN))
        out.offscreen = uint8_t(out.offscreen | 1u << port);
    if (ask(port, VCORE_DEVICE_LIGHTGUN, VCORE_LIGHTGUN_TRIGGER))
        out.trigger = uint8_t(out.trigger | 1u << port);
    if (ask(port, VCORE_DEVICE_LIGHTGUN, VCORE_LIGHTGUN_AUX_A))
        out.pads[port] = uint16_t(out.pads[port] | 1u << VCORE_JOYPAD_B);
    if (ask(port, VCORE_DEVICE_LIGHTGUN, VCORE_LIGHTGUN_AUX_B))
        out.pads[port] = uint16_t(out.pads[port] | 1u << VCORE_JOYPAD_A);
    if (ask(port, VCORE_DEVICE_LIGHTGUN, VCORE_LIGHTGUN_START))
        out.pads[port] = uint16_t(out.pads[port] | 1u << VCORE_JOYPAD_START);
}

void InputReader::readMotion(unsigned port, InputSnapshot& out)
{
    out.pointer[2 * port] = ask(port, VCORE_DEVICE_MOUSE, VCORE_MOUSE_X);
    out.pointer[2 * port + 1] = ask(port, VCORE_DEVICE_MOUSE, VCORE_MOUSE_Y);
    // The two arrays pair by index, so their order must match: the left button sets Y, the right
    // one B.
    const unsigned ids[] = {VCORE_MOUSE_LEFT, VCORE_MOUSE_RIGHT, VCORE_MOUSE_MIDDLE, VCORE_MOUSE_BUTTON_4};
    const unsigned bits[] = {VCORE_JOYPAD_Y, VCORE_JOYPAD_B, VCORE_JOYPAD_A, VCORE_JOYPAD_START};
    for (int i = 0; i < 4; ++i) {
        if (ask(port, VCORE_DEVICE_MOUSE, ids[i]))
            out.pads[port] = uint16_t(out.pads[port] | 1u << bits[i]);
    }
}

void InputReader::readPaddle(unsigned port, InputSnapshot& out)
{
    // Only the x entry is written; y keeps the snapshot's initial 0.
    out.pointer[2 * port] = ask(port, VCORE_DEVICE_ANALOG, 0);
}

InputSnapshot InputReader::read(const PortSetup& setup, bool megaDriveHardware)
{
    InputSnapshot out;
    for (unsigned port = 0; port < 8; ++port) {
        uint16_t word = padWord(port);
        if (megaDriveHardware && setup.threeButton(port))
            word = uint16_t(word & ~kSixButtonBits);
        // This assigns the whole word, so it must run before the device pass, whose button bits it
        // would otherwise erase.
        out.pads[port] = word;
    }
    for (unsigned port = 0; port < 3; ++port) {
        const PortDeviceKind kind = setup.deviceKind(port);
        if (isGun(kind))
            readGun(port, out);
        else if (kind == PortDeviceKind::MdMouse || kind == PortDeviceKind::SportsPad)
            readMotion(port, out);
        else if (kind == PortDeviceKind::SmsPaddle)
            readPaddle(port, out);
    }
    return out;
}

} // namespace vcstandin

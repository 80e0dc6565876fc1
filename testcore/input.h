#pragma once

#include <cstdint>

namespace vcstandin {

// Device kinds of the controller extension (bits 3i..3i+2 of deviceBits).
enum class PortDeviceKind : uint8_t {
    Pad = 0,
    LightPhaser = 1,
    Menacer = 2,
    Justifier = 3,
    MdMouse = 4,
    SmsPaddle = 5,
    SportsPad = 6,
};

// The controller setup the host last gave the core: the device ids of
// retro_set_controller_port_device, or the extension's controllers or
// multitap call, whichever came last.
class PortSetup {
public:
    enum class Path { Plain, Controllers, Multitap };

    void reset();
    void setDevice(unsigned port, unsigned device);
    void setControllers(unsigned multitap, uint32_t connectedMask, uint32_t sixMask, uint32_t deviceBits);
    void setMultitap(unsigned kind, uint32_t connectedBits, uint32_t sixBits);

    Path path() const { return m_path; }
    int deviceId(unsigned port) const { return port < 8 ? m_deviceIds[port] : -1; }
    PortDeviceKind deviceKind(unsigned port) const;
    // A three-button pad ignores X, Y, Z and MODE (on Mega Drive hardware).
    bool threeButton(unsigned port) const;
    // Nibble j = the j-th connected port of the last controllers call, 0xF after.
    uint32_t denseMap() const;

    unsigned controllersMultitap() const { return m_multitap; }
    uint32_t connectedMask() const { return m_connected; }
    uint32_t sixMask() const { return m_six; }
    uint32_t deviceBits() const { return m_deviceBits; }
    unsigned multitapKind() const { return m_tapKind; }
    uint32_t multitapConnected() const { return m_tapConnected; }
    uint32_t multitapSix() const { return m_tapSix; }

private:
    Path m_path = Path::Plain;
    int m_deviceIds[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    unsigned m_multitap = 0;
    uint32_t m_connected = 0;
    uint32_t m_six = 0;
    uint32_t m_deviceBits = 0;
    unsigned m_tapKind = 0;
    uint32_t m_tapConnected = 0;
    uint32_t m_tapSix = 0;
};

// One poll's reading of the eight core ports and the three pointer ports.
struct InputSnapshot {
    uint16_t pads[8] = {};
    int16_t pointer[6] = {}; // x0, y0, x1, y1, x2, y2
    uint8_t offscreen = 0;   // bit = core port
    uint8_t trigger = 0;
};

// Asks the host for every button and device of a polled frame.
class InputReader {
public:
    using StateQuery = int16_t (*)(unsigned port, unsigned device, unsigned index, unsigned id);

    InputReader(StateQuery query, bool bitmasks)
        : m_query(query)
        , m_bitmasks(bitmasks)
    {
    }

    InputSnapshot read(const PortSetup& setup, bool megaDriveHardware);
    unsigned queries() const { return m_queries; }

private:
    int16_t ask(unsigned port, unsigned device, unsigned id);
    uint16_t padWord(unsigned port);
    void readGun(unsigned port, InputSnapshot& out);
    void readMotion(unsigned port, InputSnapshot& out);
    void readPaddle(unsigned port, InputSnapshot& out);

    StateQuery m_query;
    bool m_bitmasks;
    unsigned m_queries = 0;
};

} // namespace vcstandin

#include "netplay/rollback/frame_input.h"

#include "core/core_host.h"

#include <algorithm>

namespace {

// Buttons a three-button pad does not have: SELECT, X, L, R.
constexpr quint32 kSixButtonOnlyBits = (1u << 2) | (1u << 9) | (1u << 10) | (1u << 11);

bool isAnalogKind(int kind)
{
    return kind == 4 || kind == 5 || kind == 6;
}

void applyPad(ControllerPort& port, quint16 buttons)
{
    quint32 word = buttons;
    if (port.deviceKind == 0 && !port.sixButton)
        word &= ~kSixButtonOnlyBits;
    port.padButtons = port.connected ? word : 0;
}

void applyDevice(PointerRecord& record, int deviceKind, quint64 word)
{
    const qint16 x = qint16(word & 0xFFFF);
    const qint16 y = qint16((word >> 16) & 0xFFFF);
    if (isAnalogKind(deviceKind)) {
        record = PointerRecord {x, y, 0};
        return;
    }
    record = PointerRecord {std::max<qint16>(x, -32767), std::max<qint16>(y, -32767), quint8((word >> 32) & 1)};
}

void applyPico(CoreHost& coreHost, const FrameInput& input)
{
    if (!coreHost.gameLoaded || coreHost.picoProfile == 0 || !coreHost.coreApi.picoInput)
        return;
    std::array<quint8, FrameInput::kPicoSize> record = input.pico;
    if (record[0] == 0) {
        record.fill(0);
        record[0] = 1;
        record[1] = 255;
    }
    CurrentCoreHostScope scope(&coreHost);
    coreHost.coreApi.picoInput(record.data(), record.size());
}

} // namespace

void applyFrameInput(CoreHost& coreHost, const FrameInput& input)
{
    applyPico(coreHost, input);
    for (int port = 0; port < FrameInput::kPadCount; ++port)
        applyPad(coreHost.controllerPorts[port], input.pads[port]);
    for (int slot = 0; slot < FrameInput::kDeviceCount; ++slot)
        applyDevice(coreHost.pointerRecords[slot], coreHost.controllerPorts[slot].deviceKind, input.devices[slot]);
}

// The one part of the frame input that needs the console.
#include "netplay/rollback/frame_input.h"

#include "core/core_host.h"

namespace {

bool isAnalogKind(PortDeviceKind kind)
{
    return kind == PortDeviceMdMouse || kind == PortDeviceSmsPaddle || kind == PortDeviceSportsPad;
}

} // namespace

void applyFrameInput(CoreHost& coreHost, const FrameInput& input)
{
    // Called for an absent record too, so each frame hands over its own record, zeros included.
    coreHost.setPicoInput(input.pico);
    for (int port = 0; port < FrameInput::kPadCount; ++port)
        coreHost.setPadButtons(quint32(port), input.pads[port]);
    for (int slot = 0; slot < FrameInput::kDeviceCount; ++slot) {
        const quint64 word = input.devices[slot];
        // The cast restores the sign: 0xFFFF becomes -1.
        const int x = qint16(word & 0xFFFF);
        const int y = qint16((word >> 16) & 0xFFFF);
        // The device now in the slot decides how the word is read; the analog kinds get x and y
        // without the flag from bit 32.
        if (isAnalogKind(coreHost.effectivePortDevice(quint32(slot))))
            coreHost.setAnalog(quint32(slot), x, y);
        else
            coreHost.setPointer(quint32(slot), x, y, quint8((word >> 32) & 1));
    }
}

#pragma once

#include <QtGlobal>

#include <array>
#include <cstddef>

// The controller vocabulary of a console: device kinds, multitap adapters,
// input families and the per-frame input record.

// The device a port carries.
enum PortDeviceKind : quint32 {
    PortDevicePad = 0, // 3- or 6-button pad on Mega Drive, 2-button on 8-bit consoles
    PortDeviceLightPhaser = 1,
    PortDeviceMenacer = 2,
    PortDeviceJustifier = 3,
    PortDeviceMdMouse = 4,
    PortDeviceSmsPaddle = 5,
    PortDeviceSportsPad = 6,
};
inline constexpr quint32 kLastPortDeviceKind = PortDeviceSportsPad;

// The multitap adapter plugged into the console.
enum MultitapKind : quint32 {
    MultitapNone = 0,
    MultitapTeamPlayerPort1 = 1,
    MultitapTeamPlayerPort2 = 2,
    MultitapTeamPlayerBoth = 3,
    MultitapFourWayPlay = 4,
    MultitapMasterTapPort1 = 5,
    MultitapMasterTapPort2 = 6,
    MultitapMasterTapBoth = 7,
};
inline constexpr quint32 kLastMultitapKind = MultitapMasterTapBoth;

// The console family whose pads a game reads.
enum InputFamily : quint32 {
    InputFamilyMegaDrive = 0,
    InputFamilyMasterSystem = 1,
    InputFamilyGameGear = 2,
    InputFamilySg1000 = 3,
    InputFamilyPico = 4,
};

// What byte 0 of a port's input record says the port holds.
enum PortDeviceCode : quint8 {
    PortCodeNone = 0,
    PortCodeThreeButtonPad = 1,
    PortCodeSixButtonPad = 2,
    PortCodeMasterSystemPad = 3,
    PortCodeGameGearPad = 4,
    PortCodeSg1000Pad = 5,
    PortCodeLightPhaser = 6,
    PortCodeMenacer = 7,
    PortCodeJustifier = 8,
    PortCodeMdMouse = 9,
    PortCodeSmsPaddle = 10,
    PortCodePico = 11,
    PortCodeSportsPad = 12,
};

// The input of one frame as movies, the TAS editor, scripts, the input
// display and netplay read it: one 10-byte record per host port at offset
// port × 10; multi-byte fields in the machine's byte order.
using PortInputSnapshot = std::array<quint8, 80>;

namespace PortInputRecord {
inline constexpr std::size_t kSize = 10;
inline constexpr std::size_t kDeviceCode = 0; // PortDeviceCode
inline constexpr std::size_t kButtons = 2;    // quint16: pad buttons or the Pico word
inline constexpr std::size_t kX = 4;          // qint16: paddle position, or the sign of the x motion
inline constexpr std::size_t kY = 6;          // qint16: the sign of the y motion
inline constexpr std::size_t kOffScreen = 8;  // quint8: a light gun aimed off the screen
} // namespace PortInputRecord

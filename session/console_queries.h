#pragma once

#include <QtGlobal>

#include <array>

class CoreHost;

// The 80-byte input record of one frame: 8 ports of 10 bytes (device code,
// buttons, x, y, extra).
using PortInputSnapshot = std::array<quint8, 80>;

// The core's debug layers and audio channels as debugControlsChanged
// announces them.
struct DebugControls {
    quint32 videoLayers = 0;
    quint64 audioChannels = 0;
    bool firecore = false;

    bool operator==(const DebugControls&) const = default;
};

// What the command pipeline asks of the console about its controllers and
// hardware. The console's port configuration and hardware identification are
// not part of the core host yet; until they are, these answer for a console
// at its power-on configuration without a game: port 0 connected, six-button
// pads, port 2 set to a Justifier, no multitap, Mega Drive hardware, no
// debug layers, an empty input record, and no clean recording video.
namespace ConsoleQueries {

bool isPortConnected(const CoreHost& coreHost, int port);
bool portSixButton(const CoreHost& coreHost, int port);
int effectivePortDevice(const CoreHost& coreHost, int port);
int effectiveMultitap(const CoreHost& coreHost);
bool isMasterSystem(const CoreHost& coreHost);
bool isGameGear(const CoreHost& coreHost);
DebugControls debugCapabilities(const CoreHost& coreHost);
PortInputSnapshot portInputSnapshot(const CoreHost& coreHost, bool details);
// Switches the core's clean recording video; false when it cannot.
bool setRecordingVideo(CoreHost& coreHost, bool on);

} // namespace ConsoleQueries

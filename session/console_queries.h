#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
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

// What the session asks of the console about its controllers, hardware,
// media and save RAM. These parts of the core host are not there
// yet; until they are, these answer from what the console stores: the
// ports as set (every device taking effect as chosen), no multitap, two
// players, the console family by the core's hardware id (else by the file
// suffix), no J-Cart, an empty input record, no clean recording video, no
// disc tray, save RAM written when the game closes, and the Pico page as
// the core reports it.
namespace ConsoleQueries {

bool isPortConnected(const CoreHost& coreHost, int port);
bool portSixButton(const CoreHost& coreHost, int port);
int effectivePortDevice(const CoreHost& coreHost, int port);
int effectiveMultitap(const CoreHost& coreHost);
bool isMasterSystem(CoreHost& coreHost);
bool isGameGear(CoreHost& coreHost);
PortInputSnapshot portInputSnapshot(const CoreHost& coreHost, bool details);
// Switches the core's clean recording video; false when it cannot.
bool setRecordingVideo(CoreHost& coreHost, bool on);

quint32 playerCount(const CoreHost& coreHost);
bool hasJCart(const CoreHost& coreHost);
// 0 Mega Drive, 1 Master System, 2 Game Gear, 3 SG-1000, 4 Pico.
int inputFamily(CoreHost& coreHost);
// The storybook page of a Pico game, else 0.
qint32 picoPage(CoreHost& coreHost);

bool flushSaveRamIfDue(CoreHost& coreHost, qint64 nowMs, QString* error);

bool hasDisc(const CoreHost& coreHost);
bool isCdTrayOpen(const CoreHost& coreHost);
int currentDiscIndex(const CoreHost& coreHost);
QStringList discNames(const CoreHost& coreHost);

// The debugger's pending stop after a frame advance; 0 for none.
int debuggerPauseState(const CoreHost& coreHost);

} // namespace ConsoleQueries

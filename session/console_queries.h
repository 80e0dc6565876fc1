#pragma once

#include "core/controller_types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class CoreHost;

// The core's debug layers and audio channels as debugControlsChanged
// announces them.
struct DebugControls {
    quint32 videoLayers = 0;
    quint64 audioChannels = 0;
    bool firecore = false;

    bool operator==(const DebugControls&) const = default;
};

// What the session asks of the console about its clean recording video,
// disc tray and debugger. These parts of the core host are not there yet;
// until they are, these answer from what the console stores: no clean
// recording video, no disc tray and no debugger stop.
namespace ConsoleQueries {

// Switches the core's clean recording video; false when it cannot.
bool setRecordingVideo(CoreHost& coreHost, bool on);

bool hasDisc(const CoreHost& coreHost);
bool isCdTrayOpen(const CoreHost& coreHost);
int currentDiscIndex(const CoreHost& coreHost);
QStringList discNames(const CoreHost& coreHost);

// The debugger's pending stop after a frame advance; 0 for none.
int debuggerPauseState(const CoreHost& coreHost);

} // namespace ConsoleQueries

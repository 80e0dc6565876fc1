/*
 * Answers questions about discs, tray, recording video and debugger stops by passing them on to
 * parts of the core host, and keeps no state of its own.
 */
#include "session/console_queries.h"

#include "core/core_host.h"

namespace ConsoleQueries {

bool setRecordingVideo(CoreHost& coreHost, bool on)
{
    return coreHost.recordingFrames().setVideo(on);
}

bool hasDisc(const CoreHost& coreHost)
{
    return coreHost.gameLoaded && !coreHost.discs.isEmpty();
}

bool isCdTrayOpen(const CoreHost& coreHost)
{
    return coreHost.discDrive().isTrayOpen();
}

// The MegaLD side or Sega CD disc; -1 without one (or for an invalid side).
int currentDiscIndex(const CoreHost& coreHost)
{
    // The side count is read only with a MegaLD game loaded; a count above 0 gives an index even
    // when the disc list is empty.
    const bool megaLdSides = coreHost.gameLoaded && coreHost.megaLdLoaded && coreHost.discDrive().megaLdSideCount() > 0;
    return hasDisc(coreHost) || megaLdSides ? int(coreHost.discDrive().currentIndex()) : -1;
}

QStringList discNames(const CoreHost& coreHost)
{
    return coreHost.discDrive().names();
}

int debuggerPauseState(const CoreHost& host)
{
    return host.debugger().pauseState();
}

} // namespace ConsoleQueries

// The soft reset of the console: the core's reset between clearing and
// re-applying the cheats, with the frame counters and the epoch renewed.
#include "core/core_host.h"

namespace {

constexpr int kSoftResetDiscontinuity = 1;

} // namespace

void CoreHost::reset()
{
    m_debugger.abandonSuspendedFrame();
    m_debugger.markDiscontinuity(kSoftResetDiscontinuity);

    ++machineEpoch;
    frameCounter = 0;
    emulatedTime = 0;
    spriteHintFrame = QImage();
    m_debugger.disconnectTargets();

    if (peer)
        resetLinked();
    else if (gameLoaded)
        resetConsole();

    m_debugger.release(false);
}

// The core forgets its cheats around its reset, so that they are sent again
// to the freshly reset machine.
void CoreHost::resetConsole()
{
    CurrentCoreHostScope scope(this);
    resetCoreCheats();
    coreApi.reset();
    if (m_achievements.isMapBuilt())
        m_achievements.releaseMap();
    applyCheats();
    audioBuffer.resize(0);
}

// The soft reset of the console: the core's reset between clearing and
// re-applying the cheats, with the frame counters and the epoch renewed.
#include "core/core_host.h"

namespace {

constexpr int kSoftResetDiscontinuity = 1;

} // namespace

void CoreHost::reset()
{
    abandonSuspendedFrame();
    markDebugDiscontinuity(kSoftResetDiscontinuity);

    ++machineEpoch;
    frameCounter = 0;
    emulatedTime = 0;
    spriteHintFrame = QImage();
    disconnectDebugTargets();

    if (peer)
        resetLinked();
    else if (gameLoaded)
        resetConsole();

    releaseDebugger(false);
}

// The core forgets its cheats around its reset, so that they are sent again
// to the freshly reset machine.
void CoreHost::resetConsole()
{
    CurrentCoreHostScope scope(this);
    resetCoreCheats();
    coreApi.reset();
    if (achievementMemoryMapBuilt)
        releaseAchievementMemoryMap();
    applyCheats();
    audioBuffer.resize(0);
}

// The power cycle of a cartridge game (disc games are refused): the core's game is unloaded and
// loaded again from the image already held, the save RAM written before and
// read back after.
#include "core/core_host.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/av_info.h"
#include "core/cartridge_image.h"
#include "core/link_cable.h"
#include "platform/monotonic_clock.h"

namespace {

constexpr int kPowerCycleDiscontinuity = 2;
constexpr int kFirstMegaDriveHardware = 128;

} // namespace

bool CoreHost::powerCycle(QString* error, bool applySettings)
{
    // Disc and MegaLD games are not restarted yet: refused before anything
    // changes, the game runs on.
    if (gameLoaded && (!discs.isEmpty() || megaLdLoaded))
        return failText(error, "Диски Sega CD и MegaLD пока не поддерживаются.");
    abandonSuspendedFrame();
    markDebugDiscontinuity(kPowerCycleDiscontinuity);
    ++machineEpoch;
    if (error)
        error->clear();
    if (!gameLoaded)
        return fail(error, translateText(QStringLiteral("Нет загруженной игры.")));

    // The peer's battery memories outlive it: the new peer gets them back.
    const LinkCable::BatteryCopy peerMemories = LinkCable::keepPeerBatteryMemories(*this);
    disconnectLinkCable();

    const bool configured = applySettings && !recordingOptionsInForce;
    const int hardware = systemHardware();
    const bool megaDriveFamily = hardware >= 0 ? hardware >= kFirstMegaDriveHardware
                                               : !isEightBitSuffix(QString::fromUtf8(m_gameExtensionUtf8));
    const QByteArray addOn = coreOptions.value("genesis_plus_gx_add_on");
    const bool attachRequested =
        configured ? segaCdAttachMode == 1 : (addOn == "connected" || addOn == "sega/mega cd");
    if (!isFirecoreGame && attachRequested && megaDriveFamily && !checkSegaCdAttachment(romImage.size(), error))
        return false;
    if (!writeSaveRam(vc::platform::monotonicNanoseconds() / 1000000, true, error))
        return false;

    tearDownForPowerCycle();
    configureHeaderChecksum();
    if (!restartCartridgeInCore(applySettings, error)) {
        unloadGame();
        return false;
    }
    LinkCable::restorePeerBatteryMemories(*this, peerMemories);
    releaseDebugger(true);
    return true;
}

// The game leaves the core; what the core held of it is dropped.
void CoreHost::tearDownForPowerCycle()
{
    CurrentCoreHostScope scope(this);
    if (achievementMemoryMapBuilt)
        releaseAchievementMemoryMap();
    memoryDescriptorCount = 0;
    disconnectDebugTargets();
    releaseGameInCore();
    m_appliedCheatCodes.clear();
    saveFileTable.clear();
    gameLoaded = false;
    audioBuffer.clear();
    videoFrame = QImage();
    spriteHintFrame = QImage();
    for (ControllerPort& port : controllerPorts)
        port.padButtons = 0;
}

// The steps of a cartridge load after the image was read; a failure leaves
// the caller to unload what is left.
bool CoreHost::restartCartridgeInCore(bool applySettings, QString* error)
{
    if (!startCartridgeInCore(error, applySettings,
                              translateText(QStringLiteral("Genesis Plus GX не смог перезапустить ROM."))))
        return false;
    frameCounter = 0;
    emulatedTime = 0;
    return restoreRunningCartridge(error);
}

// Timing, controllers, save RAM, cheats and the link cable of the game that
// runs again.
bool CoreHost::restoreRunningCartridge(QString* error)
{
    saveRamAutosave = false;
    if (!adoptRunningCartridge(error))
        return false;
    applyCheats();
    return !linkCableEnabled || connectLinkCable(error);
}

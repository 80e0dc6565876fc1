// The power cycle of every kind of game. The steps up to the save RAM write
// can still refuse with the game running and its link peer connected; from
// the teardown on, a failure unloads what is left.
#include "core/power_cycle.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/av_info.h"
#include "core/bios_manager.h"
#include "core/cartridge_image.h"
#include "core/core_host.h"
#include "core/link_cable.h"
#include "core/virtual_files.h"
#include "media/cd_image.h"
#include "platform/monotonic_clock.h"

namespace {

constexpr int kPowerCycleDiscontinuity = 2;
constexpr int kFirstMegaDriveHardware = 128;
constexpr unsigned kInvalidSide = 0xFFFFFFFFu;

} // namespace

bool CoreHost::powerCycle(QString* error, bool applySettings)
{
    return PowerCycle(*this, applySettings).run(error);
}

PowerCycle::PowerCycle(CoreHost& host, bool applySettings)
    : m_host(host)
    , m_applySettings(applySettings)
    , m_configured(applySettings && !host.recordingOptionsInForce)
    , m_discGame(!host.discs.isEmpty())
    , m_megaLdGame(host.megaLdLoaded)
{
}

bool PowerCycle::run(QString* error)
{
    m_host.debugger().abandonSuspendedFrame();
    m_host.debugger().markDiscontinuity(kPowerCycleDiscontinuity);
    ++m_host.machineEpoch;
    if (error)
        error->clear();
    if (!m_host.gameLoaded)
        return fail(error, translateText(QStringLiteral("Нет загруженной игры.")));
    if (!checkBeforeTeardown(error))
        return false;
    m_host.segaCdBiosChoices = m_biosChoices;
    tearDown();
    if (!restartInCore(error) || !restoreRunningGame(error))
        return false;
    m_host.debugger().release(true);
    return true;
}

// Everything that can refuse while the core still runs the game.
bool PowerCycle::checkBeforeTeardown(QString* error)
{
    if (m_configured && m_discGame && !m_host.setCd32xRamCart(error))
        return false;
    keepBiosChoices();
    if (m_megaLdGame && !keepMegaLdSide(error))
        return false;
    if (m_megaLdGame
        && BiosManager::resolveMegaLdBios(m_host.folderPath(QStringLiteral("bios")), m_host.megaLdRegion, error)
               .isEmpty())
        return false;
    if (m_discGame) {
        const int index = m_host.discIndex >= 0 && m_host.discIndex < m_host.discs.size() ? m_host.discIndex : 0;
        if (!m_host.selectSegaCdBios(m_host.discs.at(index), error, QString(), &m_biosChoices))
            return false;
    }
    if (!checkSegaCdAddOn(error)
        || !m_host.writeSaveRam(vc::platform::monotonicNanoseconds() / 1000000, true, error))
        return false;
    disconnectPeer();
    return true;
}

// A side the core cannot name could not be turned to again after the
// reload: the power cycle is refused while the game still runs.
bool PowerCycle::keepMegaLdSide(QString* error)
{
    m_megaLdSide = m_host.discDrive().currentIndex();
    if (m_megaLdSide != kInvalidSide)
        return true;
    return fail(error, translateText(QStringLiteral("Неверный номер стороны MegaLD.")));
}

// After the last refusal: the peer's battery memories outlive it, the new
// peer gets them back.
void PowerCycle::disconnectPeer()
{
    m_peerMemories = LinkCable::keepPeerBatteryMemories(m_host);
    m_host.disconnectLinkCable();
    m_host.achievements().forgetGameHash();
    m_host.consoleId = 0;
}

// The stored choices are read again only for the user's own console.
void PowerCycle::keepBiosChoices()
{
    m_biosChoices = m_host.segaCdBiosChoices;
    if (!m_configured || m_host.owner)
        return;
    for (int region = 1; region <= 3; ++region)
        m_biosChoices[size_t(region - 1)] = BiosManager::segaCdChoice(m_host.dataDirectory, region);
}

// A Mega Drive cartridge with the Sega CD attached needs a BIOS and fits in
// 8 MiB.
bool PowerCycle::checkSegaCdAddOn(QString* error) const
{
    if (m_host.isFirecoreGame || m_discGame || m_megaLdGame)
        return true;
    const int hardware = m_host.systemHardware();
    const bool megaDriveFamily = hardware >= 0 ? hardware >= kFirstMegaDriveHardware
                                               : !isEightBitSuffix(QString::fromUtf8(m_host.m_gameExtensionUtf8));
    const QByteArray addOn = m_host.coreOptions.value("genesis_plus_gx_add_on");
    const bool attachRequested =
        m_configured ? m_host.segaCdAttachMode == 1 : (addOn == "connected" || addOn == "sega/mega cd");
    if (!attachRequested || !megaDriveFamily)
        return true;
    return m_host.checkSegaCdAttachment(m_host.romImage.size(), error, &m_biosChoices);
}

// The game leaves the core; what the core held of it is dropped.
void PowerCycle::tearDown()
{
    CurrentCoreHostScope scope(&m_host);
    if (m_host.achievements().isMapBuilt())
        m_host.achievements().releaseMap();
    m_host.memoryDescriptorCount = 0;
    m_host.debugger().disconnectTargets();
    m_host.releaseGameInCore();
    m_host.m_appliedCheatCodes.clear();
    m_host.saveFileTable.clear();
    // Until the save files are read back into the reloaded game, its memory
    // is the power-on pattern: a failure on the way must not write it.
    m_host.saveRamAutosave = false;
    m_host.gameLoaded = false;
    m_host.audioBuffer.clear();
    m_host.videoFrame = QImage();
    m_host.spriteHintFrame = QImage();
    for (ControllerPort& port : m_host.controllerPorts)
        port.padButtons = 0;
}

bool PowerCycle::failAfterTeardown(QString* error, const QString& message)
{
    m_host.unloadGame();
    return fail(error, message);
}

// The game record goes to the core again: a cartridge with its image, a
// disc or MegaLD game by path only.
bool PowerCycle::restartInCore(QString* error)
{
    if (m_discGame)
        m_host.discIdentity();
    else if (m_megaLdGame)
        m_host.updateMegaLdIdentity();
    m_host.configureHeaderChecksum();
    clearCoreVfsLastError();

    const bool cartridge = !m_discGame && !m_megaLdGame;
    const QByteArray& image = m_host.coreImage;
    const void* data = cartridge ? image.constData() : nullptr;
    const size_t size = size_t(image.size());
    m_host.gameInfoExt.data = data;
    m_host.gameInfoExt.size = size;
    const retro_game_info game {m_host.gamePathUtf8.constData(), data, size, nullptr};

    m_host.loadInProgress = true;
    if (!m_host.applyLoadOptions(error, m_applySettings)) {
        m_host.loadInProgress = false;
        m_host.unloadGame();
        return false;
    }
    bool loaded = false;
    {
        CurrentCoreHostScope scope(&m_host);
        loaded = m_host.coreApi.loadGame(&game);
    }
    m_host.loadInProgress = false;
    m_host.forgetHardwareFacts();
    m_host.gameLoaded = loaded;
    // A cartridge's virtual file (a BIOS alias) that failed while the core
    // loaded is the load's error, whatever the core answered.
    const QString vfsError = coreVfsLastError();
    if (cartridge && !vfsError.isEmpty())
        return failAfterTeardown(error, vfsError);
    if (!loaded)
        return failAfterTeardown(error, translateText(QStringLiteral("Genesis Plus GX не смог перезапустить ROM.")));
    if (!restoreMegaLdSide(error))
        return false;
    QString settingError;
    if (!m_host.applyLcdFilter(&settingError) || !m_host.setOverscan(&settingError))
        return failAfterTeardown(error, settingError);
    m_host.refresh32xBiosStatus();
    m_host.frameCounter = 0;
    m_host.emulatedTime = 0;
    m_host.setDebugBackdrop(m_host.backdropColour);
    m_host.updateRecordingContract();
    return true;
}

// The reloaded disc must still have the side kept before the teardown.
bool PowerCycle::restoreMegaLdSide(QString* error)
{
    if (m_megaLdSide == 0)
        return true;
    bool restored = m_megaLdSide < m_host.discDrive().megaLdSideCount();
    if (restored) {
        CurrentCoreHostScope scope(&m_host);
        restored = m_host.coreApi.megaldSelectSide(m_megaLdSide);
    }
    if (restored && m_host.discDrive().currentIndex() == m_megaLdSide)
        return true;
    return failAfterTeardown(
        error, translateText(QStringLiteral("Не удалось восстановить выбранную сторону MegaLD после перезапуска питания.")));
}

// The discs, timing, controllers, save RAM, cheats and the link cable of
// the game that runs again.
bool PowerCycle::restoreRunningGame(QString* error)
{
    QString stepError;
    if (m_discGame) {
        const QString vfsError = coreVfsLastError();
        if (!vfsError.isEmpty())
            return failAfterTeardown(error, vfsError);
        if (!m_host.discDrive().insert(&stepError))
            return failAfterTeardown(error, stepError);
    }
    if (!m_host.adoptRunningCartridge(&stepError))
        return failAfterTeardown(error, stepError);
    m_host.applyCheats();
    if (m_host.linkCableEnabled && !m_host.connectLinkCable(&stepError))
        return failAfterTeardown(error, stepError);
    LinkCable::restorePeerBatteryMemories(m_host, m_peerMemories);
    return true;
}

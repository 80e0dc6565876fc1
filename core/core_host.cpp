/*
 * Loads an emulation core as a shared module and carries it from start to shutdown. load() digests
 * the file, opens it, binds its entry points, claims the process-wide primary slot and initialises
 * the core; loadCoreGame needs that done first. unloadGame saves pending data, releases the game
 * and empties what the host kept for it, and the destructor runs it before shutting the core down.
 * The core's callbacks carry no user pointer, so a thread-local current host tells them whom to
 * serve, and code that enters the core sets it first.
 */
#include "core/core_host.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/core_callbacks.h"
#include "core/link_cable.h"
#include "core/virtual_files.h"
#include "platform/module_loader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <atomic>

namespace {

// Holds the one host without an owner that has loaded its core. A link peer does not take the slot
// but needs its owner to be in it.
std::atomic<CoreHost*> g_primaryCoreHost {nullptr};
thread_local CoreHost* t_currentCoreHost = nullptr;

// Identity of the one known core build that carries the battery state tag.
const QByteArray& batteryCoreIdentity()
{
    static const QByteArray identity = QByteArray::fromHex(
        "2e59b03d576e3fbe7e360ba56de3b0fbbc71105b9fd5fc2b1298d0fed9d1eb4a");
    return identity;
}

} // namespace

CoreHost::CoreHost(const QString& corePath, const QString& dataDirectory, CoreHost* owner)
    : owner(owner)
    , dataDirectory(QDir(dataDirectory).absolutePath())
    , m_corePath(corePath)
{
    coreModule.setFileName(corePath);
    // 100 is the neutral gain: resetDebugMasksAndGains skips channels that stand at it.
    channelGains.fill(100);
    // Stands in until the core reports its own timing when a game loads or through
    // SET_SYSTEM_AV_INFO.
    avInfo.timing.fps = 60.0;
    avInfo.timing.sample_rate = 48000.0;
    resetControllerPorts();
}

// Port 0 holds a pad and answers the core's port 0; port 2 is set to the
// second Justifier.
void CoreHost::resetControllerPorts()
{
    controllerPorts.fill(ControllerPort {});
    controllerPorts[0].connected = true;
    controllerPorts[2].deviceKind = 3;
    pointerRecords.fill(PointerRecord {});
    // -1 marks a core port with no controller behind it; answerInputState then reports nothing
    // pressed.
    coreInputMap.fill(-1);
    coreInputMap[0] = 0;
}

CoreHost::~CoreHost()
{
    // Comes first because writing save RAM and releasing the game need a core that is still
    // initialised.
    unloadGame();

    CoreHost* const saved = t_currentCoreHost;
    // Callbacks made during deinit look up the current host, so it must be this one.
    t_currentCoreHost = this;
    if (coreLoaded) {
        coreApi.deinit();
        coreLoaded = false;
    }
    if (t_currentCoreHost == this)
        t_currentCoreHost = nullptr;

    CoreHost* expected = this;
    // Clears the slot if this host holds it; a peer going away leaves its owner's claim in place.
    g_primaryCoreHost.compare_exchange_strong(expected, nullptr);

    coreModule.unload();
    // The table holds addresses inside the unloaded module.
    coreApi = CoreApiTable {};
    // The previous host is restored unless it was this one, which would leave a dangling pointer.
    if (saved != this)
        t_currentCoreHost = saved;

    peer.reset();
}

CoreHost* CoreHost::current()
{
    return t_currentCoreHost;
}

CoreHost* CoreHost::primary()
{
    return g_primaryCoreHost.load();
}

bool CoreHost::load(QString* error)
{
    if (coreLoaded)
        return true;
    // One thread serves one host, but a peer may load on the thread where its owner is current.
    if (t_currentCoreHost && t_currentCoreHost != this && t_currentCoreHost != owner) {
        setError(error, translateText(QStringLiteral("В одном потоке может работать только одно ядро.")));
        return false;
    }
    if (!prepareFolders(error))
        return false;
    if (!openAndDigestModule(error))
        return false;

    if (owner) {
        // Hints count only when set before load(). Deep binding makes a module prefer its own
        // symbols to same-named ones already loaded, which matters with two cores in one process.
        coreModule.setLoadHints(vc::platform::deepBindSupported()
                                    ? QLibrary::LoadHints(vc::platform::kPeerModuleLoadHints)
                                    : QLibrary::ResolveAllSymbolsHint);
    }
    if (!coreModule.load()) {
        setError(error, coreModule.errorString());
        return false;
    }
    if (!resolveEntryPoints(error))
        return false;
    adoptBatteryAbi();

    if (coreApi.apiVersion() != VCORE_API_VERSION) {
        setError(error, translateText(QStringLiteral("Несовместимая версия API ядра.")));
        return false;
    }
    // The last step that can fail, so a load refused by an earlier check does not occupy the slot.
    if (!claimPrimarySlot()) {
        setError(error, translateText(QStringLiteral("В приложении уже работает экземпляр ядра.")));
        return false;
    }
    handCallbacksAndInit();
    // Set after init, so the destructor calls deinit only for a core that was initialised.
    coreLoaded = true;
    updateRecordingContract();
    return true;
}

// An empty result covers both a file that would not open and one that failed while being read; the
// opened flag tells them apart, and openAndDigestModule words its error by it.
QByteArray CoreHost::moduleFileDigest(const QString& path, bool* opened)
{
    QFile file(path);
    const bool open = file.open(QIODevice::ReadOnly);
    if (opened)
        *opened = open;
    if (!open)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return {};
    return hash.result();
}

bool CoreHost::openAndDigestModule(QString* error)
{
    bool opened = false;
    const QByteArray digest = moduleFileDigest(m_corePath, &opened);
    if (!opened) {
        setError(error,
            translateText(QStringLiteral("Не найдено ядро: %1")).arg(m_corePath) + QLatin1Char('\n')
                + translateText(QStringLiteral("Укажите ядро параметром --core <путь> или положите "
                                               "genesis_plus_gx_libretro.so в папку cores/ рядом с программой.")));
        return false;
    }
    if (digest.isEmpty()) {
        setError(error, translateText(QStringLiteral("Не удалось прочитать ядро.")));
        return false;
    }
    coreIdentity = digest;
    // Keeps the file's real digest, since adoptBatteryAbi may replace coreIdentity.
    coreFileDigest = coreIdentity;
    return true;
}

bool CoreHost::resolveEntryPoints(QString* error)
{
    const char* missing = bindCoreApi(coreApi, [this](const char* symbol) {
        return reinterpret_cast<void*>(coreModule.resolve(symbol));
    });
    if (missing) {
        // Shown as it stands: the name is the module's own.
        setError(error, QStringLiteral("Ядро не поддерживает %1").arg(QLatin1String(missing)));
        // Binding may have filled part of the table, so it is emptied as a whole.
        coreApi = CoreApiTable {};
        return false;
    }
    return true;
}

void CoreHost::adoptBatteryAbi()
{
    // Needs both entry points and the exact state tag; with one missing the feature is treated as
    // absent.
    const bool battery = coreApi.manageBram && coreApi.getBram && coreApi.stateAbi
        && qstrcmp(coreApi.stateAbi(), VCORE_BATTERY_STATE_ABI) == 0;
    if (battery) {
        coreIdentity = batteryCoreIdentity();
        coreApi.manageBram(1);
        return;
    }
    // Nulled together, so a later null test on either one sees the feature as absent.
    coreApi.manageBram = nullptr;
    coreApi.getBram = nullptr;
}

bool CoreHost::claimPrimarySlot()
{
    if (owner)
        return g_primaryCoreHost.load() == owner;
    CoreHost* expected = nullptr;
    return g_primaryCoreHost.compare_exchange_strong(expected, this);
}

void CoreHost::handCallbacksAndInit()
{
    // Set before the first call because the core may ask environment questions while taking the
    // callbacks or in init. It stays set on this thread after load() returns.
    t_currentCoreHost = this;
    coreApi.setEnvironment(&CoreHost::environmentCallback);
    coreApi.setVideoRefresh(&CoreHost::videoRefreshCallback);
    coreApi.setAudioSample(&CoreHost::audioSampleCallback);
    coreApi.setAudioSampleBatch(&CoreHost::audioBatchCallback);
    coreApi.setInputPoll(&CoreHost::inputPollCallback);
    coreApi.setInputState(&CoreHost::inputStateCallback);
    coreApi.init();
    if (coreApi.spriteHintEnable)
        coreApi.spriteHintEnable(spriteHintEnabled);
    // The core keeps the address of papriumMusic, so that member must stay in place until the
    // module is done.
    if (coreApi.setPapriumMusic)
        coreApi.setPapriumMusic(&papriumMusicCallback, &papriumMusic);
}

bool CoreHost::loadCoreGame(const retro_game_info& game)
{
    Q_ASSERT(coreLoaded);
    CurrentCoreHostScope scope(this);
    const bool loaded = coreApi.loadGame(&game);
    // Done after a failed load too, since the attempt may have changed the core's state.
    forgetHardwareFacts();
    if (!loaded)
        return false;
    gameLoaded = true;
    // Asked after loadGame, because the picture size and timing depend on the loaded game.
    coreApi.getSystemAvInfo(&avInfo);
    return true;
}

void CoreHost::unloadGame()
{
    m_debugger.markDiscontinuity(7);
    m_debugger.stopTraceCapture();
    m_debugger.stopCoverageCapture();
    m_debugger.hardwareChanged();
    disconnectLinkCable();

    ++machineEpoch;
    // Unwinds nested suppressions one by one, so the next game does not start with video still
    // suppressed.
    while (suppressionDepth > 0)
        endVideoSuppression();
    frameCounter = 0;
    emulatedTime = 0;

    CurrentCoreHostScope scope(this);
    resetDebugMasksAndGains();
    m_achievements.releaseMap();
    memoryDescriptorCount = 0;
    cdHeader.clear();
    m_achievements.forgetGameHash();
    if (gameLoaded && coreLoaded) {
        // Pending save RAM reaches its files before the core lets the game go.
        QString error;
        // A failed save is reported but does not stop the unload.
        if (!flushSaveRam(&error) && notificationHandler)
            notificationHandler(error);
        releaseGameInCore();
    }
    gameLoaded = false;
    applyLcdFilter(nullptr);
    // Follows the release because the core may have been given the address of gameInfoExt, which
    // is reset here.
    clearGameState();
}

void CoreHost::resetDebugMasksAndGains()
{
    layerMask = 0;
    channelMask = 0;
    for (int channel = 0; channel < kChannelCount; ++channel) {
        // The core is told only about channels that were changed; the masks below are reset in any
        // case.
        if (channelGains[channel] == 100)
            continue;
        channelGains[channel] = 100;
        if (coreLoaded && coreApi.debugGain)
            coreApi.debugGain(static_cast<unsigned>(channel), 100);
    }
    if (coreLoaded && coreApi.debugMasks)
        coreApi.debugMasks(0, 0);
}

void CoreHost::releaseGameInCore()
{
    if (coreApi.cheatReset)
        coreApi.cheatReset();
    coreApi.unloadGame();
    forgetHardwareFacts();
}

void CoreHost::clearGameState()
{
    picoProfile = 0;
    isFirecoreGame = false;
    is32xGame = false;
    if (coreLoaded && coreApi.picoProfile)
        coreApi.picoProfile(0);
    megaLdLoaded = false;
    papriumMusic.close();
    megaLdRegion = 0;
    megaLdIdentity.clear();
    // A peer leaves the virtual files alone, so unloading it does not take them from its owner.
    if (!owner)
        clearVirtualFiles();
    discs.clear();
    discIndex = 0;
    biosStatus32x = QJsonObject();
    saveDirectoryOverride.clear();
    gameInfoExt = retro_game_info_ext {};
    romImage.clear();
    coreImage.clear();
    appliedPatches.clear();
    picoRomHash.clear();
    audioBuffer.clear();
    videoFrame = QImage();
    spriteHintFrame = QImage();
    // QImage shares pixel data, so the memory is freed once both the current frame and these
    // images let go.
    videoFrameImages.clear();
    spriteHintImages.clear();
    gamePath.clear();
    displayFileName.clear();
    gameName.clear();
    contentDigest.clear();
    contentDigestHex.clear();
    gamePathUtf8.clear();
    m_gameFolderUtf8.clear();
    m_gameBaseNameUtf8.clear();
    m_gameExtensionUtf8.clear();
    m_displayFileNameUtf8.clear();

    // Only the buttons are released: connection and device kind carry over to the next game,
    // unlike in resetControllerPorts.
    for (ControllerPort& port : controllerPorts)
        port.padButtons = 0;
    coreInputMap.fill(-1);
    coreInputMap[0] = 0;
    consoleId = 0;
    picoInputRecord.fill(0);
    sentControllers = ControllerSendCache {};
    saveRamSize = 0;
    rtcSize = 0;
    saveFileTable.clear();
    cheatStore.clear();
    overrideCheats.clear();
    overrideCheatsActive = false;
    m_appliedCheatCodes.clear();
    m_stateBeforeRewindLoad.clear();
    folderMap.reset();
}

CurrentCoreHostScope::CurrentCoreHostScope(CoreHost* console)
    : m_saved(t_currentCoreHost)
{
    // The former host is kept in the scope object, so nested scopes unwind in order. Create and
    // destroy it on the same thread, since the pointer is per thread.
    t_currentCoreHost = console;
}

CurrentCoreHostScope::~CurrentCoreHostScope()
{
    t_currentCoreHost = m_saved;
}

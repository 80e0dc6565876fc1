// Core options, the hardware settings in place before a load, and the debug
// view settings forwarded to the core.
#include "core/core_host.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/bios_manager.h"
#include "core/game_file_names.h"
#include "core/header_checksum.h"
#include "core/presentation_option_keys.h"
#include "core/system_option_keys.h"
#include "core/virtual_files.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Compared with the UTF-8 length, so letters outside ASCII count more than once. A path of exactly
// 4095 bytes still passes.
constexpr qsizetype kMaxCorePathBytes = 4095;
constexpr int kNtscModeCount = 5;
constexpr int kRegionCount = 4;
constexpr int kGameGearHardware = 64;
constexpr int kGameGearHardwareOverseas = 65;
constexpr int kMegaCdHardware = 132;
// Bits 24 to 33, ten channels that debugCapabilities adds itself while a Sega CD is active, on top
// of the mask the core reports.
constexpr quint64 kCdChannels = 0x3FF000000ull;
constexpr quint64 kPapriumChannel = 1ull << 37;

const char* const kAddOnKey = "genesis_plus_gx_add_on";
const char* const kCd32xRamCartKey = "vimocorvisio_cd32x_ram_cart";
const char* const kYm2612Key = "genesis_plus_gx_ym2612";
const char* const kYm2413Key = "genesis_plus_gx_ym2413";
const char* const kNoSpriteLimitKey = "genesis_plus_gx_no_sprite_limit";
const char* const kCdLatencyKey = "genesis_plus_gx_cd_latency";

// The index is the mode number taken by setNtscFilter. Entry 0 must stay the off value:
// setLcdFilterEnabled selects it by index, and setNtscFilter treats every other mode as one that
// excludes the LCD filter.
const char* const kNtscModes[kNtscModeCount] = {"disabled", "monochrome", "composite", "svideo", "rgb"};
// Indexed by the region number. Entry 0 leaves the choice to the disc, and 1 to 3 are the same
// numbers checkSegaCdRegionBios uses for the BIOS regions.
const char* const kRegions[kRegionCount] = {"auto", "ntsc-j", "ntsc-u", "pal"};
const char* const kSegaCdAttachValues[] = {"auto", "sega/mega cd", "none"};
const char* const kX32AttachValues[] = {"auto", "connected", "disconnected"};

// The BIOS names the core opens in its system folder.
const char* const kBiosFileNames[] = {"bios_CD_J.bin", "bios_CD_U.bin", "bios_CD_E.bin", "32X_G_BIOS.BIN",
                                      "32X_M_BIOS.BIN", "32X_S_BIOS.BIN", "bios_LD_J.bin", "bios_LD_U.bin"};

void clearText(QString* error)
{
    if (error)
        error->clear();
}

void setChanged(bool* changed, bool value)
{
    if (changed)
        *changed = value;
}

// The array reference fixes the length at three, so a table of another size does not compile. A
// mode outside 0 to 2, such as -1 or 3, gives the first entry, "auto".
const char* attachValue(const char* const (&values)[3], int mode)
{
    return mode >= 0 && mode < 3 ? values[mode] : values[0];
}

} // namespace

// Only 4, 8 and 16 name a cartridge: 8 gives "8", while 5, 0 or a negative size gives "disabled".
QByteArray ramCartText(int size)
{
    return size == 4 || size == 8 || size == 16 ? QByteArray::number(size) : QByteArrayLiteral("disabled");
}

// ---- single options ---------------------------------------------------------

bool CoreHost::setCoreOption(const QByteArray& key, const QByteArray& value, QString* error, bool* changed)
{
    clearText(error);
    setChanged(changed, false);
    // Checked only once the core is loaded; before that, any key and value are accepted. A key the
    // core never declared has an empty value list, so it is refused here as well.
    if (coreLoaded && !declaredOptions.value(key).contains(value)) {
        setError(error, translateText(QStringLiteral("Ядро не поддерживает выбранный параметр: %1"))
                            .arg(QString::fromUtf8(key)));
        return false;
    }
    // The peer goes first. If it refuses, this host has stored nothing yet and keeps its old
    // value.
    bool peerChanged = false;
    if (peer) {
        CurrentCoreHostScope scope(peer.get());
        if (!peer->setCoreOption(key, value, error, &peerChanged))
            return false;
    }
    // The request is recorded even when the value is already in force and the return below is
    // taken.
    requestedOptions.insert(key, value);
    const auto inForce = coreOptions.constFind(key);
    // An equal value does not raise optionsUpdated. The call can still report a change, because
    // the peer may have held a different value.
    if (inForce != coreOptions.constEnd() && *inForce == value) {
        setChanged(changed, peerChanged);
        return true;
    }
    coreOptions.insert(key, value);
    optionsUpdated = true;
    setChanged(changed, true);
    return true;
}

bool CoreHost::isOptionDeclared(const char* key) const
{
    return declaredOptions.contains(QByteArray::fromRawData(key, qstrlen(key)));
}

// An option the core does not declare counts as success and is skipped. In that case error is left
// as the caller passed it, since only setCoreOption clears it.
bool CoreHost::setOptionIfDeclared(const char* key, const char* value, QString* error, bool* changed)
{
    setChanged(changed, false);
    if (!isOptionDeclared(key))
        return true;
    return setCoreOption(key, value, error, changed);
}

bool CoreHost::setRemoveSpriteLimit(bool on, QString* error, bool* changed)
{
    return setCoreOption(kNoSpriteLimitKey, on ? "enabled" : "disabled", error, changed);
}

// The option names the latency, not the speed-up, so the value is inverted: fast loading on sends
// "disabled".
bool CoreHost::setFastCdLoading(bool on, QString* error, bool* changed)
{
    return setCoreOption(kCdLatencyKey, on ? "disabled" : "enabled", error, changed);
}

bool CoreHost::setLowPassFilter(bool on, QString* error)
{
    clearText(error);
    // Switching off a filter that never had a value is already done. Going on would make a loaded
    // core without this option refuse the call.
    if (!on && !coreOptions.contains(kAudioFilterKey))
        return true;
    return setCoreOption(kAudioFilterKey, on ? "low-pass" : "disabled", error);
}

bool CoreHost::applyLcdFilter(QString* error, bool* changed)
{
    // lcdFilterEnabled is only the wish. Unless a Game Gear game is loaded the core is sent
    // "disabled", and the wish is kept for a later call.
    const bool enabled = gameLoaded && lcdFilterEnabled && isGameGearGame();
    return setCoreOption(kLcdFilterKey, enabled ? "enabled" : "disabled", error, changed);
}

bool CoreHost::setOverscan(QString* error)
{
    clearText(error);
    return setOptionIfDeclared(kOverscanKey, "disabled", error);
}

bool CoreHost::setNtscFilter(int mode, QString* error, bool* changed)
{
    clearText(error);
    setChanged(changed, false);
    if (mode < 0 || mode >= kNtscModeCount) {
        setError(error, translateText(QStringLiteral("Неверный фильтр NTSC.")));
        return false;
    }
    bool optionChanged = false;
    if (!setCoreOption(kNtscFilterKey, kNtscModes[mode], error, &optionChanged))
        return false;
    // Stored only after the option was accepted, so ntscMode never names a refused mode.
    ntscMode = QString::fromLatin1(kNtscModes[mode]);
    bool lcdChanged = false;
    if (mode != 0) {
        // The NTSC and LCD filters exclude each other. applyLcdFilter reads the member, so it must
        // be cleared before the call and put back on failure. The NTSC option is already in force
        // by then, which is why a failure still reports its change.
        const bool previous = lcdFilterEnabled;
        lcdFilterEnabled = false;
        if (!applyLcdFilter(error, &lcdChanged)) {
            lcdFilterEnabled = previous;
            setChanged(changed, optionChanged);
            return false;
        }
    }
    setChanged(changed, optionChanged || lcdChanged);
    return true;
}

bool CoreHost::setLcdFilterEnabled(bool on, QString* error, bool* changed)
{
    clearText(error);
    setChanged(changed, false);
    bool ntscChanged = false;
    // Switching the LCD filter on first turns the NTSC filter off; switching it off leaves the
    // NTSC mode alone.
    if (on) {
        if (!setCoreOption(kNtscFilterKey, kNtscModes[0], error, &ntscChanged))
            return false;
        ntscMode = QString::fromLatin1(kNtscModes[0]);
    }
    const bool previous = lcdFilterEnabled;
    lcdFilterEnabled = on;
    bool lcdChanged = false;
    if (!applyLcdFilter(error, &lcdChanged)) {
        // Only the LCD wish is rolled back. An NTSC filter turned off above stays off, and changed
        // tells the caller so.
        lcdFilterEnabled = previous;
        setChanged(changed, ntscChanged);
        return false;
    }
    setChanged(changed, ntscChanged || lcdChanged);
    return true;
}

// An invalid region is refused before any BIOS is looked for.
bool CoreHost::setRegion(int region, QString* error, bool* changed)
{
    clearText(error);
    setChanged(changed, false);
    if (region < 0 || region >= kRegionCount) {
        setError(error, translateText(QStringLiteral("Неверный регион.")));
        return false;
    }
    // Only a loaded disc game needs a BIOS for the new region. A cartridge, or a choice made
    // before loading, goes straight to the option.
    if (gameLoaded && !discs.isEmpty() && !checkSegaCdRegionBios(region, error))
        return false;
    return setCoreOption(kRegionKey, kRegions[region], error, changed);
}

// Region 0 follows the disc. A disc that names no region (every CHD image)
// runs with whichever region has a BIOS, so one of the three must resolve.
bool CoreHost::checkSegaCdRegionBios(int region, QString* error) const
{
    const QString biosFolder = folderPath(QStringLiteral("bios"));
    if (region == 0) {
        // An index outside the disc list falls back to the first disc.
        const int discIndexInRange = discIndex >= 0 && discIndex < discs.size() ? discIndex : 0;
        region = discs.isEmpty() ? 0 : discs.at(discIndexInRange).region;
    }
    // Regions count from 1 but the chosen images from 0, so region 2 reads segaCdBiosChoices[1].
    if (region >= 1 && region <= 3) {
        return !BiosManager::resolveSegaCdBios(biosFolder, region, error, segaCdBiosChoices[region - 1])
                    .isEmpty();
    }
    // Reached when no single region is known. The first BIOS found is enough and discards the
    // earlier problems; if all three fail, the error lists each problem on its own line.
    QStringList problems;
    for (int candidate = 1; candidate <= 3; ++candidate) {
        QString problem;
        if (!BiosManager::resolveSegaCdBios(biosFolder, candidate, &problem, segaCdBiosChoices[candidate - 1])
                 .isEmpty()) {
            clearText(error);
            return true;
        }
        problems.append(problem);
    }
    setError(error, problems.join(QLatin1Char('\n')));
    return false;
}

// Only stored here. The values reach the core through applyAddOnOptions, during a load that
// applies settings.
void CoreHost::setAddOnModes(int segaCdMode, int x32Mode)
{
    segaCdAttachMode = segaCdMode;
    x32AttachMode = x32Mode;
}

// Only stored; configureHeaderChecksum reads it when it prepares the image for the core.
bool CoreHost::setAutoFixChecksum(bool on, QString* error)
{
    clearText(error);
    autoFixChecksum = on;
    return true;
}

void CoreHost::setSpriteHintEnabled(bool on)
{
    if (spriteHintEnabled != on) {
        spriteHintEnabled = on;
        spriteHintFrame = QImage();
        if (coreLoaded && coreApi.spriteHintEnable) {
            CurrentCoreHostScope scope(this);
            coreApi.spriteHintEnable(on);
        }
    }
    // Passed on even when nothing changed here, because the peer compares with its own flag.
    if (peer)
        peer->setSpriteHintEnabled(on);
}

// Only checks that the core can provide the chosen size and sets no option; applyLoadOptions does
// that. Without a cartridge there is nothing to check.
bool CoreHost::setCd32xRamCart(QString* error)
{
    clearText(error);
    const QByteArray size = ramCartText(cd32xRamCartSize);
    if (size == "disabled")
        return true;
    if (declaredOptions.value(kCd32xRamCartKey).contains(size))
        return true;
    setError(error, translateText(QStringLiteral("Для ОЗУ программ CD32X требуется обновлённое ядро.")));
    return false;
}

// ---- options before a load --------------------------------------------------

bool CoreHost::applyLoadOptions(QString* error, bool applySettings)
{
    clearText(error);
    // Runs before any option is touched, so a path that is too long leaves the options as they
    // were.
    if (!applyLoadPathLimits(error))
        return false;
    if (!owner)
        serveBiosFiles();
    // The LCD filter starts off because applyLcdFilter needs the hardware of a loaded game to
    // decide, and that is not known yet.
    if (!setCoreOption(kLcdFilterKey, "disabled", error) || !setOptionIfDeclared(kOverscanKey, "disabled", error))
        return false;

    const bool pico = picoProfile != 0;
    // These games run without add-ons whatever the settings say, so this comes before the
    // applySettings test below.
    if (isFirecoreGame || pico) {
        if (!setCoreOption(kAddOnKey, "none", error) || !setOptionIfDeclared(k32xAddOnKey, "disconnected", error))
            return false;
    }
    if (!applyFirecoreDmcPcm(applySettings, error))
        return false;
    // While a recording's options are in force, the user's settings must not replace them.
    if (!applySettings || recordingOptionsInForce)
        return true;

    // The program RAM cartridge is offered to disc games only; a cartridge game gets "disabled"
    // whatever size is set.
    const QByteArray ramCart = discs.isEmpty() ? QByteArrayLiteral("disabled") : ramCartText(cd32xRamCartSize);
    if (!setOptionIfDeclared(kCd32xRamCartKey, ramCart.constData(), error))
        return false;
    if (!setCoreOption(kYm2612Key, ym2612Nuked ? "nuked (ym2612)" : "mame (ym2612)", error)
        || !setCoreOption(kYm2413Key, ym2413Enabled ? "enabled" : "disabled", error))
        return false;
    // For Firecore and Pico games the attach modes would overwrite the "none" and "disconnected"
    // set above.
    if (megaLdLoaded || isFirecoreGame || pico)
        return true;
    return applyAddOnOptions(error);
}

bool CoreHost::applyLoadPathLimits(QString* error) const
{
    // No name in kBiosFileNames is longer than this one, so if it fits, the others in the same
    // folder fit too.
    const QString biosPath = QDir(folderPath(QStringLiteral("bios"))).filePath(QStringLiteral("32X_M_BIOS.BIN"));
    const QString saveFolder = saveDirectoryOverride.isEmpty() ? folderPath(QStringLiteral("saves"))
                                                               : QString::fromUtf8(saveDirectoryOverride);
    const QString cartPath = QDir(saveFolder).filePath(QStringLiteral("128Kbit_cart.brm"));
    for (const QString& path : {biosPath, cartPath}) {
        if (nativePathUtf8(path).size() > kMaxCorePathBytes) {
            setError(error, translateText(QStringLiteral("Слишком длинный путь для ядра эмуляции: %1"))
                                .arg(QDir::toNativeSeparators(path)));
            return false;
        }
    }
    return true;
}

// Each standard BIOS name reads the verified image chosen for it; a Sega CD
// or 32X name without one is hidden so that the core does not take a stray file.
void CoreHost::serveBiosFiles()
{
    const QString biosFolder = folderPath(QStringLiteral("bios"));
    for (const char* name : kBiosFileNames) {
        const QString fileName = QString::fromLatin1(name);
        const QString path = QDir(biosFolder).filePath(fileName);
        // Dropped first, so that a name whose image is gone since the last load does not keep its
        // old mapping.
        unregisterVirtualFile(path);
        const QString image = biosFileName(biosFolder, fileName, segaCdBiosChoices);
        if (!image.isEmpty())
            registerVirtualFile(path, image);
        else if (fileName.startsWith(QLatin1String("32X_")) || fileName.startsWith(QLatin1String("bios_CD_")))
            registerHiddenPath(path);
    }
}

bool CoreHost::applyFirecoreDmcPcm(bool applySettings, QString* error)
{
    // Without settings to apply, or with a recording's options in force, firecoreDmcPcmInUse keeps
    // its earlier value.
    const bool takeSetting = applySettings && !recordingOptionsInForce;
    if (takeSetting)
        firecoreDmcPcmInUse = isFirecoreGame && firecoreDmcPcm;
    // The game is tested again because the kept value may come from an earlier Firecore game.
    const bool wanted = isFirecoreGame && firecoreDmcPcmInUse;
    if (coreApi.setFirecoreDmcPcm) {
        CurrentCoreHostScope scope(this);
        coreApi.setFirecoreDmcPcm(wanted);
        return true;
    }
    // A core without the entry point fails the load only when the feature is wanted.
    if (wanted) {
        setError(error, translateText(QStringLiteral("Для Firecore требуется обновлённое ядро.")));
        return false;
    }
    return true;
}

bool CoreHost::applyAddOnOptions(QString* error)
{
    if (!setCoreOption(kAddOnKey, attachValue(kSegaCdAttachValues, segaCdAttachMode), error))
        return false;
    if (isOptionDeclared(k32xAddOnKey))
        return setCoreOption(k32xAddOnKey, attachValue(kX32AttachValues, x32AttachMode), error);
    // Without a 32X option only "connected", mode 1, cannot be honoured; the other modes succeed
    // without it.
    if (x32AttachMode == 1) {
        setError(error, translateText(QStringLiteral("Это ядро не поддерживает подключение 32X к обычным играм.")));
        return false;
    }
    return true;
}

// ---- header checksum -----------------------------------------------------------

// Master System, Game Gear and SG-1000 images carry no Mega Drive header.
void CoreHost::configureHeaderChecksum()
{
    // Every early return below leaves coreImage equal to romImage. A correction is written to
    // coreImage only, so romImage keeps the original bytes.
    coreImage = romImage;
    const QString suffix = QFileInfo(displayFileName).suffix().toLower();
    const bool eightBit =
        suffix == QLatin1String("sms") || suffix == QLatin1String("gg") || suffix == QLatin1String("sg");
    if (!discs.isEmpty() || picoProfile != 0 || !autoFixChecksum || eightBit || !coreApi.preserveHeaderChecksum)
        return;
    const HeaderLayout layout = detectHeaderLayout(romImage);
    if (layout == HeaderLayout::Unknown)
        return;
    // The sum is taken over the normalised copy, but the result is written back through the layout
    // of the image itself.
    const QByteArray plain = normalisedImage(romImage, layout);
    quint16 checksum = 0;
    if (!contentChecksum(plain, &checksum))
        return;
    CurrentCoreHostScope scope(this);
    const auto* data = reinterpret_cast<const uint8_t*>(plain.constData());
    // The image is patched only when the core answers 0; any other answer leaves it unchanged.
    if (coreApi.preserveHeaderChecksum(data, size_t(plain.size()), checksum) == 0)
        writeHeaderChecksum(coreImage, layout, checksum);
}

// ---- hardware facts -----------------------------------------------------------

int CoreHost::systemHardware() const
{
    // This -1 is not cached, so the question is asked again once a core is loaded.
    if (!coreLoaded || !coreApi.systemHw)
        return -1;
    if (!m_hardwareFacts.systemHardware) {
        CurrentCoreHostScope scope(const_cast<CoreHost*>(this));
        m_hardwareFacts.systemHardware = coreApi.systemHw();
    }
    return *m_hardwareFacts.systemHardware;
}

void CoreHost::forgetHardwareFacts()
{
    m_hardwareFacts.systemHardware.reset();
    m_hardwareFacts.jcart.reset();
}

// The core reads new option values during the frame it asks for them and
// may answer differently from then on.
void CoreHost::forgetHardwareFactsUntilFrameEnd()
{
    // Forgotten twice: now, and again at the end of the frame, because a query during the frame
    // may cache an answer from before the core took the new options.
    forgetHardwareFacts();
    m_hardwareFacts.forgetAtFrameEnd = true;
}

void CoreHost::forgetHardwareFactsOfOptionFrame()
{
    if (!m_hardwareFacts.forgetAtFrameEnd)
        return;
    forgetHardwareFacts();
    m_hardwareFacts.forgetAtFrameEnd = false;
}

bool CoreHost::isGameGearGame()
{
    const int hardware = systemHardware();
    return hardware == kGameGearHardware || hardware == kGameGearHardwareOverseas;
}

// ---- debug view -----------------------------------------------------------------

DebugCapabilities CoreHost::debugCapabilities()
{
    DebugCapabilities capabilities;
    // Both entry points are required: without them the result stays at its defaults and
    // setDebugMasksHere clears its masks.
    if (!gameLoaded || !coreApi.debugCapabilities || !coreApi.debugMasks)
        return capabilities;
    {
        CurrentCoreHostScope scope(this);
        uint32_t layers = 0;
        uint64_t channels = 0;
        coreApi.debugCapabilities(&layers, &channels);
        capabilities.layers = layers;
        capabilities.channels = channels;
        if (coreApi.papriumActive && coreApi.papriumActive() != 0)
            capabilities.channels |= kPapriumChannel;
    }
    if (isSegaCdActive())
        capabilities.channels |= kCdChannels;
    capabilities.firecoreInspection = isFirecoreGame && coreApi.inspectInfo && coreApi.inspectRead;
    return capabilities;
}

void CoreHost::setDebugMasks(quint32 layers, quint64 channels)
{
    // The peer gets the masks as requested, not as reduced here, since its own game may support
    // other layers and channels.
    setDebugMasksHere(layers, channels);
    if (peer)
        peer->setDebugMasks(layers, channels);
}

void CoreHost::setDebugMasksHere(quint32 layers, quint64 channels)
{
    if (!gameLoaded) {
        layerMask = 0;
        channelMask = 0;
        return;
    }
    if (coreApi.debugCapabilities && coreApi.debugMasks) {
        const DebugCapabilities capabilities = debugCapabilities();
        // Bits the core does not offer are dropped: layers 0xF with capabilities 0x3 stores 0x3.
        layerMask = layers & capabilities.layers;
        channelMask = channels & capabilities.channels;
    } else {
        layerMask = 0;
        channelMask = 0;
    }
    if (coreApi.debugMasks) {
        CurrentCoreHostScope scope(this);
        coreApi.debugMasks(layerMask, channelMask);
    }
}

void CoreHost::setDebugChannelGain(unsigned channel, unsigned percent)
{
    if (channel < unsigned(kChannelCount)) {
        // Values above 100 are capped, so 150 is stored as 100. The core is called only when the
        // stored gain changes, and the gain is kept even while no core is loaded.
        const int gain = int(qMin(percent, 100u));
        if (channelGains[channel] != gain) {
            channelGains[channel] = gain;
            if (coreLoaded && coreApi.debugGain) {
                CurrentCoreHostScope scope(this);
                coreApi.debugGain(channel, unsigned(gain));
            }
        }
    }
    if (peer)
        peer->setDebugChannelGain(channel, percent);
}

void CoreHost::setDebugBackdrop(quint32 rgb)
{
    // Only the low 24 bits count: 0xFF102030 is stored as 0x102030. The peer receives the full
    // value and masks it itself.
    backdropColour = rgb & 0xFFFFFFu;
    if (coreLoaded && coreApi.debugBackdrop) {
        CurrentCoreHostScope scope(this);
        coreApi.debugBackdrop(backdropColour);
    }
    if (peer)
        peer->setDebugBackdrop(rgb);
}

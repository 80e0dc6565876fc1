// Opening a cartridge game: reading and recognising the image, the checks
// that leave a running game alone, then handing the image to the core and
// setting up what the game needs. Also the save RAM read at load.
#include "core/core_host.h"
#include "core/virtual_files.h"

#include "app/data_directories.h"
#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/av_info.h"
#include "core/cartridge_image.h"
#include "core/game_file_names.h"
#include "media/cartridge_recognition.h"
#include "media/firecore_rom.h"
#include "media/patch_chain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

// 8 MiB, inclusive.
constexpr qint64 kMaxSegaCdCartridgeSize = 8388608;
// 64 MiB, inclusive.
constexpr quint64 kMaxIrataFlashSize = 67108864;
constexpr int kPatchedTitleDigits = 12;

const QString kSavesFolder = QStringLiteral("saves");

QString unsupportedCartridgeText()
{
    return translateText(QStringLiteral("Неподдерживаемый картридж или неверный размер ROM."));
}

} // namespace

// Runs in two halves divided by unloadGame. Everything that can refuse the new file without
// changing the running game comes before it; after it, each failure goes through unloadGame again,
// so no half-started game remains.
bool CoreHost::loadRom(const QString& path, QString* error, qint32 archiveIndex,
                       const std::optional<ArchiveRomEntry>& archiveEntry, bool allowPatches)
{
    if (error)
        error->clear();
    // MegaLD and disc images have loaders of their own, which get neither the archive arguments
    // nor allowPatches.
    if (isMegaLdPath(path))
        return loadMegaLd(path, error);
    if (isCdImagePath(path))
        return loadSegaCd(path, error);

    QByteArray image;
    CartridgeFacts facts;
    // The order matters: the file is read first, then the core is loaded, and only then can the
    // hardware checks ask the core for its features.
    if (!readCartridge(path, archiveIndex, archiveEntry, allowPatches, &image, &facts, error) || !load(error)
        || !checkCartridgeHardware(facts, image.size(), error))
        return false;
    // The old game's save RAM must be written before the unload; if that fails, the old game
    // stays.
    if (gameLoaded && !flushSaveRam(error))
        return false;

    // From here on the previous game is gone; a failure leaves no game.
    unloadGame();
    // Set before adoptCartridge, because keepGameTexts derives the folder from it and stores
    // pointers to its bytes.
    gamePathUtf8 = nativePathUtf8(QFileInfo(path).absoluteFilePath());
    const QString loadFailure = translateText(QStringLiteral("Genesis Plus GX не смог загрузить ROM."));
    if (!prepareFolders(error) || !adoptCartridge(image, facts, error)
        || !startCartridgeInCore(error, true, loadFailure)) {
        unloadGame();
        return false;
    }
    // Set only once the core has accepted the image.
    gamePath = QFileInfo(path).absoluteFilePath();
    // Both functions are optional in a core, so they are tested before the call.
    if (coreApi.setPapriumMusic && coreApi.papriumActive) {
        CurrentCoreHostScope scope(this);
        if (coreApi.papriumActive() != 0)
            papriumMusic.open(gamePath);
    }
    // Gives the game its name and digests before finishCartridgeLoad turns to save RAM and cheats.
    nameLoadedGame(facts);
    if (!finishCartridgeLoad(error)) {
        unloadGame();
        return false;
    }
    return true;
}

// Reads the image, applies its patches and recognises it; touches nothing
// of the console.
bool CoreHost::readCartridge(const QString& path, qint32 archiveIndex,
                             const std::optional<ArchiveRomEntry>& archiveEntry, bool allowPatches,
                             QByteArray* image, CartridgeFacts* facts, QString* error)
{
    // A local message is used because error may be null, and the text is what tells a failed read
    // from a good one.
    QString readError;
    facts->fromArchive = isArchivePath(path);
    if (facts->fromArchive) {
        *image = readArchiveCartridge(path, archiveIndex, archiveEntry, &facts->displayFileName, &readError);
    } else {
        *image = readCartridgeFile(path, &readError);
        facts->displayFileName = QFileInfo(path).fileName();
    }
    if (!readError.isEmpty())
        return fail(error, readError);

    // Taken from the entry's name for an archive: "Game.MD" inside "pack.zip" gives "md", while
    // "zip" would be refused.
    facts->suffix = QFileInfo(facts->displayFileName).suffix().toLower();
    if (!isCartridgeImage(facts->suffix, image->size()))
        return fail(error, unsupportedCartridgeText());
    if (autoApplyPatches && allowPatches) {
        const QString patchesFolder = DataDirectories::folderPath(dataDirectory, QStringLiteral("patches"));
        if (!applyRomPatchChain(image, path, facts->displayFileName, patchesFolder, &facts->appliedPatches, error))
            return false;
        // Patches can change the length, so the patched image must pass the same limits again.
        if (!isCartridgeImage(facts->suffix, image->size()))
            return fail(error, unsupportedCartridgeText());
    }

    // Hashed after patching, so a patched game has another digest than the file it came from.
    facts->contentDigest = cartridgeDigest(*image);
    facts->picoProfile = picoCartridgeProfile(facts->suffix, *image);
    // The three kinds exclude one another: Pico is decided first, then Firecore, then 32X, and
    // each later test is skipped once an earlier one holds.
    facts->isPico = facts->picoProfile != 0;
    facts->isFirecore = !facts->isPico && isFirecoreImage(facts->suffix, *image, facts->contentDigest);
    facts->is32x = !facts->isPico && !facts->isFirecore && is32xCartridge(facts->suffix, *image);
    return true;
}

// ---- hardware checks ----------------------------------------------------------

quint32 CoreHost::coreFeatureBits()
{
    // A core without this function reports no features, so games that need one are refused.
    if (!coreApi.coreFeatures)
        return 0;
    CurrentCoreHostScope scope(this);
    return coreApi.coreFeatures();
}

// A 32X game with an 8-bit suffix is still a 32X game but never gets a Sega
// CD attached; a plain cartridge gets the add-ons the attach modes force.
bool CoreHost::checkCartridgeHardware(const CartridgeFacts& facts, qint64 imageSize, QString* error)
{
    // Firecore and Pico images are settled here and never reach the attach modes.
    if (facts.isFirecore) {
        if (coreFeatureBits() & VCORE_FEATURE_FIRECORE)
            return true;
        return fail(error, translateText(QStringLiteral("Для Firecore требуется обновлённое ядро.")));
    }
    if (facts.isPico)
        return true;
    const bool eightBit = isEightBitSuffix(facts.suffix);
    if (facts.is32x)
        return check32xHardware(!eightBit, imageSize, error);
    if (eightBit)
        return true;
    // Tried before the Sega CD mode because check32xHardware covers both: with the two modes at 1,
    // a 4 MiB "md" file needs the core's 32X feature and then passes through checkSegaCdAttachment
    // as well.
    if (x32AttachMode == 1)
        return check32xHardware(true, imageSize, error);
    if (segaCdAttachMode == 1)
        return checkSegaCdAttachment(imageSize, error);
    return true;
}

bool CoreHost::check32xHardware(bool segaCdAllowed, qint64 imageSize, QString* error)
{
    if (!(coreFeatureBits() & VCORE_FEATURE_32X))
        return fail(error, translateText(QStringLiteral("Это ядро ещё не поддерживает 32X.")));
    if (segaCdAttachMode == 1 && segaCdAllowed)
        return checkSegaCdAttachment(imageSize, error);
    return true;
}

bool CoreHost::checkSegaCdAttachment(qint64 imageSize, QString* error, const std::array<QString, 3>* choices)
{
    // Exactly 8388608 bytes is still accepted; one byte more is refused.
    if (imageSize > kMaxSegaCdCartridgeSize) {
        return fail(error, translateText(QStringLiteral(
                               "Подключение Sega CD для этого картриджа не поддерживается: размер ROM больше 8 МиБ.")));
    }
    // Explicit choices are passed on instead of the "bios" folder. The cartridge checks above give
    // none and so use the folder.
    if (choices)
        return selectSegaCdBios(CdImage {}, error, QString(), choices);
    return selectSegaCdBios(CdImage {}, error, DataDirectories::folderPath(dataDirectory, QStringLiteral("bios")));
}

// ---- handing the image to the core ---------------------------------------------

bool CoreHost::adoptCartridge(QByteArray& image, const CartridgeFacts& facts, QString* error)
{
    // The caller's array is moved from and must not be read afterwards; its size and digest were
    // taken earlier.
    romImage = std::move(image);
    appliedPatches = facts.appliedPatches;
    is32xGame = facts.is32x;
    isFirecoreGame = facts.isFirecore;
    // The header checksum repair reads the suffix of the file name.
    displayFileName = facts.displayFileName;

    // Both values are reset for any other game, so nothing of an earlier Pico game carries over.
    picoProfile = facts.isPico ? facts.picoProfile : 0;
    picoRomHash = facts.isPico ? facts.contentDigest : QByteArray();
    // This test comes after the old game was unloaded, so a refusal here leaves no game running.
    if (facts.isPico && !(coreApi.picoProfile && coreApi.picoInput))
        return fail(error, translateText(QStringLiteral("Для Sega Pico требуется обновлённое ядро.")));
    // Called with 0 too, so the core is told when the game is not a Pico one.
    if (coreApi.picoProfile) {
        CurrentCoreHostScope scope(this);
        coreApi.picoProfile(picoProfile);
    }
    keepGameTexts(facts);
    configureHeaderChecksum();
    return true;
}

// Empty texts go to the core as empty strings, never as missing ones.
void CoreHost::keepGameTexts(const CartridgeFacts& facts)
{
    const QFileInfo game(QString::fromUtf8(gamePathUtf8));
    // These texts are members because gameInfoExt keeps bare pointers into them. Changing one of
    // them later would leave its pointer dangling, so they are all filled before the structure is.
    m_gameFolderUtf8 = nativePathUtf8(game.absolutePath());
    // Only the last suffix is cut: "Game.v1.1.md" gives "Game.v1.1".
    m_gameBaseNameUtf8 = QFileInfo(facts.displayFileName).completeBaseName().toUtf8();
    m_gameExtensionUtf8 = facts.isFirecore ? QByteArrayLiteral("atf") : facts.suffix.toUtf8();
    m_displayFileNameUtf8 = facts.displayFileName.toUtf8();

    // Clearing first drops the pointers of the previous game. An archive then has no full_path,
    // and a plain file no archive_path or archive_file.
    gameInfoExt = retro_game_info_ext {};
    if (facts.fromArchive) {
        gameInfoExt.archive_path = gamePathUtf8.constData();
        gameInfoExt.archive_file = m_displayFileNameUtf8.constData();
        gameInfoExt.file_in_archive = true;
    } else {
        gameInfoExt.full_path = gamePathUtf8.constData();
    }
    gameInfoExt.dir = m_gameFolderUtf8.constData();
    gameInfoExt.name = m_gameBaseNameUtf8.constData();
    // Follows the recognised kind rather than the name: a 32X game stored as "game.bin" is
    // announced as "32x".
    gameInfoExt.ext = facts.is32x ? "32x" : m_gameExtensionUtf8.constData();
    gameInfoExt.meta = "";
    // Tells the core not to count on the data staying valid once loading has returned.
    gameInfoExt.persistent_data = false;
}

bool CoreHost::startCartridgeInCore(QString* error, bool applySettings, const QString& failureText)
{
    // Both descriptions point into coreImage, which must not be altered until loadGame returns.
    gameInfoExt.data = coreImage.constData();
    gameInfoExt.size = size_t(coreImage.size());
    const retro_game_info game {gamePathUtf8.constData(), coreImage.constData(), size_t(coreImage.size()), ""};

    // Marks the time in which options are applied and the core loads; it is cleared on both ways
    // out.
    loadInProgress = true;
    if (!applyLoadOptions(error, applySettings)) {
        loadInProgress = false;
        return false;
    }
    bool loaded = false;
    // Forgets earlier failures, so an error found after the call belongs to this load.
    clearCoreVfsLastError();
    {
        CurrentCoreHostScope scope(this);
        loaded = coreApi.loadGame(&game);
    }
    loadInProgress = false;
    forgetHardwareFacts();
    // Stored before the checks below, so when the core did load but an error follows, the caller's
    // unloadGame still sees a loaded game.
    gameLoaded = loaded;
    // A virtual file (a BIOS alias) that failed while the core loaded is the
    // load's error, whatever the core answered; callers unload on failure.
    const QString vfsError = coreVfsLastError();
    if (!vfsError.isEmpty())
        return fail(error, vfsError);
    if (!loaded)
        return fail(error, failureText);

    // A failure here also returns with gameLoaded set; the caller has to unload.
    if (!applyLcdFilter(error) || !setOverscan(error))
        return false;
    refresh32xBiosStatus();
    setDebugBackdrop(backdropColour);
    updateRecordingContract();
    return true;
}

void CoreHost::nameLoadedGame(const CartridgeFacts& facts)
{
    displayFileName = facts.displayFileName;
    contentDigest = facts.contentDigest;
    const QString digestHex = QString::fromLatin1(contentDigest.toHex());
    gameName = sanitizedGameFileName(displayFileName);
    // A patched game gets its own name: a digest starting 0123456789abcdef adds "
    // [p-0123456789ab]". Its contentDigestHex is left empty, while the binary contentDigest is
    // kept.
    if (appliedPatches.isEmpty()) {
        contentDigestHex = digestHex;
    } else {
        gameName += QStringLiteral(" [p-%1]").arg(digestHex.left(kPatchedTitleDigits));
        contentDigestHex.clear();
    }
}

// The core's timing and geometry, controllers, save RAM, cheats and the link
// cable, once the game runs in the core.
bool CoreHost::finishCartridgeLoad(QString* error)
{
    if (!adoptRunningCartridge(error))
        return false;
    loadGameCheats();
    // With the cable disabled this is true at once; with it enabled, a failed connection fails the
    // whole load.
    return !linkCableEnabled || connectLinkCable(error);
}

// The timing and geometry, controllers and save RAM of the game the core now
// runs (a disc or MegaLD game has backup RAM files, no save RAM sizes).
bool CoreHost::adoptRunningCartridge(QString* error)
{
    retro_system_av_info info {};
    {
        CurrentCoreHostScope scope(this);
        coreApi.getSystemAvInfo(&info);
    }
    // Checked before avInfo is replaced, so invalid values never get into it.
    if (!isValidAvInfo(info))
        return fail(error, translateText(QStringLiteral("Ядро вернуло некорректные параметры видео/звука.")));
    avInfo = info;

    applyControllers(true);
    // Zeroed first, so a disc or MegaLD game does not keep the sizes of an earlier cartridge.
    saveRamSize = rtcSize = 0;
    if (discs.isEmpty() && !megaLdLoaded) {
        CurrentCoreHostScope scope(this);
        saveRamSize = coreApi.getMemorySize(VCORE_MEMORY_SAVE_RAM);
        rtcSize = coreApi.getMemorySize(VCORE_MEMORY_RTC);
    }
    QString saveRamProblem;
    // A save file that cannot be used does not fail the load: the game runs, but autosave stays
    // off so that the file is not overwritten.
    saveRamAutosave = loadSaveRam(&saveRamProblem);
    if (!saveRamAutosave && notificationHandler) {
        notificationHandler(saveRamProblem
                            + translateText(QStringLiteral(" Автозапись отключена, чтобы не затереть существующий файл.")));
    }
    return true;
}

// ---- save RAM at load ------------------------------------------------------------

bool CoreHost::loadSaveRam(QString* error)
{
    if (error)
        error->clear();
    // A host with an owner reads no save files here; returning true leaves autosave on.
    if (owner)
        return true;
    if (!discs.isEmpty() || megaLdLoaded) {
        loadBackupRam();
        return true;
    }
    // The clock file is read only if the save RAM succeeded, and a failure of either one switches
    // autosave off for both.
    return loadMemoryFile(VCORE_MEMORY_SAVE_RAM, saveRamSize, QStringLiteral(".srm"), error)
        && loadMemoryFile(VCORE_MEMORY_RTC, rtcSize, QStringLiteral(".rtc"), error);
}

// Plain save RAM may be shorter than the memory (the rest reads 0xFF); an
// Irata flash save and the RTC must match it exactly.
bool CoreHost::loadMemoryFile(unsigned id, quint64 size, const QString& suffix, QString* error)
{
    // No such memory in this game counts as success, as does a null pointer from the core below.
    if (size == 0)
        return true;
    CurrentCoreHostScope scope(this);
    char* const memory = static_cast<char*>(coreApi.getMemoryData(id));
    if (!memory)
        return true;
    // The flash test is an optional core function; without it the memory is treated as plain save
    // RAM.
    const bool irataFlash =
        id == VCORE_MEMORY_SAVE_RAM && coreApi.smsIrataFlashActive && coreApi.smsIrataFlashActive() != 0;
    if (irataFlash && size > kMaxIrataFlashSize)
        return fail(error, translateText(QStringLiteral("Ядро вернуло неверный размер памяти сохранения.")));

    const QString path = gameFilePath(kSavesFolder, suffix);
    // A missing file is normal for a game never saved before. For flash, the save table gets an
    // entry made from the memory's present contents.
    if (!QFileInfo::exists(path)) {
        if (irataFlash)
            seedSaveFileEntry(saveFileTable, saveFilePath(suffix), memory, size);
        return true;
    }
    QFile file(path);
    const bool exact = irataFlash || id == VCORE_MEMORY_RTC;
    // -1 stands for a file that cannot be opened, so the size test below refuses it together with
    // an empty one.
    const qint64 fileSize = file.open(QIODevice::ReadOnly) ? file.size() : -1;
    // With 32768 bytes of plain save RAM a file of 8192 bytes is accepted and one of 32769
    // refused; for flash or the clock only the exact size passes. This also keeps the copy below
    // inside the core's memory.
    if (fileSize < 1 || quint64(fileSize) > size || (exact && quint64(fileSize) != size)) {
        return fail(error, translateText(
                               QStringLiteral("Память сохранения имеет неверный размер или недоступна; файл не загружен.")));
    }
    // Read completely before the memory is touched, so a failed read leaves the core's contents as
    // they were.
    const QByteArray contents = file.read(fileSize);
    if (contents.size() != fileSize)
        return fail(error, translateText(QStringLiteral("Ошибка чтения памяти сохранения.")));
    // Must precede the copy: with an 8192-byte file in 32768 bytes, offsets 8192 to 32767 keep
    // 0xFF. Exact files cover the whole memory and need no fill.
    if (id == VCORE_MEMORY_SAVE_RAM && !irataFlash)
        std::memset(memory, 0xFF, size_t(size));
    std::memcpy(memory, contents.constData(), size_t(contents.size()));
    return true;
}

// Opening a Sega CD game: one disc image or an M3U list of up to four, the
// BIOS check of the disc's region, the per-game save folder, the virtual
// files the core reads, and the identity of the current disc.
#include "core/core_host.h"

#include "app/data_directories.h"
#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/av_info.h"
#include "core/bios_manager.h"
#include "core/game_file_names.h"
#include "core/system_option_keys.h"
#include "core/virtual_files.h"
#include "media/cd_image.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The order matters: discIdentity hashes the three digests in this sequence, so reordering the
// names would change every content digest.
const char* const kSegaCdBiosNames[] = {"bios_CD_J.bin", "bios_CD_U.bin", "bios_CD_E.bin"};

// SHA-256 of a 131072-byte BIOS file, or 32 zero bytes.
QByteArray biosDigestOrZeros(const QString& path)
{
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly) && file.size() == BiosManager::kSegaCdBiosSize) {
        // Asks for one byte more than the valid size, so a file that grew after the size check
        // yields 131073 bytes and is refused.
        const QByteArray image = file.read(BiosManager::kSegaCdBiosSize + 1);
        if (image.size() == BiosManager::kSegaCdBiosSize)
            return QCryptographicHash::hash(image, QCryptographicHash::Sha256);
    }
    // Zeros keep the slot of a missing BIOS 32 bytes wide, so the three digests always fill 96
    // bytes of the hashed blob.
    return QByteArray(32, '\0');
}

} // namespace

// Works in two phases. Opening the images, the BIOS choice, the 32X check and the flush of save
// RAM come before unloadGame, so their failure does not unload the running game. After that a
// failure ends with no game loaded.
bool CoreHost::loadSegaCd(const QString& path, QString* error)
{
    if (error)
        error->clear();
    QList<CdImage> opened;
    if (!openCdImageList(path, opened, error))
        return false;
    if (!selectSegaCdBios(opened.constFirst(), error, DataDirectories::folderPath(dataDirectory, QStringLiteral("bios")))
        || !load(error) || !setCd32xRamCart(error))
        return false;
    if ((opened.constFirst().is32xDisc || x32AttachMode == 1) && !(coreFeatureBits() & VCORE_FEATURE_32X))
        return failText(error, "Этот диск требует CD32X, но загруженное ядро не поддерживает 32X.");
    if (gameLoaded && !flushSaveRam(error))
        return false;

    // From here on the previous game is gone; a failure leaves no game.
    unloadGame();
    // startSegaCd can fail after it has set gameLoaded and the disc list, so the second unloadGame
    // clears a half-started game.
    if (!prepareFolders(error) || !startSegaCd(path, opened, error)) {
        unloadGame();
        return false;
    }
    return true;
}

// Starts the core on the first disc. It relies on loadSegaCd to unload the old game before and to
// clean up after a false return.
bool CoreHost::startSegaCd(const QString& path, const QList<CdImage>& opened, QString* error)
{
    // Set before discIdentity, which picks the current disc from this list.
    discs = opened;
    discIndex = 0;
    if (perGameCdBackup && !preparePerGameSaveFolder(path, error))
        return false;
    if (!m_discDrive.registerVirtualFiles(error))
        return false;
    // Drops older file errors, so the check after the load sees only those raised by this start.
    clearCoreVfsLastError();
    // Fills gamePathUtf8, whose buffer the game info below points into, so it has to run first.
    discIdentity();

    // The core gets only a path; the data pointer is null and the size 0.
    const retro_game_info game {gamePathUtf8.constData(), nullptr, 0, nullptr};
    loadInProgress = true;
    if (!applyLoadOptions(error, true)) {
        // The flag is cleared on this early exit as well as after loadGame, or it would stay set
        // after a failed start.
        loadInProgress = false;
        return false;
    }
    bool loaded = false;
    {
        CurrentCoreHostScope scope(this);
        loaded = coreApi.loadGame(&game);
    }
    loadInProgress = false;
    forgetHardwareFacts();
    if (!loaded)
        return fail(error, refusedDiscText());
    gameLoaded = true;
    if (!applyLcdFilter(error) || !setOverscan(error))
        return false;
    refresh32xBiosStatus();
    setDebugBackdrop(backdropColour);
    updateRecordingContract();
    // A file error during the load fails the start even though the core accepted the disc.
    const QString vfsError = coreVfsLastError();
    if (!vfsError.isEmpty())
        return fail(error, vfsError);

    // Keeps the path that was opened, which may be an M3U list, while gamePathUtf8 names the
    // current disc's file.
    gamePath = QFileInfo(path).absoluteFilePath();
    displayFileName = QFileInfo(path).fileName();
    return adoptRunningDisc(error) && (!linkCableEnabled || connectLinkCable(error));
}

// The folder is made here only when the core does not write its backup RAM
// files through the host.
bool CoreHost::preparePerGameSaveFolder(const QString& path, QString* error)
{
    // Named after the opened file, so the discs of one M3U list share a folder.
    const QString folder =
        QDir(folderPath(QStringLiteral("saves"))).filePath(sanitizedGameFileName(QFileInfo(path).fileName()));
    saveDirectoryOverride = nativePathUtf8(folder);
    if (coreApi.getBram || QDir().mkpath(folder))
        return true;
    return fail(error, translateText(QStringLiteral("Не удалось создать папку сохранений: %1")).arg(folder));
}

// The core gives only a yes or no, so the message adds the BIOS status of regions 1, 2 and 3.
QString CoreHost::refusedDiscText() const
{
    const QString biosFolder = folderPath(QStringLiteral("bios"));
    return translateText(QStringLiteral("Не удалось загрузить Sega CD. Проверьте образ, дорожки и BIOS региона.\n%1\n%2\n%3"))
        .arg(BiosManager::segaCdStatusText(biosFolder, 1), BiosManager::segaCdStatusText(biosFolder, 2),
             BiosManager::segaCdStatusText(biosFolder, 3));
}

bool CoreHost::adoptRunningDisc(QString* error)
{
    retro_system_av_info info {};
    {
        CurrentCoreHostScope scope(this);
        coreApi.getSystemAvInfo(&info);
    }
    if (!isValidAvInfo(info) || !m_discDrive.insert(error)) {
        // Fills in a general message only when the drive left none; this relies on loadSegaCd
        // having cleared the error at the start.
        if (error && error->isEmpty())
            *error = translateText(QStringLiteral("Некорректные параметры Sega CD."));
        return false;
    }
    avInfo = info;
    applyControllers(true);
    saveRamSize = rtcSize = 0;
    // Reads the backup RAM images; the automatic writes follow the game.
    saveRamAutosave = loadSaveRam(nullptr);
    loadGameCheats();
    return true;
}

// Derives paths, names and the content digest from the current disc, or from the first one when
// discIndex is out of range. The disc list must not be empty.
void CoreHost::discIdentity()
{
    const CdImage& disc = discs.at(discIndex >= 0 && discIndex < discs.size() ? discIndex : 0);
    const QFileInfo core(disc.corePath);
    gamePathUtf8 = nativePathUtf8(core.absoluteFilePath());
    m_gameFolderUtf8 = nativePathUtf8(core.absolutePath());
    m_gameBaseNameUtf8 = core.completeBaseName().toUtf8();
    m_gameExtensionUtf8 = core.suffix().toLower().toUtf8();
    gameInfoExt = retro_game_info_ext {};
    // These pointers view the byte arrays filled above. Changing one of those members without
    // setting the pointers again would leave them stale.
    gameInfoExt.full_path = gamePathUtf8.constData();
    gameInfoExt.dir = m_gameFolderUtf8.constData();
    gameInfoExt.name = m_gameBaseNameUtf8.constData();
    gameInfoExt.ext = m_gameExtensionUtf8.constData();

    const QFileInfo image(disc.imagePath);
    gameName = sanitizedGameFileName(image.fileName());
    contentDigestHex.clear();

    const QByteArray region = coreOptions.value(kRegionKey);
    // The digest covers the image's base name, the region option and the three BIOS files, not the
    // disc data. Renaming the image or swapping a BIOS therefore gives a new digest, and
    // StateFile::open then refuses older state files. The zero bytes keep name and region from
    // running into each other.
    QByteArray blob = QByteArrayLiteral("VimoCorvisio-CD-name-v1:") + image.completeBaseName().toUtf8();
    blob += '\0';
    blob += region.isEmpty() ? QByteArrayLiteral("auto") : region;
    blob += '\0';
    const QString biosFolder = folderPath(QStringLiteral("bios"));
    for (const char* name : kSegaCdBiosNames)
        blob += biosDigestOrZeros(biosFileName(biosFolder, QString::fromLatin1(name), segaCdBiosChoices));
    contentDigest = QCryptographicHash::hash(blob, QCryptographicHash::Sha256);
}

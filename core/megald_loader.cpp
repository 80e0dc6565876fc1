// Opening a MegaLD game: the image's metadata through the MMI reader, the
// region's PAC-S BIOS, the image identity from its first and last 64 KiB,
// then the core reads the image itself.
#include "core/core_host.h"

#include "app/data_directories.h"
#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/av_info.h"
#include "core/bios_identity.h"
#include "core/bios_manager.h"
#include "core/game_file_names.h"
#include "core/virtual_files.h"
#include "media/megald_identity.h"
#include "media/mmi_image.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {

// Counts UTF-8 bytes, not characters: a path of 2048 Cyrillic letters takes 4096 bytes and is
// already too long.
constexpr qsizetype kMaxCorePathBytes = 4095;
// Index 0 belongs to region 1 and index 1 to region 2, as updateMegaLdIdentity picks them.
const char* const kMegaLdBiosNames[] = {"bios_LD_J.bin", "bios_LD_U.bin"};

// Closes the reader on every way out of loadMegaLd, the early failures included.
struct MmiReaderCloser {
    void operator()(MmiImageReader* reader) const { mmiClose(reader); }
};


// The metadata's region (1 "J", 2 "U"), or 0 with the message.
int megaLdRegionOf(const MmiMetadata* info, QString* error)
{
    // Missing metadata becomes an empty system name and gets the first message below. A region
    // other than 0 therefore also proves that info is not null, which loadMegaLd relies on when it
    // dereferences it.
    const QByteArray system = info ? mmiFieldBytes(info->system, sizeof info->system) : QByteArray();
    // LDROM2 passes this test only to receive its own message next. The comma operator sets the
    // message and then returns 0.
    if (system != "MegaLD" && system != "LDROM2")
        return failText(error, "Этот MMI не является образом Sega MegaLD."), 0;
    if (system == "LDROM2")
        return failText(error, "Диски NEC PAC (LD-ROM²) не поддерживаются."), 0;
    const QByteArray region = mmiFieldBytes(info->regionCode, sizeof info->regionCode);
    if (region == "J")
        return 1;
    if (region == "U")
        return 2;
    return failText(error, "Неподдерживаемый регион MegaLD."), 0;
}

} // namespace

// Steps that can fail without harm to the running game come first: path, metadata, BIOS, identity,
// core, feature bit and the save RAM flush. Keep new checks above the unload for the same reason.
bool CoreHost::loadMegaLd(const QString& path, QString* error)
{
    if (error)
        error->clear();
    const QByteArray pathUtf8 = nativePathUtf8(QFileInfo(path).absoluteFilePath());
    if (pathUtf8.size() > kMaxCorePathBytes)
        return fail(error, translateText(QStringLiteral("Слишком длинный путь для ядра эмуляции: %1")).arg(path));
    char readerError[512] = {};
    const std::unique_ptr<MmiImageReader, MmiReaderCloser> reader(
        mmiOpen(pathUtf8.constData(), readerError, sizeof readerError));
    if (!reader) {
        // strnlen keeps the message within the buffer even if it is not terminated.
        return fail(error, translateText(QStringLiteral("Не удалось открыть MegaLD: %1"))
                               .arg(QString::fromUtf8(readerError, qsizetype(strnlen(readerError, sizeof readerError)))));
    }
    const MmiMetadata* info = mmiMetadata(reader.get());
    const int region = megaLdRegionOf(info, error);
    if (region == 0)
        return false;
    const QString biosFolder = DataDirectories::folderPath(dataDirectory, QStringLiteral("bios"));
    // Tests only that a matching BIOS is present; the path found is not passed on.
    if (BiosManager::resolveMegaLdBios(biosFolder, region, error).isEmpty())
        return false;
    QByteArray identity;
    if (!megaLdImageIdentity(*info, path, &identity, error))
        return false;
    if (!load(error))
        return false;
    if (!(coreFeatureBits() & VCORE_FEATURE_MEGALD))
        return failText(error, "Загруженное ядро не поддерживает MegaLD.");
    // If the save RAM cannot be written, the switch stops while the previous game is still loaded,
    // so its progress is not lost.
    if (gameLoaded && !flushSaveRam(error))
        return false;

    // From here on the previous game is gone; a failure leaves no game.
    unloadGame();
    if (!prepareFolders(error) || !startMegaLd(path, pathUtf8, region, identity, error)) {
        // startMegaLd sets the game's fields before the core accepts the image, so a failure has
        // to clear them again.
        unloadGame();
        return false;
    }
    return true;
}

bool CoreHost::startMegaLd(const QString& path, const QByteArray& pathUtf8, int region, const QByteArray& identity,
                           QString* error)
{
    // Expects the previous game to be unloaded. On false the fields, and after a late failure even
    // the loaded game, are left for the caller to unload.
    const QFileInfo image(path);
    megaLdLoaded = true;
    megaLdRegion = region;
    megaLdIdentity = identity;
    gamePath = image.absoluteFilePath();
    displayFileName = image.fileName();
    gamePathUtf8 = pathUtf8;
    m_gameFolderUtf8 = nativePathUtf8(image.absolutePath());
    m_gameBaseNameUtf8 = image.completeBaseName().toUtf8();
    m_gameExtensionUtf8 = QByteArrayLiteral("mmi");
    gameInfoExt = retro_game_info_ext {};
    // These pointers refer to the byte array members set above, not to temporaries, so they
    // outlive this call. Changing one of those members later would leave its pointer dangling.
    gameInfoExt.full_path = gamePathUtf8.constData();
    gameInfoExt.dir = m_gameFolderUtf8.constData();
    gameInfoExt.name = m_gameBaseNameUtf8.constData();
    gameInfoExt.ext = m_gameExtensionUtf8.constData();
    if (perGameCdBackup && !preparePerGameSaveFolder(path, error))
        return false;
    // Cleared so that an error read after a failed load belongs to this load.
    clearCoreVfsLastError();
    updateMegaLdIdentity();

    // Path only, with null data and size 0.
    const retro_game_info game {gamePathUtf8.constData(), nullptr, 0, nullptr};
    // Stays set across both the options and the core's load, so each way out has to reset it.
    loadInProgress = true;
    if (!applyLoadOptions(error, true)) {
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
    if (!loaded) {
        QString message = translateText(QStringLiteral("Ядро не смогло загрузить MegaLD. Проверьте образ MMI и BIOS PAC-S."));
        const QString vfsError = coreVfsLastError();
        if (!vfsError.isEmpty())
            message += u'\n' + vfsError;
        return fail(error, message);
    }
    // Set before the remaining steps, some of which can still fail; loadMegaLd then unloads a game
    // that counts as loaded.
    gameLoaded = true;
    if (!applyLcdFilter(error) || !setOverscan(error))
        return false;
    setDebugBackdrop(backdropColour);
    updateRecordingContract();
    retro_system_av_info info {};
    {
        CurrentCoreHostScope scope(this);
        coreApi.getSystemAvInfo(&info);
    }
    if (!isValidAvInfo(info))
        return failText(error, "Ядро вернуло некорректные параметры видео/звука.");
    // Stored only after validation, so bad values never replace the previous ones.
    avInfo = info;
    applyControllers(true);
    // With both sizes at 0, start states carry no save RAM or RTC for such a game, only backup RAM
    // images.
    saveRamSize = rtcSize = 0;
    // Reads the backup RAM images; the automatic writes follow the game, as
    // for a Sega CD disc.
    saveRamAutosave = loadSaveRam(nullptr);
    loadGameCheats();
    // With the cable enabled, a failed connection fails the whole load.
    return !linkCableEnabled || connectLinkCable(error);
}

void CoreHost::updateMegaLdIdentity()
{
    gameName = sanitizedGameFileName(QFileInfo(gamePath).fileName());
    contentDigestHex.clear();
    const QString biosName = QString::fromLatin1(kMegaLdBiosNames[megaLdRegion == 2 ? 1 : 0]);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The prefix, the image identity and the BIOS status are hashed together. A changed status
    // therefore gives another content digest, and start states made before it are refused as
    // belonging to another game. Changing the prefix would have that effect on all of them.
    hash.addData(QByteArrayView("VimoCorvisio-MegaLD-v1:"));
    hash.addData(megaLdIdentity);
    hash.addData(biosFileStatus(folderPath(QStringLiteral("bios")), biosName, false, segaCdBiosChoices).toLatin1());
    contentDigest = hash.result();
}

// The console's data folders, the paths of its game files and state slots.
#include "core/core_host.h"

#include "app/data_directories.h"
#include "app/text_lookup.h"
#include "core/bios_manager.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kBiosFolder = QStringLiteral("bios");
const QString kSavesFolder = QStringLiteral("saves");
const QString kStatesFolder = QStringLiteral("states");
const QString kLinkInfix = QStringLiteral(".link");

// The slot number goes in as plain decimal without padding, so slot 3 gives ".slot3.vcs".
QString slotSuffix(int slot)
{
    return QStringLiteral(".slot%1.vcs").arg(slot);
}

} // namespace

QString CoreHost::folderPath(const QString& name) const
{
    // The session's own folder replaces the states folder only, and it is asked before the map, so
    // bios and saves paths are the same with or without it.
    if (!sessionStatesFolder.isEmpty() && name == kStatesFolder)
        return sessionStatesFolder;
    // The map is null until prepareFolders() has succeeded once. Until then, and for a name the
    // map lacks, the path is worked out from dataDirectory.
    if (folderMap) {
        const auto found = folderMap->constFind(name);
        if (found != folderMap->constEnd())
            return found.value();
    }
    return DataDirectories::folderPath(dataDirectory, name);
}

bool CoreHost::prepareFolders(QString* error)
{
    // A console with an owner shares the owner's map instead of resolving the folders again, so a
    // linked pair works in the same folders. If the owner has no map yet, the first path below
    // comes out empty and the call fails.
    const std::shared_ptr<const QMap<QString, QString>> map = owner
        ? owner->folderMap
        : std::make_shared<const QMap<QString, QString>>(DataDirectories::resolvedFolders(dataDirectory));
    for (const QString& name : {kBiosFolder, kSavesFolder, kStatesFolder}) {
        const QString path = map ? map->value(name) : QString();
        if (path.isEmpty() || !QDir().mkpath(path)) {
            if (error)
                *error = translateText(QStringLiteral("Нет доступа для записи в каталог данных: %1")).arg(path);
            return false;
        }
    }
    // Stored only once all three folders exist, so a failure leaves the earlier map in force. It
    // must come before the folderPath() calls below, which read it.
    folderMap = map;
    // Regions count from 1 and the array from 0: region 3 is kept at index 2.
    for (int region = 1; region <= 3; ++region) {
        segaCdBiosChoices[size_t(region - 1)] = owner ? owner->segaCdBiosChoices[size_t(region - 1)]
                                                      : BiosManager::segaCdChoice(dataDirectory, region);
    }
    systemDirectory = QDir::toNativeSeparators(folderPath(kBiosFolder)).toUtf8();
    saveDirectory = QDir::toNativeSeparators(folderPath(kSavesFolder)).toUtf8();
    return true;
}

// The slot number is the caller's to check.
QString CoreHost::stateSlotPath(int slot) const
{
    // The path is always built from the game name. The digest name that gameFilePath() may fall
    // back to is not considered here.
    return QDir(folderPath(kStatesFolder))
        .filePath(gameName + (linkCableEnabled ? kLinkInfix : QString()) + slotSuffix(slot));
}

// A file named after the game wins; without one, a file named after the
// content digest is read.
QString CoreHost::gameFilePath(const QString& folderName, const QString& suffix) const
{
    const QString folder = folderPath(folderName) + QLatin1Char('/');
    const QString infix = folderName == kStatesFolder && linkCableEnabled ? kLinkInfix : QString();
    const QString candidate = folder + gameName + infix + suffix;
    const QFileInfo info(candidate);
    // exists() follows a symbolic link and is false when its target is gone. The extra link test
    // keeps the game's own name chosen in that case too.
    if (info.exists() || info.isSymLink() || contentDigestHex.isEmpty())
        return candidate;
    return folder + contentDigestHex + infix + suffix;
}

quint32 CoreHost::occupiedStateSlots() const
{
    if (!gameLoaded)
        return 0;
    quint32 mask = 0;
    for (int slot = 0; slot < kStateSlotCount; ++slot) {
        // A slot also counts when only its digest-named file exists; a directory of that name does
        // not. With slots 0 and 3 filled the mask is 1 + 8 = 9.
        if (QFileInfo(gameFilePath(kStatesFolder, slotSuffix(slot))).isFile())
            mask |= 1u << slot;
    }
    return mask;
}

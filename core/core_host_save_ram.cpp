// Writing the battery memories of the running game to their files: the
// backup RAM images of Sega CD hardware, the cartridge save RAM and the RTC.
#include "core/core_host.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "platform/monotonic_clock.h"

#include <QDir>

namespace {

constexpr quint64 kMaxSeededBackupRam = 1048576;
constexpr qint64 kNanosecondsPerMillisecond = 1000000;

const QString kSavesFolder = QStringLiteral("saves");

// '/' separators, no "." or ".." parts, no doubled '/'.
QString cleanCorePath(const char* utf8)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(QString::fromUtf8(utf8)));
}

} // namespace

QString CoreHost::saveFilePath(const QString& suffix) const
{
    return QDir::cleanPath(folderPath(kSavesFolder) + QLatin1Char('/') + gameName + suffix);
}

bool CoreHost::writeSaveRam(qint64 nowMs, bool force, QString* error)
{
    if (error)
        error->clear();
    if (owner)
        return true;
    if (!gameLoaded || !coreLoaded || !saveRamAutosave || movieActive || saveRamWritesHeld)
        return true;
    if (isSegaCdActive()) {
        if (coreApi.getBram && !writeBackupRam(nowMs, force, error))
            return false;
        if (!discs.isEmpty() || megaLdLoaded)
            return true;
    }
    return writeBatteryMemory(VCORE_MEMORY_SAVE_RAM, saveRamSize, QStringLiteral(".srm"), nowMs, force, error)
        && writeBatteryMemory(VCORE_MEMORY_RTC, rtcSize, QStringLiteral(".rtc"), nowMs, force, error);
}

// The core names each image's file; it must lie in the save folder handed
// to the core and end in ".brm". Without a known save folder no name is
// taken.
bool CoreHost::writeBackupRam(qint64 nowMs, bool force, QString* error)
{
    const QByteArray& handed = saveDirectoryOverride.isEmpty() ? saveDirectory : saveDirectoryOverride;
    const QString folder = cleanCorePath(handed.constData()) + QLatin1Char('/');
    for (unsigned index = 0; index < 2; ++index) {
        void* data = nullptr;
        size_t size = 0;
        const char* path = nullptr;
        {
            CurrentCoreHostScope scope(this);
            if (!coreApi.getBram(index, &data, &size, &path))
                continue;
        }
        const QString file = path ? cleanCorePath(path) : QString();
        if (!path || handed.isEmpty() || !file.startsWith(folder) || !file.endsWith(QLatin1String(".brm"))
            || size > kMaxSaveFileLength)
            return fail(error, translateText(QStringLiteral("Ядро вернуло некорректный путь или размер BRAM.")));
        if (!syncSaveFile(saveFileTable, file, static_cast<const char*>(data), size, nowMs, force, false, error))
            return false;
    }
    return true;
}

bool CoreHost::writeBatteryMemory(unsigned id, quint64 length, const QString& suffix, qint64 nowMs, bool force,
                                  QString* error)
{
    const char* data = nullptr;
    {
        CurrentCoreHostScope scope(this);
        data = static_cast<const char*>(coreApi.getMemoryData(id));
    }
    if (length == 0 || !data)
        return true;
    if (length > kMaxSaveFileLength)
        return fail(error, translateText(QStringLiteral("Ядро вернуло неверный размер памяти сохранения.")));
    return syncSaveFile(saveFileTable, saveFilePath(suffix), data, length, nowMs, force,
                        id == VCORE_MEMORY_SAVE_RAM, error);
}

bool CoreHost::flushSaveRam(QString* error)
{
    return writeSaveRam(vc::platform::monotonicNanoseconds() / kNanosecondsPerMillisecond, true, error);
}

bool CoreHost::flushSaveRamIfDue(qint64 nowMs, QString* error)
{
    return writeSaveRam(nowMs, false, error);
}

// A freshly formatted backup RAM creates no file until the game saves
// something.
void CoreHost::loadBackupRam()
{
    if (saveDirectoryOverride.isEmpty() || !coreApi.getBram)
        return;
    CurrentCoreHostScope scope(this);
    for (unsigned index = 0; index < 2; ++index) {
        void* data = nullptr;
        size_t size = 0;
        const char* path = nullptr;
        if (coreApi.getBram(index, &data, &size, &path) && path && size >= 1 && size <= kMaxSeededBackupRam)
            seedSaveFileEntry(saveFileTable, cleanCorePath(path), static_cast<const char*>(data), size);
    }
}

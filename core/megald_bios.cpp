// MegaLD PAC-S firmware: the two images recognised by digest, found under
// any file name with a verification cache of their own, and their import.
#include "core/bios_manager.h"

#include "app/data_directories.h"
#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/bios_file_stamp.h"
#include "core/bios_file_write.h"
#include "core/bios_known_digests.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

namespace BiosManager {

namespace {

// Ordered by region, since imageOfRegion uses region - 1 as the index.
const MegaLdBiosImage kImages[] = {
    {1, "bios_LD_J.bin", "PAC-S1 Japan v1.02", "dca942d977217f703d8d1c6eb1aeb6b32c78ecc421486bbb46c459d385161c94"},
    {2, "bios_LD_U.bin", "PAC-S10 USA v1.04", "e89b5a319f66406611ec82fe5c4aa6827c175a05135bd7bd177366cba0465021"},
};

// A remembered check of one file, valid only while the file's stamp still equals the stored one.
struct MegaLdVerdict {
    BiosFileStamp stamp;
    const MegaLdBiosImage* image = nullptr; // null also for a failed read
};

QMutex& cacheMutex()
{
    static QMutex mutex;
    return mutex;
}

// Keyed by absolute path. Hold cacheMutex for each access, and copy the result out before
// releasing it, because a clear or insert can invalidate references.
QHash<QString, MegaLdVerdict>& verificationCache()
{
    static QHash<QString, MegaLdVerdict> cache;
    return cache;
}

// Numbers other than 1 and 2 give null, which is also how an unknown digest turns into no image.
const MegaLdBiosImage* imageOfRegion(int region)
{
    return region >= 1 && region <= 2 ? &kImages[region - 1] : nullptr;
}

// Sorting by name makes the choice among several copies of one image repeatable.
QFileInfoList folderFiles(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Name);
}

QString biosFolderOf(const QString& dataDirectory)
{
    return DataDirectories::folderPath(dataDirectory, QStringLiteral("bios"));
}

// The one import step of a recognised image; false when nothing was written.
bool importImage(const QString& source, const MegaLdBiosImage& image, const QByteArray& bytes, const QString& target,
                 QString* errors)
{
    // An image already installed under some other name ends the import without a message. This
    // also stops a second copy in the source folder from being written after the first.
    QString installedError;
    if (!resolveMegaLdBios(target, image.region, &installedError).isEmpty())
        return false;
    const QString destination = QDir(target).filePath(QString::fromLatin1(image.fileName));
    const QFileInfo destinationInfo(destination);
    const QString kept = translateText(QStringLiteral("Существующий файл сохранён без замены: %1")).arg(destination);
    // exists() is false for a link whose target is missing, so links are tested separately and
    // kept as well.
    if (destinationInfo.exists() || destinationInfo.isSymLink()) {
        appendError(errors, kept);
        return false;
    }
    if (!QDir().mkpath(target)) {
        appendError(errors, translateText(QStringLiteral("Не удалось создать каталог BIOS: %1")).arg(target));
        return false;
    }
    QString reason;
    switch (writeNewBiosFile(target, destination, bytes, &reason)) {
    case NewFileResult::Written:
        return true;
    // The file can appear between the check above and the write; it is then kept and reported in
    // the same way.
    case NewFileResult::Exists:
        appendError(errors, kept);
        return false;
    case NewFileResult::Failed:
        break;
    }
    appendError(errors, translateText(QStringLiteral("Не удалось импортировать %1: %2")).arg(source, reason));
    return false;
}

} // namespace

const MegaLdBiosImage* identifyMegaLdImage(const QByteArray& bytes)
{
    // Comparing the size first avoids hashing files that cannot match.
    if (bytes.size() != kMegaLdBiosSize)
        return nullptr;
    return imageOfRegion(knownMegaLdRegion(sha256Hex(bytes)));
}

bool isMegaLdBiosImage(const QByteArray& image)
{
    return identifyMegaLdImage(image) != nullptr;
}

bool readMegaLdBiosFile(const QString& path, QByteArray* bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != kMegaLdBiosSize)
        return false;
    // Asks for one byte too many, so a file that has grown since the size check gives a longer
    // read and is refused. The caller's buffer changes only on success.
    QByteArray read = file.read(kMegaLdBiosSize + 1);
    if (read.size() != kMegaLdBiosSize || file.size() != kMegaLdBiosSize)
        return false;
    *bytes = std::move(read);
    return true;
}

const MegaLdBiosImage* cachedMegaLdIdentity(const QFileInfo& file)
{
    if (!file.isFile() || !file.isReadable() || file.size() != kMegaLdBiosSize)
        return nullptr;
    const QString key = file.absoluteFilePath();
    // Taken before the read: if the file changes while it is being read, the stored stamp no
    // longer matches and the next call checks it again.
    const BiosFileStamp stamp = fileStampOf(file);
    {
        QMutexLocker lock(&cacheMutex());
        const auto found = verificationCache().constFind(key);
        if (found != verificationCache().constEnd() && found->stamp == stamp)
            return found->image;
    }
    QByteArray bytes;
    // Reading and hashing run without the lock, so other threads are not held up. Two threads may
    // check the same file at once; the later insert simply replaces the earlier one.
    const MegaLdBiosImage* image = readMegaLdBiosFile(key, &bytes) ? identifyMegaLdImage(bytes) : nullptr;
    QMutexLocker lock(&cacheMutex());
    // At the limit the whole cache is dropped instead of single entries; the cost is hashing those
    // files again.
    if (verificationCache().size() >= kBiosCacheLimit)
        verificationCache().clear();
    verificationCache().insert(key, {stamp, image});
    return image;
}

// Tries the standard file name first, then the rest of the folder by name. A file counts by its
// digest, so a wrong image under the standard name does not hide a right one under another name.
QString resolveMegaLdBios(const QString& biosFolder, int region, QString* error)
{
    setError(error, QString());
    const MegaLdBiosImage* wanted = imageOfRegion(region);
    if (!wanted) {
        setError(error, translateText(QStringLiteral("Неподдерживаемый регион MegaLD.")));
        return QString();
    }
    const QString canonical = QDir(biosFolder).filePath(QString::fromLatin1(wanted->fileName));
    const QFileInfo canonicalInfo(canonical);
    if (cachedMegaLdIdentity(canonicalInfo) == wanted)
        return canonical;
    const QString canonicalAbsolute = canonicalInfo.absoluteFilePath();
    for (const QFileInfo& file : folderFiles(biosFolder)) {
        // The standard path was already tried above and is passed over here.
        if (file.absoluteFilePath() != canonicalAbsolute && cachedMegaLdIdentity(file) == wanted)
            return file.absoluteFilePath();
    }
    setError(error, translateText(QStringLiteral("Не найден проверенный BIOS MegaLD %1. Импортируйте BIOS через "
                                                 "Настройки → Настройки эмулятора… → BIOS → MegaLD."))
                        .arg(QString::fromLatin1(wanted->displayName)));
    return QString();
}

QString installedMegaLdBios(const QString& dataDirectory, int region, QString* error)
{
    return resolveMegaLdBios(biosFolderOf(dataDirectory), region, error);
}

QString megaLdStatusText(const QString& dataDirectory, int region)
{
    QString error;
    const QString path = installedMegaLdBios(dataDirectory, region, &error);
    return path.isEmpty() ? error : translateText(QStringLiteral("BIOS MegaLD установлен: %1")).arg(path);
}

// Returns the display names of the images written. An empty list with no error text is possible:
// it means the images found were already installed.
QStringList importMegaLdBios(const QString& sourceFolder, const QString& dataDirectory, QString* errors)
{
    setError(errors, QString());
    if (!QDir(sourceFolder).exists()) {
        setError(errors, translateText(QStringLiteral("Каталог BIOS не найден: %1")).arg(sourceFolder));
        return {};
    }
    const QString target = biosFolderOf(dataDirectory);
    QStringList written;
    bool anyFound = false;
    for (const QFileInfo& file : folderFiles(sourceFolder)) {
        if (file.size() != kMegaLdBiosSize)
            continue;
        QByteArray bytes;
        // Reads the file directly because the cache keeps no bytes. The bytes identified here are
        // the same ones handed on for writing, so a later change to the source has no effect.
        const MegaLdBiosImage* image =
            readMegaLdBiosFile(file.absoluteFilePath(), &bytes) ? identifyMegaLdImage(bytes) : nullptr;
        if (!image)
            continue;
        anyFound = true;
        if (importImage(file.absoluteFilePath(), *image, bytes, target, errors))
            written.append(QString::fromLatin1(image->displayName));
    }
    if (!anyFound) {
        appendError(errors, translateText(QStringLiteral("В папке не найдены поддерживаемые BIOS MegaLD: PAC-S1 Japan "
                                                         "v1.02 или PAC-S10 USA v1.04.")));
    }
    return written;
}

} // namespace BiosManager

/*
 * Classifies game files by suffix and size, hashes images and reads them whole from a plain file
 * or an archive. Both readers return an empty array with a message on failure, and the image only
 * once it is complete. The suffix tests take lower-case text, whereas the path tests lower the
 * suffix themselves. No state is kept between calls apart from the fixed suffix list.
 */
#include "core/cartridge_image.h"

#include "app/text_lookup.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <openssl/evp.h>

namespace {

const QStringList& cartridgeSuffixes()
{
    static const QStringList suffixes {
        QStringLiteral("md"), QStringLiteral("gen"), QStringLiteral("bin"), QStringLiteral("atf"),
        QStringLiteral("smd"), QStringLiteral("sms"), QStringLiteral("gg"), QStringLiteral("sg"),
        QStringLiteral("68k"), QStringLiteral("32x"), QStringLiteral("pco"),
    };
    return suffixes;
}

QString lowerSuffix(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

// Lets a reader store its message and return the empty failure value in one statement; a null
// error just loses the message.
QByteArray fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return {};
}

// Reads until the end of the file or until the buffer is full.
qint64 readFully(QFile& file, char* data, qint64 capacity)
{
    // A single read may deliver less than was asked, so the loop goes on until nothing more comes.
    // A read error also ends it, and the caller notices by comparing the total.
    qint64 total = 0;
    while (total < capacity) {
        const qint64 count = file.read(data + total, capacity - total);
        if (count <= 0)
            break;
        total += count;
    }
    return total;
}

bool chooseCandidate(const QList<ArchiveRomEntry>& candidates, qint32 archiveIndex, ArchiveRomEntry* chosen)
{
    // An exact index wins wherever it stands in the list.
    for (const ArchiveRomEntry& candidate : candidates) {
        if (candidate.index == archiveIndex) {
            *chosen = candidate;
            return true;
        }
    }
    // Only a negative index may fall back to the sole candidate. Index 7 in an archive whose one
    // candidate has index 3 is refused.
    if (archiveIndex < 0 && candidates.size() == 1) {
        *chosen = candidates.first();
        return true;
    }
    return false;
}

} // namespace

bool isCartridgeSuffix(const QString& suffix)
{
    return cartridgeSuffixes().contains(suffix);
}

bool isCartridgeImage(const QString& suffix, qint64 size)
{
    return isCartridgeSuffix(suffix) && size >= kMinCartridgeSize && size <= kMaxCartridgeSize;
}

bool isEightBitSuffix(const QString& suffix)
{
    return suffix == QLatin1String("sms") || suffix == QLatin1String("gg") || suffix == QLatin1String("sg");
}

bool isMegaLdPath(const QString& path)
{
    return lowerSuffix(path) == QLatin1String("mmi");
}

bool isCdImagePath(const QString& path)
{
    const QString suffix = lowerSuffix(path);
    return suffix == QLatin1String("cue") || suffix == QLatin1String("iso") || suffix == QLatin1String("chd")
        || suffix == QLatin1String("m3u");
}

QByteArray cartridgeDigest(const QByteArray& image)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success. On any other result Qt computes the same 32 bytes, so
    // callers get a digest either way.
    const bool hashed = EVP_Digest(image.constData(), size_t(image.size()), digest, &length, EVP_sha256(), nullptr) == 1;
    if (hashed && length == 32)
        return QByteArray(reinterpret_cast<const char*>(digest), int(length));
    return QCryptographicHash::hash(image, QCryptographicHash::Sha256);
}

// One byte more than the size is asked for, so that a file that grew while
// it was read is noticed; the spare byte stays in the allocation only.
QByteArray readCartridgeFile(const QString& path, QString* error)
{
    QFile file(QFileInfo(path).absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(error, translateText(QStringLiteral("Не удалось открыть игру: %1")).arg(file.errorString()));
    const qint64 size = file.size();
    // Checked before the allocation, which bounds the buffer to 128 MiB plus one byte.
    if (size < kMinCartridgeSize || size > kMaxCartridgeSize)
        return fail(error,
                    translateText(QStringLiteral("Некорректный размер ROM (ожидается от 512 байт до 128 МиБ).")));
    QByteArray image(qsizetype(size + 1), Qt::Uninitialized);
    const qint64 count = readFully(file, image.data(), size + 1);
    // For a file of 1000 bytes up to 1001 are requested: a count of 1001 means it grew and 999
    // that it shrank. The second size query catches a change the count did not show.
    if (count != size || file.size() != size)
        return fail(error, translateText(QStringLiteral("ROM прочитан не полностью.")));
    image.truncate(qsizetype(size));
    return image;
}

QByteArray readArchiveCartridge(const QString& archivePath, qint32 archiveIndex,
                                const std::optional<ArchiveRomEntry>& archiveEntry, QString* entryName,
                                QString* error)
{
    ArchiveRomEntry chosen;
    // A given entry skips the listing, and archiveIndex is then ignored.
    if (archiveEntry) {
        chosen = *archiveEntry;
    } else {
        QString listError;
        const QList<ArchiveRomEntry> candidates = listArchiveRoms(archivePath, &listError);
        if (!listError.isEmpty())
            return fail(error, listError);
        if (!chooseCandidate(candidates, archiveIndex, &chosen))
            return fail(error, translateText(QStringLiteral("Выберите игру внутри архива.")));
    }
    QString readError;
    QByteArray image = readArchiveRom(archivePath, chosen, &readError);
    // Success is judged by the message, not by whether the image is empty.
    if (!readError.isEmpty())
        return fail(error, readError);
    // Written only after the read succeeded, so a failure leaves the caller's name alone.
    if (entryName)
        *entryName = chosen.name;
    return image;
}

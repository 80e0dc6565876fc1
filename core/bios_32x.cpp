// 32X BIOS images: the three firmware parts recognised by size and digest,
// found under any file name, with a per-file verification cache, and their
// import.
#include "core/bios_manager.h"

#include "app/data_directories.h"
#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/bios_file_stamp.h"
#include "core/bios_known_digests.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <array>

namespace BiosManager {

namespace {

// The position of each row must equal its kind, because partOfKind indexes by it. The three sizes
// must differ too, since partOfSize returns the first match and a size is taken to name one part.
// Digests are compared as text with the result of sha256Hex.
const Bios32xPart kParts[] = {
    {0, "32X_G_BIOS.BIN", "68000", 256, "a2d6b6e1544467e27d404634de6e6b0a54ed4b3babb6b71739a260e1be04ebfc"},
    {1, "32X_M_BIOS.BIN", "Master SH2", 2048, "4c6128229bd24dae5f11d3f569ca592665f141bef26cef937e2ce4d9b548cc3b"},
    {2, "32X_S_BIOS.BIN", "Slave SH2", 1024, "7bde4245ce00c51a23a1ce73a881752e7b14dc12416e175352a3807338e04745"},
};

// A null image is a verdict as well: the file was read and is no known part, and it need not be
// hashed again while its stamp holds.
struct Bios32xVerdict {
    BiosFileStamp stamp;
    const Bios32xPart* image = nullptr;
};

QMutex& cacheMutex()
{
    static QMutex mutex;
    return mutex;
}

// Keyed by absolute file path. Hold cacheMutex for every use, including the lifetime of an
// iterator or reference into it.
QHash<QString, Bios32xVerdict>& verificationCache()
{
    static QHash<QString, Bios32xVerdict> cache;
    return cache;
}

// Returns a pointer into kParts, as do the other lookups, so callers can compare parts by address.
const Bios32xPart* partOfSize(qint64 size)
{
    for (const Bios32xPart& part : kParts) {
        if (part.size == size)
            return &part;
    }
    return nullptr;
}

const Bios32xPart* partOfKind(int kind)
{
    return kind >= 0 && kind <= 2 ? &kParts[kind] : nullptr;
}

QString unknownPartText()
{
    return translateText(QStringLiteral("Неизвестная часть BIOS 32X."));
}

QString notRecognisedText(const QString& path, const Bios32xPart& part)
{
    return translateText(QStringLiteral("BIOS %1 не распознан: контрольная сумма не соответствует поддерживаемому образу %2."))
        .arg(path, QString::fromLatin1(part.displayName));
}

QString biosFolderOf(const QString& dataDirectory)
{
    return DataDirectories::folderPath(dataDirectory, QStringLiteral("bios"));
}

// Sorting by name makes the choice between several matching files the same on each run over the
// same folder.
QFileInfoList folderFiles(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Name);
}

// Writes a new file only: the open fails when the name is taken meanwhile.
bool writeNewPart(const QString& destination, const QByteArray& bytes, QString* errors)
{
    QFile file(destination);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        appendError(errors, translateText(QStringLiteral("Не удалось создать BIOS %1: %2")).arg(destination, file.errorString()));
        return false;
    }
    // flush is part of the test because write may only have filled the buffer of QFile; a full
    // disk can show up here first.
    if (file.write(bytes) == bytes.size() && file.flush()) {
        file.close();
        return true;
    }
    // The reason is taken before close, which clears the error text. The partial file is then
    // removed, so that it does not occupy the name at the next import.
    const QString reason = file.errorString();
    file.close();
    file.remove();
    appendError(errors, translateText(QStringLiteral("Не удалось записать BIOS %1: %2")).arg(destination, reason));
    return false;
}

} // namespace

// The size picks the one possible part, then the digest must be the built-in one or one added for
// that same kind. Returns null for everything else.
const Bios32xPart* identify32xImage(const QByteArray& bytes)
{
    const Bios32xPart* part = partOfSize(bytes.size());
    if (!part)
        return nullptr;
    const QByteArray digest = sha256Hex(bytes);
    return digest == part->sha256 || isAdded32xDigest(part->kind, digest) ? part : nullptr;
}

// bytes is assigned only on success; after a failure the caller's array is as it was.
bool read32xBiosFile(const QString& path, qint64 expectedSize, QByteArray* bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, translateText(QStringLiteral("Не удалось прочитать BIOS %1: %2")).arg(path, file.errorString()));
        return false;
    }
    if (file.size() != expectedSize) {
        setError(error, translateText(QStringLiteral("Неверный размер BIOS %1: требуется %2 байт.")).arg(path).arg(expectedSize));
        return false;
    }
    // Asks for one byte more than expected, so a file that grew after the size test is caught as
    // well as one that shrank: for 256 expected bytes, both 257 and 255 fail.
    QByteArray read = file.read(expectedSize + 1);
    if (read.size() != expectedSize) {
        setError(error, translateText(QStringLiteral("Не удалось полностью прочитать BIOS: %1")).arg(path));
        return false;
    }
    *bytes = std::move(read);
    return true;
}

const Bios32xPart* cached32xIdentity(const QFileInfo& file)
{
    // Files of another size are turned away without being read and take no place in the cache.
    if (!file.isFile() || !file.isReadable() || !partOfSize(file.size()))
        return nullptr;
    const QString key = file.absoluteFilePath();
    // The stamp is taken before the bytes are read. If the file is replaced in between, the stored
    // stamp is the older one and the next call reads the file again.
    const BiosFileStamp stamp = fileStampOf(file);
    {
        QMutexLocker lock(&cacheMutex());
        const auto found = verificationCache().constFind(key);
        if (found != verificationCache().constEnd() && found->stamp == stamp)
            return found->image;
    }
    // The lock is free while the file is read and hashed, so slow disks do not hold up other
    // threads. Two threads may do the same work; the later insert simply replaces the entry.
    QByteArray bytes;
    QString ignored;
    // A read failure is not stored, so the file gets another try at the next call.
    if (!read32xBiosFile(key, stamp.size, &bytes, &ignored))
        return nullptr;
    const Bios32xPart* image = identify32xImage(bytes);
    QMutexLocker lock(&cacheMutex());
    // Clearing the whole cache costs only new hashing later, and keeps it from growing beyond the
    // limit.
    if (verificationCache().size() >= kBiosCacheLimit)
        verificationCache().clear();
    verificationCache().insert(key, {stamp, image});
    return image;
}

// The standard file name has priority; only when it is absent or holds something else are the
// other files of the folder tried, in name order. An empty result goes with a text in error.
QString resolve32xBios(const QString& biosFolder, int kind, QString* error)
{
    setError(error, QString());
    const Bios32xPart* part = partOfKind(kind);
    if (!part) {
        setError(error, unknownPartText());
        return QString();
    }
    const QString canonical = partFilePath(biosFolder, *part);
    const QFileInfo canonicalInfo(canonical);
    if (canonicalInfo.exists() && cached32xIdentity(canonicalInfo) == part)
        return canonical;
    const QString canonicalAbsolute = canonicalInfo.absoluteFilePath();
    for (const QFileInfo& file : folderFiles(biosFolder)) {
        // The standard file has just been tested, and the size test spares a cache lookup for
        // files that cannot be this part.
        if (file.absoluteFilePath() == canonicalAbsolute || file.size() != part->size)
            continue;
        if (cached32xIdentity(file) == part)
            return file.absoluteFilePath();
    }
    // Tells a standard file with unknown contents from one that is not there.
    setError(error, canonicalInfo.exists() ? notRecognisedText(canonical, *part)
                                           : translateText(QStringLiteral("Не найден BIOS 32X: %1.")).arg(canonical));
    return QString();
}

QString installed32xBios(const QString& dataDirectory, int kind, QString* error)
{
    return resolve32xBios(biosFolderOf(dataDirectory), kind, error);
}

// Works in two passes: first the source folder is searched for recognised images, then the parts
// the target lacks are written. Returns the display names of the parts written, so an empty list
// can also mean that all were installed already; problems are gathered in errors while the other
// parts go on.
QStringList import32xBios(const QString& sourceFolder, const QString& dataDirectory, QString* errors)
{
    setError(errors, QString());
    if (!QDir(sourceFolder).exists()) {
        setError(errors, translateText(QStringLiteral("Каталог BIOS не найден: %1")).arg(sourceFolder));
        return {};
    }
    const QString target = biosFolderOf(dataDirectory);
    // Indexed by kind. An empty array means "not found", which is unambiguous because no part has
    // size 0.
    std::array<QByteArray, 3> kept;
    bool anyKept = false;
    for (const QFileInfo& file : folderFiles(sourceFolder)) {
        if (!partOfSize(file.size()))
            continue;
        QByteArray bytes;
        QString ignored;
        if (!read32xBiosFile(file.absoluteFilePath(), file.size(), &bytes, &ignored))
            continue;
        // The first recognised file in name order wins; later copies of the same part are ignored.
        if (const Bios32xPart* part = identify32xImage(bytes); part && kept[size_t(part->kind)].isEmpty()) {
            kept[size_t(part->kind)] = bytes;
            anyKept = true;
        }
    }
    QStringList written;
    for (const Bios32xPart& part : kParts) {
        const QByteArray& bytes = kept[size_t(part.kind)];
        if (bytes.isEmpty())
            continue;
        QString installedError;
        // A part that is already present under any file name counts as installed and is passed
        // over without a message.
        if (!resolve32xBios(target, part.kind, &installedError).isEmpty())
            continue;
        const QString destination = partFilePath(target, part);
        const QFileInfo destinationInfo(destination);
        // isSymLink is asked too because exists is false for a link whose target is gone, and that
        // name must not be written through either.
        if (destinationInfo.exists() || destinationInfo.isSymLink()) {
            appendError(errors, translateText(QStringLiteral("Существующий файл сохранён без замены. %1")).arg(installedError));
            continue;
        }
        if (!QDir().mkpath(destinationInfo.absolutePath())) {
            appendError(errors, translateText(QStringLiteral("Не удалось создать каталог BIOS: %1")).arg(destination));
            continue;
        }
        if (writeNewPart(destination, bytes, errors))
            written.append(QString::fromLatin1(part.displayName));
    }
    // Depends on what the source folder held, not on what was written: recognised images that were
    // already installed do not bring up this message.
    if (!anyKept) {
        appendError(errors, translateText(QStringLiteral(
                                "В каталоге %1 не найдены поддерживаемые оригинальные BIOS 32X (256, 2048 и 1024 байта)."))
                                .arg(QDir(sourceFolder).absolutePath()));
    }
    return written;
}

bool check32xBiosSet(const QString& dataDirectory, QString* errors)
{
    setError(errors, QString());
    // The loop does not stop at the first gap, so errors names each part that is absent or not
    // recognised.
    bool complete = true;
    for (const Bios32xPart& part : kParts) {
        QString error;
        if (installed32xBios(dataDirectory, part.kind, &error).isEmpty()) {
            appendError(errors, error);
            complete = false;
        }
    }
    return complete;
}

QString bios32xStatusText(const QString& dataDirectory)
{
    QString errors;
    if (check32xBiosSet(dataDirectory, &errors))
        return translateText(QStringLiteral("BIOS 32X установлены: 68000, Master SH2, Slave SH2."));
    return errors;
}

// Reads the file anew instead of asking the cache, and requires the given kind: a valid Master SH2
// image fails as kind 2, already on its size of 2048 against 1024.
bool verify32xBiosFile(const QString& path, int kind, QString* error)
{
    setError(error, QString());
    const Bios32xPart* part = partOfKind(kind);
    if (!part) {
        setError(error, unknownPartText());
        return false;
    }
    QByteArray bytes;
    if (!read32xBiosFile(path, part->size, &bytes, error))
        return false;
    if (identify32xImage(bytes) != part) {
        setError(error, notRecognisedText(path, *part));
        return false;
    }
    return true;
}

QString bios32xPartFileName(int kind)
{
    const Bios32xPart* part = partOfKind(kind);
    return part ? QString::fromLatin1(part->fileName) : QString();
}

QString partFilePath(const QString& folder, const Bios32xPart& part)
{
    return QDir(folder).filePath(QString::fromLatin1(part.fileName));
}

} // namespace BiosManager

// Sega CD BIOS images: recognition by digest or header, the per-file
// verification cache, listing a folder tree, resolution per region and the
// user's stored choices.
#include "core/bios_manager.h"

#include "app/data_directories.h"
#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/bios_file_stamp.h"
#include "core/bios_known_digests.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSettings>

#include <algorithm>

namespace BiosManager {

namespace {

// The order matters: segaCdRegion finds an entry at id - 1. The letter is matched against the
// image header, and the display name is source text that displayNameOf translates.
const SegaCdRegion kRegions[] = {
    {1, 'J', "bios_CD_J.bin", "Япония"},
    {2, 'U', "bios_CD_U.bin", "США"},
    {3, 'E', "bios_CD_E.bin", "Европа"},
};

// Written without padding, because hasKnownBootNames trims the 16-byte fields before comparing;
// spaces inside a name still count.
const char* const kBootNames[] = {"MEGA-CD BOOT ROM", "SEGA-CD BOOT ROM", "WONDER-MEGA BOOT",
                                  "WONDERMEGA2 BOOT", "CD2 BOOT ROM",     "CDX BOOT ROM"};

// The result of one verification, kept for rejected images too: region 0 then goes with the error
// text, so a bad file is not read again while its stamp stays the same.
struct SegaCdVerdict {
    BiosFileStamp stamp;
    int region = 0;
    QString error;
    QString label;
};

// A function-local static is built on first use, and the language makes that safe between threads.
QMutex& cacheMutex()
{
    static QMutex mutex;
    return mutex;
}

// Hold cacheMutex for as long as the returned reference or an iterator from it is in use.
QHash<QString, SegaCdVerdict>& verificationCache()
{
    static QHash<QString, SegaCdVerdict> cache;
    return cache;
}

// Needs four bytes from offset on; the callers check the image size first. The unsigned view keeps
// bytes from 0x80 up from being sign-extended.
quint32 bigEndian32(const QByteArray& image, int offset)
{
    const auto* bytes = reinterpret_cast<const uchar*>(image.constData()) + offset;
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
}

quint16 bigEndian16(const QByteArray& image, int offset)
{
    const auto* bytes = reinterpret_cast<const uchar*>(image.constData()) + offset;
    return quint16(bytes[0] << 8 | bytes[1]);
}

// A view into the image, not a copy, so it must not outlive it. The range must lie inside the
// image.
QByteArrayView field(const QByteArray& image, int offset, int size)
{
    return QByteArrayView(image).sliced(offset, size);
}

bool hasKnownBootNames(const QByteArray& image)
{
    const QByteArray domestic = field(image, 0x120, 16).toByteArray().trimmed();
    const QByteArray overseas = field(image, 0x150, 16).toByteArray().trimmed();
    const bool known = std::any_of(std::begin(kBootNames), std::end(kBootNames),
                                   [&](const char* name) { return domestic == name; });
    // The two header names must agree, with one accepted exception: a WONDERMEGA2 domestic name
    // beside the X EYE overseas name, whose inner spaces must match exactly.
    return known && (overseas == domestic || (domestic == "WONDERMEGA2 BOOT" && overseas == "X EYE       BOOT"));
}

const SegaCdRegion* regionOfLetter(char letter)
{
    for (const SegaCdRegion& region : kRegions) {
        if (region.code == letter)
            return &region;
    }
    return nullptr;
}

// The header region when every header rule holds, else null.
const SegaCdRegion* headerRegion(const QByteArray& image)
{
    // The start address must be even and lie behind the 0x200-byte header but inside the
    // 0x20000-byte image. Even when all rules hold, an unknown letter at 0x1F0 still gives null.
    const quint32 programCounter = bigEndian32(image, 4);
    const bool valid = bigEndian32(image, 0) == 0xFFFFFD00u && programCounter % 2 == 0 && programCounter >= 0x200
        && programCounter <= 0x1FFFF && field(image, 0x100, 16) == "SEGA MEGA DRIVE " && field(image, 0x110, 7) == "(C)SEGA"
        && field(image, 0x180, 3) == "BR " && hasKnownBootNames(image);
    return valid ? regionOfLetter(image.at(0x1F0)) : nullptr;
}

quint16 contentChecksum(const QByteArray& image)
{
    // Adds the big-endian words after the header and keeps the low 16 bits: 0xFFFF + 0x0002 gives
    // 0x0001.
    quint16 sum = 0;
    for (int offset = 0x200; offset + 1 < image.size(); offset += 2)
        sum = quint16(sum + bigEndian16(image, offset));
    return sum;
}

QString imageLabel(const QByteArray& image)
{
    return QString::fromLatin1(field(image, 0x180, 14).toByteArray().trimmed());
}

QString displayNameOf(const SegaCdRegion& region)
{
    return translateText(QString::fromUtf8(region.displayName));
}

void storeVerdict(const QString& key, const SegaCdVerdict& verdict)
{
    QMutexLocker lock(&cacheMutex());
    QHash<QString, SegaCdVerdict>& cache = verificationCache();
    // At the limit the whole cache is dropped instead of picking entries to evict; the price is
    // that files are read and verified again.
    if (cache.size() >= kBiosCacheLimit)
        cache.clear();
    cache.insert(key, verdict);
}

bool cachedVerdict(const QString& key, const BiosFileStamp& stamp, SegaCdVerdict* verdict)
{
    QMutexLocker lock(&cacheMutex());
    const auto found = verificationCache().constFind(key);
    // A changed stamp makes the stored verdict count as absent, and storeVerdict then replaces it
    // under the same key. The verdict is copied out under the lock, because another thread may
    // clear the cache afterwards.
    if (found == verificationCache().constEnd() || !(found->stamp == stamp))
        return false;
    *verdict = *found;
    return true;
}

QString biosFolderOf(const QString& dataDirectory)
{
    return DataDirectories::folderPath(dataDirectory, QStringLiteral("bios"));
}

QString settingsPath(const QString& dataDirectory)
{
    return QDir(dataDirectory).filePath(QStringLiteral("settings.ini"));
}

// Region 2 is stored under "bios/segaCd2".
QString choiceKey(int region)
{
    return QStringLiteral("bios/segaCd%1").arg(region);
}

QString statusLine(const QString& path, int region, const QString& error)
{
    // The region lookup below is dereferenced without a test. That holds because resolveSegaCdBios
    // returns a path only for a known region.
    if (path.isEmpty())
        return error;
    return translateText(QStringLiteral("BIOS Sega CD для региона «%1» установлен: %2"))
        .arg(displayNameOf(*segaCdRegion(region)), path);
}

} // namespace

// Null for anything outside 1 to 3. Callers use this: 0 stands for an unrecognised image in a
// verdict and comes back as null.
const SegaCdRegion* segaCdRegion(int id)
{
    return id >= 1 && id <= 3 ? &kRegions[id - 1] : nullptr;
}

QString segaCdDefaultPath(const QString& folder, const SegaCdRegion& region)
{
    return QDir(folder).filePath(QString::fromLatin1(region.fileName));
}

bool readSegaCdBiosFile(const QString& path, QByteArray* image, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, translateText(QStringLiteral("Не удалось прочитать %1: %2")).arg(path, file.errorString()));
        return false;
    }
    if (file.size() != kSegaCdBiosSize) {
        setError(error, translateText(QStringLiteral("Неверный размер BIOS %1: требуется 131072 байта.")).arg(path));
        return false;
    }
    // Asks for one byte more than expected, so a file that grew after the size check yields 131073
    // bytes and is refused. The output is assigned only after both checks.
    QByteArray bytes = file.read(kSegaCdBiosSize + 1);
    if (bytes.size() != kSegaCdBiosSize) {
        setError(error, translateText(QStringLiteral("Не удалось полностью прочитать BIOS: %1")).arg(path));
        return false;
    }
    *image = std::move(bytes);
    return true;
}

const SegaCdRegion* recogniseSegaCdImage(const QByteArray& image, QString* error)
{
    // Every fixed header offset read further down relies on this size.
    if (image.size() != kSegaCdBiosSize) {
        setError(error, translateText(QStringLiteral("ожидается образ BIOS размером 131072 байта")));
        return nullptr;
    }
    // One digest serves both tables (the same test as isMegaLdBiosImage).
    const QByteArray digest = sha256Hex(image);
    // Tested before the header, so that a MegaLD image gets its own message.
    if (knownMegaLdRegion(digest) != 0) {
        setError(error, translateText(QStringLiteral("это BIOS MegaLD PAC-S, а не Sega CD")));
        return nullptr;
    }
    // A known digest settles the region at once; the header and checksum rules are for images not
    // in the table.
    if (const int known = knownSegaCdRegion(digest))
        return segaCdRegion(known);
    const SegaCdRegion* region = headerRegion(image);
    if (!region) {
        setError(error, translateText(QStringLiteral("не распознан оригинальный заголовок Sega CD или его регион")));
        return nullptr;
    }
    // The header stores the expected sum at 0x18E, outside the summed range that starts at 0x200.
    if (contentChecksum(image) != bigEndian16(image, 0x18E)) {
        setError(error, translateText(QStringLiteral("контрольная сумма содержимого BIOS не совпадает")));
        return nullptr;
    }
    return region;
}

// Returns the region an image file belongs to, or null with a message. The file is read only when
// the cache has no verdict for its path and stamp.
const SegaCdRegion* verifySegaCdFile(const QFileInfo& file, QString* error, QString* label)
{
    if (!file.isFile() || !file.isReadable() || file.size() != kSegaCdBiosSize) {
        setError(error, translateText(QStringLiteral("ожидается доступный образ BIOS размером 131072 байта")));
        return nullptr;
    }
    const QString key = file.absoluteFilePath();
    // Taken before the contents are read, so the verdict is filed under the state the file had
    // before the read.
    const BiosFileStamp stamp = fileStampOf(file);
    SegaCdVerdict verdict;
    if (!cachedVerdict(key, stamp, &verdict)) {
        QByteArray image;
        // A read failure is not cached, so the next call tries the file again.
        if (!readSegaCdBiosFile(key, &image, error))
            return nullptr;
        verdict.stamp = stamp;
        // The message goes into the verdict, not straight to the caller, so a cached rejection can
        // repeat it later.
        const SegaCdRegion* region = recogniseSegaCdImage(image, &verdict.error);
        verdict.region = region ? region->id : 0;
        verdict.label = imageLabel(image);
        storeVerdict(key, verdict);
    }
    // For an accepted image this text is empty and clears the caller's error.
    setError(error, verdict.error);
    if (label)
        *label = verdict.label;
    return segaCdRegion(verdict.region);
}

QList<SegaCdBiosCandidate> listSegaCdImages(const QString& folder)
{
    QList<SegaCdBiosCandidate> candidates;
    QDirIterator walk(folder, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo file = walk.fileInfo();
        // The size test costs no read, so files of other sizes in the tree are passed over before
        // any verification.
        if (file.size() != kSegaCdBiosSize)
            continue;
        QString error;
        QString label;
        if (const SegaCdRegion* region = verifySegaCdFile(file, &error, &label)) {
            candidates.append({file.absoluteFilePath(), file.fileName() + QStringLiteral(" \u00B7 ") + label,
                               region->id});
        }
    }
    // The directory walk has no dependable order. Sorting by path makes resolveSegaCdBios pick the
    // same image each time when several fit.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.path, b.path, Qt::CaseInsensitive) < 0;
    });
    return candidates;
}

// Tries the user's choice, then the standard file name, then the whole folder tree. An empty
// result comes with the reason in error.
QString resolveSegaCdBios(const QString& biosFolder, int region, QString* error, const QString& choice)
{
    setError(error, QString());
    const SegaCdRegion* wanted = segaCdRegion(region);
    if (!wanted) {
        setError(error, translateText(QStringLiteral("Неизвестный регион Sega CD: %1.")).arg(region));
        return QString();
    }
    QString verification;
    // An explicit choice is binding: if it does not fit, the search stops with an error instead of
    // quietly using another image.
    if (!choice.isEmpty()) {
        // A relative choice is taken from the BIOS folder; QDir::filePath returns an absolute one
        // unchanged.
        const QFileInfo chosen(QDir(biosFolder).filePath(choice));
        // Comparing pointers is enough, since every region pointer leads into the one table.
        if (verifySegaCdFile(chosen, &verification) == wanted)
            return chosen.absoluteFilePath();
        setError(error, translateText(QStringLiteral("Выбранный BIOS недоступен или не соответствует региону: %1"))
                            .arg(chosen.absoluteFilePath()));
        return QString();
    }
    const QString standard = segaCdDefaultPath(biosFolder, *wanted);
    QString note;
    if (QFileInfo::exists(standard)) {
        const SegaCdRegion* found = verifySegaCdFile(QFileInfo(standard), &verification);
        if (found == wanted)
            return standard;
        // Kept as a note rather than reported, because the search goes on. If bios_CD_U.bin holds
        // a Japanese image but another file has a US one, that file is returned and error stays
        // empty.
        note = found ? translateText(QStringLiteral("BIOS %1 относится к региону «%2», ожидается «%3»."))
                           .arg(standard, displayNameOf(*found), displayNameOf(*wanted))
                     : translateText(QStringLiteral("BIOS %1 недействителен: %2.")).arg(standard, verification);
    }
    for (const SegaCdBiosCandidate& candidate : listSegaCdImages(biosFolder)) {
        if (candidate.region == region)
            return candidate.path;
    }
    // A problem with the standard file is the more useful message; the plain "not found" text is
    // for when that file does not exist.
    setError(error, !note.isEmpty() ? note
                                    : translateText(QStringLiteral("Для региона «%1» не найден BIOS: %2."))
                                          .arg(displayNameOf(*wanted), standard));
    return QString();
}

// Passes an empty choice, so it describes what the folder alone provides; segaCdBiosStatusText
// also follows the stored choice.
QString segaCdStatusText(const QString& biosFolder, int region)
{
    QString error;
    const QString path = resolveSegaCdBios(biosFolder, region, &error, QString());
    return statusLine(path, region, error);
}

// An absent key gives an empty string, which resolveSegaCdBios takes as no choice made.
QString segaCdChoice(const QString& dataDirectory, int region)
{
    const QSettings settings(settingsPath(dataDirectory), QSettings::IniFormat);
    return settings.value(choiceKey(region)).toString();
}

QString segaCdBiosPath(const QString& dataDirectory, int region, QString* error)
{
    return resolveSegaCdBios(biosFolderOf(dataDirectory), region, error, segaCdChoice(dataDirectory, region));
}

bool hasSegaCdBios(const QString& dataDirectory, int region)
{
    QString error;
    return !segaCdBiosPath(dataDirectory, region, &error).isEmpty();
}

QString segaCdBiosStatusText(const QString& dataDirectory, int region)
{
    QString error;
    const QString path = segaCdBiosPath(dataDirectory, region, &error);
    return statusLine(path, region, error);
}

bool saveSegaCdChoice(const QString& dataDirectory, int region, const QString& choice, QString* error)
{
    if (!segaCdRegion(region))
        return false;
    // A choice is stored only if it resolves for this region now, and the error text then comes
    // from the resolver. An empty choice skips the test.
    if (!choice.isEmpty() && resolveSegaCdBios(biosFolderOf(dataDirectory), region, error, choice).isEmpty())
        return false;
    QSettings settings(settingsPath(dataDirectory), QSettings::IniFormat);
    // Removing the key brings back the automatic search.
    if (choice.isEmpty())
        settings.remove(choiceKey(region));
    else
        settings.setValue(choiceKey(region), choice);
    // QSettings writes lazily; syncing here makes the status below reflect the actual write.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        setError(error, translateText(QStringLiteral("Не удалось сохранить выбор BIOS.")));
        return false;
    }
    setError(error, QString());
    return true;
}

} // namespace BiosManager

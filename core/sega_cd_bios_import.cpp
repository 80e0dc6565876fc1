// Importing Sega CD BIOS dumps into the BIOS folder. Nothing is ever
// replaced: the written file is moved into place only while its name is
// free, checked again at the moment of the move.
#include "core/bios_manager.h"

#include "app/data_directories.h"
#include "app/text_lookup.h"
#include "core/bios_file_write.h"
#include "core/bios_known_digests.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace BiosManager {

namespace {

// State of one import into a single BIOS folder. Regions and content digests collected here grow
// with each written image, so a later source sees the earlier ones as installed. The error pointer
// is used without a null check and must outlive the run.
class ImportRun {
public:
    ImportRun(const QString& biosFolder, QString* error) : m_biosFolder(biosFolder), m_error(error) {}

    void noteInstalled(const QList<SegaCdBiosCandidate>& installed);
    void importCandidate(const SegaCdBiosCandidate& candidate);
    void append(const QString& message);
    const QStringList& imported() const { return m_imported; }

private:
    QString destinationFor(const SegaCdBiosCandidate& candidate, const SegaCdRegion& region,
                           const QByteArray& digestHex) const;
    bool writeWithoutReplacing(const QString& source, const QString& destination, const QByteArray& image);

    const QString m_biosFolder;
    QString* const m_error;
    QSet<int> m_installedRegions;
    QSet<QByteArray> m_knownContents;
    QStringList m_imported;
};

void ImportRun::append(const QString& message)
{
    if (!m_error->isEmpty())
        m_error->append(QLatin1Char('\n'));
    m_error->append(message);
}

// Must run before the first importCandidate, or images already in the folder would not count as
// duplicates. A file that can't be opened still marks its region as taken; only its content stays
// unknown.
void ImportRun::noteInstalled(const QList<SegaCdBiosCandidate>& installed)
{
    for (const SegaCdBiosCandidate& candidate : installed) {
        m_installedRegions.insert(candidate.region);
        QFile file(candidate.path);
        if (file.open(QIODevice::ReadOnly))
            m_knownContents.insert(sha256Hex(file.read(kSegaCdBiosSize)));
    }
}

// Tries three names in turn: the region's standard name, the source's own name, then the source's
// base name with the first 12 hex digits of the digest. With the first two taken, "eu.bin" becomes
// "eu-" plus 12 digits plus ".bin". That last name is not checked here; importCandidate tests
// whatever comes back.
QString ImportRun::destinationFor(const SegaCdBiosCandidate& candidate, const SegaCdRegion& region,
                                  const QByteArray& digestHex) const
{
    const QDir folder(m_biosFolder);
    const QString standard = segaCdDefaultPath(m_biosFolder, region);
    // An image of the same region under another name also rules out the standard name, so an
    // import does not add a second default beside it.
    if (!m_installedRegions.contains(region.id) && !QFileInfo(standard).exists())
        return standard;
    const QFileInfo source(candidate.path);
    const QString ownName = folder.filePath(source.fileName());
    if (!QFileInfo(ownName).exists())
        return ownName;
    return folder.filePath(source.completeBaseName())
        + QLatin1Char('-') + QString::fromLatin1(digestHex.left(12)) + QStringLiteral(".bin");
}

// True only when the file was really written. Exists covers a name that became taken after
// importCandidate looked, and is reported like that earlier check.
bool ImportRun::writeWithoutReplacing(const QString& source, const QString& destination, const QByteArray& image)
{
    QString reason;
    switch (writeNewBiosFile(m_biosFolder, destination, image, &reason)) {
    case NewFileResult::Written:
        return true;
    case NewFileResult::Exists:
        append(translateText(QStringLiteral("Существующий файл сохранён без замены. %1")).arg(destination));
        return false;
    case NewFileResult::Failed:
        break;
    }
    append(translateText(QStringLiteral("Не удалось импортировать %1: %2")).arg(source, reason));
    return false;
}

// A failure adds a message and returns, so the caller goes on with the next candidate. Content
// that is already known is skipped without a message.
void ImportRun::importCandidate(const SegaCdBiosCandidate& candidate)
{
    QByteArray image;
    QString readError;
    if (!readSegaCdBiosFile(candidate.path, &image, &readError)) {
        append(readError);
        return;
    }
    const QByteArray digestHex = sha256Hex(image);
    if (m_knownContents.contains(digestHex))
        return;
    const SegaCdRegion* region = segaCdRegion(candidate.region);
    const QString destination = destinationFor(candidate, *region, digestHex);
    const QFileInfo target(destination);
    // exists() follows links and is false for a link whose target is gone, so the link itself is
    // tested too.
    if (target.exists() || target.isSymLink()) {
        append(translateText(QStringLiteral("Существующий файл сохранён без замены. %1")).arg(destination));
        return;
    }
    if (!QDir().mkpath(m_biosFolder)) {
        append(translateText(QStringLiteral("Не удалось создать каталог BIOS для %1.")).arg(destination));
        return;
    }
    if (!writeWithoutReplacing(candidate.path, destination, image))
        return;
    // Recorded only after a successful write: a failed copy must not make a later identical source
    // look like a duplicate.
    m_knownContents.insert(digestHex);
    m_installedRegions.insert(region->id);
    m_imported.append(candidate.text);
}

} // namespace

// Returns the texts of the images written. The error can be filled even when some were imported,
// and both are empty when every source was a duplicate.
QStringList importSegaCdBios(const QString& sourceFolder, const QString& dataDirectory, QString* error)
{
    // A local string gives the run a valid target even when the caller passes no error pointer.
    QString problems;
    if (!QDir(sourceFolder).exists()) {
        if (error)
            *error = translateText(QStringLiteral("Каталог BIOS не найден: %1")).arg(sourceFolder);
        return {};
    }
    ImportRun run(DataDirectories::folderPath(dataDirectory, QStringLiteral("bios")), &problems);
    run.noteInstalled(listSegaCdImages(DataDirectories::folderPath(dataDirectory, QStringLiteral("bios"))));
    const QList<SegaCdBiosCandidate> sources = listSegaCdImages(sourceFolder);
    for (const SegaCdBiosCandidate& candidate : sources)
        run.importCandidate(candidate);
    if (sources.isEmpty()) {
        run.append(translateText(
                       QStringLiteral("В каталоге %1 не найдено подходящих образов BIOS Sega CD размером 131072 байта."))
                       .arg(sourceFolder));
    }
    if (error)
        *error = problems;
    return run.imported();
}

} // namespace BiosManager

/*
 * Downloads the files of a manifest one after another, in manifest order, and resumes from what is
 * already on disk. accept must succeed first: it parses the manifest, sets up the folder and
 * rebuilds the received counts. The caller then alternates next, which asks for the first missing
 * chunk, with receive, which stores exactly that chunk. The per-file counts in m_received drive
 * both, so there is one outstanding position at a time. A file whose last byte arrives is verified
 * as a whole before it takes its final name.
 */
#include "netplay/media_download.h"

#include "netplay/downloaded_references.h"
#include "netplay/media_chunks.h"
#include "netplay/media_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The journal holds one raw SHA-256 per chunk, so entry n starts at byte 32 * n and belongs to
// chunk n.
constexpr qint64 kJournalEntry = 32;

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

bool isLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

// Opens an existing regular file or creates it, for reading and writing.
bool openPlainFile(QFile& file)
{
    const QFileInfo info(file.fileName());
    if (info.isSymLink() || (info.exists() && !info.isFile()))
        return false;
    return file.open(QIODevice::ReadWrite);
}

// Rounds up, so that a short last chunk counts: 0 bytes give 0 chunks, 65536 give 1 and 65537 give
// 2.
qint64 chunkCount(qint64 bytes)
{
    return (bytes + kMediaChunkSize - 1) / kMediaChunkSize;
}

QString partPath(const QString& finalPath)
{
    return finalPath + QStringLiteral(".part");
}

QString journalPath(const QString& finalPath)
{
    return finalPath + QStringLiteral(".chunks");
}

} // namespace

bool MediaDownload::accept(const QByteArray& manifestBytes, const QString& dataPath, const QString& downloadRoot,
                           QString* error)
{
    m_active = false;
    auto manifest = parseManifest(manifestBytes, error);
    if (!manifest)
        return false;
    m_complete = false;
    m_receivedTotal = 0;
    m_manifest = *manifest;
    // This sets m_root, which finalPath needs, so it has to run before the files are examined.
    if (!makeFolder(dataPath, downloadRoot, error))
        return false;
    m_received = QList<qint64>(m_manifest.files.size(), 0);
    for (int i = 0; i < m_manifest.files.size(); ++i) {
        if (!resumeFile(i, error))
            return false;
        m_receivedTotal += m_received[i];
    }
    m_active = true;
    // If all files were already whole on disk, the download is complete here and next reports it
    // without sending a request.
    m_complete = m_receivedTotal == m_manifest.totalSize;
    return true;
}

bool MediaDownload::makeFolder(const QString& dataPath, const QString& downloadRoot, QString* error)
{
    const QString netplayFolder = QDir::cleanPath(QDir(dataPath).absoluteFilePath(QStringLiteral("netplay")));
    const QString downloads = netplayFolder + QStringLiteral("/downloads");
    QString base = downloads;
    if (!downloadRoot.isEmpty()) {
        // Cleaning comes before the prefix test so that ".." segments are resolved first: a root
        // ending in "/downloads/v2-a/../../x" becomes "/x" beside downloads and is refused.
        base = QDir::cleanPath(QFileInfo(downloadRoot).absoluteFilePath());
        if (!base.startsWith(downloads + QStringLiteral("/v2-")))
            return fail(error, QStringLiteral("Invalid temporary download root"));
    }
    // The folder is named after the manifest identity, so accepting the same manifest again under
    // the same base finds its earlier partial files.
    m_root = base + QLatin1Char('/') + QString::fromLatin1(m_manifest.id.toHex());
    // The links are tested before mkpath, which would otherwise create folders through them.
    if (isLink(netplayFolder) || isLink(downloads) || isLink(base) || isLink(m_root) || !QDir().mkpath(m_root))
        return fail(error, QStringLiteral("Cannot create safe download directory"));
    return true;
}

QString MediaDownload::finalPath(int index) const
{
    return m_root + QLatin1Char('/') + m_manifest.files.at(index).name;
}

bool MediaDownload::resumeFile(int index, QString* error)
{
    const MediaManifestFile& file = m_manifest.files.at(index);
    const QString path = finalPath(index);
    // Links are looked for explicitly because an existence test follows them and reports a
    // dangling link as missing.
    if (isLink(path) || isLink(partPath(path)) || isLink(journalPath(path)))
        return fail(error, QStringLiteral("Download path contains a symlink"));
    if (QFileInfo::exists(path)) {
        qint64 size = 0;
        // A finished file from an earlier run is hashed again rather than taken at its name. If it
        // differs, accept fails and the file is left as it is.
        if (hashMediaFile(path, &size) != file.sha256 || size != file.size)
            return fail(error, QStringLiteral("Existing downloaded file differs; refusing overwrite"));
        if (!verifyDownloadedReferences(path, file.name, m_manifest, error))
            return false;
        m_received[index] = file.size;
        return true;
    }
    // One of the two files is enough to enter the repair; the other is then created empty, which
    // leaves no proven chunk and restarts the file at 0.
    if (QFileInfo::exists(partPath(path)) || QFileInfo::exists(journalPath(path)))
        return repairPartial(index, error);
    return true;
}

bool MediaDownload::repairPartial(int index, QString* error)
{
    const MediaManifestFile& file = m_manifest.files.at(index);
    QFile partial(partPath(finalPath(index)));
    QFile journal(journalPath(finalPath(index)));
    if (!openPlainFile(partial) || !openPlainFile(journal))
        return fail(error, QStringLiteral("Cannot resume partial download"));
    qint64 received = 0;
    // Reads data and journal in step and stops at the first chunk that is short, unlisted or
    // different. For a 150000-byte file with 140000 bytes in the part file and three entries, the
    // third read returns 8928 bytes instead of 18928, so received stays at 131072.
    while (received < file.size && journal.size() - journal.pos() >= kJournalEntry) {
        const qint64 length = std::min(kMediaChunkSize, file.size - received);
        const QByteArray data = partial.read(length);
        if (data.size() != length)
            break;
        if (QCryptographicHash::hash(data, QCryptographicHash::Sha256) != journal.read(kJournalEntry))
            break;
        received += length;
    }
    // Cuts both files back to the proven chunks, since appendChunk insists on matching sizes.
    // 131072 received bytes leave 64 journal bytes.
    if (!partial.resize(received) || !journal.resize(kJournalEntry * chunkCount(received)))
        return fail(error, QStringLiteral("Cannot repair partial download"));
    // Both are closed first because finishFile may hash, rename or remove them by path.
    partial.close();
    journal.close();
    m_received[index] = received;
    // All chunks can be present without the final rename having happened; the file is then
    // finished now, as no further chunk would trigger it.
    return received == file.size ? finishFile(index, error) : true;
}

int MediaDownload::firstIncompleteFile() const
{
    for (int i = 0; i < m_received.size(); ++i) {
        if (m_received.at(i) < m_manifest.files.at(i).size)
            return i;
    }
    return -1;
}

MediaDownload::Next MediaDownload::next(QByteArray* request)
{
    if (m_complete)
        return Next::Completed;
    if (!m_active)
        return Next::Nothing;
    const int index = firstIncompleteFile();
    if (index < 0) {
        m_complete = true;
        return Next::Nothing;
    }
    *request = encodeChunkRequest({m_manifest.id, index, m_received.at(index)});
    return Next::Request;
}

bool MediaDownload::receive(QByteArrayView replyBytes, QString* error)
{
    const auto reply = decodeChunkReply(replyBytes);
    if (!m_active || m_manifest.id.size() != 32 || !reply || reply->manifestId != m_manifest.id)
        return fail(error, QStringLiteral("Invalid or stale media chunk"));
    return storeChunk(reply->fileIndex, reply->offset, reply->sha256, reply->data, error);
}

bool MediaDownload::storeChunk(int index, qint64 offset, const QByteArray& sha256, const QByteArray& data,
                               QString* error)
{
    // The one acceptable chunk is the one next would request. A duplicate fails because m_received
    // has already moved past its offset.
    const int expected = m_active && !m_complete ? firstIncompleteFile() : -1;
    if (m_active && !m_complete && expected < 0)
        m_complete = true;
    if (expected < 0 || index != expected || offset != m_received.at(index))
        return fail(error, QStringLiteral("Unexpected transfer chunk"));
    const MediaManifestFile& file = m_manifest.files.at(index);
    // The length must be exact, including the shorter last chunk, because offsets and journal
    // positions are computed from full chunks.
    if (data.size() != std::min(kMediaChunkSize, file.size - offset) || sha256.size() != 32
        || QCryptographicHash::hash(data, QCryptographicHash::Sha256) != sha256)
        return fail(error, QStringLiteral("Transfer chunk checksum mismatch"));
    const QString path = finalPath(index);
    if (isLink(partPath(path)) || isLink(journalPath(path)) || QFileInfo::exists(path) || isLink(path))
        return fail(error, QStringLiteral("Unsafe or completed download path"));
    if (!appendChunk(index, offset, sha256, data))
        return fail(error, QStringLiteral("Cannot write transfer chunk"));
    // The counts move only after both writes succeeded, so a refused chunk leaves the position
    // unchanged.
    m_received[index] += data.size();
    m_receivedTotal += data.size();
    if (m_received.at(index) == file.size && !finishFile(index, error)) {
        m_active = false;
        return false;
    }
    m_complete = m_receivedTotal == m_manifest.totalSize;
    return true;
}

bool MediaDownload::appendChunk(int index, qint64 offset, const QByteArray& sha256, const QByteArray& data)
{
    QFile partial(partPath(finalPath(index)));
    QFile journal(journalPath(finalPath(index)));
    if (!openPlainFile(partial) || !openPlainFile(journal))
        return false;
    // Both files must end exactly where this chunk begins: offset 131072 needs a 131072-byte part
    // file and a 64-byte journal. Leftovers of a failed write are therefore refused here until
    // repairPartial trims them.
    if (partial.size() != offset || journal.size() != kJournalEntry * (offset / kMediaChunkSize))
        return false;
    if (!partial.seek(offset) || !journal.seek(journal.size()))
        return false;
    // The data is written and flushed before its journal entry. If the process stops between the
    // two, the part file has an unlisted tail, which repairPartial cuts off.
    if (partial.write(data) != data.size() || !partial.flush())
        return false;
    return journal.write(sha256) == kJournalEntry && journal.flush();
}

bool MediaDownload::finishFile(int index, QString* error)
{
    const MediaManifestFile& file = m_manifest.files.at(index);
    const QString path = finalPath(index);
    if (QFileInfo::exists(path))
        return true;
    qint64 size = 0;
    // Matching chunks do not prove the file, as their digests came with the replies; the
    // manifest's digest decides. On a mismatch both files go, so a later accept starts this file
    // from 0.
    if (hashMediaFile(partPath(path), &size) != file.sha256 || size != file.size) {
        QFile::remove(partPath(path));
        QFile::remove(journalPath(path));
        return fail(error, QStringLiteral("Downloaded file checksum mismatch"));
    }
    // The references are checked while the file still has its part name, so the final name appears
    // only after this passes. The manifest name is handed over separately for that reason.
    if (!verifyDownloadedReferences(partPath(path), file.name, m_manifest, error))
        return false;
    if (!QFile::rename(partPath(path), path))
        return fail(error, QStringLiteral("Cannot finish download file"));
    // Removed last: if this step is not reached, resumeFile finds the final file and does not read
    // the journal.
    QFile::remove(journalPath(path));
    return true;
}

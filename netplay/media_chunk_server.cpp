/*
 * Validates a peer's chunk request against the prepared media, reads the requested bytes from disk
 * or memory, and encodes them as a reply. The checks run from identity to file index to offset,
 * and each later step relies on the earlier ones having passed. A refusal at any step returns
 * empty bytes with a message.
 */
#include "netplay/media_chunk_server.h"

#include "netplay/media_chunks.h"
#include "netplay/media_files.h"

#include <QFile>
#include <QFileInfo>

namespace {

QByteArray refuse(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return {};
}

bool readFromDisk(const SharedMediaFile& file, const QString& root, qint64 offset, qint64 length, QByteArray* data,
                  QString* error)
{
    // The location is checked again for each request, because the path may have changed on disk
    // since the media was prepared.
    if (!isMediaFileInside(file.path, root, error))
        return false;
    const QFileInfo info(file.path);
    if (info.size() != file.size || !file.modified
        || info.fileTime(QFileDevice::FileModificationTime) != *file.modified) {
        *error = QStringLiteral("Shared media changed; prepare it again");
        return false;
    }
    QFile input(file.path);
    if (!input.open(QIODevice::ReadOnly) || !input.seek(offset)) {
        *error = QStringLiteral("Cannot seek shared media");
        return false;
    }
    *data = input.read(length);
    return true;
}

} // namespace

QByteArray serveMediaChunk(const PreparedMedia& source, QByteArrayView request, QString* error)
{
    QString scratch;
    // readFromDisk writes through its error pointer without testing it, so a null error is
    // replaced by a local string.
    QString* message = error ? error : &scratch;
    const QByteArray& id = source.manifest.id;
    const auto decoded = decodeChunkRequest(request);
    if (id.size() != 32 || !decoded || decoded->manifestId != id)
        return refuse(message, QStringLiteral("Invalid or stale media request"));
    if (decoded->fileIndex < 0 || decoded->fileIndex >= source.sharedFiles.size())
        return refuse(message, QStringLiteral("Invalid file request"));
    const SharedMediaFile& file = source.sharedFiles.at(decoded->fileIndex);
    const qint64 offset = decoded->offset;
    // Offsets must fall on chunk boundaries below the file size, so the length computed next is at
    // least 1.
    if (offset < 0 || offset >= file.size || offset % kMediaChunkSize != 0)
        return refuse(message, QStringLiteral("Invalid chunk offset"));
    // The last chunk may be shorter: a file of 100000 bytes at offset 65536 gives 34464.
    const qint64 length = std::min(kMediaChunkSize, file.size - offset);

    QByteArray data;
    if (!file.path.isEmpty()) {
        if (!readFromDisk(file, source.root, offset, length, &data, message))
            return {};
    } else if (offset + length <= file.data.size()) {
        data = file.data.mid(offset, length);
    }
    // Catches a short disk read as well as in-memory data smaller than its declared size, where
    // data is still empty.
    if (data.size() < length)
        return refuse(message, QStringLiteral("Cannot read shared media chunk"));
    return encodeChunkReply(id, decoded->fileIndex, offset, data);
}

/*
 * Runs both sides of a media transfer and reports results through signals. The host side prepares
 * a source, keeps it in m_source and answers chunk requests from it. The client side is a loop:
 * acceptManifest starts it, requestNext emits a request, and receiveChunk stores the reply and
 * calls requestNext again until the download completes or fails. The mutex guards only the current
 * cancellation token, while the source and download rely on the slots running on the worker's
 * thread.
 */
#include "netplay/net_transfer_worker.h"

#include "netplay/media_chunk_server.h"
#include "netplay/media_preparation.h"
#include "netplay/netplay_folders.h"

#include "media/rom_archive.h"

#include <QMutexLocker>

Preparation NetTransferWorker::beginPreparation()
{
    QMutexLocker locker(&m_preparationMutex);
    // A new preparation cancels the one before it. The returned copy shares its flag with the
    // stored token, so cancelPreparation reaches a run already in progress.
    if (m_preparation)
        m_preparation->cancel();
    m_preparation = Preparation();
    return *m_preparation;
}

void NetTransferWorker::cancelPreparation()
{
    QMutexLocker locker(&m_preparationMutex);
    if (m_preparation)
        m_preparation->cancel();
}

void NetTransferWorker::acceptManifest(const QByteArray& manifestBytes, const QString& dataPath,
                                       const QString& downloadRoot)
{
    QString error;
    if (!m_download.accept(manifestBytes, dataPath, downloadRoot, &error)) {
        emit failed(error);
        return;
    }
    emit progress(m_download.receivedTotal(), m_download.totalSize());
    requestNext();
}

void NetTransferWorker::receiveChunk(const QByteArray& bytes)
{
    QString error;
    if (!m_download.receive(bytes, &error)) {
        emit failed(error);
        return;
    }
    emit progress(m_download.receivedTotal(), m_download.totalSize());
    requestNext();
}

void NetTransferWorker::requestNext()
{
    QByteArray request;
    // At most one signal is emitted for each call, which keeps a single request outstanding.
    switch (m_download.next(&request)) {
    case MediaDownload::Next::Request:
        emit requestReady(request);
        break;
    case MediaDownload::Next::Completed:
        emit completed(m_download.entryPath());
        break;
    case MediaDownload::Next::Nothing:
        break;
    }
}

void NetTransferWorker::requestChunk(qulonglong peerId, const QByteArray& bytes)
{
    // m_source is empty before the first preparation, while one runs and after one fails, so peers
    // then get the same refusal as with sharing off.
    if (!m_sharingEnabled || !m_source) {
        emit requestFailed(peerId, QStringLiteral("Media sharing is disabled"));
        return;
    }
    QString error;
    const QByteArray reply = serveMediaChunk(*m_source, bytes, &error);
    if (reply.isEmpty())
        emit requestFailed(peerId, error);
    else
        emit chunkReady(peerId, reply);
}

void NetTransferWorker::cleanupTemporary(const QStringList& directories)
{
    QStringList removed;
    for (const QString& path : directories) {
        QString error;
        // A folder that is not removed and gives no error text appears in neither signal.
        if (removeTemporaryRoot(path, &error))
            removed.append(path);
        else if (!error.isEmpty())
            emit cleanupFailed(error);
    }
    emit temporaryCleaned(removed);
}

void NetTransferWorker::cleanupStale(const QString& dataPath)
{
    rescueStaleSessionFiles(dataPath);
    cleanupStaleDownloadRoots(dataPath);
}

void NetTransferWorker::prepare(const QString& path, int archiveIndex, const QByteArray& effectiveRom,
                                qulonglong sourceRevision, const Preparation& cancellation)
{
    // The old source goes first, so a failed or cancelled preparation leaves nothing to serve.
    m_source.reset();
    QString error;
    std::optional<PreparedMedia> media;
    if (!cancellation.isCancelled())
        media = prepareSource(path, archiveIndex, effectiveRom, cancellation, &error);
    QByteArray manifest;
    // The second check discards a result that was finished just as the cancellation came in. The
    // manifest is written before the move, which empties media of its content.
    if (media && !cancellation.isCancelled()) {
        manifest = writeManifestWithId(media->manifest);
        m_source = std::move(media);
        error.clear();
    } else if (error.isEmpty()) {
        // No message at this point means that the run was cancelled, possibly before it began; a
        // specific error is kept.
        error = QStringLiteral("Media preparation cancelled");
    }
    emit prepared(manifest, error);
    emit preparedSource(sourceRevision, path, archiveIndex, manifest, error);
}

std::optional<PreparedMedia> NetTransferWorker::prepareSource(const QString& path, int archiveIndex,
                                                              const QByteArray& effectiveRom,
                                                              const Preparation& cancellation, QString* error)
{
    std::optional<ArchiveRomEntry> entry;
    if (isArchivePath(path)) {
        if (archiveIndex < 0) {
            *error = QStringLiteral("Select a ROM archive entry first");
            return std::nullopt;
        }
        QString listError;
        for (const ArchiveRomEntry& candidate : listArchiveRoms(path, &listError)) {
            // Matches the entry's own index, not its position in the list.
            if (candidate.index == archiveIndex)
                entry = candidate;
        }
        if (!entry) {
            *error = listError.isEmpty() ? QStringLiteral("Selected ROM entry is unavailable") : listError;
            return std::nullopt;
        }
    }
    // flag() is a raw pointer into the shared token, so cancellation must outlive this call. For a
    // plain file, entry is empty and archiveIndex has no effect.
    return prepareMedia(path, entry, error, cancellation.flag(), effectiveRom);
}

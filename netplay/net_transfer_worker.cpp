#include "netplay/net_transfer_worker.h"

#include "netplay/media_chunk_server.h"
#include "netplay/netplay_folders.h"

#include <QMutexLocker>

Preparation NetTransferWorker::beginPreparation()
{
    QMutexLocker locker(&m_preparationMutex);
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

#pragma once

#include "netplay/media_download.h"
#include "netplay/prepared_media.h"

#include <QMutex>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

// A copyable cancellation token of one media preparation; every copy sees a
// cancellation, which never goes back.
class Preparation {
public:
    Preparation() : m_cancelled(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() const { m_cancelled->store(true); }
    bool isCancelled() const { return m_cancelled->load(); }
    const std::atomic<bool>* flag() const { return m_cancelled.get(); }

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};
Q_DECLARE_METATYPE(Preparation)

// The media transfer of a netplay session, on a thread of its own: the host
// serves chunks of its shared source to any peer in any order; the client
// downloads one manifest a chunk at a time, one request outstanding. Its
// slots are invoked queued; beginPreparation and cancelPreparation may be
// called from any thread.
class NetTransferWorker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    Preparation beginPreparation();
    void cancelPreparation();

    // Installs a prepared source (on the worker's thread).
    void installSource(PreparedMedia source) { m_source = std::move(source); }
    bool hasSource() const { return m_source.has_value(); }

public slots:
    void setSharingEnabled(bool enabled) { m_sharingEnabled = enabled; }
    void clearSource() { m_source.reset(); }
    // Prepares the open game's media as the new source; emits prepared and
    // preparedSource once.
    void prepare(const QString& path, int archiveIndex, const QByteArray& effectiveRom, qulonglong sourceRevision,
                 const Preparation& cancellation);
    void acceptManifest(const QByteArray& manifestBytes, const QString& dataPath, const QString& downloadRoot = {});
    void cleanupTemporary(const QStringList& directories);
    void cleanupStale(const QString& dataPath);
    void receiveChunk(const QByteArray& bytes);
    void requestChunk(qulonglong peerId, const QByteArray& bytes);
    void cancel() { m_download.cancel(); }

signals:
    void prepared(QByteArray manifestBytes, QString error);
    void preparedSource(qulonglong sourceRevision, QString sourcePath, int archiveIndex, QByteArray manifestBytes,
                        QString error);
    void requestReady(QByteArray bytes);
    void chunkReady(qulonglong peerId, QByteArray bytes);
    void requestFailed(qulonglong peerId, QString error);
    void progress(qlonglong received, qlonglong total);
    void completed(QString path);
    void failed(QString error);
    // A root that could not be removed; a notice that stops no download.
    void cleanupFailed(QString error);
    void temporaryCleaned(QStringList directories);

private:
    void requestNext();
    std::optional<PreparedMedia> prepareSource(const QString& path, int archiveIndex, const QByteArray& effectiveRom,
                                               const Preparation& cancellation, QString* error);

    std::optional<PreparedMedia> m_source;
    MediaDownload m_download;
    QMutex m_preparationMutex;
    std::optional<Preparation> m_preparation;
    bool m_sharingEnabled = false;
};

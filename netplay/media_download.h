#pragma once

#include "netplay/media_manifest.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// The client's download of one manifest into its own folder: each file N
// grows as N.part with the SHA-256 of every written chunk in N.chunks, is
// verified whole and renamed to N. A resumed download keeps only the chunks
// its journal proves; nothing but a finished file whose digest is wrong is
// ever deleted.
class MediaDownload {
public:
    enum class Next { Request, Completed, Nothing };

    // Starts or resumes; on failure the download is inactive.
    bool accept(const QByteArray& manifestBytes, const QString& dataPath, const QString& downloadRoot, QString* error);
    void cancel() { m_active = false; }

    // What follows now: a request (into request), the end, or nothing.
    Next next(QByteArray* request);
    // Checks and stores one reply; false stops the download's requests.
    bool receive(QByteArrayView replyBytes, QString* error);

    bool isActive() const { return m_active; }
    bool isComplete() const { return m_complete; }
    qint64 receivedTotal() const { return m_receivedTotal; }
    qint64 totalSize() const { return m_manifest.totalSize; }
    QString entryPath() const { return m_root + QLatin1Char('/') + m_manifest.entry; }
    QString root() const { return m_root; }

private:
    bool makeFolder(const QString& dataPath, const QString& downloadRoot, QString* error);
    bool resumeFile(int index, QString* error);
    bool repairPartial(int index, QString* error);
    bool storeChunk(int index, qint64 offset, const QByteArray& sha256, const QByteArray& data, QString* error);
    bool appendChunk(int index, qint64 offset, const QByteArray& sha256, const QByteArray& data);
    bool finishFile(int index, QString* error);
    int firstIncompleteFile() const;
    QString finalPath(int index) const;

    MediaManifest m_manifest;
    QString m_root;
    QList<qint64> m_received;
    qint64 m_receivedTotal = 0;
    bool m_active = false;
    bool m_complete = false;
};

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <memory>
#include <string_view>

struct StorageRequest;
struct StorageShared;

// The outcome of a storage request as the script sees it.
// The data is the request's own, valid until the request is removed; the
// bytes are never shared with the worker's copies.
struct StorageResult {
    const char* error = nullptr;
    QByteArrayView data;
    bool writeSucceeded = false;
    bool done = false;
};

// One script's private folder of small files under the storage root. Reads
// and writes are queued for one worker thread shared by all scripts and
// collected later by ID; nothing here touches a file on the caller's thread.
// Destroying the object abandons its requests: queued ones are skipped and a
// running write is dropped before it replaces the file.
class ScriptStorage {
public:
    static constexpr qint64 kMaxFileBytes = 1048576;
    static constexpr qsizetype kMaxNameBytes = 96;
    static constexpr qsizetype kMaxRequestsPerScript = 8;
    static constexpr qint64 kMaxAliveRequests = 32;
    static constexpr qint64 kMaxQueuedBytes = 8388608;
    static constexpr qint64 kMaxFolderFiles = 1024;
    static constexpr qint64 kMaxFolderBytes = 64 * 1048576;

    ScriptStorage(const QString& storageRoot, const QString& scriptPath, const QString& storageIdentity);
    ~ScriptStorage();
    ScriptStorage(const ScriptStorage&) = delete;
    ScriptStorage& operator=(const ScriptStorage&) = delete;

    // A request ID, or 0 with *error set.
    quint64 read(QByteArray name, qint32 offset, qint32 length, const char** error);
    quint64 write(QByteArray name, QByteArray data, const char** error);
    StorageResult result(quint64 id) const;
    // Forgets a finished request; a pending one stays.
    void remove(quint64 id);

    static bool isPortableName(std::string_view name);
    // The folder of a script inside the storage root: its key's base name
    // and the SHA-256 of the key. The key is the storage identity, or the
    // script's canonical path when it has none (a file access).
    static QString folderName(const QString& storageIdentity, const QString& scriptPath);

    // For tests and benchmarks: a held worker starts no request; waiting
    // returns once it has finished every queued one.
    static void holdWorker(bool held);
    static void waitForWorker();

private:
    quint64 submit(std::shared_ptr<StorageRequest> request, const char** error);

    std::shared_ptr<StorageShared> m_shared;
    QHash<quint64, std::shared_ptr<StorageRequest>> m_requests;
};
